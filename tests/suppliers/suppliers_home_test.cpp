// The Suppliers home over a signed-in till's stores and the stand-in back end: the sidebar's items
// by connection, rights and live locations, the dot on "Stock Received" while a received draft is
// stored, the editors kept per section, and the shown section kept when its item goes.
#include "blocs/local_config_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "components/v_sidebar_item.h"
#include "shell/section_home.h"
#include "stock_documents_fixture.h"
#include "suppliers/stock_documents_manage_screen.h"
#include "suppliers/supplier_invoices_editor_screen.h"
#include "suppliers/supplier_order_editor_screen.h"
#include "suppliers/suppliers_screen.h"

using namespace vantro;

namespace {

// Opens the Suppliers home and reads its sidebar, selected section, shown screen and notice dot
// after changes of connection, rights or stored documents. SuppliersHomeTest keeps the section
// state and the home, taps items to change section, and settles the lists before the home is
// deleted. The parameterised cases compare the offered section numbers; the single tests follow
// drafts, an editor that is left and returned to, and changes that arrive while the home is open.
const QStringList kStockRights{"Allow Stock Orders", "Allow Stock Received", "Allow Stock Returns",
                               "Allow Stock Transfers"};

class SuppliersHomeTest : public test::StockDocumentsFixture {
protected:
    void SetUp() override {
        StockDocumentsFixture::SetUp();
        // Online is the starting point, because offline the sidebar offers the suppliers item
        // alone, whatever the rights.
        setOnline(true);
    }
    void TearDown() override {
        settle();
        // The home goes before the base fixture's tear-down, and only once settle has seen its
        // refreshes end. If no test opened it, the pointer is null and the delete does nothing.
        delete m_home;
        StockDocumentsFixture::TearDown();
    }

    void setOnline(bool online) {
        auto &config = registry->get<LocalConfigBloc>();
        // The change goes through the bloc, so a home that is already open follows it, as the test
        // of going offline relies on.
        test::runTask(online ? config.updateConnectionOnline() : config.updateConnectionOffline());
    }
    void grantAll(const QStringList &rights) {
        for (const QString &right : rights)
            grant(right);
    }
    SuppliersScreen &openHome(int width = 1400) {
        m_home = new SuppliersScreen(*context, state);
        show(m_home.data(), width);
        return *m_home;
    }
    void tapItem(int section) {
        // A failed ASSERT leaves only this helper; the calling test runs on, so callers check the
        // content screen themselves.
        VSidebarItem *item = m_home->sidebarItem(section);
        ASSERT_TRUE(item) << "no item for section " << section;
        item->click();
        QCoreApplication::processEvents();
    }
    QString shown() const {
        QWidget *content = m_home ? m_home->contentScreen() : nullptr;
        // The meta-object's name carries the namespace, so "vantro::ReturnsManageScreen" is
        // compared as "ReturnsManageScreen".
        return content ? QString::fromLatin1(content->metaObject()->className())
                             .remove(QStringLiteral("vantro::"))
                       : QStringLiteral("<none>");
    }
    bool receivedDot() const {
        VSidebarItem *item = m_home->sidebarItem(SuppliersScreen::stockReceived);
        // A missing item counts as no dot, so the answer is true only when the item is offered and
        // marked.
        return item && item->hasNoticeDot();
    }
    // The lists' refreshes have ended, so that no read is cut off.
    void settle() {
        if (!m_home)
            return;
        // The children are looked up again at each poll, so a list made or removed during the wait
        // is handled. Both list types are searched, as the suppliers list and the stock lists are
        // refreshed on their own.
        EXPECT_TRUE(test::waitFor(
            [this] {
                for (auto *list : m_home->findChildren<StockDocumentsManageScreen *>())
                    if (list->isRefreshing())
                        return false;
                for (auto *list : m_home->findChildren<SuppliersManageScreen *>())
                    if (list->isRefreshing())
                        return false;
                return true;
            },
            20000));
    }

