// Whole-list retrieval against the stand-in back end over HTTP, with real boxes.
#include "blocs/user_bloc.h"
#include "models/pin_hash.h"
#include "retrieval_fixture.h"
#include "sync/http_utility.h"
#include "sync/retrieval_utility.h"

namespace vantro {
namespace {

using test::runTask;

// Each test works the same way: it fills the till's boxes with store, fills or overrides what the
// back end answers, runs one fetch to its end with runTask, then compares the boxes and the log.
// The shared retrieval object holds no expected results, so what a test proves lies in the boxes,
// in the requests recorded by the back end and in the log lines.
class FullListTest : public test::RetrievalFixture {
protected:
    // The base set-up comes first because signIn builds on it. Afterwards the boxes hold a
    // signed-in company, c-1, and the site s-1, and several tests take these with front() or
    // expect c-1 in a request.
    void SetUp() override {
        RetrievalFixture::SetUp();
        signIn();
    }

    // Returns the guids in box order and shows a record without one as "-". Comparing the result
    // with a literal list therefore checks the order and the number of records as well as their
    // guids, and a record without a guid cannot vanish from the comparison.
    template <class T> QStringList guidsIn(const QString &boxName) {
        QStringList guids;
        for (const auto &record : box<T>(boxName).values())
            guids.append(record->guid.value_or(QStringLiteral("-")));
        return guids;
    }

    RetrievalUtility retrieval;
};

// Covers each fate a stored type can have against a whole list. tt-1 is listed and is updated in
// place, tt-2 was read earlier and is no longer listed, so it goes, and tt-3 is new and is added.
// The two types whose sent flags were not set stay, though the list lacks them.
TEST_F(FullListTest, TenderTypesTheBackEndNoLongerListsAreDeleted) {
    for (const char *guid : {"tt-1", "tt-2"})
        store<TenderType>("tenderTypeBox", [&](TenderType &t) {
            t.guid = QString::fromLatin1(guid);
            t.name = QStringLiteral("Old");
            t.isUploaded = t.isSynced = true; // as the back end listed them
        });
    // Made on this till, its create not taken: the back end cannot list it yet, and it stays.
    store<TenderType>("tenderTypeBox", [](TenderType &t) {
        t.guid = QStringLiteral("tt-made-here");
        t.name = QStringLiteral("Voucher");
    });
    // Without a guid there is nothing to look up in the list, so this record must not be taken for
    // one the back end has dropped.
    store<TenderType>("tenderTypeBox", [](TenderType &t) { t.name = QStringLiteral("No guid"); });
    // Name and index are left out on purpose: the stored name "Old" must give way to the empty
    // text and the index must come out as 0. The category is sent as the text "Card" and is
    // expected in the box as the number 1.
    backend.data().put(QStringLiteral("tender_types"),
                       Json{{"guid", "tt-1"}, {"cguid", "c-1"}, {"category", "Card"}});
    backend.data().put(
        QStringLiteral("tender_types"),
        Json{{"guid", "tt-3"}, {"cguid", "c-1"}, {"name", "Zapper"}, {"category", "Zapper"}, {"index", 8}});

    runTask(retrieval.fetchData(QStringLiteral("tenderType"), context()));

    // Surviving records keep their places and new ones go to the end, so tt-3 comes last although
    // the back end lists it right after tt-1.
    EXPECT_EQ(guidsIn<TenderType>(QStringLiteral("tenderTypeBox")),
              (QStringList{QStringLiteral("tt-1"), QStringLiteral("tt-made-here"), QStringLiteral("-"),
                           QStringLiteral("tt-3")}));
    const auto first = box<TenderType>("tenderTypeBox").values().front();
    EXPECT_EQ(first->name, QString()); // missing: the empty text
    EXPECT_EQ(first->category, 1);
    EXPECT_EQ(first->index, 0);
    // filter keeps the lines that contain the text, and comparing the whole result demands exactly
    // one. Only tt-3 is counted as stored: the update of tt-1 in the same run must write no such
    // line.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Tender type in box")),
              QStringList{QStringLiteral("Tender type in box: 1 of 1 stored")});

