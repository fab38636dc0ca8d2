// Stock received on the stand-in business, from the sign-in to the back end: the manager signs in
// by e-mail and chooses the location, opens the Suppliers tab and its "Stock Received" section,
// makes a new receipt there, scans two products' barcodes into it and processes it; the back end
// then holds its two lines and its completed header, was asked to book it, and the till's on-hand
// fetch followed.
#include "blocs/supplier_order_bloc.h"
#include "components/v_sidebar_item.h"
#include "components/v_text_fields.h"
#include "models/supplier_order.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "root/app_component.h"
#include "root/main_screen.h"
#include "shell/tab_navigator.h"
#include "signin/selection_screens.h"
#include "signin/signin_fixture.h"
#include "suppliers/stock_documents_manage_screen.h"
#include "suppliers/supplier_invoices_editor_screen.h"
#include "suppliers/suppliers_screen.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/wait.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace vantro;

namespace {

// Records of the stand-in business.
const QString kStellenbosch = QStringLiteral("dcffcce7-117a-5f82-a0ad-87702c15c6e9");
const QString kBakehouse = QStringLiteral("2213723b-58d1-5859-b396-e64db1eabc17");
const QString kFirstCode = QStringLiteral("6000000000011");
const QString kFirstProduct = QStringLiteral("50050640-fa21-596d-9eae-a24816aae151");
const QString kSecondCode = QStringLiteral("6000000000028");
const QString kSecondProduct = QStringLiteral("16cf335b-724a-5996-99da-28ce594a6465");

class SuppliersEndToEndTest : public test::SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        AppComponent::addRoutes(*router);
        stack.resize(1400, 900);
        QFile file(QStringLiteral(VANTRO_TEST_DATA_DIR "/../../tools/demo-backend/demo_business.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        backend.data().load(parseJson(file.readAll()));
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
        backend.addDeviceStoreEndpoints();
        backend.addSignInEndpoints();
    }
    void TearDown() override {
        if (m_list) {
            EXPECT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
        }
        test::waitFor([] { return httpRequestsInFlight() == 0; }, 20000);
        QTest::qWait(50);
        SignInFixture::TearDown();
    }

    // The back end's records of a collection whose key holds the value.
    std::vector<Json> backendRecords(const QString &collection, const char *key, const QString &value) {
        std::vector<Json> found;
        for (const Json &record : backend.data().records(collection))
            if (record.contains(key) && test::valueText(record.at(key)) == value)
                found.push_back(record);
        return found;
    }
    // The requests after the n-th, as "METHOD /path".
    QStringList requestsFrom(std::size_t first) const {
        QStringList out;
        const auto all = backend.requests();
        for (std::size_t i = first; i < all.size(); ++i)
            out << all[i].method + QLatin1Char(' ') + all[i].path;
        return out;
    }

    ScopedDurationScale fast{0.05};
    QPointer<StockDocumentsManageScreen> m_list;
};

TEST_F(SuppliersEndToEndTest, StockReceivedByScanningReachesTheBackEndAndTheOnHandIsReadAgain) {
    ASSERT_NO_FATAL_FAILURE(signInAsTheDemoManager());
    auto *home = qobject_cast<MainScreen *>(router->top());
    ASSERT_NE(home, nullptr);
    stack.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
    home->onTabSelected(3);
    auto *suppliers = qobject_cast<SuppliersScreen *>(home->tabNavigator(3)->root());
    ASSERT_NE(suppliers, nullptr);
    EXPECT_EQ(suppliers->sidebarSections(), (std::vector<int>{0, 1, 2, 3, 4}));

    suppliers->sidebarItem(SuppliersScreen::stockReceived)->click();
    m_list = qobject_cast<ReceivedManageScreen *>(suppliers->contentScreen());
    ASSERT_TRUE(m_list);
    ASSERT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
    m_list->create();
    ASSERT_TRUE(test::waitFor(
        [&] { return qobject_cast<SupplierInvoicesEditorScreen *>(suppliers->contentScreen()) != nullptr; },
        15000));
    QPointer<SupplierInvoicesEditorScreen> editor =
        qobject_cast<SupplierInvoicesEditorScreen *>(suppliers->contentScreen());
    EXPECT_TRUE(suppliers->sidebarItem(SuppliersScreen::stockReceived)->hasNoticeDot()) << "a draft is open";
    ASSERT_TRUE(test::waitFor([&] { return editor && !editor->isLoading(); }, 20000));
    const auto document =
        std::dynamic_pointer_cast<SupplierOrder>(suppliers->recordOf(SuppliersScreen::stockReceived));
    ASSERT_TRUE(document);

    // The till's own screen kept the keys when the tab changed; a tap into the editor gives them to
    // its scanner.
    QTest::mouseClick(editor->keyTarget(), Qt::LeftButton);
    if (!editor->keyTarget()->hasFocus())
        editor->keyTarget()->setFocus(Qt::MouseFocusReason);
    for (const QString &code : {kFirstCode, kSecondCode}) {
        ASSERT_TRUE(test::waitFor([&] { return editor->keyTarget()->hasFocus(); }, 5000))
            << code.toStdString() << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
        QTest::keyClicks(QApplication::focusWidget(), code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    auto &store = registry->get<SupplierOrderBloc>();
    ASSERT_TRUE(test::waitFor([&] { return store.linesOf(*document).size() == 2; }, 15000));
    editor->referenceField()->setText(QStringLiteral("INV-2040"));
    editor->chooseSupplier(kBakehouse);
    editor->chooseLocation(kStellenbosch);

    const std::size_t before = backend.requests().size();
    editor->process();
    ASSERT_TRUE(test::waitFor([&] { return !editor || !editor->isProcessing(); }, 20000));

    const QString guid = document->guid.value_or(QString());
    const auto lines = backendRecords(QStringLiteral("supplierorderlines"), "order_guid", guid);
    ASSERT_EQ(lines.size(), 2u);
    QStringList products;
    for (const Json &line : lines)
        products << test::valueText(line.at("product_guid"));
    products.sort();
    QStringList expectedProducts{kFirstProduct, kSecondProduct};
    expectedProducts.sort();
    EXPECT_EQ(products, expectedProducts);
    const auto headers = backendRecords(QStringLiteral("supplierorder"), "guid", guid);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(test::valueText(headers[0].at("status")), QStringLiteral("1"));
    EXPECT_EQ(test::valueText(headers[0].at("type")), QStringLiteral("2"));
    EXPECT_EQ(test::valueText(headers[0].at("doc_number")), QStringLiteral("INV-2040"));

    // The on-hand fetch once the document is booked: it starts with the change stamps (the
    // stand-in books no stock, so its stamps say that the on-hand rows are unchanged and the fetch
    // ends there).
    ASSERT_TRUE(test::waitFor(
        [&] {
            const QStringList sent = requestsFrom(before);
            return sent.indexOf(QStringLiteral("GET /checksums"),
                                sent.indexOf(QStringLiteral("POST /process-order"))) >= 0;
        },
        15000))
        << requestsFrom(before).join(", ").toStdString();
    const QStringList sent = requestsFrom(before);
    const auto at = [&](const QString &request) { return sent.indexOf(request); };
    ASSERT_EQ(sent.count(QStringLiteral("POST /supplierorderlines")), 2) << sent.join(", ").toStdString();
    EXPECT_LT(sent.lastIndexOf(QStringLiteral("POST /supplierorderlines")),
              at(QStringLiteral("POST /supplierorder")));
    EXPECT_LT(at(QStringLiteral("POST /supplierorder")), at(QStringLiteral("POST /process-order")));
    EXPECT_LT(at(QStringLiteral("POST /process-order")), sent.lastIndexOf(QStringLiteral("GET /checksums")));
    EXPECT_EQ(document->status, 1);

    // Back on the list; the dot stays for the business's incoming transfer, still a draft.
    ASSERT_TRUE(test::waitFor(
        [&] { return qobject_cast<ReceivedManageScreen *>(suppliers->contentScreen()); }, 15000));
    m_list = qobject_cast<ReceivedManageScreen *>(suppliers->contentScreen());
    EXPECT_TRUE(suppliers->sidebarItem(SuppliersScreen::stockReceived)->hasNoticeDot());
}

} // namespace