    std::shared_ptr<SectionHomeState> state = std::make_shared<SectionHomeState>();
    QPointer<SuppliersScreen> m_home;
};

// The items are section numbers in sidebar order: 0 suppliers, 1 orders, 2 received, 3 returns, 4
// transfers.
struct ItemsCase {
    const char *name;
    bool online;
    QStringList rights;
    int liveSites; // besides the signed-in one, whose live flag is left as the fixture stores it
    std::vector<int> items;
};

class SuppliersItemsTest : public SuppliersHomeTest, public ::testing::WithParamInterface<ItemsCase> {};

TEST_P(SuppliersItemsTest, OffersTheSectionsTheTillAndTheUserMayUse) {
    const ItemsCase &c = GetParam();
    grantAll(c.rights);
    // The branches, like the rights, are stored before the home opens, so the first sidebar
    // already counts them.
    for (int i = 0; i < c.liveSites; ++i)
        storeSite(QStringLiteral("site-%1").arg(i), QStringLiteral("Branch %1").arg(i));
    setOnline(c.online);

    SuppliersScreen &home = openHome();

    EXPECT_EQ(home.sidebarSections(), c.items);
    // Suppliers is the one section offered in all the cases, so the home opens on it in each.
    EXPECT_EQ(home.selectedSection(), SuppliersScreen::suppliers);
    EXPECT_EQ(shown(), QStringLiteral("SuppliersManageScreen"));
}

// Each case changes one condition against "Everything". With two stored branches the transfers
// item (4) is offered and with one it is not, the rights being equal; without the transfer right
// two branches do not help. Offline leaves only 0 even with all four rights.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuppliersItemsTest,
    ::testing::Values(ItemsCase{"Everything", true, kStockRights, 2, {0, 1, 2, 3, 4}},
                      ItemsCase{"Offline", false, kStockRights, 2, {0}},
                      ItemsCase{"OneLiveLocation", true, kStockRights, 1, {0, 1, 2, 3}},
                      ItemsCase{"WithoutTheTransferRight",
                                true,
                                {"Allow Stock Orders", "Allow Stock Received", "Allow Stock Returns"},
                                2,
                                {0, 1, 2, 3}},
                      ItemsCase{"OnlyReceiving", true, {"Allow Stock Received"}, 2, {0, 2}},
                      ItemsCase{"NoRights", true, {}, 2, {0}}),
    [](const ::testing::TestParamInfo<ItemsCase> &info) { return std::string(info.param.name); });

TEST_F(SuppliersHomeTest, TheReceivedDotShowsWhileAReceivedDraftIsStored) {
    grantAll(kStockRights);
    storeProduct(QStringLiteral("p-1"), QStringLiteral("SKU1"), 10.0, 15.0);
    // The order is kept because a line added to it later serves as the store's next change.
    auto order = newOrder();
    newReturn();
    openHome();
    EXPECT_FALSE(receivedDot()) << "orders and returns in draft do not count";

    // A new receipt made by the list's create control.
    tapItem(SuppliersScreen::stockReceived);
    auto *received = qobject_cast<ReceivedManageScreen *>(m_home->contentScreen());
    ASSERT_TRUE(received);
    ASSERT_TRUE(test::waitFor([&] { return !received->isRefreshing(); }, 20000));
    received->create();
    // The create control opens the editor only after the receipt has been made, so the content
    // screen is polled until its type changes.
    ASSERT_TRUE(test::waitFor(
        [this] { return qobject_cast<SupplierInvoicesEditorScreen *>(m_home->contentScreen()) != nullptr; },
        15000));
    // The home made this editor itself, so the fixture's m_frame is pointed at it before waiting
    // for its lines.
    m_frame = qobject_cast<SupplierInvoicesEditorScreen *>(m_home->contentScreen());
    waitForLines();
    EXPECT_TRUE(receivedDot());
    // The home hands the record out as a base pointer, and the update below needs the order type.
    // It is taken while the editor is still open, before onBack returns to the list.
    const auto invoice =
        std::dynamic_pointer_cast<SupplierOrder>(m_home->recordOf(SuppliersScreen::stockReceived));
    ASSERT_TRUE(invoice);
    m_home->onBack(SuppliersScreen::stockReceived);

    // An incoming transfer as the received list's fetch stores it; the dot follows the store's
    // next notice.
    auto incoming = test::makeRecord<SupplierOrder>([](SupplierOrder &o) {
        o.guid = QStringLiteral("in-transfer");
        o.sguid = QStringLiteral("s1");
        // Type 5 with status 0 counts as a received draft although it is a transfer: after the
        // receipt is completed, this record alone keeps the dot.
        o.type = 5;
        o.status = 0;
        o.name = QStringLiteral("TR-BMX-1");
    });
    test::runTask(documents().createOrderFromDB(incoming));
    addLine(order, QStringLiteral("p-1"));
    EXPECT_TRUE(receivedDot());

    // Completing one leaves the other's dot.
    SupplierOrderHeader done;
    done.status = kSupplierOrderCompleted;
    test::runTask(documents().updateSupplierOrder(invoice, done));
    // The receipt no longer counts, so from here the dot rests on the incoming transfer alone.
    // Before this point either of the two would have shown it.
    EXPECT_TRUE(receivedDot());
    test::runTask(documents().updateSupplierOrder(incoming, done));
    EXPECT_FALSE(receivedDot());
    // Section 4 is not asked: no further branches are stored here, so the transfers have no item
    // to read a dot from.
    for (int section : {0, 1, 3})
        EXPECT_FALSE(m_home->sidebarItem(section)->hasNoticeDot()) << section;
}