    // An empty list leaves only the type without a guid and the one made here.
    backend.data().records(QStringLiteral("tender_types")).clear();
    runTask(retrieval.fetchTenderTypes(context()));
    // Four records less tt-1 and tt-3 leaves two. tt-3 came in with the previous fetch, so a type
    // added by a fetch has to count as known to the back end, or it would be kept here like the
    // one made on the till.
    EXPECT_EQ(reopened<TenderType>(QStringLiteral("tenderTypeBox")).size(), 2u);
}

// Separates what the back end owns from what only the till knows. For u-1 the answer has no name,
// e-mail or PIN, so those stored values are blanked, while the sign-in state, the technician flag
// and the image path are not in the answer and must survive.
TEST_F(FullListTest, UsersWithMissingFieldsAndTheirPins) {
    const auto known = store<User>("userBox", [](User &u) {
        u.guid = QStringLiteral("u-1");
        u.fname = QStringLiteral("Ann");
        u.email = QStringLiteral("ann@example.com");
        u.pin = hashPin(QStringLiteral("1111"), 10);
        u.isSignedIn = true;
        u.technician = true;
        u.imagePath = QStringLiteral("a.png");
    });
    backend.data().put(QStringLiteral("users"),
                       Json{{"guid", "u-1"}, {"cguid", "c-1"}, {"password", "secret"}});
    backend.data().put(QStringLiteral("users"), Json{{"guid", "u-2"},
                                                     {"cguid", "c-1"},
                                                     {"fname", "Bob"},
                                                     {"email", "bob@example.com"},
                                                     {"password", "secret"},
                                                     {"login_pin", "2468"}});

    runTask(retrieval.fetchData(QStringLiteral("user"), context()));
    // The end of the fetch does not mean the PIN hashes are in the box, because they are derived
    // beside it. Without this wait the checks on the PIN of u-2 would depend on timing.
    runTask(registry->get<UserBloc>().pins().settled());

    const auto users = reopened<User>(QStringLiteral("userBox"));
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->fname, QString());
    EXPECT_EQ(users[0]->email, QString());
    EXPECT_EQ(users[0]->pin, QString()); // no PIN sent: the user has none now
    EXPECT_EQ(users[0]->isSignedIn, true);
    EXPECT_TRUE(users[0]->technician);
    EXPECT_EQ(users[0]->imagePath, QStringLiteral("a.png"));
    // Stops the test here if there is no PIN, since the next lines dereference it. The stored
    // value must both look like a hash and accept 2468, which rules out a PIN kept as plain text.
    ASSERT_TRUE(users[1]->pin);
    EXPECT_TRUE(isPinHash(*users[1]->pin));
    EXPECT_TRUE(users[1]->checkPin(QStringLiteral("2468")));
    for (const auto &user : users)
        EXPECT_FALSE(user->password);
    // Both secrets were in the answer, the PIN for u-2 and the password for both users, so a log
    // line that quoted a received record would be caught here.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("2468")) || line.contains(QStringLiteral("secret")))
            << line.toStdString();
}

// Each start of the till fetches the users again: a PIN whose record did not change keeps its
// hash without a derivation (the stamps tell, nothing kept in memory does after a restart), and a
// changed one is derived beside the fetch, the old PIN valid until the new hash is stored.
TEST_F(FullListTest, AfterARestartOnlyAChangedUsersPinIsDerived) {
    backend.data().put(QStringLiteral("users"), Json{{"guid", "u-1"}, {"cguid", "c-1"}, {"login_pin", "1111"}});
    backend.data().put(QStringLiteral("users"), Json{{"guid", "u-2"}, {"cguid", "c-1"}, {"login_pin", "2222"}});
    runTask(retrieval.fetchData(QStringLiteral("user"), context()));
    runTask(registry->get<UserBloc>().pins().settled());
    // One derivation for each of the two users, as neither had a stored hash yet. The counter
    // starts again after openDatabase, so the later expectations are 0, then 1, then 0, and not
    // running totals.
    EXPECT_EQ(registry->get<UserBloc>().pins().derivations(), 2);

    // Asks which users a PIN would let in, by checking it against each stored hash. It goes
    // through the box on each call, so it can be used before and after a new hash arrives.
    const auto pinsOf = [this](const QString &pin) {
        QStringList guids;
        for (const auto &user : box<User>(QStringLiteral("userBox")).values())
            if (user->checkPin(pin))
                guids.append(*user->guid);
        return guids;
    };
    // Gives the stored hash texts themselves, not whether a PIN fits them. Equal lists before and
    // after a fetch show that the stored value was left alone, which checkPin could not tell from
    // a new hash of the same PIN.
    const auto hashes = [this] {
        QStringList all;
        for (const auto &user : box<User>(QStringLiteral("userBox")).values())
            all.append(user->pin.value_or(QString()));
        return all;
    };
    // The order of the rounds matters: the unchanged one runs first, on the data of the first
    // fetch, and the second then changes the PIN of u-2 from 2222 to 2468. Each round starts with
    // its own restart, so nothing held in memory can explain a skipped derivation.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a PIN changed at the back end" : "nothing changed");
        openDatabase(); // a restart: the stores and the boxes afresh
        const QStringList before = hashes();
        if (changed)
            backend.data().put(QStringLiteral("users"), Json{{"guid", "u-2"}, {"login_pin", "2468"}});
        runTask(retrieval.fetchData(QStringLiteral("user"), context()));
        // Looked up again in each round, after openDatabase, so that the count read is the one
        // belonging to this start.
        UserPins &pins = registry->get<UserBloc>().pins();
        EXPECT_EQ(pins.derivations(), changed ? 1 : 0);
        if (!changed) {
            EXPECT_EQ(hashes(), before);
            continue;
        }
        // Until its hash is stored, the old PIN is the one that signs in.
        if (hashes() == before) {
            // The derivation may or may not have finished when the fetch returns, so the old PIN
            // is checked only while the hashes are still those from before. If the new hash is
            // already stored, the checks after settled() cover the outcome.
            EXPECT_EQ(pinsOf(QStringLiteral("2222")), QStringList{QStringLiteral("u-2")});
            EXPECT_TRUE(pinsOf(QStringLiteral("2468")).isEmpty());
        }
        runTask(pins.settled());
        const auto users = reopened<User>(QStringLiteral("userBox"));
        ASSERT_EQ(users.size(), 2u);
        // A change to u-2 must leave the hash of u-1 exactly as it was, text for text, which shows
        // that the choice to derive is made for each user and not for the whole list.
        EXPECT_EQ(users[0]->pin, before[0]);
        EXPECT_TRUE(users[0]->checkPin(QStringLiteral("1111")));
        EXPECT_TRUE(users[1]->checkPin(QStringLiteral("2468")));
        EXPECT_FALSE(users[1]->checkPin(QStringLiteral("2222")));
    }
    // The new hash was stored with its record's stamp: the next start derives nothing.
    openDatabase();
    runTask(retrieval.fetchData(QStringLiteral("user"), context()));
    EXPECT_EQ(registry->get<UserBloc>().pins().derivations(), 0);
    EXPECT_TRUE(box<User>(QStringLiteral("userBox")).values()[1]->checkPin(QStringLiteral("2468")));
}

