// Signing out and switching location: the boxes each empties, the records that did not reach the
// back end, the signed-in records and stamps, the pause and the location chooser.
#include "blocs/local_config_bloc.h"
#include "components/dialog_presenter.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/composite.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tender.h"
#include "models/user_permission.h"
#include "root/sign_out_screens.h"
#include "shell/site_records.h"
#include "signin/selection_screens.h"
#include "signin/sign_in_controller.h"
#include "site_screens_fixture.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"
#include "sync/retrieval_utility.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>

using namespace vantro;

namespace {

// Runs both pages against real boxes and a scripted back end. A test fills boxes with store(),
// opens a page by its route, waits for a signal or a route, then reads the boxes, the signed-in
// flags, the check sum and the requests the back end received. Records go straight into the boxes,
// so each test decides for itself what counts as already uploaded.
class SignOutTest : public test::SiteScreensTest {
protected:
    void SetUp() override {
        SiteScreensTest::SetUp();
        router->addRoute(QStringLiteral("/sign-out"), [](const ScreenContext &context) -> QWidget * {
            return new SignOutScreen(context);
        });
        router->addRoute(QStringLiteral("/switch"), [](const ScreenContext &context) -> QWidget * {
            return new SwitchStoreScreen(context);
        });
    }

    // A record of the box, accepted by the back end or not.
    template <class R>
    std::shared_ptr<R> store(const QString &boxName, const QString &guid, bool uploaded,
                             std::function<void(R &)> set = {}) {
        // One template serves record types with different members: each requires block asks at
        // compile time whether the member exists, and the branch is dropped where it doesn't. A
        // type without isUploaded is stored with no upload mark, whatever the uploaded argument
        // says.
        auto record = std::make_shared<R>();
        if constexpr (requires { record->guid = guid; })
            record->guid = guid;
        // The guid in the requires expression only probes for the member and is never assigned.
        // The value stored is s-1, the site these tests sign in at.
        if constexpr (requires { record->sguid = guid; })
            record->sguid = QStringLiteral("s-1");
        if constexpr (requires { record->isUploaded; }) {
            record->isUploaded = uploaded;
            record->isSynced = uploaded;
        }
        // Runs after the defaults, so a test can override any of them, and before the record
        // enters the box.
        if (set)
            set(*record);
        box<R>(boxName).add(record);
        return record;
    }

    // One accepted record in every box either page empties.
    void storeOneOfEach() {
        // The basket has status 3 and the line below names it through basketGuid, so the two
        // belong together. Everything here is marked uploaded, so no upload is owed and a page may
        // drop all of it even when the back end refuses requests.
        store<Basket>("basketBox", "b-sent", true, [](Basket &b) { b.status = 3; });
        store<BasketLine>("basketLineBox", "l-sent", true, [](BasketLine &l) { l.basketGuid = "b-sent"; });
        store<Tender>("tenderBox", "t-sent", true);
        store<Onhand>("onhandBox", "o-1", true);
        store<CashUp>("cashUpBox", "cu-sent", true);
        store<CashUpLine>("cashUpLineBox", "cl-sent", true);
        store<StockTake>("stockTakeBox", "st-1", true);
        store<StockTakeLine>("stockTakeLineBox", "stl-1", true);
        store<SupplierOrder>("supplierOrderBox", "so-1", true);
        store<SupplierOrderLine>("supplierOrderLineBox", "sol-1", true);
        store<UserPermission>("userPermissionBox", "up-1", true);
        store<Product>("productBox", "p-1", true);
        store<Composite>("compositeBox", "co-1", true);
        store<ProductVariantAttributeJoin>("productVariantAttributeJoinBox", "vj-1", true);
    }

