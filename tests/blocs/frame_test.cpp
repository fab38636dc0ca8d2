// The store frame: current-record look-ups, the back-end write shapes and their status rules,
// sync marking, fire-and-forget saves, analytics by flavour, and the registry.
#include "blocs/bloc.h"
#include "blocs/check_sum_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "platform/errors.h"
#include "store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// A store in the frame's shapes over products, as the catalogue stores are built.
class ProductShapesBloc : public Bloc {
public:
    explicit ProductShapesBloc(const StoreServices &services)
        : Bloc(services, BackEnd::ownClient)
        , m_productBox(lookUpBox<Product>("productBox"))
        , m_companyBox(lookUpBox<Company>("companyBox")) {}

    QCoro::Task<std::shared_ptr<Product>> createAndRetrieveProduct() {
        try {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("p-1");
            product->cguid = currentCompanyGuid(m_companyBox);
            m_productBox.add(product);
            notifyListeners();
            logEvent("product_created");
            co_return product;
        } catch (...) {
            logFailure("Error creating product: ", std::current_exception());
            throw;
        }
    }

    QCoro::Task<> insertProductTransporter(std::shared_ptr<Product> product) {
        FormBuilder form;
        form.add("guid", product->guid).add("sell", product->sell).add("name", product->name);
        if (co_await sendCreate("/products", form.fields()))
            co_await markSynced(product, CreatedStamp::always, "Error updating product after cloud sync: ");
    }

    QCoro::Task<bool> deleteProductTransporter(std::shared_ptr<Product> product, DeleteSuccess rule) {
        co_return co_await sendDelete("/products", FormBuilder().add("guid", product->guid).fields(), rule);
    }

    using Bloc::DeleteSuccess;

private:
    db::Box<Product> m_productBox;
    db::Box<Company> m_companyBox;
};

class FrameTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_store = std::make_unique<ProductShapesBloc>(registry->services());
    }
    void TearDown() override {
        m_store.reset();
        StoreTest::TearDown();
    }

    std::shared_ptr<Company> addCompany(std::optional<QString> guid, std::optional<bool> signedIn) {
        auto company = test::makeRecord<Company>([&](Company &c) {
            c.guid = guid;
            c.isSignedIn = signedIn;
        });
        box<Company>("companyBox").add(company);
        return company;
    }

    std::shared_ptr<Product> addProduct() {
        auto product = test::makeRecord<Product>([](Product &p) {
            p.guid = QStringLiteral("p-7");
            p.name = QStringLiteral("Tea & cake");
            p.sell = 5.0;
        });
        box<Product>("productBox").add(product);
        return product;
    }

    std::unique_ptr<ProductShapesBloc> m_store;
    ProductShapesBloc &store() { return *m_store; }
};

TEST_F(FrameTest, CurrentCompanyIsTheFirstSignedInRecordInKeyOrder) {
    addCompany("c-0", false);
    addCompany("c-1", std::nullopt); // a null flag counts as not signed in
    addCompany("c-2", true);
    const auto third = addCompany("c-3", true);
    EXPECT_EQ(currentCompanyGuid(box<Company>("companyBox")), "c-2");

    // Made afresh each time: signing c-2 out moves the look-up on.
    box<Company>("companyBox").valueAt(2)->isSignedIn = false;
    EXPECT_EQ(currentCompanyGuid(box<Company>("companyBox")), "c-3");
    third->guid.reset();
    EXPECT_EQ(currentCompanyGuid(box<Company>("companyBox")), "0000");
}

TEST_F(FrameTest, SiteAndUserLookUpsFollowTheSameRule) {
    auto siteBox = box<Site>("siteBox");
    auto userBox = box<User>("userBox");
    EXPECT_THROW(currentSiteGuid(siteBox), NoElementError);
    EXPECT_THROW(currentUser(userBox), NoElementError);
    siteBox.add(test::makeRecord<Site>([](Site &s) { s.isSignedIn = true; }));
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
    EXPECT_THROW(runTask(store().createAndRetrieveProduct()), NoElementError);
    EXPECT_TRUE(log.contains("Error creating product: Bad state: No element"));
    EXPECT_TRUE(box<Product>("productBox").isEmpty());
}

