// The store frame: current-record look-ups, the back-end write shapes and their status rules,
// sync marking, fire-and-forget saves, analytics by flavour, and the registry.
#include "blocs/bloc.h"
#include "blocs/check_sum_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "platform/errors.h"
#include "printing/socket_mobile_bloc.h"
#include "store_fixture.h"
#include "support/leak_check.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <type_traits>
#include <typeindex>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// A store in the frame's shapes over products, as the catalogue stores are built.
class ProductShapesBloc : public Bloc {
public:
    // The box handles are looked up once and kept for the store's life. BackEnd::ownClient gives
    // the store an HTTP client of its own at construction, which the client-counting test relies
    // on.
    explicit ProductShapesBloc(const StoreServices &services)
        : Bloc(services, BackEnd::ownClient)
        , m_productBox(lookUpBox<Product>("productBox"))
        , m_companyBox(lookUpBox<Company>("companyBox")) {}

    // The company look-up comes before the add, so when no company is signed in the routine throws
    // with the box still untouched. Listeners hear of the product once it is in the box.
    QCoro::Task<std::shared_ptr<Product>> createAndRetrieveProduct() {
        try {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("p-1");
            product->cguid = currentCompanyGuid(m_companyBox);
            m_productBox.add(product);
            notifyListeners();
            // The event is started and not awaited. A failure in analytics therefore cannot enter
            // the catch below or undo the product already added.
            logEvent("product_created");
            co_return product;
        } catch (...) {
            // The text of the exception is appended to this prefix, as in "Error creating product:
            // Bad state: No element". Rethrowing lets the caller see the same failure.
            logFailure("Error creating product: ", std::current_exception());
            throw;
        }
    }

    // Marking depends on the answer. A refusal comes back as success == false and skips
    // updateSync, while a lost connection throws out of sendCreate, so in both cases the product
    // keeps its unsynced state.
    QCoro::Task<> insertProductTransporter(std::shared_ptr<Product> product) {
        const BackEndAnswer answer = co_await sendCreate("/products", productForm().fields(*product));
        if (answer.success)
            co_await updateSync(product);
    }

    // A failure to save the marking does not reach the caller: markSynced logs it behind the given
    // prefix and the task completes normally.
    QCoro::Task<> updateSync(std::shared_ptr<Product> product) {
        co_await markSynced<SyncMarking::flagsAndCreatedAt>(product,
                                                            "Error updating product after cloud sync: ");
    }

    // The rule decides which statuses count as success: a 204 gives true under upTo299 and false
    // under only200. The product is read for its guid and is not changed.
    QCoro::Task<bool> deleteProductTransporter(std::shared_ptr<Product> product, DeleteSuccess rule) {
        const BackEndAnswer answer =
            co_await sendDelete("/products", FormBuilder().add("guid", product->guid), rule);
        co_return answer.success;
    }

    // The frame's pieces, open to the tests.
    using Bloc::markSynced;
    using Bloc::sendCreate;
    using Bloc::sendDelete;
    using Bloc::sendUpdate;
    using Bloc::store;

    // The order of the table is the order of the fields in the request body, so moving an entry
    // changes the exact body the create test compares. The table is built at the first call and
    // then shared.
    static const FormTable<Product> &productForm() {
        static const FormTable<Product> form{
            {"guid", &Product::guid}, {"sell", &Product::sell}, {"name", &Product::name}};
        return form;
    }

private:
    db::Box<Product> m_productBox;
    db::Box<Company> m_companyBox;
};

class FrameTest : public test::StoreTest {
protected:
    // The store takes its services from the registry, so the base set-up has to come first.
    void SetUp() override {
        StoreTest::SetUp();
        m_store = std::make_unique<ProductShapesBloc>(registry->services());
    }
    // The store goes before the base tears down, so it is never alive while the services it was
    // built from are being taken away. Resetting is harmless when a test has already closed the
    // store.
    void TearDown() override {
        m_store.reset();
        StoreTest::TearDown();
    }

    // Both arguments can be null, which lets a test tell a missing flag from a false one. The
    // returned pointer is the record held in the box, so changing it later changes what the
    // look-ups find.
    std::shared_ptr<Company> addCompany(std::optional<QString> guid, std::optional<bool> signedIn) {
        auto company = test::makeRecord<Company>([&](Company &c) {
            c.guid = guid;
            c.isSignedIn = signedIn;
        });
        box<Company>("companyBox").add(company);
        return company;
    }