// Shows that a site is treated unlike the records a fetch deletes: the deletion stamp is taken
// over, but the site stays in its box and stays signed in. Fields absent from the answer fall to
// their defaults, so the stored address "1 Main Road" becomes the empty text and live becomes 0.
TEST_F(FullListTest, SitesTakeDefaultsAndTheDeletionStampButStay) {
    const auto site = box<Site>("siteBox").values().front();
    site->address1 = QStringLiteral("1 Main Road");
    site->save();
    backend.data().put(QStringLiteral("sites"), Json{{"guid", "s-1"}, {"cguid", "c-1"}});
    backend.data().remove(QStringLiteral("sites"), QStringLiteral("s-1"));
    // The record has to be deleted and lose its name before it is copied for the answer below,
    // because the copy is what the till gets: it must carry the deletion stamp and lack a name.
    backend.data().records(QStringLiteral("sites")).front().erase("name");
    // The whole list leaves deleted records out: answer with the record as it stands.
    const Json stored = backend.data().records(QStringLiteral("sites")).front();
    backend.route(
        QStringLiteral("GET"), QStringLiteral("/sites"),
        test::Answer::json(200, QByteArray::fromStdString(Json{{"sites", Json::array({stored})}}.dump())));

    runTask(retrieval.fetchSites(context()));

    const auto sites = reopened<Site>(QStringLiteral("siteBox"));
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0]->name, QString());
    EXPECT_EQ(sites[0]->live, 0);
    EXPECT_EQ(sites[0]->address1, QString());
    EXPECT_TRUE(sites[0]->deletedAt);
    EXPECT_EQ(sites[0]->isSignedIn, true);
    EXPECT_TRUE(log.contains(QStringLiteral("s-1 s-1")));
}

