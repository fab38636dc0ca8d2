// What the till does with each answer to a write, kind by kind: a refusal (4xx) is kept with the
// back end's reason and waits for the slow interval, whatever health checks and other accepted
// writes happen meanwhile, then goes once more; a server error, a lost answer or a 2xx that is not
// the record sent leave the record unsent for the next pass. Checked on the record's flags, on what
// the upload passes send again, on the till's count of records to send, on the pending-uploads
// dialog and on what the stand-in back end holds. A refusal outlives a restart of the stores and
// goes with the first accepted write of its record.
#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/local_config_bloc.h"
#include "models/barcode.h"
#include "models/basket.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/supplier_order.h"
#include "shell/connection_check.h"
#include "shell/offline_recheck.h"
#include "shell/pending_uploads.h"
#include "shell/v_sync_modal_screen.h"
#include "shell_bars_fixture.h"
#include "support/backend_data.h"
#include "sync/unsent_records.h"

#include <QLabel>
#include <QMutex>
#include <algorithm>

using namespace vantro;

namespace {

using test::Answer;

const QDateTime kEarlier(QDate(2024, 3, 1), QTime(9, 0));

struct KindCase;
std::vector<KindCase> kindCases();

class WriteAnswersTest : public test::ShellBarsTest {
    friend std::vector<KindCase> kindCases();

protected:
    void SetUp() override {
        ShellBarsTest::SetUp();
        box<Company>("companyBox").add(test::makeRecord<Company>([](Company &c) {
            c.guid = QStringLiteral("c-1");
            c.isSignedIn = true;
        }));
        signInSite(QStringLiteral("Main"));
        setOnline(true);
    }

    template <class T, class Setter> std::shared_ptr<T> stored(const char *boxName, Setter &&set) {
        auto record = test::makeRecord<T>(std::forward<Setter>(set));
        box<T>(QString::fromLatin1(boxName)).add(record);
        return record;
    }
    template <class T> std::shared_ptr<T> storedOf(const char *boxName, const QString &guid) {
        for (const auto &record : box<T>(QString::fromLatin1(boxName)).values())
            if (record && record->guid == guid)
                return record;
        return nullptr;
    }

    LocalConfigBloc &config() { return registry->get<LocalConfigBloc>(); }

    void waitForUploads() {
        EXPECT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
        test::drainEvents();
    }
    // A pass as a screen's health check runs it; a product request without an answer ends it.
    void runPass() {
        CloudSyncUtility pass(*registry);
        try {
            test::runTask(pass.syncAllData());
        } catch (const NetworkError &) {
        }
        waitForUploads();
    }
    void healthCheck() {
        test::runTask(checkConnection(*registry, nullptr, {}, true));
        waitForUploads();
    }
    // Another record's write, which the back end takes.
    void acceptedWriteOfAnother(int n) {
        auto brand = stored<Brand>("brandBox", [n](Brand &b) { b.guid = QStringLiteral("other-%1").arg(n); });
        test::runTask(registry->get<BrandBloc>().insertBrandTransporter(brand));
        ASSERT_TRUE(brand->isSynced);
    }
    // The refusal as if it was made a slow interval ago.
    void backdateRefusal(const QString &path, const QString &guid) {
        std::optional<LocalConfigBloc::Refusal> refusal = config().refusalOf(path, guid);
        ASSERT_TRUE(refusal);
        refusal->at = QDateTime::currentDateTimeUtc().addMSecs(-scaledMs(durations().unsentRetryMaxMs) - 1000);
        config().noteRefused(*refusal);
    }
    // The stores closed and the boxes opened again from their files, as at a restart.
    void restart() {
        waitForUploads();
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
    }