    // Box access is typed, while the tests loop over box names, so this maps each name to a
    // counter for its record type. A name missing from the map makes at() throw std::out_of_range,
    // so a box added to either page's order needs an entry here too.
    qsizetype length(const QString &boxName) {
        using Count = std::function<qsizetype(SignOutTest &, const QString &)>;
        // The pointer argument exists only so that R can be deduced from it. It is null and never
        // dereferenced.
        const auto of = []<class R>(R *) -> Count {
            return [](SignOutTest &test, const QString &name) { return test.box<R>(name).length(); };
        };
        const std::map<QString, Count> counts = {
            {"basketBox", of((Basket *)nullptr)},
            {"basketLineBox", of((BasketLine *)nullptr)},
            {"tenderBox", of((Tender *)nullptr)},
            {"onhandBox", of((Onhand *)nullptr)},
            {"cashUpBox", of((CashUp *)nullptr)},
            {"cashUpLineBox", of((CashUpLine *)nullptr)},
            {"stockTakeBox", of((StockTake *)nullptr)},
            {"stockTakeLineBox", of((StockTakeLine *)nullptr)},
            {"supplierOrderBox", of((SupplierOrder *)nullptr)},
            {"supplierOrderLineBox", of((SupplierOrderLine *)nullptr)},
            {"userPermissionBox", of((UserPermission *)nullptr)},
            {"productBox", of((Product *)nullptr)},
            {"compositeBox", of((Composite *)nullptr)},
            {"productVariantAttributeJoinBox", of((ProductVariantAttributeJoin *)nullptr)},
            {"companyBox", of((Company *)nullptr)},
            {"userBox", of((User *)nullptr)},
        };
        return counts.at(boxName)(*this, boxName);
    }

    // Reads the box as baskets whatever name is passed, so it suits basketBox alone. A record
    // without a guid shows up as an empty string instead of being skipped, which makes an exact
    // comparison fail on it.
    std::vector<QString> guids(const QString &boxName) {
        std::vector<QString> out;
        for (const auto &basket : box<Basket>(boxName).values())
            out.push_back(basket->guid.value_or(QString()));
        return out;
    }

    // Looks at the first record only and needs the box to hold one, since front() on an empty list
    // is undefined. Any name other than userBox is read as a box of sites.
    bool signedIn(const QString &boxName) {
        if (boxName == QLatin1String("userBox"))
            return box<User>(boxName).values().front()->isSignedIn == true;
        return box<Site>(boxName).values().front()->isSignedIn == true;
    }

    // Hands out the stored record itself, so each call shows its present state. It needs a check
    // sum in the box, which holds after signIn().
    std::shared_ptr<CheckSum> checkSum() {
        return box<CheckSum>(QStringLiteral("checkSumBox")).values().front();
    }

    bool waitForRoute(const QString &route) {
        return test::waitFor([&] { return topRoute() == route; }, 20000);
    }
};

// Pins both lists exactly, order included. They differ in more than order: signing out also
// empties the user permissions and leaves the three product boxes, while switching does the
// reverse.
TEST_F(SignOutTest, EachPageEmptiesItsBoxesInItsOrder) {
    EXPECT_EQ(signOutBoxOrder(),
              QStringList({"basketBox", "basketLineBox", "tenderBox", "onhandBox", "cashUpBox",
                           "cashUpLineBox", "stockTakeBox", "stockTakeLineBox", "supplierOrderBox",
                           "supplierOrderLineBox", "userPermissionBox"}));
    EXPECT_EQ(switchBoxOrder(),
              QStringList({"basketBox", "basketLineBox", "cashUpBox", "cashUpLineBox", "stockTakeBox",
                           "stockTakeLineBox", "supplierOrderBox", "supplierOrderLineBox", "tenderBox",
                           "onhandBox", "productBox", "compositeBox", "productVariantAttributeJoinBox"}));
    // The user box is in neither list, and emptyBoxes refuses it with an exception rather than
    // clearing the stored users.
    EXPECT_THROW(emptyBoxes(*registry, {QStringLiteral("userBox")}, UnsentRecords::remove), ArgumentError);
}

TEST_F(SignOutTest, SignsOutEmptiesTheTradeBoxesAndOpensSignInAfterThePause) {
    signIn();
    storeOneOfEach();
    router->pushNamed(QStringLiteral("/sign-in"));
    auto *screen = qobject_cast<SignOutScreen *>(router->replaceNamed(QStringLiteral("/sign-out")));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("signingOut"))->text(),
              QStringLiteral("Signing out..."));
    // Timed from the moment the records are signed out.
    QElapsedTimer pause;
    // Connected before the spy because Qt calls slots in the order they were connected: the timer
    // is already running when the spy ends its wait.
    QObject::connect(screen, &SignOutScreen::signedOut, screen, [&pause] { pause.start(); });
    QSignalSpy done(screen, &SignOutScreen::signedOut);
    ASSERT_TRUE(done.wait(20000));
    // The signal comes before the pause, so the page must still be on top here. The route changes
    // only once the pause is over.
    EXPECT_EQ(topRoute(), QStringLiteral("/sign-out"));
    ASSERT_TRUE(waitForRoute(QStringLiteral("/sign-in")));
    // The expected pause is scaled in the same way as the test's other durations, and 5 ms of
    // slack allows for a timer that fires slightly early.
    EXPECT_GE(pause.elapsed(), scaledMs(durations().signOutPauseMs) - 5);

    for (const QString &name : signOutBoxOrder())
        EXPECT_EQ(length(name), 0) << name.toStdString();
    for (const char *name : {"productBox", "compositeBox", "productVariantAttributeJoinBox"})
        EXPECT_EQ(length(QString::fromLatin1(name)), 1) << name;
    EXPECT_FALSE(signedIn(QStringLiteral("userBox")));
    EXPECT_FALSE(signedIn(QStringLiteral("siteBox")));
    // Only the site's part of the check sum is cleared: its guid and the baskets stamp go, while
    // the company guid c-1 stays.
    EXPECT_FALSE(checkSum()->sguid.has_value());
    EXPECT_FALSE(checkSum()->baskets.has_value());
    EXPECT_EQ(checkSum()->cguid, QStringLiteral("c-1"));
    // The stored sign-in stays for the next time: company, users and sites.
    EXPECT_EQ(length(QStringLiteral("companyBox")), 1);
    EXPECT_EQ(length(QStringLiteral("userBox")), 1);
}