TEST_F(FullListTest, PromotionsAreSwitchedOnAndPromotionProductsAreMatchedByPromotionAndProduct) {
    store<Promotion>("promotionBox", [](Promotion &p) {
        asRead(p);
        p.guid = QStringLiteral("pr-1");
        p.active = 0;
    });
    backend.data().put(QStringLiteral("promotions"),
                       Json{{"guid", "pr-1"}, {"cguid", "c-1"}, {"name", "Winter"}, {"active", 0}});
    backend.data().put(QStringLiteral("promotions"),
                       Json{{"guid", "pr-2"}, {"cguid", "c-1"}, {"name", "Summer"}});
    // The stored rule gives p-1 a discount of 5 under pr-1, and the back end has rules for p-1
    // under both promotions. Matching by product alone would let the 20 percent of pr-2 land on
    // this entry. Matching by the pair updates this one to 7 and adds e-9 beside it.
    store<PromotionProduct>("promotionProductBox", [](PromotionProduct &e) {
        asRead(e);
        e.guid = QStringLiteral("e-1");
        e.promotionGuid = QStringLiteral("pr-1");
        e.productGuid = QStringLiteral("p-1");
        e.discountPercentage = 5;
    });
    // Both promotions rule p-1: each rule stays with its own promotion.
    backend.data().put(QStringLiteral("product_promotions"), Json{{"guid", "e-9"},
                                                                  {"promotion_id", "pr-2"},
                                                                  {"product_id", "p-1"},
                                                                  {"discount_percentage", "20"}});
    backend.data().put(QStringLiteral("product_promotions"), Json{{"guid", "e-1"},
                                                                  {"promotion_id", "pr-1"},
                                                                  {"product_id", "p-1"},
                                                                  {"discount_percentage", "7"}});

    runTask(retrieval.fetchUpsertPromotions(context()));
    runTask(retrieval.fetchUpsertPromotionProducts(context()));
    // The same read again must find both entries, including the e-9 added by the first, and so
    // leave two records and not add more.
    runTask(retrieval.fetchUpsertPromotionProducts(context()));

    const auto promotions = reopened<Promotion>(QStringLiteral("promotionBox"));
    ASSERT_EQ(promotions.size(), 2u);
    // The stored value was 0 and the back end sends 0 as well, yet a fetched promotion ends up as
    // 1: the fetch sets it without regard to the answer.
    EXPECT_EQ(promotions[0]->active, 1);
    EXPECT_EQ(promotions[0]->name, QStringLiteral("Winter"));
    const auto entries = reopened<PromotionProduct>(QStringLiteral("promotionProductBox"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->guid, QStringLiteral("e-1"));
    EXPECT_EQ(entries[0]->promotionGuid, QStringLiteral("pr-1"));
    EXPECT_EQ(entries[0]->discountPercentage, 7.0);
    EXPECT_EQ(entries[1]->guid, QStringLiteral("e-9"));
    EXPECT_EQ(entries[1]->promotionGuid, QStringLiteral("pr-2"));
    EXPECT_EQ(entries[1]->discountPercentage, 20.0);
}

// An answer whose dates or links the till cannot read never blanks what the till holds.
TEST_F(FullListTest, APromotionRefreshKeepsTheStoredDatesAndLinksItCannotRead) {
    const QDateTime start(QDate(2026, 12, 18), QTime(0, 0));
    const QDateTime end(QDate(2026, 12, 31), QTime(23, 59, 59));
    for (const char *guid : {"pr-1", "pr-2"})
        store<Promotion>("promotionBox", [&](Promotion &p) {
            asRead(p);
            p.guid = QString::fromLatin1(guid);
            p.startDate = start;
            p.endDate = end;
            p.sguids = QStringList{QStringLiteral("s-1")};
            p.internalLinks = QStringList{QStringLiteral("c-7")};
        });
    // The till's own form texts sent back, under the form's keys.
    backend.data().put(QStringLiteral("promotions"), Json{{"guid", "pr-1"},
                                                          {"cguid", "c-1"},
                                                          {"name", "Winter"},
                                                          {"start_date", "2026-12-18 00:00:00.000"},
                                                          {"end_date", "2026-12-31 23:59:59.000"},
                                                          {"sguid", "[s-1]"},
                                                          {"internal_link", "[c-7]"}});
    // Lists that are no arrays of texts; dates that are readable or absent.
    backend.data().put(QStringLiteral("promotions"), Json{{"guid", "pr-2"},
                                                          {"cguid", "c-1"},
                                                          {"name", "Summer"},
                                                          {"start_date", "Fri, 01 Jan 2027 08:00:00 GMT"},
                                                          {"sites", "s-1"},
                                                          {"customers", Json::array({7})}});

    runTask(retrieval.fetchUpsertPromotions(context()));

    const auto promotions = reopened<Promotion>(QStringLiteral("promotionBox"));
    ASSERT_EQ(promotions.size(), 2u);
    EXPECT_EQ(promotions[0]->name, QStringLiteral("Winter"));
    EXPECT_EQ(promotions[0]->startDate, start);
    EXPECT_EQ(promotions[0]->endDate, end);
    EXPECT_EQ(promotions[0]->sguids, QStringList{QStringLiteral("s-1")});
    EXPECT_EQ(promotions[0]->internalLinks, QStringList{QStringLiteral("c-7")});
    EXPECT_TRUE(log.contains(QStringLiteral("Unreadable start_date of pr-1 kept as stored: 2026-12-18 00:00:00.000")));
    // The list was put under the key sguid, but the message calls it sites. The text "[s-1]" only
    // looks like a list: it is one string, so it is not split up and the stored list stays.
    EXPECT_TRUE(log.contains(QStringLiteral("Unreadable sites of pr-1 kept as stored: [s-1]")));
    EXPECT_EQ(promotions[1]->name, QStringLiteral("Summer"));
    ASSERT_TRUE(promotions[1]->startDate);
    EXPECT_NE(promotions[1]->startDate, start); // a readable date is taken
    EXPECT_EQ(promotions[1]->endDate, std::nullopt); // an absent one clears it
    EXPECT_EQ(promotions[1]->sguids, QStringList{QStringLiteral("s-1")});
    EXPECT_EQ(promotions[1]->internalLinks, QStringList{QStringLiteral("c-7")});
    // Here the value is an array, but its element is the number 7 and not a text, so the whole
    // list is refused. The bare text "s-1" under sites fails for the other reason, being no array
    // at all.
    EXPECT_TRUE(log.contains(QStringLiteral("Unreadable customers of pr-2 kept as stored: [7]")));
}

// Three reads with different settings. Without a merchant id no request leaves the till and the
// reason is logged. With "123" the id is filled up with 12 spaces to 15 characters. With 16
// characters it is sent uncut.
TEST_F(FullListTest, AdvisesAreAskedForByTheMerchantIdPaddedTo15) {
    runTask(retrieval.fetchUpsertAdvises(context()));
    EXPECT_TRUE(reads("/advises").empty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("Error fetching advise data: No merchant_id setting with a value")));

    store<GeneralSetting>("generalSettingBox", [](GeneralSetting &s) {
        s.setting = QStringLiteral("merchant_id");
        s.value = QStringLiteral("123");
    });
    backend.data().put(QStringLiteral("advises"), Json{{"guid", "a-1"},
                                                       {"mid", "123            "},
                                                       {"tid", "null"},
                                                       {"xml", "<x/>"},
                                                       {"isSynced", false},
                                                       {"isUploaded", true},
                                                       {"status", 1}});
    runTask(retrieval.fetchUpsertAdvises(context()));

    ASSERT_EQ(reads("/advises").size(), 1u);
    EXPECT_EQ(reads("/advises")[0].queryValue(QStringLiteral("mid")), QStringLiteral("123            "));
    // No terminal_id setting exists yet, and the request then carries the word "null" as its value
    // instead of leaving the parameter out. Once the setting is stored below, its value T1 is
    // sent.
    EXPECT_EQ(reads("/advises")[0].queryValue(QStringLiteral("tid")), QStringLiteral("null"));
    // Its text is no advice: it never reaches the box, nor so the terminal.
    EXPECT_EQ(box<Advise>("adviseBox").length(), 0);
    EXPECT_TRUE(
        log.contains(QStringLiteral("Skipping fetched advise [a-1]: its text is not an advice request")))
        << log.lines().join('\n').toStdString();

    // A longer id goes whole; a matched advice is marked synced.
    store<GeneralSetting>("generalSettingBox", [](GeneralSetting &s) {
        s.setting = QStringLiteral("terminal_id");
        s.value = QStringLiteral("T1");
    });
    // Changes the merchant_id setting, the first in the box, in memory and without saving it. The
    // fetch must see the new value, so it has to read the box's live records.
    box<GeneralSetting>("generalSettingBox").values().front()->value = QStringLiteral("1234567890123456");
    runTask(retrieval.fetchUpsertAdvises(context()));
    // Index 1 is the second request that reached the back end but the third fetch of this test, as
    // the first stopped before sending anything.
    EXPECT_EQ(reads("/advises")[1].queryValue(QStringLiteral("mid")), QStringLiteral("1234567890123456"));
    EXPECT_EQ(reads("/advises")[1].queryValue(QStringLiteral("tid")), QStringLiteral("T1"));
}