    static QString textOf(const QWidget &dialog, const QString &name) {
        const auto *label = dialog.findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static bool refusedShown(const QWidget &dialog) {
        const auto *section = dialog.findChild<QWidget *>(QStringLiteral("refusedSection"));
        return section && !section->isHidden();
    }
};

// ---- One record of each kind, and every answer that is not an acceptance ----

struct KindCase {
    const char *name;
    QString guid;
    const char *method;
    const char *path;
    const char *collection;      // where the stand-in keeps it
    std::optional<UploadGroup> group; // its row in the dialog; settings have none
    QString shown;               // as the dialog lists it refused
    std::function<void(WriteAnswersTest &)> store;
    std::function<bool(WriteAnswersTest &)> sent;       // the till's flags say the back end has it
    std::function<bool(test::BackendData &)> held;      // the back end holds it as the till sent it
};

struct OutcomeCase {
    const char *name;
    Answer answer;
    bool refusal;
};

bool heldIn(test::BackendData &data, const char *collection, const QString &guid) {
    return data.find(QString::fromLatin1(collection), guid) != nullptr;
}

class WriteAnswerKindsTest : public WriteAnswersTest,
                             public ::testing::WithParamInterface<std::tuple<int, int>> {};

std::vector<KindCase> kindCases() {
    using T = WriteAnswersTest;
    std::vector<KindCase> out;
    out.push_back({"product", QStringLiteral("k-product"), "POST", "/products", "products", UploadGroup::products,
                   QStringLiteral("Product Rooibos"),
                   [](T &t) {
                       t.box<Product>("productBox").add(test::makeRecord<Product>([](Product &p) {
                           p.guid = QStringLiteral("k-product");
                           p.name = QStringLiteral("Rooibos");
                           p.sku = QStringLiteral("R1");
                           p.type = 1;
                           p.live = QStringLiteral("1");
                       }));
                   },
                   [](T &t) {
                       const auto p = t.box<Product>("productBox").values().front();
                       return p->isSynced && p->isUploaded && p->createdAt.has_value();
                   },
                   [](test::BackendData &d) { return heldIn(d, "products", QStringLiteral("k-product")); }});
    out.push_back({"customer", QStringLiteral("k-customer"), "POST", "/communities", "communities",
                   UploadGroup::community, QStringLiteral("Customer or supplier Ann Dube"),
                   [](T &t) {
                       t.box<Community>("communityBox").add(test::makeRecord<Community>([](Community &c) {
                           c.guid = QStringLiteral("k-customer");
                           c.name = QStringLiteral("Ann Dube");
                           c.type = QStringLiteral("0");
                           c.live = QStringLiteral("1");
                       }));
                   },
                   [](T &t) {
                       const auto c = t.box<Community>("communityBox").values().front();
                       return c->isSynced && c->isUploaded;
                   },
                   [](test::BackendData &d) { return heldIn(d, "communities", QStringLiteral("k-customer")); }});
    out.push_back({"barcode", QStringLiteral("k-barcode"), "POST", "/barcodes", "barcodes", UploadGroup::products,
                   QStringLiteral("Barcode k-barcode"),
                   [](T &t) {
                       // Its product is at the back end already.
                       t.box<Product>("productBox").add(test::makeRecord<Product>([](Product &p) {
                           p.guid = QStringLiteral("k-barcode-product");
                           p.live = QStringLiteral("1");
                           p.createdAt = kEarlier;
                           p.isSynced = p.isUploaded = true;
                       }));
                       t.box<Barcode>("barcodeBox").add(test::makeRecord<Barcode>([](Barcode &b) {
                           b.guid = QStringLiteral("k-barcode");
                           b.productGuid = QStringLiteral("k-barcode-product");
                           b.barcode = QStringLiteral("6001234500017");
                       }));
                   },
                   [](T &t) {
                       const auto b = t.box<Barcode>("barcodeBox").values().front();
                       return b->isSynced && b->isUploaded && b->createdAt.has_value();
                   },
                   [](test::BackendData &d) { return heldIn(d, "barcodes", QStringLiteral("k-barcode")); }});
    out.push_back({"composite row", QStringLiteral("k-row"), "POST", "/composite_products", "composite_products",
                   UploadGroup::products, QStringLiteral("Composite row k-row"),
                   [](T &t) {
                       t.box<Composite>("compositeBox").add(test::makeRecord<Composite>([](Composite &c) {
                           c.guid = QStringLiteral("k-row");
                           c.parentGuid = QStringLiteral("k-hamper");
                           c.productGuid = QStringLiteral("k-tea");
                           c.qty = 2.0;
                           c.live = QStringLiteral("1");
                       }));
                   },
                   [](T &t) {
                       const auto c = t.box<Composite>("compositeBox").values().front();
                       return c->isSynced && c->isUploaded;
                   },
                   [](test::BackendData &d) { return heldIn(d, "composite_products", QStringLiteral("k-row")); }});
    out.push_back({"stock document draft", QStringLiteral("k-draft"), "PATCH", "/supplierorder", "supplierorder",
                   UploadGroup::stockDocuments, QStringLiteral("Stock document SO-MAIN-1"),
                   [](T &t) {
                       // A draft the back end holds, changed on the till since.
                       t.backend.data().put(QStringLiteral("supplierorder"),
                                            Json{{"guid", "k-draft"}, {"status", 0}, {"note", "one crate"}});
                       t.box<SupplierOrder>("supplierOrderBox").add(test::makeRecord<SupplierOrder>([](SupplierOrder &o) {
                           o.guid = QStringLiteral("k-draft");
                           o.sguid = QStringLiteral("s-1");
                           o.name = QStringLiteral("SO-MAIN-1");
                           o.type = 1;
                           o.status = 0;
                           o.note = QStringLiteral("two crates");
                           o.isUploaded = true;
                       }));
                   },
                   [](T &t) {
                       const auto o = t.box<SupplierOrder>("supplierOrderBox").values().front();
                       return o->isSynced && o->isUploaded;
                   },
                   [](test::BackendData &d) {
                       const Json *held = d.find(QStringLiteral("supplierorder"), QStringLiteral("k-draft"));
                       return held && held->value("note", std::string()) == "two crates";
                   }});
    out.push_back({"setting", QStringLiteral("k-setting"), "POST", "/settings", "settings", std::nullopt,
                   QStringLiteral("Setting k-setting"),
                   [](T &t) {
                       t.box<GeneralSetting>("generalSettingBox").add(
                           test::makeRecord<GeneralSetting>([](GeneralSetting &s) {
                               s.guid = QStringLiteral("k-setting");
                               s.setting = QStringLiteral("tipping");
                               s.value = QStringLiteral("1");
                               s.active = 1;
                           }));
                   },
                   [](T &t) {
                       const auto s = t.box<GeneralSetting>("generalSettingBox").values().front();
                       return s->isSynced && s->isUploaded;
                   },
                   [](test::BackendData &d) { return heldIn(d, "settings", QStringLiteral("k-setting")); }});
    return out;
}

const OutcomeCase kOutcomes[] = {
    {"refused", Answer::json(422, R"({"message":"Name already in use"})"), true},
    {"serverError", Answer::json(500, R"({"message":"down"})"), false},
    {"lostAnswer", Answer::drop(), false},
    {"anotherRecord", test::recordAnswer(200, QStringLiteral("someone-else")), false},
    {"emptyObject", Answer::json(200, "{}"), false},
    {"htmlPage", Answer{Answer::Kind::reply, 200, "<html><body>Welcome</body></html>", "text/html", {}}, false},
};

TEST_P(WriteAnswerKindsTest, WhatTheTillHoldsSendsAgainAndShows) {
    const KindCase kind = kindCases()[std::size_t(std::get<0>(GetParam()))];
    const OutcomeCase &outcome = kOutcomes[std::get<1>(GetParam())];
    const QString method = QString::fromLatin1(kind.method);
    const QString path = QString::fromLatin1(kind.path);
    kind.store(*this);
    UnsentCount unsent(*registry);
    EXPECT_EQ(unsent.count(), 1);

    backend.failWith(method, path, outcome.answer);
    runPass();
    const std::size_t tried = backend.requests(method, path).size();
    ASSERT_GE(tried, 1u); // the network stack may send a request again whose connection was dropped
    EXPECT_FALSE(kind.sent(*this));
    EXPECT_FALSE(kind.held(backend.data()));
    const std::optional<LocalConfigBloc::Refusal> refusal = config().refusalOf(path, kind.guid);
    ASSERT_EQ(refusal.has_value(), outcome.refusal);
    // A refusal waits, so nothing is to be sent now; anything else is. Either way the record is
    // still waiting to reach the back end, and the dialog counts it.
    EXPECT_EQ(unsent.count(), outcome.refusal ? 0 : 1);
    {
        VSyncModalScreen dialog(*registry);
        if (kind.group) {
            EXPECT_EQ(dialog.shown()[*kind.group].count, 1);
            EXPECT_FALSE(dialog.shown()[*kind.group].done);
        }
        EXPECT_EQ(refusedShown(dialog), outcome.refusal);
        if (outcome.refusal) {
            EXPECT_EQ(textOf(dialog, QStringLiteral("refusedRecord")), kind.shown);
            EXPECT_EQ(textOf(dialog, QStringLiteral("refusedReason")), QStringLiteral("Name already in use (422)"));
        }
    }

    // The back end would take it now. Health checks and other accepted writes do not bring a refused
    // record back; anything else goes with the next pass.
    backend.clearTrouble();
    acceptedWriteOfAnother(1);
    healthCheck();
    acceptedWriteOfAnother(2);
    healthCheck();
    if (outcome.refusal) {
        EXPECT_EQ(backend.requests(method, path).size(), tried);
        EXPECT_FALSE(kind.sent(*this));
        EXPECT_EQ(unsent.count(), 0);
        // The slow interval over, it goes once more.
        backdateRefusal(path, kind.guid);
        EXPECT_EQ(unsent.count(), 1);
        healthCheck();
        healthCheck();
    }
    EXPECT_EQ(backend.requests(method, path).size(), tried + 1);
    EXPECT_TRUE(kind.sent(*this));
    EXPECT_TRUE(kind.held(backend.data()));
    EXPECT_FALSE(config().refusalOf(path, kind.guid));
    EXPECT_EQ(unsent.count(), 0);
    VSyncModalScreen dialog(*registry);
    if (kind.group)
        EXPECT_EQ(dialog.shown()[*kind.group].count, 0);
    EXPECT_FALSE(refusedShown(dialog));
}

INSTANTIATE_TEST_SUITE_P(KindsAndAnswers, WriteAnswerKindsTest,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Range(0, 6)),
                         [](const auto &info) {
                             std::string name = std::string(kindCases()[std::size_t(std::get<0>(info.param))].name) +
                                                "_" + kOutcomes[std::get<1>(info.param)].name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// ---- The refused sale that was sent hundreds of times ----

// With the till's own retry running, health checks every moment and other records accepted all
// along, a refused sale goes again only once the slow interval has passed since its last refusal,
// and each refusal is noted again.
TEST_F(WriteAnswersTest, ARefusedSaleWaitsTheSlowIntervalWhateverElseIsAnswered) {
    stored<Basket>("basketBox", [](Basket &b) {
        b.guid = QStringLiteral("sale-1");
        b.documentNumber = QStringLiteral("S-MAIN-7");
        b.status = 3;
        b.incl = 10.0;
    });
    QMutex guard;
    std::vector<QDateTime> arrived;
    backend.route("POST", "/baskets", [&](const test::RecordedRequest &) {
        const QMutexLocker lock(&guard);
        arrived.push_back(QDateTime::currentDateTimeUtc());
        return Answer::json(422, R"({"message":"Sale total does not match its lines"})");
    });
    OfflineRecheck &watch = OfflineRecheck::ensureFor(*registry);
    int checks = 0;
    int others = 0;
    const auto saleSends = [&] {
        const QMutexLocker lock(&guard);
        return arrived.size();
    };
    ASSERT_TRUE(test::waitFor(
        [&] {
            acceptedWriteOfAnother(++others);
            healthCheck();
            ++checks;
            return saleSends() >= 3;
        },
        60000));
    EXPECT_TRUE(test::waitFor([&] { return !watch.isChecking(); }, 20000));
    const qint64 slow = scaledMs(durations().unsentRetryMaxMs);
    for (std::size_t i = 1; i < arrived.size(); ++i)
        EXPECT_GE(arrived[i - 1].msecsTo(arrived[i]), slow) << i;
    EXPECT_GT(checks, int(arrived.size()));
    const std::optional<LocalConfigBloc::Refusal> refusal = config().refusalOf("/baskets", "sale-1");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 422);
    EXPECT_EQ(refusal->reason, QStringLiteral("Sale total does not match its lines"));
    EXPECT_GE(refusal->at, arrived.back().addMSecs(-1));
    EXPECT_FALSE(box<Basket>("basketBox").values().front()->isSynced);
}

// ---- Restarts ----

TEST_F(WriteAnswersTest, ARefusalOutlivesARestartAndGoesWithTheFirstAcceptedWrite) {
    stored<Basket>("basketBox", [](Basket &b) {
        b.guid = QStringLiteral("sale-2");
        b.documentNumber = QStringLiteral("S-MAIN-8");
        b.status = 3;
    });
    // Its cash, which goes only once the back end has the sale, waits with it.
    stored<Tender>("tenderBox", [](Tender &t) {
        t.guid = QStringLiteral("tender-2");
        t.basketGuid = QStringLiteral("sale-2");
        t.amount = 10.0;
    });
    backend.failWith("POST", "/baskets", Answer::json(400, R"({"error":"Unknown cashier"})"));
    runPass();
    ASSERT_EQ(backend.requests("POST", "/baskets").size(), 1u);

    restart();
    const std::optional<LocalConfigBloc::Refusal> kept = config().refusalOf("/baskets", "sale-2");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 400);
    EXPECT_EQ(kept->reason, QStringLiteral("Unknown cashier"));
    EXPECT_TRUE(config().refusalWaits("/baskets", "sale-2"));
    UnsentCount unsent(*registry);
    EXPECT_EQ(unsent.count(), 0);
    backend.clearTrouble();
    runPass();
    EXPECT_EQ(backend.requests("POST", "/baskets").size(), 1u);
    {
        VSyncModalScreen dialog(*registry);
        EXPECT_EQ(textOf(dialog, QStringLiteral("refusedRecord")), QStringLiteral("Sale S-MAIN-8"));
        EXPECT_EQ(textOf(dialog, QStringLiteral("refusedReason")), QStringLiteral("Unknown cashier (400)"));
        EXPECT_EQ(dialog.shown()[UploadGroup::baskets].count, 1);
        EXPECT_EQ(dialog.shown()[UploadGroup::tenders].count, 1);
    }