// Sets finished records beside unfinished ones while the back end refuses them. The sale with
// status 3 and the cash-up with step 3 must stay; the sale with status 1 and the cash-up without a
// step go, although neither was uploaded. A second pass then shows that what stayed can still be
// sent.
TEST_F(SignOutTest, AnUnsentSaleSurvivesSignOutAndGoesWithTheNextPass) {
    signIn();
    storeOneOfEach();
    store<Basket>("basketBox", "b-unsent", false, [](Basket &b) { b.status = 3; });
    store<BasketLine>("basketLineBox", "l-unsent", false, [](BasketLine &l) { l.basketGuid = "b-unsent"; });
    store<Basket>("basketBox", "b-open", false, [](Basket &b) { b.status = 1; });
    store<CashUp>("cashUpBox", "cu-unsent", false, [](CashUp &c) {
        c.step = 3;
        c.userGuid = QStringLiteral("u-1");
    });
    store<CashUp>("cashUpBox", "cu-started", false);
    // The back end refuses sales and cash-ups while the till signs out; lines get through, and the
    // sale's tender waits for its sale.
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/baskets"), test::Answer::json(500, "{}"));
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/cashups"), test::Answer::json(500, "{}"));
    // The basketGuid ties this tender to the refused sale. That tie is why no tender request is
    // expected below, although the tenders path itself is not set to fail.
    store<Tender>("tenderBox", "t-unsent", false, [](Tender &t) { t.basketGuid = QStringLiteral("b-unsent"); });

    router->pushNamed(QStringLiteral("/sign-out"));
    ASSERT_TRUE(waitForRoute(QStringLiteral("/sign-in")));
    EXPECT_FALSE(backend.requests(QStringLiteral("POST"), QStringLiteral("/basketlines")).empty());
    // The exact comparison covers the other two sales as well: b-sent went because the back end
    // had it, and b-open because it was never finished.
    EXPECT_EQ(guids(QStringLiteral("basketBox")), std::vector<QString>{QStringLiteral("b-unsent")});
    // The kept sale must still name its site, although signing out cleared the site from the check
    // sum.
    EXPECT_EQ(box<Basket>(QStringLiteral("basketBox")).values().front()->sguid, QStringLiteral("s-1"));
    EXPECT_EQ(length(QStringLiteral("basketLineBox")), 0); // its line was accepted
    EXPECT_TRUE(backend.requests(QStringLiteral("POST"), QStringLiteral("/tenders")).empty());
    ASSERT_EQ(length(QStringLiteral("tenderBox")), 1);
    EXPECT_EQ(box<Tender>(QStringLiteral("tenderBox")).values().front()->guid, QStringLiteral("t-unsent"));
    ASSERT_EQ(length(QStringLiteral("cashUpBox")), 1);
    EXPECT_EQ(box<CashUp>(QStringLiteral("cashUpBox")).values().front()->guid, QStringLiteral("cu-unsent"));

    // The next sign-in's pass sends what stayed.
    backend.clearTrouble();
    // Drops the attempts made while signing out. Otherwise the refused POST of b-unsent would be
    // counted below and the expected single request would be wrong.
    backend.clearRequests();
    // Signing out cleared both flags, so they are set by hand here to stand for the next sign-in
    // without walking through its pages.
    box<User>(QStringLiteral("userBox")).values().front()->isSignedIn = true;
    box<Site>(QStringLiteral("siteBox")).values().front()->isSignedIn = true;
    CloudSyncUtility pass(*registry);
    test::runTask(pass.syncAllData());
    // The requests are counted only once no send is in flight, so that an upload still under way
    // can't be missed.
    TRY_VERIFY_WITH_TIMEOUT(registry->sendsInFlight().size() == 0, 20000);
    const auto sent = backend.requests(QStringLiteral("POST"), QStringLiteral("/baskets"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().formValue(QStringLiteral("guid")), QStringLiteral("b-unsent"));
    EXPECT_TRUE(box<Basket>(QStringLiteral("basketBox")).values().front()->isUploaded);
    // Its tender goes in the same pass, once the sale is at the back end.
    const auto tenders = backend.requests(QStringLiteral("POST"), QStringLiteral("/tenders"));
    ASSERT_EQ(tenders.size(), 1u);
    EXPECT_EQ(tenders.front().formValue(QStringLiteral("basket_guid")), QStringLiteral("b-unsent"));
    EXPECT_EQ(backend.requests(QStringLiteral("POST"), QStringLiteral("/cashups")).size(), 1u);
}

// signIn() is left out on purpose: with no user or site to sign out, the page must still empty its
// boxes and reach the sign-in page rather than stop halfway.
TEST_F(SignOutTest, WithoutSignedInRecordsSignOutStillEndsOnSignIn) {
    store<Basket>("basketBox", "b-sent", true, [](Basket &b) { b.status = 3; });
    router->pushNamed(QStringLiteral("/sign-out"));
    ASSERT_TRUE(waitForRoute(QStringLiteral("/sign-in")));
    EXPECT_EQ(length(QStringLiteral("basketBox")), 0);
}

TEST_F(SignOutTest, SwitchFromTheUserMenuUploadsEmptiesAndOpensTheChooser) {
    signIn();
    storeOneOfEach();
    store<Basket>("basketBox", "b-unsent", false, [](Basket &b) { b.status = 3; });
    auto *screen = qobject_cast<SwitchStoreScreen *>(router->pushNamed(QStringLiteral("/switch")));
    ASSERT_NE(screen, nullptr);
    // The spy is attached after pushNamed has built the page, so the test relies on the chooser
    // being shown later from the event loop, not during the push.
    QSignalSpy shown(screen, &SwitchStoreScreen::chooserShown);
    ASSERT_TRUE(shown.wait(20000));

    // The unsent sale went up before its box was emptied.
    const auto sent = backend.requests(QStringLiteral("POST"), QStringLiteral("/baskets"));
    // Exactly one request: b-sent is already marked uploaded and must not go up a second time.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().formValue(QStringLiteral("guid")), QStringLiteral("b-unsent"));
    for (const QString &name : switchBoxOrder())
        EXPECT_EQ(length(name), 0) << name.toStdString();
    // Switching keeps the user signed in, so the permissions stay too. Only the site is signed out
    // and its guid cleared from the check sum.
    EXPECT_EQ(length(QStringLiteral("userPermissionBox")), 1);
    EXPECT_TRUE(signedIn(QStringLiteral("userBox")));
    EXPECT_FALSE(signedIn(QStringLiteral("siteBox")));
    EXPECT_FALSE(checkSum()->sguid.has_value());
    // The chooser is a dialog laid over the page and not a route of its own, which is why the top
    // route is still /switch at the end.
    DialogLayer *chooser = topDialog(screen);
    ASSERT_NE(chooser, nullptr);
    EXPECT_NE(qobject_cast<SiteSelectionScreen *>(chooser->content()), nullptr);
    EXPECT_EQ(topRoute(), QStringLiteral("/switch"));
}

TEST_F(SignOutTest, SwitchFromSignInKeepsUnsentSalesAndSignsNothingOut) {
    signIn();
    // Clearing the site's flag gives the state this case needs: a user is signed in but no site
    // is. The page then has no site to sign out, which the check sum's unchanged guid shows at the
    // end.
    box<Site>(QStringLiteral("siteBox")).values().front()->isSignedIn = false;
    storeOneOfEach();
    store<Basket>("basketBox", "b-unsent", false, [](Basket &b) { b.status = 3; });
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/baskets"), test::Answer::json(500, "{}"));
    auto *screen = qobject_cast<SwitchStoreScreen *>(router->pushNamed(QStringLiteral("/switch")));
    QSignalSpy shown(screen, &SwitchStoreScreen::chooserShown);
    ASSERT_TRUE(shown.wait(20000));
    // The refused upload does not stop the switch: the unsent sale stays alone in its box, the
    // products are emptied as usual and the chooser still opens.
    EXPECT_EQ(guids(QStringLiteral("basketBox")), std::vector<QString>{QStringLiteral("b-unsent")});
    EXPECT_EQ(length(QStringLiteral("productBox")), 0);
    // Nothing was signed out: the stamps stay.
    EXPECT_EQ(checkSum()->sguid, QStringLiteral("s-1"));
    EXPECT_NE(topDialog(screen), nullptr);
}

// A kind emptied by signing out or switching location, whose box holds something again before
// its next fetch (a record kept because the back end had not taken it, or one made since): the
// next fetch brings every record of the back end again, although signing in took the back end's
// stamps once more, and the fetch after it goes by stamp.
struct EmptiedKindCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    // Also selects the record type in withKind and the extra fields in putAtTheBackEnd, so a new
    // kind needs a branch in each where the defaults don't fit.
    const char *identifier; // of fetchData
    const char *page;
    const char *collection; // the back end's
    const char *boxName;
    int landed; // the records in the box before the fetch (baskets: a delta needs two)
};