TEST_F(FullListTest, ImagesGiveTheirUrlToTheirOwners) {
    store<Product>("productBox", [](Product &p) { p.guid = QStringLiteral("p-1"); });
    store<User>("userBox", [](User &u) { u.guid = QStringLiteral("u-1"); });
    // An image has no separate field for its owner: its own guid is the guid of the product or
    // user it belongs to, and the type tells which of the two to look for.
    const auto image = [](const char *guid, const char *type, const char *url) {
        // Images carry ISO 8601 dates.
        return Json{{"guid", guid},
                    {"cguid", "c-1"},
                    {"type", type},
                    {"url", url},
                    {"live", 1},
                    {"created_at", "2024-01-01T00:00:00Z"},
                    {"updated_at", "2024-01-01T00:00:00Z"}};
    };
    backend.data().put(QStringLiteral("images"), image("p-1", "Product", "https://img/p-1.png"));
    backend.data().put(QStringLiteral("images"), image("p-404", "Product", "https://img/p-404.png"));
    backend.data().put(QStringLiteral("images"), image("u-1", "user", "https://img/u-1.png"));

    runTask(retrieval.fetchUpsertImages(context(), QStringLiteral("c-1"), QStringLiteral("Product")));
    runTask(retrieval.fetchUpsertImages(context(), QStringLiteral("c-1"), QStringLiteral("user")));

    // All three images are stored, including the one for p-404, which has no product on this till.
    // A missing owner does not keep an image out of the box or stop the others from being handed
    // on.
    EXPECT_EQ(box<VImage>("imageBox").length(), 3);
    EXPECT_EQ(log.lines().count(QStringLiteral("No images")), 1);
    EXPECT_EQ(reopened<Product>(QStringLiteral("productBox")).front()->imagePath,
              QStringLiteral("https://img/p-1.png"));
    EXPECT_EQ(box<User>("userBox").values().front()->imagePath, QStringLiteral("https://img/u-1.png"));
}