    backdateRefusal("/baskets", "sale-2");
    runPass();
    EXPECT_EQ(backend.requests("POST", "/baskets").size(), 2u);
    EXPECT_TRUE(box<Basket>("basketBox").values().front()->isSynced);
    EXPECT_FALSE(config().refusalOf("/baskets", "sale-2"));
    restart();
    EXPECT_TRUE(config().refusals().empty());
}

// A 4xx keeps the reason the back end gave: its message, its error, else its text.
TEST_F(WriteAnswersTest, TheReasonIsTheBackEndsMessageOrItsText) {
    struct Case {
        Answer answer;
        QString reason;
    };
    const Case cases[] = {
        {Answer::json(422, R"({"message":"  Too\nlong  "})"), QStringLiteral("Too long")},
        {Answer::json(409, R"({"error":"Taken"})"), QStringLiteral("Taken")},
        {Answer::json(400, R"({"errors":{"name":["required"]}})"), QStringLiteral(R"({"name":["required"]})")},
        {Answer::text(403, "Forbidden"), QStringLiteral("Forbidden")},
        {Answer::json(404, ""), QStringLiteral("No reason given")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        const QString guid = QStringLiteral("brand-%1").arg(++n);
        auto brand = stored<Brand>("brandBox", [&](Brand &b) { b.guid = guid; });
        backend.failWith("POST", "/brands", c.answer, 1);
        test::runTask(registry->get<BrandBloc>().insertBrandTransporter(brand));
        const auto refusal = config().refusalOf("/brands", guid);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->reason, c.reason);
        EXPECT_EQ(refusal->status, c.answer.status);
    }
    // A 500 is no refusal.
    auto brand = stored<Brand>("brandBox", [](Brand &b) { b.guid = QStringLiteral("brand-500"); });
    backend.failWith("POST", "/brands", Answer::json(500, R"({"message":"down"})"), 1);
    test::runTask(registry->get<BrandBloc>().insertBrandTransporter(brand));
    EXPECT_FALSE(config().refusalOf("/brands", "brand-500"));
}

} // namespace