    // The name holds spaces and an ampersand so that the body shows form encoding, "Tea+%26+cake",
    // and the price shows that a whole number is sent as "5.0".
    std::shared_ptr<Product> addProduct() {
        auto product = test::makeRecord<Product>([](Product &p) {
            p.guid = QStringLiteral("p-7");
            p.name = QStringLiteral("Tea & cake");
            p.sell = 5.0;
        });
        box<Product>("productBox").add(product);
        return product;
    }

    // Held by pointer so that a test can close the store midway. store() dereferences it
    // unchecked, so it must not be called between a reset and a new store.
    std::unique_ptr<ProductShapesBloc> m_store;
    ProductShapesBloc &store() { return *m_store; }
};

TEST_F(FrameTest, CurrentCompanyIsTheFirstSignedInRecordInKeyOrder) {
    // The records get keys 0 to 3 in the order added. Both c-2 and c-3 are signed in, and the
    // lower key wins.
    addCompany("c-0", false);
    addCompany("c-1", std::nullopt); // a null flag counts as not signed in
    addCompany("c-2", true);
    const auto third = addCompany("c-3", true);
    EXPECT_EQ(currentCompanyGuid(box<Company>("companyBox")), "c-2");

    // Made afresh each time: signing c-2 out moves the look-up on.
    box<Company>("companyBox").valueAt(2)->isSignedIn = false;
    EXPECT_EQ(currentCompanyGuid(box<Company>("companyBox")), "c-3");
    // c-3 is still signed in but now has no guid. The look-up finds it and falls back to "0000",
    // which is a different case from finding no signed-in record.
    third->guid.reset();
    EXPECT_EQ(currentCompanyGuid(box<Company>("companyBox")), "0000");
}

TEST_F(FrameTest, SiteAndUserLookUpsFollowTheSameRule) {
    auto siteBox = box<Site>("siteBox");
    auto userBox = box<User>("userBox");
    // An empty box has no signed-in record, so both look-ups throw instead of giving a fallback
    // value.
    EXPECT_THROW(currentSiteGuid(siteBox), NoElementError);
    EXPECT_THROW(currentUser(userBox), NoElementError);
    // This site is signed in without a guid, so the expected answer further down is "0000" and not
    // an exception.
    siteBox.add(test::makeRecord<Site>([](Site &s) { s.isSignedIn = true; }));
    // The signed-out user goes in first, so a look-up that simply took the first record would
    // return u-1.
    for (const auto &[guid, signedIn] : {std::pair{"u-1", false}, std::pair{"u-2", true}}) {
        userBox.add(test::makeRecord<User>([&](User &u) {
            u.guid = QString::fromLatin1(guid);
            u.isSignedIn = signedIn;
        }));
    }
    EXPECT_EQ(currentSiteGuid(siteBox), "0000");
    EXPECT_EQ(currentUser(userBox)->guid, "u-2");
}

TEST_F(FrameTest, NoSignedInCompanyFailsTheRoutineInsteadOfUsing0000) {
    addCompany("c-1", false);
    // The exception must come out of the task as well as appear in the log, because the routine
    // logs and then rethrows.
    EXPECT_THROW(runTask(store().createAndRetrieveProduct()), NoElementError);
    EXPECT_TRUE(log.contains("Error creating product: Bad state: No element"));
    EXPECT_TRUE(box<Product>("productBox").isEmpty());
}