// One line for each case: l-1 is stored and deleted at the back end, so it goes, l-2 is deleted
// but was never on the till, so it must not be added, and l-3 is live and is the only one left.
TEST_F(FullListTest, ABasketLineDeletedAtTheBackEndIsNeverAdded) {
    const auto line = [](const char *guid) {
        return Json{{"guid", guid}, {"basket_guid", "b-1"}, {"product_guid", "p-1"}, {"qty", "1"}};
    };
    store<BasketLine>("basketLineBox", [](BasketLine &l) {
        l.guid = QStringLiteral("l-1");
        l.basketGuid = QStringLiteral("b-1");
        // Marks the line as having no unsent changes. The test is about a plain deletion, so
        // nothing on the till's side should speak for keeping the line.
        l.isSynced = l.isUploaded = true;
    });
    for (const char *guid : {"l-1", "l-2", "l-3"})
        backend.data().put(QStringLiteral("basketlines"), line(guid));
    backend.data().remove(QStringLiteral("basketlines"), QStringLiteral("l-1"));
    backend.data().remove(QStringLiteral("basketlines"), QStringLiteral("l-2"));
    // The back end lists its deleted lines with the basket.
    Json all = Json::array();
    for (const Json &each : backend.data().records(QStringLiteral("basketlines")))
        all.push_back(each);
    backend.route(QStringLiteral("GET"), QStringLiteral("/basketlines"),
                  test::Answer::json(200, QByteArray::fromStdString(Json{{"basketlines", all}}.dump())));

    runTask(retrieval.fetchUpsertBasketLines(context(), QStringLiteral("b-1")));

    EXPECT_EQ(guidsIn<BasketLine>(QStringLiteral("basketLineBox")), QStringList{QStringLiteral("l-3")});
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted basket line: l-1")));
}

// Links are matched by user and permission, not by guid: l-1 stays under its own guid although the
// back end calls the same link x-1. l-2 is not in the answer and goes, x-2 is added, and l-3
// belongs to u-2, whose links this read did not ask for, so its absence means nothing.
TEST_F(FullListTest, AWithdrawnPermissionIsRemovedFromTheTill) {
    const auto link = [&](const char *guid, const char *user, const char *permission) {
        store<UserPermission>("userPermissionBox", [&](UserPermission &l) {
            l.guid = QString::fromLatin1(guid);
            l.userGuid = QString::fromLatin1(user);
            l.permissionGuid = QString::fromLatin1(permission);
        });
    };
    link("l-1", "u-1", "allow-sale");
    link("l-2", "u-1", "allow-reports");
    link("l-3", "u-2", "allow-reports");
    backend.data().put(QStringLiteral("userpermissions"),
                       Json{{"guid", "x-1"}, {"uguid", "u-1"}, {"pguid", "allow-sale"}});
    backend.data().put(QStringLiteral("userpermissions"),
                       Json{{"guid", "x-2"}, {"uguid", "u-1"}, {"pguid", "refunds"}});

    runTask(retrieval.fetchUpsertUserPermissions(context(), QStringLiteral("u-1")));

    EXPECT_EQ(guidsIn<UserPermission>(QStringLiteral("userPermissionBox")),
              (QStringList{QStringLiteral("l-1"), QStringLiteral("l-3"), QStringLiteral("x-2")}));
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted user permission: l-2")));

    // A failed read withdraws nothing.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/userpermissions"),
                     test::Answer::json(500, "{}"));
    runTask(retrieval.fetchUpsertUserPermissions(context(), QStringLiteral("u-1")));
    EXPECT_EQ(box<UserPermission>("userPermissionBox").length(), 3);
    EXPECT_TRUE(
        log.contains(QStringLiteral("Error fetching user permission data: Failed to load user permissions")));

    // A link made while the read is on its way (a tick in the editor) is newer than the answer.
    backend.clearTrouble();
    backend.slowDown(QStringLiteral("GET"), QStringLiteral("/userpermissions"), 300);
    // The task starts running as soon as it is created, so the request is already under way when
    // l-4 is stored, and the delay keeps the answer from arriving first. Stored before this line,
    // l-4 would be missing from the answer just as l-2 was, and would be deleted.
    QCoro::Task<> reading = retrieval.fetchUpsertUserPermissions(context(), QStringLiteral("u-1"));
    link("l-4", "u-1", "allow-reports");
    runTask(std::move(reading));
    EXPECT_EQ(guidsIn<UserPermission>(QStringLiteral("userPermissionBox")),
              (QStringList{QStringLiteral("l-1"), QStringLiteral("l-3"), QStringLiteral("x-2"),
                           QStringLiteral("l-4")}));
}