class EmptiedKindTest : public SignOutTest, public ::testing::WithParamInterface<EmptiedKindCase> {
protected:
    // Adds a record as if made on the till: never uploaded, and keyed by productGuid where the
    // type has that member, otherwise by guid. keys() must read the same member for the type, or
    // local-0 would not be found again.
    template <class R>
    void land(const QString &boxName, const QString &key, std::function<void(R &)> set = {}) {
        auto record = std::make_shared<R>();
        if constexpr (requires { record->productGuid = key; })
            record->productGuid = key;
        else
            record->guid = key;
        if constexpr (requires { record->sguid = key; })
            record->sguid = QStringLiteral("s-1");
        if constexpr (requires { record->cguid = key; })
            record->cguid = QStringLiteral("c-1");
        record->isSynced = record->isUploaded = false;
        if (set)
            set(*record);
        box<R>(boxName).add(record);
    }
    // Sorted, so that comparisons don't depend on the order in which fetched and local records
    // entered the box.
    template <class R> QStringList keys(const QString &boxName) {
        QStringList found;
        for (const auto &record : box<R>(boxName).values()) {
            if constexpr (std::is_same_v<R, Onhand>)
                found << record->productGuid.value_or(QString());
            else
                found << record->guid.value_or(QString());
        }
        found.sort();
        return found;
    }
    // A kind's records: their box, and what one made on the till holds beside its key.
    template <class R> struct Kind {
        using Record = R;
        const char *box;
        // Left empty for kinds that need nothing beyond the key. Calling an empty std::function
        // throws, so landLocal tests it first.
        std::function<void(R &, int)> set = {};
    };
    // Turns the identifier known at run time into a record type known at compile time by calling
    // the generic lambda with the matching Kind. The auto return type means all branches must
    // return the same type: nothing for landLocal, a QStringList for keysOf.
    template <class Use> static auto withKind(const QString &identifier, Use &&use) {
        // With two baskets landed, local-0 gets status 1 and local-1 gets status 2. Neither has
        // the status 3 given to the back end's baskets.
        if (identifier == QLatin1String("basket"))
            return use(Kind<Basket>{"basketBox", [](Basket &b, int i) { b.status = i == 0 ? 1 : 2; }});
        if (identifier == QLatin1String("tender"))
            return use(Kind<Tender>{"tenderBox",
                                    [](Tender &t, int) { t.basketGuid = QStringLiteral("local-sale"); }});
        if (identifier == QLatin1String("cashup"))
            return use(Kind<CashUp>{"cashUpBox", [](CashUp &c, int) { c.step = 3; }});
        if (identifier == QLatin1String("stocktake"))
            return use(Kind<StockTake>{"stockTakeBox"});
        if (identifier == QLatin1String("order"))
            return use(Kind<SupplierOrder>{"supplierOrderBox", [](SupplierOrder &o, int) { o.type = 1; }});
        if (identifier == QLatin1String("onhand"))
            return use(Kind<Onhand>{"onhandBox"});
        if (identifier == QLatin1String("product"))
            return use(Kind<Product>{"productBox"});
        // The fallback for every identifier not matched above, so a misspelt one is treated as a
        // variant join rather than reported.
        return use(Kind<ProductVariantAttributeJoin>{"productVariantAttributeJoinBox"});
    }
    // The records of the kind that land in its box, and the keys its box holds.
    void landLocal(const QString &identifier, int count) {
        withKind(identifier, [&]<class R>(const Kind<R> &kind) {
            for (int i = 0; i < count; ++i)
                land<R>(QString::fromLatin1(kind.box), QStringLiteral("local-%1").arg(i), [&](R &record) {
                    if (kind.set)
                        kind.set(record, i);
                });
        });
    }
    QStringList keysOf(const QString &identifier) {
        return withKind(identifier,
                        [&]<class R>(const Kind<R> &kind) { return keys<R>(QString::fromLatin1(kind.box)); });
    }
    // Builds the record with the back end's field names. Most kinds carry the key as guid, onhand
    // carries it as pguid, and a variant join also gets a product_guid derived from it: day-1
    // gives child-day-1, so two joins never share a product.
    void putAtTheBackEnd(const EmptiedKindCase &c, const char *key) {
        Json record{{"sguid", "s-1"}, {"cguid", "c-1"}};
        const QString identifier = QString::fromLatin1(c.identifier);
        if (identifier == QLatin1String("onhand")) {
            record["pguid"] = key;
            record["onhand"] = "4";
        } else {
            record["guid"] = key;
        }
        if (identifier == QLatin1String("basket"))
            record["status"] = 3;
        if (identifier == QLatin1String("cashup"))
            record["step"] = 3;
        if (identifier == QLatin1String("order"))
            record["type"] = 1;
        if (identifier == QLatin1String("product"))
            record["live"] = 1;
        if (identifier == QLatin1String("variantJoin"))
            record["product_guid"] = std::string("child-") + key;
        backend.data().put(QString::fromLatin1(c.collection), record);
    }
    // Whole-list reads of the kind's path: those without a stamp.
    std::size_t wholeReads(const QString &collection) {
        // A request counts when it has no updated_at parameter. Reads by stamp on the same path
        // are left out, so a result of 0 rules out a whole read but does not prove that a request
        // was made.
        std::size_t count = 0;
        for (const auto &request : backend.requests(QStringLiteral("GET"), QLatin1Char('/') + collection))
            if (request.queryValue(QStringLiteral("updated_at")).isNull())
                ++count;
        return count;
    }
};