TEST_F(FrameTest, CreateAnsweredUpTo299MarksSyncedAndAbove299OnlyLogs) {
    // The answer carries p-7, the guid addProduct gives, so it counts as the record sent. That
    // leaves the status as the one thing that varies between rounds.
    const QByteArray record = test::recordBody(QStringLiteral("p-7"), "m");
    // 299 and 300 sit on either side of the border: the first is the last status accepted, the
    // second the first one refused.
    for (const int status : {201, 299, 300, 500}) {
        SCOPED_TRACE(status);
        log.clear();
        backend.clearRequests();
        backend.route("POST", "/products", Answer::json(status, record));
        // A new product each round starts with its flags unset and leaves one record per status in
        // the box, which the check on the file counts on.
        const auto product = addProduct();
        QSignalSpy changed(&store(), &Bloc::changed);

        runTask(store().insertProductTransporter(product));

        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_EQ(backend.requests()[0].body, "guid=p-7&sell=5.0&name=Tea+%26+cake");
        EXPECT_EQ(backend.requests()[0].header("Content-Type"),
                  "application/x-www-form-urlencoded; charset=utf-8");
        const QString statusLine =
            QStringLiteral("API call status: %1, Response: ").arg(status) + QString::fromUtf8(record);
        // An accepted answer logs its status line alone; a refused one logs the body a second time
        // behind "Error: ".
        const QStringList expectedLog =
            status <= 299 ? QStringList{statusLine}
                          : QStringList{statusLine, QStringLiteral("Error: ") + QString::fromUtf8(record)};
        EXPECT_EQ(log.lines(), expectedLog);
        EXPECT_EQ(product->isSynced, status <= 299);
        EXPECT_EQ(product->isUploaded, status <= 299);
        EXPECT_EQ(product->createdAt.has_value(), status <= 299);
        EXPECT_EQ(changed.count(), status <= 299 ? 1 : 0);
    }
    // The marking reached the file.
    const auto stored = storedRecords<Product>("productBox");
    // Records lie in the order of the statuses, so index 1 is the product answered with 299 and
    // index 2 the one answered with 300.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_TRUE(stored[1]->isSynced && stored[1]->createdAt);
    EXPECT_FALSE(stored[2]->isSynced || stored[2]->createdAt);
}

// A 2xx is taken only when its answer is the record sent: its guid at the top or in "data" (one
// record or a list). Anything else leaves the record unsent, logged as an error, and is no refusal.
TEST_F(FrameTest, AnAnswerThatIsNotTheRecordSentIsNoAcceptance) {
    struct Case {
        const char *name;
        Answer answer;
        bool taken;
    };
    // Each status here is a 2xx, so the body alone decides. In the list case p-1 comes first and
    // p-7 second, so a match at any place is enough. The page contains the text p-7 but is not
    // JSON, and a numeric guid does not match.
    const Case cases[] = {
        {"in data", test::recordAnswer(201, QStringLiteral("p-7")), true},
        {"at the top", Answer::json(200, R"({"guid":"p-7","name":"Tea"})"), true},
        {"in a list", Answer::json(200, R"({"data":[{"guid":"p-1"},{"guid":"p-7"}]})"), true},
        {"another guid", test::recordAnswer(201, QStringLiteral("p-1")), false},
        {"a message only", Answer::json(201, R"({"message":"Created"})"), false},
        {"empty object", Answer::json(200, "{}"), false},
        {"empty 204", Answer::json(204, ""), false},
        {"a page", Answer{Answer::Kind::reply, 200, "<html><body>p-7</body></html>", "text/html", {}}, false},
        {"guid as a number", Answer::json(200, R"({"data":{"guid":7}})"), false},
    };
    LocalConfigBloc &config = registry->get<LocalConfigBloc>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        backend.route("POST", "/products", c.answer);
        const auto product = addProduct();
        // The counter runs on across the rounds, so it is read just before the send and compared
        // with its value afterwards.
        const quint64 acceptedBefore = config.acceptedWrites();
        runTask(store().insertProductTransporter(product));
        EXPECT_EQ(product->isSynced && product->isUploaded && product->createdAt, c.taken);
        EXPECT_EQ(config.acceptedWrites() > acceptedBefore, c.taken);
        // A taken answer logs the status line; one that is not taken adds an error line even
        // though its status is a 2xx.
        EXPECT_EQ(log.lines().size(), c.taken ? 1 : 2);
        EXPECT_TRUE(config.refusals().empty());
    }
}