// Sets up both sides of the manager links so that each wrong outcome shows. The back end has a
// link for u-1 of company c-1 and one for u-9 of another company. The till has an outdated manager
// link and one for a different permission, held by the same user.
class ManagerActionsTest : public FullListTest {
protected:
    void SetUp() override {
        FullListTest::SetUp();
        backend.data().put(QStringLiteral("permissions"), Json{{"guid", "ma"}, {"name", "Manager Actions"}});
        store<Permission>("permissionBox", [](Permission &p) {
            p.guid = QStringLiteral("ma");
            p.name = QStringLiteral("Manager Actions");
        });
        backend.data().put(QStringLiteral("users"),
                           Json{{"guid", "u-1"}, {"cguid", "c-1"}, {"login_pin", "1234"}});
        backend.data().put(QStringLiteral("users"),
                           Json{{"guid", "u-9"}, {"cguid", "other"}, {"login_pin", "9999"}});
        for (const auto &[guid, user] : {std::pair{"ma-1", "u-1"}, {"ma-9", "u-9"}})
            backend.data().put(QStringLiteral("userpermissions"),
                               Json{{"guid", guid}, {"uguid", user}, {"pguid", "ma"}});
        store<UserPermission>("userPermissionBox", [](UserPermission &l) {
            l.guid = QStringLiteral("old");
            l.userGuid = QStringLiteral("u-old");
            l.permissionGuid = QStringLiteral("ma");
        });
        // Shares its user with the outdated link but has another permission. Replacing the manager
        // links must go by the permission alone, so this one has to be there afterwards.
        store<UserPermission>("userPermissionBox", [](UserPermission &l) {
            l.guid = QStringLiteral("other");
            l.userGuid = QStringLiteral("u-old");
            l.permissionGuid = QStringLiteral("allow-sale");
        });
    }

    // Lists users and not link guids, because the question is who holds the permission after a
    // read, whatever guid the link carries. It expects each manager link to have a user.
    QStringList managerLinks() {
        QStringList users;
        for (const auto &link : box<UserPermission>("userPermissionBox").values())
            if (link->permissionGuid == QStringLiteral("ma"))
                users.append(*link->userGuid);
        return users;
    }
};

TEST_F(ManagerActionsTest, TheBackEndsListReplacesTheStoredManagerLinks) {
    runTask(retrieval.fetchUpsertManagerActions(context()));

    ASSERT_EQ(reads("/managerpins").size(), 1u);
    EXPECT_EQ(reads("/managerpins")[0].queryValue(QStringLiteral("cguid")), QStringLiteral("c-1"));
    // u-old is gone and u-9 does not appear, since the read was made for company c-1 only. The
    // count of 2 that follows is the new link for u-1 plus the untouched allow-sale link.
    EXPECT_EQ(managerLinks(), QStringList{QStringLiteral("u-1")});
    EXPECT_EQ(box<UserPermission>("userPermissionBox").length(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted manager actions user permission")));
}

TEST_F(ManagerActionsTest, AFailedOrMalformedReadKeepsTheStoredManagerLinks) {
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/managerpins"), test::Answer::json(503, "{}"), 1);
    runTask(retrieval.fetchUpsertManagerActions(context()));
    EXPECT_EQ(managerLinks(), QStringList{QStringLiteral("u-old")});

    // The second entry lacks its permission, and that spoils the whole answer. Taking just the
    // good entry for u-1 would also mean deleting the stored links on the strength of an
    // incomplete list.
    backend.failWith(
        QStringLiteral("GET"), QStringLiteral("/managerpins"),
        test::Answer::json(200, R"({"manager_pins":[{"uguid":"u-1","pguid":"ma"},{"uguid":"u-2"}]})"));
    runTask(retrieval.fetchUpsertManagerActions(context()));
    EXPECT_EQ(managerLinks(), QStringList{QStringLiteral("u-old")});
    EXPECT_EQ(
        log.lines().filter(QStringLiteral("Error fetching manager actions user permission data: ")).size(),
        2);
}

// Calls the HTTP layer directly, because the hash travels in the returned entries and the boxes
// would not show it. With the pins object passed in, each entry carries a hash; without it, the
// PIN is dropped and pinHash stays empty.
TEST_F(ManagerActionsTest, ManagerPinsAreHashedOnReceiptAndNeverLogged) {
    UserBloc &users = registry->get<UserBloc>();
    HttpUtility http;
    const auto entries = runTask(http.getManagerActionsUserPermissions(QStringLiteral("c-1"), &users.pins()));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].userGuid, QStringLiteral("u-1"));
    EXPECT_EQ(entries[0].permissionGuid, QStringLiteral("ma"));
    ASSERT_TRUE(entries[0].pinHash);
    EXPECT_TRUE(isPinHash(*entries[0].pinHash));
    EXPECT_TRUE(checkPin(QStringLiteral("1234"), *entries[0].pinHash));

    EXPECT_FALSE(runTask(http.getManagerActionsUserPermissions(QStringLiteral("c-1"))).front().pinHash);

    // The error answer itself contains a PIN. The status 500 must reach the log, but the body must
    // not, and the loop at the end checks this for the successful reads too.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/managerpins"),
                     test::Answer::json(500, R"({"manager_pins":[{"login_pin":"1234"}]})"));
    // At this level a failed read throws. RetrievalUtility turns such a failure into a log line,
    // which is why the tests above can run its fetches to the end without an exception.
    EXPECT_THROW(runTask(http.getManagerActionsUserPermissions(QStringLiteral("c-1"))), ReadFailure);
    EXPECT_TRUE(log.contains(QStringLiteral("500")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("1234"))) << line.toStdString();
}