TEST_F(SuppliersHomeTest, AnIncomingTransferTheReceivedListFetchesShowsTheDotAtOnce) {
    grantAll(kStockRights);
    // The transfer exists only at the back end and names this till's location, s1, as the
    // receiver. Nothing is stored locally until the received list refreshes.
    backend.data().put(QStringLiteral("supplierorder"), Json{{"guid", "in-transfer"},
                                                             {"sguid", "s2"},
                                                             {"receiving_location_guid", "s1"},
                                                             {"type", 5},
                                                             {"status", 0},
                                                             {"name", "TR-BMX-1"}});
    openHome();
    EXPECT_FALSE(receivedDot());
    tapItem(SuppliersScreen::stockReceived);
    auto *received = qobject_cast<ReceivedManageScreen *>(m_home->contentScreen());
    ASSERT_TRUE(received);
    ASSERT_TRUE(test::waitFor([&] { return !received->isRefreshing(); }, 20000));
    // One stored document shows that the fetch itself worked, so a missing dot below points to the
    // notice and not to the fetch.
    ASSERT_EQ(documents().supplierOrderBox().values().size(), 1u);
    EXPECT_TRUE(receivedDot());
}

TEST_F(SuppliersHomeTest, AnOrderLeftForSuppliersIsInItsEditorOnReturn) {
    grantAll(kStockRights);
    openHome();
    tapItem(SuppliersScreen::stockOrders);
    auto *orders = qobject_cast<OrdersManageScreen *>(m_home->contentScreen());
    ASSERT_TRUE(orders);
    auto order = newOrder();
    // Selecting through the home replaces the section's list with the editor and makes the order
    // the section's record.
    m_home->onSelect(SuppliersScreen::stockOrders, order);
    auto *editor = qobject_cast<SupplierOrderEditorScreen *>(m_home->contentScreen());
    ASSERT_TRUE(editor);
    waitForLines();

    tapItem(SuppliersScreen::suppliers);
    EXPECT_EQ(shown(), QStringLiteral("SuppliersManageScreen"));
    tapItem(SuppliersScreen::stockOrders);

    auto *again = qobject_cast<SupplierOrderEditorScreen *>(m_home->contentScreen());
    ASSERT_TRUE(again);
    EXPECT_NE(again, editor) << "made afresh";
    // What lasts between visits is the section's record, not the widget: the new editor is built
    // around the same order.
    EXPECT_EQ(m_home->recordOf(SuppliersScreen::stockOrders), order);
    m_frame = again;
    waitForLines();
    // Its back returns to its own list.
    m_home->onBack(SuppliersScreen::stockOrders);
    EXPECT_EQ(m_home->selectedSection(), SuppliersScreen::stockOrders);
    EXPECT_EQ(shown(), QStringLiteral("OrdersManageScreen"));
}

TEST_F(SuppliersHomeTest, GoingOfflineKeepsTheShownStockSection) {
    grantAll(kStockRights);
    openHome();
    tapItem(SuppliersScreen::stockReturns);
    // The pointer is kept to show below that the very same screen stays, not a new one of the same
    // class.
    QWidget *returns = m_home->contentScreen();
    ASSERT_EQ(shown(), QStringLiteral("ReturnsManageScreen"));
    // The list's refresh ends first, so the switch to offline does not meet a running read.
    settle();

    setOnline(false);

    // The item leaves the sidebar while the selection and the screen stay, so the selected section
    // need not be among the offered ones.
    EXPECT_EQ(m_home->sidebarSections(), std::vector<int>{0});
    EXPECT_EQ(m_home->selectedSection(), SuppliersScreen::stockReturns);
    EXPECT_EQ(m_home->contentScreen(), returns);
}

TEST_F(SuppliersHomeTest, ARightGrantedLiveAddsItsItem) {
    openHome();
    ASSERT_EQ(m_home->sidebarSections(), std::vector<int>{0});
    // The permission is stored first, because the link made below names it only by its guid.
    box<Permission>(QStringLiteral("permissionBox")).add(test::makeRecord<Permission>([](Permission &p) {
        p.guid = QStringLiteral("p-orders");
        p.name = QStringLiteral("Allow Stock Orders");
    }));
    test::runTask(registry->get<UserPermissionBloc>().createUserPermissionEditor(QStringLiteral("u1"),
                                                                                 QStringLiteral("p-orders")));
    // The same home is read again without reopening, so the item came from the live change. The
    // parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(m_home->sidebarSections(), (std::vector<int>{0, 1}));
}

} // namespace