TEST_F(FrameTest, CreateWithoutAnAnswerFailsToTheCallerAndStaysUnsynced) {
    backend.route("POST", "/products", Answer::drop());
    const auto product = addProduct();
    // The exception leaves insertProductTransporter at the co_await, so updateSync is not reached.
    // With no answer there is no status to write, hence the empty log.
    EXPECT_THROW(runTask(store().insertProductTransporter(product)), NetworkError);
    EXPECT_FALSE(product->isSynced);
    EXPECT_FALSE(product->createdAt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FrameTest, DeletePoliciesOf200AndUpTo299) {
    // One product is enough for all the cases, since a delete leaves the local record as it was.
    const auto product = addProduct();
    struct Case {
        int status;
        DeleteSuccess rule;
        bool success;
    };
    using Rule = DeleteSuccess;
    // 201 and 204 fail under only200 although they are 2xx statuses. Under upTo299 the border lies
    // between 299 and 300, as it does for creates.
    const Case cases[] = {{200, Rule::only200, true},  {204, Rule::only200, false},
                          {201, Rule::only200, false}, {200, Rule::upTo299, true},
                          {204, Rule::upTo299, true},  {299, Rule::upTo299, true},
                          {300, Rule::upTo299, false}, {500, Rule::only200, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        log.clear();
        backend.clearRequests();
        backend.route("DELETE", "/products", Answer::json(c.status, "{}"));
        EXPECT_EQ(runTask(store().deleteProductTransporter(product, c.rule)), c.success);
        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_EQ(backend.requests()[0].method, "DELETE");
        EXPECT_EQ(backend.requests()[0].body, "guid=p-7");
        const QString body = c.status == 204 ? QString() : QStringLiteral("{}"); // 204 carries no body
        QStringList expected{QStringLiteral("API call status: %1, Response: ").arg(c.status) + body};
        // For a 204 under only200 the body is empty, so the second expected line is just "Error: "
        // with nothing after it.
        if (!c.success)
            expected.append("Error: " + body);
        EXPECT_EQ(log.lines(), expected);
    }
    // A delete changes nothing locally.
    EXPECT_EQ(box<Product>("productBox").length(), 1);
}

TEST_F(FrameTest, AnalyticsEventsLeaveOnlyInProduction) {
    addCompany("c-1", true);
    setCurrentFlavor(Flavor::qa);
    runTask(store().createAndRetrieveProduct());
    // No flavour at all is treated like qa: the product is created and no event leaves.
    setCurrentFlavor(std::nullopt);
    runTask(store().createAndRetrieveProduct());
    // Events leave outside the awaited routine, so the loop has to be drained before an empty list
    // proves anything.
    test::drainEvents();
    EXPECT_TRUE(analytics.events.isEmpty());

    setCurrentFlavor(Flavor::production);
    runTask(store().createAndRetrieveProduct());
    test::drainEvents();
    EXPECT_EQ(analytics.events, QStringList{"product_created"});

    // A failing analytics service never fails the store's routine.
    analytics.failWith = QStringLiteral("analytics down");
    EXPECT_NO_THROW(runTask(store().createAndRetrieveProduct()));
    test::drainEvents();
    // Four products come from the four calls: qa, no flavour, production, and the one whose event
    // failed.
    EXPECT_EQ(box<Product>("productBox").length(), 4);
    // The routine did not wait for the event, so its failure surfaces in the uncaught error
    // handler instead of at the caller.
    EXPECT_EQ(uncaught, QStringList{"analytics down"});
}

TEST_F(FrameTest, LoggedAnswersNeverShowCredentials) {
    // A 500 is used because it writes the body twice, once in the status line and once in the
    // error line, and both have to be masked. The keys stay readable; their values become ***.
    backend.route("POST", "/products", Answer::json(500, R"({"password":"hunter2","pin":"1234"})"));
    runTask(store().insertProductTransporter(addProduct()));
    EXPECT_EQ(log.lines(), (QStringList{R"(API call status: 500, Response: {"password":"***","pin":"***"})",
                                        R"(Error: {"password":"***","pin":"***"})"}));
}

TEST_F(FrameTest, StartedSavesThatFailReachTheUncaughtErrorHandler) {
    auto &checkSums = registry->get<CheckSumBloc>();
    // A record in no box cannot be written back; the routine itself completes and logs nothing.
    auto loose = test::makeRecord<CheckSum>([](CheckSum &c) { c.cguid = QStringLiteral("c"); });
    CheckSumValues values;
    values.sguid = QStringLiteral("s");
    // The task completes without throwing because the save is started and not awaited. The error
    // turns up only once the events have been drained.
    runTask(checkSums.updateCheckSum(loose, values));
    test::drainEvents();
    EXPECT_EQ(uncaught, QStringList{"This object is currently not in a box."});
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FrameTest, WritesReturnStatusAndBodyAndLogAsAsked) {
    const QString refused = QStringLiteral(R"({"error":"Name taken"})");
    backend.route("POST", "/x", Answer::json(422, refused.toUtf8()));
    backend.route("PATCH", "/x", Answer::json(200, R"({"ok":true})"));
    struct Case {
        bool create;
        AnswerLog logged;
        int status;
        QStringList lines;
    };
    const QString refusedLine = "API call status: 422, Response: " + refused;
    // The log setting changes what is written, not what is returned. statusAndError adds its
    // second line for a failure alone, so the 200 update logs a single line under it.
    const Case cases[] = {
        {true, AnswerLog::statusAndError, 422, {refusedLine, "Error: " + refused}},
        {true, AnswerLog::statusLine, 422, {refusedLine}},
        {true, AnswerLog::none, 422, {}},
        {false, AnswerLog::statusAndError, 200, {R"(API call status: 200, Response: {"ok":true})"}},
        {false, AnswerLog::none, 200, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join(" | ").toStdString());
        log.clear();
        const FormFields form{{"name", "Tea"}};
        // Both calls give back the status, body and success flag whichever log setting is used, so
        // a caller that asks for none can still handle a refusal itself.
        const BackEndAnswer answer = runTask(c.create ? store().sendCreate("/x", form, c.logged)
                                                      : store().sendUpdate("/x", form, c.logged));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body(), c.status == 200 ? R"({"ok":true})" : refused);
        EXPECT_EQ(answer.success, c.status == 200);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST_F(FrameTest, CutOffAnswersFailAndLeaveTheRecordUnsynced) {
    // Both answers carry a success status, 200 and 201, and break off inside the body. A status
    // alone must therefore not mark the record as synced.
    for (const Answer &cut :
         {Answer::cutOff(200, R"({"message":"Crea)"), Answer::cutMidChunk(201, R"({"mess)")}) {
        backend.clearRequests();
        backend.route("POST", "/products", cut);
        const auto product = addProduct();
        EXPECT_THROW(runTask(store().insertProductTransporter(product)), NetworkError);
        // Exactly one request arrives: a write that fails this way is not sent again by itself.
        EXPECT_EQ(backend.requests().size(), 1u);
        EXPECT_FALSE(product->isSynced || product->isUploaded || product->createdAt);
    }
    // The log is still empty after both rounds, because a cut answer is reported by its exception
    // and not as a status line.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FrameTest, SyncMarkingsSetWhatTheyName) {
    using Mark = std::function<QCoro::Task<>(ProductShapesBloc &, std::shared_ptr<Product>)>;
    // The marking is a template argument of markSynced, so it must be known at compile time.
    // Passing an integral_constant puts the value into the argument's type, and the inner lambda
    // reads it back through decltype without capturing anything.
    const auto mark = [](auto marking) -> Mark {
        return [](ProductShapesBloc &bloc, std::shared_ptr<Product> product) {
            return bloc.markSynced<decltype(marking)::value>(product,
                                                             "Error updating product after cloud sync: ");
        };
    };
    using M = SyncMarking;
    // The created fields are read in order: createdNow wants a fresh time, otherwise
    // createdEmptyAfter wants none, and with both false createdAt must still equal the earlier
    // date.
    struct Case {
        const char *name;
        Mark run;
        bool hadCreatedAt;
        bool flags;
        bool createdNow;
        bool createdEmptyAfter;
        bool updatedNow;
    };
    // flagsAndFirstCreatedAt appears twice because its effect depends on the record: a product
    // with a date keeps it, one without gets the present time. Reordering the cases also shifts
    // the indexes used on the stored records below.
    const Case cases[] = {
        {"main rule", mark(std::integral_constant<M, M::flagsAndCreatedAt>()), true, true, true, false,
         false},
        {"with updatedAt", mark(std::integral_constant<M, M::flagsCreatedAtAndUpdatedAt>()), true, true, true,
         false, true},
        {"first createdAt kept", mark(std::integral_constant<M, M::flagsAndFirstCreatedAt>()), true, true,
         false, false, false},
        {"first createdAt set", mark(std::integral_constant<M, M::flagsAndFirstCreatedAt>()), false, true,
         true, false, false},
        {"flags only", mark(std::integral_constant<M, M::flagsOnly>()), false, true, false, true, false},
        {"none", mark(std::integral_constant<M, M::none>()), false, false, false, true, false},
    };
    // A date years back cannot be mistaken for one set during the test, so kept and replaced times
    // are easy to tell apart.
    const QDateTime earlier(QDate(2020, 1, 1), QTime(9, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto product = addProduct();
        product->createdAt = c.hadCreatedAt ? std::optional(earlier) : std::nullopt;
        product->updatedAt = earlier;
        QSignalSpy changed(&store(), &Bloc::changed);
        // Taken before the marking runs, so a createdAt set by it can be equal or later but not
        // earlier.
        const QDateTime before = storeNow();

        runTask(c.run(store(), product));

        EXPECT_EQ(product->isSynced, c.flags);
        EXPECT_EQ(product->isUploaded, c.flags);
        if (c.createdNow)
            EXPECT_GE(*product->createdAt, before);
        else if (c.createdEmptyAfter)
            EXPECT_FALSE(product->createdAt);
        else
            EXPECT_EQ(product->createdAt, earlier);
        EXPECT_EQ(product->updatedAt == earlier, !c.updatedNow);
        // Marking with none leaves the flags alone and sends no change signal; the other markings
        // send exactly one.
        EXPECT_EQ(changed.count(), c.flags ? 1 : 0);
    }
    // What the markings set reached the file.
    const auto stored = storedRecords<Product>("productBox");
    // One record per case in table order: 1 is the case with updatedAt, 2 the kept createdAt, 4
    // flags only and 5 none.
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_TRUE(stored[1]->isSynced && stored[1]->updatedAt != earlier);
    EXPECT_EQ(stored[2]->createdAt, earlier);
    EXPECT_TRUE(stored[4]->isUploaded && !stored[4]->createdAt);
    EXPECT_FALSE(stored[5]->isSynced);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FrameTest, FirstCreatedAtMarksKindsWithoutFlagsOnce) {
    const QDateTime earlier(QDate(2020, 1, 1), QTime(9, 0));
    // This site has no createdAt and must receive one; the second already has a date and must keep
    // it.
    auto fresh = test::makeRecord<Site>([](Site &s) { s.guid = QStringLiteral("s-new"); });
    auto accepted = test::makeRecord<Site>([&](Site &s) { s.createdAt = earlier; });
    box<Site>("siteBox").add(fresh);
    box<Site>("siteBox").add(accepted);
    QSignalSpy changed(&store(), &Bloc::changed);
    for (const auto &site : {fresh, accepted})
        runTask(
            store().markSynced<SyncMarking::firstCreatedAt>(site, "Error updating site after cloud sync: "));
    EXPECT_TRUE(fresh->createdAt);
    EXPECT_EQ(accepted->createdAt, earlier);
    // Both markings signal a change, including the one that kept the existing date.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(storedRecords<Site>("siteBox")[0]->createdAt);
}

TEST_F(FrameTest, AFailedMarkingIsLoggedAndTheFlagsStaySet) {
    // This product is never added to a box, which is what makes the save inside markSynced fail.
    auto loose = test::makeRecord<Product>([](Product &p) { p.guid = QStringLiteral("p-loose"); });
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updateSync(loose));
    // The flags are set before the save and are not taken back when it fails. In memory the record
    // then says synced although no box holds it.
    EXPECT_TRUE(loose->isSynced && loose->isUploaded);
    // The change signal depends on a successful save, so listeners hear nothing here.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log.lines(),
              QStringList{"Error updating product after cloud sync: This object is currently not in a box."});
}

TEST_F(FrameTest, ClientsComeFromTheServicesAndDeletesMayUseTheStoresOwn) {
    EXPECT_EQ(httpClientsMade, 1); // the store's own, made with it
    backend.route("DELETE", "/orders", Answer::json(204, {}));
    const FormFields form{{"guid", "o-1"}};
    // With no client named, the delete makes one for this request, which takes the count from 1 to
    // 2.
    EXPECT_TRUE(runTask(store().sendDelete("/orders", form, DeleteSuccess::upTo299)).success);
    EXPECT_EQ(httpClientsMade, 2);
    EXPECT_TRUE(
        runTask(store().sendDelete("/orders", form, DeleteSuccess::upTo299, DeleteClient::store)).success);
    // The count stays at 2 because DeleteClient::store reuses the client made with the store.
    EXPECT_EQ(httpClientsMade, 2);
    EXPECT_EQ(backend.requests("DELETE", "/orders").size(), 2u);
}

TEST_F(FrameTest, ADeleteStillRunningWhenItsStoreClosesNeverComesBackIntoIt) {
    for (const DeleteClient client : {DeleteClient::oneOff, DeleteClient::store}) {
        SCOPED_TRACE(client == DeleteClient::oneOff ? "one-off client" : "the store's client");
        // The first round closes the store, so the second round needs a new one.
        if (!m_store)
            m_store = std::make_unique<ProductShapesBloc>(registry->services());
        // The held request gets no answer, which keeps the delete running until the store is
        // closed.
        backend.failWith("DELETE", "/orders", Answer::hold());
        const FormFields form{{"guid", "o-1"}};
        // Declared outside the inner block so that the task outlives the leak-check guard and can
        // still be examined after the store is gone.
        std::optional<QCoro::Task<BackEndAnswer>> running;
        {
            // A dropped request's frames stay suspended for good: not a leak of the test's making.
            const test::LeakCheckOff leaksLeftOut;
            // A QCoro task starts running when it is called, so the request goes out although
            // nothing awaits it.
            running.emplace(store().sendDelete("/orders", form, DeleteSuccess::upTo299, client));
        }
        // The request has to reach the back end before the store closes; otherwise the test would
        // close a store with nothing in flight.
        ASSERT_TRUE(test::waitFor([&] { return backend.openHeldCount() == 1; }, test::kAsyncTimeoutMs));
        m_store.reset();
        // Closing the store closed the request's connection; nothing resumed.
        ASSERT_TRUE(test::waitFor([&] { return backend.openHeldCount() == 0; }, test::kAsyncTimeoutMs));
        test::drainEvents();
        // A task that is not ready shows that the coroutine was not resumed with an answer or an
        // error, so none of its code ran after the store was destroyed.
        EXPECT_FALSE(running->isReady());
    }
}

TEST(RecordIds, GuidsAreNewLowerCaseVersion4AndLocalIdsStayBelow100) {
    // The fixed 4 opening the third group is the UUID version, and 8, 9, a or b opening the fourth
    // is the variant. Upper-case digits do not match.
    const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> guids;
    for (int i = 0; i < 200; ++i) {
        const QString guid = newGuid();
        EXPECT_TRUE(v4.match(guid).hasMatch()) << guid.toStdString();
        guids.insert(guid);
    }
    EXPECT_EQ(guids.size(), 200);
    QSet<qint64> ids;
    for (int i = 0; i < 5000; ++i) {
        // Local ids run from 0 to 99 with both ends allowed, so they repeat quickly and cannot
        // identify a record the way a guid does.
        const qint64 id = newLocalId();
        ASSERT_GE(id, 0);
        ASSERT_LE(id, 99);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100); // every value turns up (missing one in 5000 draws: about 1e-20)
}

TEST(StoreRegistryList, ThirtyNineProvidersInTheirFixedOrder) {
    // The comparison covers order as well as names, so adding, removing or moving a provider means
    // changing this list in the same way.
    const QStringList expected{
        "CompanyBloc",        "SiteBloc",
        "UserBloc",           "CommunityBloc",
        "ProductBloc",        "CategoryBloc",
        "BrandBloc",          "ProductTagBloc",
        "TenderBloc",         "TenderTypeBloc",
        "BasketBloc",         "ProductVariantAttributeJoinBloc",
        "AttributeBloc",      "AttributeLineBloc",
        "TaxTypeBloc",        "SNSProfileBloc",
        "CashUpBloc",         "StockTakeBloc",
        "SupplierOrderBloc",  "CheckSumBloc",
        "ProductTagJoinBloc", "RoleBloc",
        "PermissionBloc",     "RoleBuiltBloc",
        "UserPermissionBloc", "OnhandBloc",
        "CurrencyBloc",       "VImageBloc",
        "LocalConfigBloc",    "ReceiptPrinterBloc",
        "ReceiptLineBloc",    "BarcodeBloc",
        "GeneralSettingBloc", "SocketMobileBloc",
        "NUEFTBloc",          "NUEFTSafBlock",
        "PromotionBloc",      "PromotionProductBloc",
        "VariantBloc",
    };
    QStringList names;
    // The names come from the static provider table, so the test creates no store and needs no box
    // files.
    for (const auto &provider : StoreRegistry::providers())
        names.append(provider.storeName);
    EXPECT_EQ(names, expected);
}

// Stores that use each other: lazily from their routines, or (wrongly) from their constructors.
class RightBloc;
// partner is only declared here, because its body looks up RightBloc, which is not yet a complete
// type at this point.
class LeftBloc : public Bloc {
public:
    explicit LeftBloc(const StoreServices &services)
        : Bloc(services, BackEnd::none) {}
    Bloc &partner();
};
class RightBloc : public Bloc {
public:
    explicit RightBloc(const StoreServices &services)
        : Bloc(services, BackEnd::none) {}
    // The look-up happens when partner is called. By then both constructors have finished, so the
    // two stores can refer to each other without a cycle.
    Bloc &partner() { return store<LeftBloc>(); }
};
Bloc &LeftBloc::partner() {
    return store<RightBloc>();
}

class EagerRightBloc;
// The constructor is defined further down, after EagerRightBloc, since it looks that store up
// while it is itself still being created.
class EagerLeftBloc : public Bloc {
public:
    explicit EagerLeftBloc(const StoreServices &services);
};
class EagerRightBloc : public Bloc {
public:
    explicit EagerRightBloc(const StoreServices &services)
        : Bloc(services, BackEnd::none) {
        // Reached from EagerLeftBloc's constructor, this asks for a store whose creation has not
        // finished, which closes the ring.
        store<EagerLeftBloc>();
    }
};
EagerLeftBloc::EagerLeftBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none) {
    store<EagerRightBloc>();
}

// Describes a test store as the registry expects: the type index finds it, the factory builds it,
// and the name is what the cycle error prints.
template <class S> StoreRegistry::Provider testProvider(const char *name) {
    return {QString::fromLatin1(name), std::type_index(typeid(S)), StoreRegistry::factory<S>()};
}

using RegistryTest = test::StoreTest;

TEST_F(RegistryTest, StoresAreCreatedAtTheirFirstLookUpOnly) {
    // Setting up the registry creates no store, so a count above zero here would mean that one was
    // built early.
    EXPECT_EQ(registry->createdCount(), 0);
    EXPECT_FALSE(registry->isCreated<CompanyBloc>());
    CompanyBloc &first = registry->get<CompanyBloc>();
    EXPECT_TRUE(registry->isCreated<CompanyBloc>());
    EXPECT_FALSE(registry->isCreated<LocalConfigBloc>());
    EXPECT_EQ(&registry->get<CompanyBloc>(), &first);
    EXPECT_EQ(registry->createdCount(), 1);
    // Its box handle is the shell's open box.
    box<Company>("companyBox").add(std::make_shared<Company>());
    EXPECT_EQ(first.companyBox().length(), 1);
    // ProductShapesBloc is not among the providers. The registry throws for an unlisted type and
    // does not construct it on demand.
    EXPECT_THROW(registry->get<ProductShapesBloc>(), NoElementError);
}

TEST_F(RegistryTest, ScannerStoreIsOneForTheRun) {
    SocketMobileBloc &scanner = registry->get<SocketMobileBloc>();
    // The second look-up must return the same object, so whatever asks the registry for the
    // scanner shares one state.
    EXPECT_EQ(&registry->get<SocketMobileBloc>(), &scanner);
    EXPECT_FALSE(scanner.hasScannedData());
}

TEST_F(RegistryTest, StoresReachEachOtherLazilyAndConstructorCyclesFail) {
    // A separate registry over the fixture's services holds just these four stores, so the counts
    // below are not affected by the real provider list.
    StoreRegistry local(services(), {testProvider<LeftBloc>("LeftBloc"), testProvider<RightBloc>("RightBloc"),
                                     testProvider<EagerLeftBloc>("EagerLeftBloc"),
                                     testProvider<EagerRightBloc>("EagerRightBloc")});
    LeftBloc &left = local.get<LeftBloc>();
    EXPECT_FALSE(local.isCreated<RightBloc>());
    // This call is what creates RightBloc; looking up LeftBloc alone did not, as the line above
    // checks.
    Bloc &right = left.partner();
    EXPECT_EQ(&right, &local.get<RightBloc>());
    EXPECT_EQ(&local.get<RightBloc>().partner(), &left);
    EXPECT_EQ(local.createdCount(), 2);

    // The second attempt shows that a failed creation leaves no lasting mark: the same look-up
    // fails again with the same message and the count stays at 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // NoElementError has its own handler ahead of the general one, so a cycle reported as a
        // missing store fails with a clear message and does not reach the text comparison.
        try {
            local.get<EagerLeftBloc>();
            ADD_FAILURE() << "a cycle of constructors was not refused";
        } catch (const NoElementError &) {
            ADD_FAILURE() << "a cycle was reported as a missing store";
        } catch (const Error &error) {
            // The message names the store that was asked for again while it was being created. The
            // chain is EagerLeftBloc, EagerRightBloc, EagerLeftBloc, so the left one is named.
            EXPECT_EQ(error.message(), "Stores look each other up while they are created: EagerLeftBloc");
        }
        EXPECT_EQ(local.createdCount(), 2); // nothing half made stays behind
    }
}

} // namespace
} // namespace vantro