// The company stays in its box and only loses its sign-in flag, so both fetches fail at finding
// the signed-in company. The barcode waiting at the back end shows that the empty box comes from
// no request being made, not from an empty list.
TEST_F(FullListTest, NoSignedInCompanyChangesNothing) {
    box<Company>("companyBox").values().front()->isSignedIn = false;
    backend.data().put(QStringLiteral("barcodes"),
                       Json{{"guid", "bc-1"}, {"cguid", "c-1"}, {"barcode", "600"}});

    runTask(retrieval.fetchUpsertBarcodes(context()));
    runTask(retrieval.fetchUsers(context()));

    EXPECT_TRUE(reads("/barcodes").empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error fetching barcode data: Bad state: No element")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error fetching user data: Bad state: No element")));
    EXPECT_EQ(box<Barcode>("barcodeBox").length(), 0);
}

TEST_F(FullListTest, ChildListsAddUpdateAndDelete) {
    // Cash-up lines, stocktake lines and received orders: one new, one updated, one deleted each.
    // Both as read from the back end before.
    store<CashUpLine>("cashUpLineBox", [](CashUpLine &l) {
        l.guid = QStringLiteral("cl-1");
        l.declared = 1;
        l.isSynced = l.isUploaded = true;
    });
    // The stored lines are given no cash-up guid, so the fetch has to match them by the guid of
    // the line. A match that also needed the cash-up would add cl-1 a second time and miss this
    // deletion.
    store<CashUpLine>("cashUpLineBox", [](CashUpLine &l) {
        l.guid = QStringLiteral("cl-2");
        l.isSynced = l.isUploaded = true;
    });
    backend.data().put(QStringLiteral("cashuplines"),
                       Json{{"guid", "cl-1"}, {"cashup_guid", "c-9"}, {"declared", "5.00"}});
    backend.data().put(QStringLiteral("cashuplines"), Json{{"guid", "cl-3"}, {"cashup_guid", "c-9"}});
    Json lines = Json::array();
    for (const Json &each : backend.data().records(QStringLiteral("cashuplines")))
        lines.push_back(each);
    // Added by hand because cl-2 was never put into the back end's collection. The date in
    // deleted_at is what tells the till to delete the line; cl-1 and cl-3 come without one.
    lines.push_back(
        Json{{"guid", "cl-2"}, {"cashup_guid", "c-9"}, {"deleted_at", "Mon, 01 Jan 2024 00:00:00 GMT"}});
    backend.route(QStringLiteral("GET"), QStringLiteral("/cashuplines"),
                  test::Answer::json(200, QByteArray::fromStdString(Json{{"cashuplines", lines}}.dump())));

    runTask(retrieval.fetchUpsertCashupLines(context(), QStringLiteral("c-9")));

    const auto stored = reopened<CashUpLine>(QStringLiteral("cashUpLineBox"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->guid, QStringLiteral("cl-1"));
    EXPECT_EQ(stored[0]->declared, 5.0);
    EXPECT_EQ(stored[1]->guid, QStringLiteral("cl-3"));
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted cashup line: cl-2")));
    // Only cl-3 counts as stored, so the figure is 1 of 1 although the answer held three lines:
    // the update of cl-1 and the deletion of cl-2 are not part of it.
    EXPECT_TRUE(log.contains(QStringLiteral("Cashup line in box: 1 of 1 stored")));
}

} // namespace
} // namespace vantro