// Goes through one full round: fetch two records, empty the box through the page, sign in again,
// let local records land, then fetch twice. The first of those fetches must be whole and the
// second must not.
TEST_P(EmptiedKindTest, IsFetchedWholeNextTimeWhateverItsBoxHoldsByThen) {
    const EmptiedKindCase &c = GetParam();
    const QString identifier = QString::fromLatin1(c.identifier);
    const QString collection = QString::fromLatin1(c.collection);
    signIn();
    storeRightOfTheSignedInUser();
    putAtTheBackEnd(c, "day-1");
    putAtTheBackEnd(c, "day-2");
    const SyncContext sync(*registry);
    RetrievalUtility retrieval;
    // The check sums of company and site are fetched before the data, so the till already holds
    // the back end's stamps when the page empties the box.
    test::runTask(retrieval.fetchCompanyCheckSum(sync));
    test::runTask(retrieval.fetchSiteCheckSum(sync));
    test::runTask(retrieval.fetchData(identifier, sync));
    ASSERT_EQ(keysOf(identifier), (QStringList{"day-1", "day-2"}));

    if (QLatin1String(c.page) == QLatin1String("/sign-out")) {
        router->pushNamed(QStringLiteral("/sign-out"));
        ASSERT_TRUE(waitForRoute(QStringLiteral("/sign-in")));
    } else {
        auto *screen = qobject_cast<SwitchStoreScreen *>(router->pushNamed(QStringLiteral("/switch")));
        QSignalSpy shown(screen, &SwitchStoreScreen::chooserShown);
        ASSERT_TRUE(shown.wait(20000));
    }
    // The fetched records came from the back end, so none is held back as unsent and the box ends
    // up empty. The need for a whole fetch is noted under the box name in lower case.
    ASSERT_TRUE(keysOf(identifier).isEmpty());
    EXPECT_TRUE(registry->get<LocalConfigBloc>().wholeFetchesDue().contains(
        QString::fromLatin1(c.boxName).toLower()));

    // Signed in again at the site, as sign-in and the location chooser do it.
    box<User>(QStringLiteral("userBox")).values().front()->isSignedIn = true;
    box<Site>(QStringLiteral("siteBox")).values().front()->isSignedIn = true;
    // Takes the back end's stamps again, so by stamp alone the emptied kind could pass for up to
    // date. The noted whole fetch has to outlive this step.
    test::runTask(fetchSignedInData(*registry, RetrievalUtility(), nullptr));
    ASSERT_EQ(checkSum()->sguid, QStringLiteral("s-1"));
    // Must come after the emptying and before the fetch: the box is no longer empty, so emptiness
    // can't be what triggers the whole read.
    landLocal(identifier, c.landed);
    backend.clearRequests();

    RetrievalUtility next;
    test::runTask(next.fetchData(identifier, sync));
    // With two landed records the expected keys are day-1, day-2, local-0 and local-1: the fetch
    // brings back what was emptied and leaves the unsent local records in place.
    QStringList expected{"day-1", "day-2"};
    for (int i = 0; i < c.landed; ++i)
        expected << QStringLiteral("local-%1").arg(i);
    expected.sort();
    EXPECT_EQ(keysOf(identifier), expected);
    EXPECT_EQ(wholeReads(collection), 1u);
    // The fetch must also remove the note, or every later fetch would read the whole list again.
    EXPECT_FALSE(registry->get<LocalConfigBloc>().wholeFetchesDue().contains(
        QString::fromLatin1(c.boxName).toLower()));

    // Fetched whole once: from now on by stamp again.
    backend.clearRequests();
    test::runTask(next.fetchData(identifier, sync));
    EXPECT_EQ(wholeReads(collection), 0u);
    EXPECT_EQ(keysOf(identifier), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, EmptiedKindTest,
    ::testing::Values(
        EmptiedKindCase{"basketsSignOut",     "basket",      "/sign-out", "baskets",       "basketBox",                      2},
        EmptiedKindCase{"tendersSignOut",     "tender",      "/sign-out", "tenders",       "tenderBox",                      1},
        EmptiedKindCase{"cashUpsSignOut",     "cashup",      "/sign-out", "cashups",       "cashUpBox",                      1},
        EmptiedKindCase{"stockTakesSignOut",  "stocktake",   "/sign-out", "stocktake",     "stockTakeBox",                   1},
        EmptiedKindCase{"ordersSignOut",      "order",       "/sign-out", "supplierorder", "supplierOrderBox",               1},
        EmptiedKindCase{"onhandSignOut",      "onhand",      "/sign-out", "onhand",        "onhandBox",                      1},
        EmptiedKindCase{"basketsSwitch",      "basket",      "/switch",   "baskets",       "basketBox",                      2},
        EmptiedKindCase{"tendersSwitch",      "tender",      "/switch",   "tenders",       "tenderBox",                      1},
        EmptiedKindCase{"cashUpsSwitch",      "cashup",      "/switch",   "cashups",       "cashUpBox",                      1},
        EmptiedKindCase{"stockTakesSwitch",   "stocktake",   "/switch",   "stocktake",     "stockTakeBox",                   1},
        EmptiedKindCase{"ordersSwitch",       "order",       "/switch",   "supplierorder", "supplierOrderBox",               1},
        EmptiedKindCase{"onhandSwitch",       "onhand",      "/switch",   "onhand",        "onhandBox",                      1},
        EmptiedKindCase{"productsSwitch",     "product",     "/switch",   "products",      "productBox",                     1},
        EmptiedKindCase{"variantJoinsSwitch", "variantJoin", "/switch",   "variants",      "productVariantAttributeJoinBox", 1}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

} // namespace