TEST_F(FrameTest, CreateAnsweredUpTo299MarksSyncedAndAbove299OnlyLogs) {
    for (const int status : {201, 299, 300, 500}) {
        SCOPED_TRACE(status);
        log.clear();
        backend.clearRequests();
        backend.route("POST", "/products", Answer::json(status, R"({"message":"m"})"));
        const auto product = addProduct();
        QSignalSpy changed(&store(), &Bloc::changed);

        runTask(store().insertProductTransporter(product));

        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_EQ(backend.requests()[0].body, "guid=p-7&sell=5.0&name=Tea+%26+cake");
        EXPECT_EQ(backend.requests()[0].header("Content-Type"),
                  "application/x-www-form-urlencoded; charset=utf-8");
        const QStringList expectedLog =
            status <= 299
                ? QStringList{QStringLiteral("API call status: %1, Response: {\"message\":\"m\"}")
                                  .arg(status)}
                : QStringList{
                      QStringLiteral("API call status: %1, Response: {\"message\":\"m\"}").arg(status),
                      QStringLiteral("Error: {\"message\":\"m\"}")};
        EXPECT_EQ(log.lines(), expectedLog);
        EXPECT_EQ(product->isSynced, status <= 299);
        EXPECT_EQ(product->isUploaded, status <= 299);
        EXPECT_EQ(product->createdAt.has_value(), status <= 299);
        EXPECT_EQ(changed.count(), status <= 299 ? 1 : 0);
    }
    // The marking reached the file.
    const auto stored = storedRecords<Product>("productBox");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_TRUE(stored[1]->isSynced && stored[1]->createdAt);
    EXPECT_FALSE(stored[2]->isSynced || stored[2]->createdAt);
}

TEST_F(FrameTest, CreateWithoutAnAnswerFailsToTheCallerAndStaysUnsynced) {
    backend.route("POST", "/products", Answer::drop());
    const auto product = addProduct();
    EXPECT_THROW(runTask(store().insertProductTransporter(product)), NetworkError);
    EXPECT_FALSE(product->isSynced);
    EXPECT_FALSE(product->createdAt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FrameTest, DeletePoliciesOf200AndUpTo299) {
    const auto product = addProduct();
    struct Case {
        int status;
        ProductShapesBloc::DeleteSuccess rule;
        bool success;
    };
    using Rule = ProductShapesBloc::DeleteSuccess;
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
    setCurrentFlavor(std::nullopt);
    runTask(store().createAndRetrieveProduct());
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
    EXPECT_EQ(box<Product>("productBox").length(), 4);
    EXPECT_EQ(uncaught, QStringList{"analytics down"});
}

TEST_F(FrameTest, LoggedAnswersNeverShowCredentials) {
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
    runTask(checkSums.updateCheckSum(loose, values));
    test::drainEvents();
    EXPECT_EQ(uncaught, QStringList{"This object is currently not in a box."});
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(StoreRegistryList, ThirtyNineProvidersInTheirFixedOrder) {
    const auto &providers = StoreRegistry::providers();
    ASSERT_EQ(providers.size(), 39u);
    const std::pair<int, const char *> spots[] = {
        {1, "CompanyBloc"},         {2, "SiteBloc"},          {5, "ProductBloc"},
        {11, "BasketBloc"},         {16, "SNSProfileBloc"},   {20, "CheckSumBloc"},
        {27, "CurrencyBloc"},       {28, "VImageBloc"},       {29, "LocalConfigBloc"},
        {33, "GeneralSettingBloc"}, {34, "SocketMobileBloc"}, {35, "NUEFTBloc"},
        {36, "NUEFTSafBlock"},      {37, "PromotionBloc"},    {39, "VariantBloc"},
    };
    for (const auto &[order, name] : spots)
        EXPECT_EQ(providers[order - 1].storeName, name) << order;
    QStringList names;
    for (const auto &provider : providers)
        names.append(provider.storeName);
    EXPECT_EQ(names.removeDuplicates(), 0);
}

using RegistryTest = test::StoreTest;

TEST_F(RegistryTest, StoresAreCreatedAtTheirFirstLookUpOnly) {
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
    EXPECT_THROW(registry->get<ProductShapesBloc>(), NoElementError);
}

} // namespace
} // namespace vantro
