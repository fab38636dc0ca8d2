// A whole sale on the stand-in business, and two sales seen again in the Reports tab: the manager signs in by
// e-mail, chooses the location and goes through the loading page to the Till tab; three products go into the
// sale through the product panel (a standard product, a variant parent whose child the chooser gives, a
// composite); the payment screen takes part by card on the card-terminal double and the rest in cash; the
// payment-complete screen prints the receipt on a network printer double; and the back end ends
// up with exactly one basket, its lines and its two tenders. After a sign-out and a second sign-in
// the day's tenders are at the till again.
//
// The receipt is compared with tests/root/golden/payment_end_to_end_receipt.bin. The card
// terminal's clock and the authorisation number are fixed; the sale's date and time (the moment
// the sale is completed) are masked as "DD-MM-YYYY" and "HH:MM:SS" before the comparison. To write
// the golden file afresh after an intended change of the receipt, run the test with
// VANTRO_UPDATE_GOLDEN=1 in the environment and review the difference before committing it.
#include "blocs/basket_bloc.h"
#include "blocs/product_bloc.h"
#include "cardterminal/nueft_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "components/dialog_presenter.h"
#include "components/v_text_fields.h"
#include "models/advise.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/product.h"
#include "models/receipt_printer.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "platform/channels/binary_messenger.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "printing/extension_service.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_split_table.h"
#include "reports/report_tab_screen.h"
#include "reports/reports_screen.h"
#include "reports/sales_summary_screen.h"
#include "reports/top_sellers_screens.h"
#include "reports/v_table_sales_summary.h"
#include "root/app_component.h"
#include "root/main_screen.h"
#include "shell/product_selection.h"
#include "shell/tab_navigator.h"
#include "signin/selection_screens.h"
#include "support/backend_data.h"
#include "support/fake_printer.h"
#include "support/fake_terminal.h"
#include "support/wait.h"
#include "till/payment_fixture.h"
#include "till/product_card.h"
#include "till/products_and_search.h"
#include "till/sale_completion.h"
#include "till/till_basket.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"
#include "till/till_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <set>

using namespace vantro;

namespace {

const char *const kGoldenReceipt = VANTRO_TEST_DATA_DIR "/../root/golden/payment_end_to_end_receipt.bin";

// Products of the stand-in business.
const QString kEspresso = QStringLiteral("3a0b4788-c8ae-5a3f-954c-76392703955d");
const QString kTShirt = QStringLiteral("18455e9d-e3da-5649-b288-1117414f86b4");
const QString kTShirtSmallNatural = QStringLiteral("045afb15-f8c4-572b-81e5-fffcac89bb3b");
const QString kBreakfastCombo = QStringLiteral("8291e45b-d10c-54af-abdf-994263027020");

template <class W> W *anyWidget() {
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *found = qobject_cast<W *>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// The sale's date and time stand out of the comparison.
QByteArray maskedTimes(const QByteArray &receipt) {
    QString text = QString::fromLatin1(receipt);
    text.replace(QRegularExpression(QStringLiteral("\\b\\d\\d-\\d\\d-\\d{4}\\b")),
                 QStringLiteral("DD-MM-YYYY"));
    text.replace(QRegularExpression(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\b")),
                 QStringLiteral("HH:MM:SS"));
    return text.toLatin1();
}

class PaymentEndToEndTest : public test::SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        AppComponent::addRoutes(*router);
        stack.resize(1400, 900);

        QFile file(QStringLiteral(VANTRO_TEST_DATA_DIR "/../../tools/demo-backend/demo_business.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        backend.data().load(parseJson(file.readAll()));
        // The business's card terminal is the double here, reached over HTTP.
        for (Json &setting : backend.data().records(QStringLiteral("settings"))) {
            const QString key = fromStd(setting.at("setting").get<std::string>());
            if (key == QLatin1String("nueft_url"))
                setting["value"] = toStd(terminal.url());
            else if (key == QLatin1String("nueft_client_type"))
                setting["value"] = toStd(terminal.clientType());
            else if (key == QLatin1String("nueft_timeout"))
                setting["value"] = "20000";
        }
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
        backend.addDeviceStoreEndpoints();
        backend.addSignInEndpoints();
        backend.addReportEndpoints();

        // Approvals carry one authorisation number, so that the card slips repeat.
        terminal.script =
            [](const test::FakeTerminal::Request &request) -> std::optional<test::FakeTerminal::Action> {
            if (request.kind != test::FakeTerminal::Kind::auth)
                return std::nullopt;
            QString reply = test::FakeTerminal::replyText(request, QStringLiteral("00"), std::nullopt);
            reply.replace(QRegularExpression(QStringLiteral("<AuthID>\\d*</AuthID>")),
                          QStringLiteral("<AuthID>481516</AuthID>"));
            test::FakeTerminal::Action action;
            action.body = reply;
            return action;
        };

        savedSafPeriod = safTaskTimings().periodMs;
        safTaskTimings().periodMs = 100;
        printers.network.port = printer.port();
        printers.network.connectTimeoutMs = 2000;
        platform.printers = &printers;
        installTillBasketPanel(&printService);

        // The variant picker stands aside: the chooser gives the small natural shirt.
        setVariantChooser([this](ScreenContext &, std::shared_ptr<Product> parent, ProductBloc &products,
                                 VariantChosen chosen) {
            chooserParents << parent->guid.value_or(QString());
            for (const auto &child : products.variantChildren(*parent)) {
                if (child->guid == kTShirtSmallNatural) {
                    chosen(child);
                    return;
                }
            }
        });
    }

    void TearDown() override {
        setVariantChooser({});
        test::finishOpenDialogs();
        if (till) {
            EXPECT_TRUE(test::waitFor([this] { return !till || !till->isFetching(); }, 20000));
        }
        if (NUEFTSafBlock::isSafTaskActive()) {
            // An advice that the pass got through is removed at the back end by a write that runs on
            // after the pass: it comes back before the stand-in goes.
            NUEFTSafBlock &saf = registry->get<NUEFTSafBlock>();
            EXPECT_TRUE(test::waitFor(
                [&saf] {
                    for (const auto &advise : saf.adviseBox().values())
                        if (advise && advise->deletedAt && !advise->isSynced)
                            return false;
                    return true;
                },
                20000));
            saf.stopPrintingMap();
        }
        safTaskTimings().periodMs = savedSafPeriod;
        QTest::qWait(50);
        SignInFixture::TearDown();
        setTillBasketPanel({});
    }

    // Sign-in as the demo manager at Stellenbosch Deli, the loading page, the Till tab.
    void signInToTheTill() {
        signInAsTheDemoManager();
        if (HasFatalFailure())
            return;
        auto *home = qobject_cast<MainScreen *>(router->top());
        ASSERT_NE(home, nullptr);
        ASSERT_EQ(home->currentIndex(), 0);
        till = qobject_cast<TillScreen *>(home->tabNavigator(0)->root());
        ASSERT_NE(till, nullptr);
        ASSERT_TRUE(
            test::waitFor([this] { return till && !till->isFetching() && !till->isLoading(); }, 20000));
    }

    // A tap on the product's tile in its category.
    void tapProduct(const QString &guid) {
        auto product = registry->get<ProductBloc>().productByGuid(guid);
        ASSERT_NE(product, nullptr) << guid.toStdString();
        ProductsAndSearch &panel = *till->productPanel();
        panel.selectCategoryGuid(product->categoryGuid.value_or(QString()));
        const auto shown = panel.pagedProducts();
        const auto found =
            std::find_if(shown.begin(), shown.end(), [&](const auto &p) { return p->guid == guid; });
        ASSERT_NE(found, shown.end()) << product->name.value_or(QString()).toStdString();
        QListView *view = panel.gridView();
        const QModelIndex index = view->model()->index(int(found - shown.begin()), 0);
        QCoreApplication::processEvents();
        view->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect tile = view->visualRect(index);
        ASSERT_TRUE(view->viewport()->rect().contains(tile.center()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile.center());
    }

    std::shared_ptr<Basket> basketWithStatus(qint64 status) {
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            if (basket->status == status)
                return basket;
        return nullptr;
    }
    std::set<QString> lineProducts(const std::shared_ptr<Basket> &basket) {
        std::set<QString> guids;
        if (basket)
            for (const auto &line : registry->get<BasketBloc>().basketLines(basket->guid.value_or(QString())))
                guids.insert(line->productGuid.value_or(QString()));
        return guids;
    }
    // The back end's records of a collection whose key holds the value.
    std::vector<Json> backendRecords(const QString &collection, const char *key, const QString &value) {
        std::vector<Json> found;
        for (const Json &record : backend.data().records(collection))
            if (record.contains(key) && test::valueText(record.at(key)) == value)
                found.push_back(record);
        return found;
    }

    test::FakeTerminal terminal{test::FakeTerminal::Mode::http};
    test::FakePrinter printer{QStringLiteral("127.0.0.1")};
    BinaryMessenger messenger;
    PrinterEnvironment printers{messenger};
    ExtensionService printService{printers};
    ScopedDurationScale fast{0.05};
    QPointer<TillScreen> till;
    QStringList chooserParents;
    int savedSafPeriod = 0;
};

TEST_F(PaymentEndToEndTest, ASaleFromSignInToTheBackEndAndTheReceipt) {
    ASSERT_TRUE(printer.listening());
    ASSERT_NO_FATAL_FAILURE(signInToTheTill());
    box<ReceiptPrinter>(QStringLiteral("receiptPrinterBox"))
        .add(test::makeRecord<ReceiptPrinter>([](ReceiptPrinter &p) {
            p.guid = QStringLiteral("p-front");
            p.description = QStringLiteral("Front");
            p.type = QStringLiteral("ip");
            p.address = QStringLiteral("127.0.0.1");
            p.isKitchenPrinter = false;
        }));

    // One product at a time, each waited for, as a cashier taps them.
    ASSERT_NO_FATAL_FAILURE(tapProduct(kEspresso));
    TRY_VERIFY_WITH_TIMEOUT(lineProducts(basketWithStatus(1)).count(kEspresso) == 1, 20000);
    ASSERT_NO_FATAL_FAILURE(tapProduct(kTShirt));
    TRY_VERIFY_WITH_TIMEOUT(lineProducts(basketWithStatus(1)).count(kTShirtSmallNatural) == 1, 20000);
    EXPECT_EQ(chooserParents, QStringList{kTShirt});
    ASSERT_NO_FATAL_FAILURE(tapProduct(kBreakfastCombo));
    TRY_VERIFY_WITH_TIMEOUT(lineProducts(basketWithStatus(1)).size() >= 5, 20000);
    std::shared_ptr<Basket> sale = basketWithStatus(1);
    ASSERT_NE(sale, nullptr);
    const std::set<QString> products = lineProducts(sale);
    // The composite brings its components along; the variant parent itself is not sold.
    EXPECT_EQ(products.count(kBreakfastCombo), 1u);
    EXPECT_EQ(products.count(kTShirt), 0u);
    QTest::qWait(100);

    // Pay: 200.00 by card, the rest in cash as the cash field offers it.
    const auto validations = backend.requests(QStringLiteral("GET"), QStringLiteral("/validation")).size();
    auto *pay = till->findChild<QAbstractButton *>(QStringLiteral("payButton"));
    ASSERT_NE(pay, nullptr);
    pay->click();
    TRY_VERIFY_WITH_TIMEOUT(anyWidget<TillPaymentScreen>() != nullptr, 15000);
    TillPaymentScreen &payment = *anyWidget<TillPaymentScreen>();
    TRY_VERIFY_WITH_TIMEOUT(
        backend.requests(QStringLiteral("GET"), QStringLiteral("/validation")).size() > validations, 15000);
    QTest::qWait(50);
    ASSERT_TRUE(payment.payment().usesTerminal());
    payment.payment().terminal()->setClock([] { return QDateTime(QDate(2024, 6, 3), QTime(10, 15, 0)); });
    const qint64 total = toCents(payment.payment().figures().total);
    ASSERT_GT(total, 20000);
    const auto typeNamed = [&](const QString &name) {
        for (const auto &type : payment.availableTenderTypes())
            if (type->name == name)
                return type;
        return std::shared_ptr<TenderType>();
    };
    ASSERT_NE(typeNamed(QStringLiteral("PAX")), nullptr);
    payment.toggleTenderType(typeNamed(QStringLiteral("PAX")));
    payment.amountField(*typeNamed(QStringLiteral("PAX")))->setText(QStringLiteral("200.00"));
    payment.toggleTenderType(typeNamed(QStringLiteral("Cash")));
    EXPECT_EQ(payment.amountField(*typeNamed(QStringLiteral("Cash")))->text(), centsText(total - 20000));
    EXPECT_EQ(payment.mainButtonLabel(), QStringLiteral("Complete Sale"));
    payment.findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(anyWidget<TillPaymentCompleteScreen>() != nullptr, 20000);
    EXPECT_EQ(
        anyWidget<TillPaymentCompleteScreen>()->findChild<QLabel *>(QStringLiteral("resultTitle"))->text(),
        QStringLiteral("Sale Complete"));
    EXPECT_EQ(sale->status, 3);
    EXPECT_EQ(terminal.requests(test::FakeTerminal::Kind::auth).size(), 1u);

    // The receipt goes out at once (automatic printing is on for the location).
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 20000);
    const QByteArray receipt = maskedTimes(printer.jobs().front());
    EXPECT_TRUE(receipt.contains("TAX INVOICE"));
    if (qEnvironmentVariableIsSet("VANTRO_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(QString::fromLatin1(kGoldenReceipt)).absolutePath());
        QFile golden(QString::fromLatin1(kGoldenReceipt));
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(receipt);
    } else {
        QFile golden(QString::fromLatin1(kGoldenReceipt));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly))
            << "No golden receipt: run with VANTRO_UPDATE_GOLDEN=1 to write " << kGoldenReceipt;
        const QByteArray expected = golden.readAll();
        EXPECT_EQ(receipt, expected)
            << "The receipt differs from " << kGoldenReceipt
            << "; after an intended change run with VANTRO_UPDATE_GOLDEN=1.\nPrinted:\n"
            << receipt.toStdString();
    }

    // The back end holds the sale once, with every line and the card and cash tenders.
    const QString guid = sale->guid.value_or(QString());
    TRY_VERIFY_WITH_TIMEOUT(sale->isSynced == true, 20000);
    ASSERT_EQ(backend.data().records(QStringLiteral("baskets")).size(), 1u);
    const auto baskets = backendRecords(QStringLiteral("baskets"), "guid", guid);
    ASSERT_EQ(baskets.size(), 1u);
    EXPECT_EQ(test::valueText(baskets[0].at("status")), QStringLiteral("3"));
    EXPECT_EQ(test::valueText(baskets[0].at("document_number")), sale->documentNumber.value_or(QString()));
    std::set<QString> sentProducts;
    const auto lines = backendRecords(QStringLiteral("basketlines"), "basket_guid", guid);
    for (const Json &line : lines)
        sentProducts.insert(test::valueText(line.at("product_guid")));
    EXPECT_EQ(lines.size(), registry->get<BasketBloc>().basketLines(guid).size());
    EXPECT_EQ(sentProducts, products);
    const auto tenders = backendRecords(QStringLiteral("tenders"), "basket_guid", guid);
    ASSERT_EQ(tenders.size(), 2u);
    std::multiset<qint64> sentAmounts;
    QStringList titles;
    for (const Json &tender : tenders) {
        sentAmounts.insert(toCents(test::valueText(tender.at("amount")).toDouble()));
        titles << test::valueText(tender.at("title"));
    }
    titles.sort();
    EXPECT_EQ(sentAmounts, (std::multiset<qint64>{20000, total - 20000}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Cash"), QStringLiteral("PAX")}));

    // The card authorisation is finalised through the advice queue.
    TRY_VERIFY_WITH_TIMEOUT(!terminal.requests(test::FakeTerminal::Kind::advice).empty(), 20000);
    EXPECT_EQ(terminal.requests(test::FakeTerminal::Kind::advice).front().type, QStringLiteral("Final"));

    anyWidget<TillPaymentCompleteScreen>()
        ->findChild<QAbstractButton *>(QStringLiteral("doneButton"))
        ->click();
    TRY_VERIFY_WITH_TIMEOUT(anyWidget<TillPaymentCompleteScreen>() == nullptr, 15000);
}

TEST_F(PaymentEndToEndTest, TwoSalesRungUpShowInTheReports) {
    ASSERT_NO_FATAL_FAILURE(signInToTheTill());
    // Two cash sales of an espresso.
    for (int sale = 0; sale < 2; ++sale) {
        SCOPED_TRACE(sale);
        ASSERT_NO_FATAL_FAILURE(tapProduct(kEspresso));
        TRY_VERIFY_WITH_TIMEOUT(lineProducts(basketWithStatus(1)).count(kEspresso) == 1, 20000);
        QTest::qWait(100);
        auto *pay = till->findChild<QAbstractButton *>(QStringLiteral("payButton"));
        ASSERT_NE(pay, nullptr);
        pay->click();
        TRY_VERIFY_WITH_TIMEOUT(anyWidget<TillPaymentScreen>() != nullptr, 15000);
        TillPaymentScreen &payment = *anyWidget<TillPaymentScreen>();
        QTest::qWait(50);
        for (const auto &type : payment.availableTenderTypes())
            if (type->name == QLatin1String("Cash"))
                payment.toggleTenderType(type);
        payment.findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
        TRY_VERIFY_WITH_TIMEOUT(anyWidget<TillPaymentCompleteScreen>() != nullptr, 20000);
        anyWidget<TillPaymentCompleteScreen>()
            ->findChild<QAbstractButton *>(QStringLiteral("doneButton"))
            ->click();
        TRY_VERIFY_WITH_TIMEOUT(anyWidget<TillPaymentCompleteScreen>() == nullptr, 15000);
    }
    // This till has no printer: each sale's tax invoice is drawn in the background and shown.
    TRY_COMPARE_WITH_TIMEOUT(fileOpener.opened.size(), 2, 20000);
    TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int sent = 0;
            for (const Json &basket : backend.data().records(QStringLiteral("baskets")))
                sent += test::valueText(basket.value("status", Json())) == QLatin1String("3") ? 1 : 0;
            return sent == 2;
        }(),
        20000);

    // The Reports tab: the sales summary shows both sales; the top products the espresso.
    auto *home = qobject_cast<MainScreen *>(router->top());
    ASSERT_NE(home, nullptr);
    home->onTabSelected(4);
    TRY_VERIFY_WITH_TIMEOUT(
        home->tabNavigator(4) && qobject_cast<ReportsScreen *>(home->tabNavigator(4)->root()), 15000);
    auto *reports = qobject_cast<ReportsScreen *>(home->tabNavigator(4)->root());
    EXPECT_EQ(reports->selectedTab(), 1);
    auto *sales = qobject_cast<ReportTabScreen *>(reports->content());
    ASSERT_NE(sales, nullptr);
    auto *summary = qobject_cast<SalesSummaryScreen *>(sales->reportScreen());
    ASSERT_NE(summary, nullptr);
    TRY_VERIFY_WITH_TIMEOUT(summary->firstLoadDone() && !summary->isLoading(), 20000);
    ASSERT_FALSE(summary->table().rows().rows().empty());
    EXPECT_EQ(summary->table().rows().rows()[0].cells.value(0), "Stellenbosch Deli");
    EXPECT_EQ(summary->table().rows().rows()[0].cells.value(1), "2");

    reports->selectTab(4);
    auto *top = qobject_cast<ReportTabScreen *>(reports->content());
    ASSERT_NE(top, nullptr);
    auto *products = qobject_cast<TopProductsScreen *>(top->reportScreen());
    ASSERT_NE(products, nullptr);
    TRY_VERIFY_WITH_TIMEOUT(products->firstLoadDone() && !products->isLoading(), 20000);
    const auto tables = products->body().tables();
    ASSERT_FALSE(tables.empty());
    QStringList sold;
    for (const ReportSplitTable *table : tables)
        for (const auto &row : table->model().rows())
            sold << row.cells.value(2) + QLatin1Char('=') + row.cells.value(4);
    const auto espresso = registry->get<ProductBloc>().productByGuid(kEspresso);
    EXPECT_TRUE(sold.contains(espresso->name.value_or(QString()) + QStringLiteral("=2.00")))
        << sold.join(", ").toStdString();
}

// Signing in again after a sign-out that kept a tender the back end had not taken: the day's
// tenders come back to the till beside it, and the kept one goes up once the back end takes it.
TEST_F(PaymentEndToEndTest, TheDaysTendersComeBackAfterASignOutThatKeptAnUnsentOne) {
    const std::string site = "dcffcce7-117a-5f82-a0ad-87702c15c6e9"; // Stellenbosch Deli
    const char *const day[][3] = {
        {"sale-1", "Cash", "46.80"}, {"sale-2", "Cash", "55.80"}, {"sale-3", "PAX", "81.00"}};
    for (const auto &[sale, title, amount] : day) {
        backend.data().put(QStringLiteral("baskets"),
                           Json{{"guid", sale}, {"sguid", site}, {"status", 3}, {"incl", amount}});
        backend.data().put(QStringLiteral("tenders"), Json{{"guid", std::string("t-") + sale},
                                                           {"sguid", site},
                                                           {"basket_guid", sale},
                                                           {"title", title},
                                                           {"amount", amount}});
    }
    const auto tenderGuids = [this] {
        std::set<QString> guids;
        for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
            guids.insert(tender->guid.value_or(QString()));
        return guids;
    };
    ASSERT_NO_FATAL_FAILURE(signInToTheTill());
    std::set<QString> all{"t-sale-1", "t-sale-2", "t-sale-3"};
    EXPECT_EQ(tenderGuids(), all);

    // A sale the back end holds, whose cash tender it refuses while the till signs out.
    box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([&site](Basket &b) {
        b.guid = QStringLiteral("sale-4");
        b.sguid = QString::fromStdString(site);
        b.status = 3;
        b.incl = 20.0;
        b.createdAt = QDateTime::currentDateTime();
        b.isSynced = b.isUploaded = true;
    }));
    backend.data().put(QStringLiteral("baskets"),
                       Json{{"guid", "sale-4"}, {"sguid", site}, {"status", 3}, {"incl", "20.00"}});
    box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([&site](Tender &t) {
        t.guid = QStringLiteral("t-sale-4");
        t.sguid = QString::fromStdString(site);
        t.basketGuid = QStringLiteral("sale-4");
        t.title = QStringLiteral("Cash");
        t.amount = 20.0;
    }));
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/tenders"), test::Answer::json(500, "{}"));
    router->pushNamed(QStringLiteral("/sign-out"));
    ASSERT_TRUE(routedTo(QStringLiteral("/sign-in"), 20000));
    // The tender stays, and so does its sale: a tender goes only beside its stored sale.
    EXPECT_EQ(tenderGuids(), std::set<QString>{QStringLiteral("t-sale-4")});
    ASSERT_EQ(box<Basket>(QStringLiteral("basketBox")).length(), 1);
    EXPECT_EQ(box<Basket>(QStringLiteral("basketBox")).values().front()->guid, QStringLiteral("sale-4"));

    backend.clearTrouble();
    ASSERT_NO_FATAL_FAILURE(signInToTheTill());
    all.insert(QStringLiteral("t-sale-4"));
    EXPECT_EQ(tenderGuids(), all);
    // The kept tender reached the back end with the loading page's upload.
    TRY_COMPARE_WITH_TIMEOUT(backend.data().records(QStringLiteral("tenders")).size(), 4u, 20000);
}

} // namespace
