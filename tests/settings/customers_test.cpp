// The customers list (listing, search, paging, cells, actions, import and export) and the customer
// editor as the settings' page and as the till's dialog: the live write, validation, the save's
// create or update, the balance as stored, discard and delete.
#include "blocs/community_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_text_fields.h"
#include "manage/list_frame.h"
#include "models/community.h"
#include "reports/report_screen.h"
#include "reports/report_tab_screen.h"
#include "reports/reports_screen.h"
#include "root/app_component.h"
#include "settings/customers/customer_editor_screen.h"
#include "settings/customers/customers_manage_screen.h"
#include "settings/customers/v_table_customers.h"
#include "settings_fixture.h"
#include "shell/tab_navigator.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

using namespace vantro;

namespace {

class CustomersTest : public test::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        backend.addDeviceStoreEndpoints();
        backend.addImpexEndpoints();
        // With these two routes answering 200 the till counts as online. A test that needs it
        // offline routes /health again with a 503.
        backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
        backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), test::Answer::json(200, "{}"));
        // Each test starts with the edit right. CustomerActionsTest takes it away again before it
        // sets its own rights.
        grant(QStringLiteral("Allow Edit or Delete Customers"));
    }
    void TearDown() override {
        // The wait sits in a lambda so that a macro which returns on failure leaves only the
        // lambda, and the base TearDown still runs. A list that was never opened or is already
        // deleted passes at once, since the QPointer is then null.
        [this] { TRY_VERIFY_WITH_TIMEOUT(!m_list || !m_list->isRefreshing(), 20000); }();
        SettingsFixture::TearDown();
    }

    // A customer of company c1 as a fetch stores it: accepted, both flags set.
    std::shared_ptr<Community> storeCustomer(const QString &guid, std::optional<QString> name,
                                             const std::function<void(Community &)> &more = {}) {
        auto customer = test::makeRecord<Community>([&](Community &c) {
            c.guid = guid;
            c.cguid = QStringLiteral("c1");
            c.type = QStringLiteral("0");
            c.name = name;
            c.fname = QStringLiteral("Lindiwe");
            c.sname = QStringLiteral("Mokoena");
            c.email = guid + QStringLiteral("@mail.example");
            c.number = QStringLiteral("0825550100");
            c.live = QStringLiteral("1");
            c.currentBalance = 0.0;
            c.creditLimit = 0.0;
            c.dailyLimit = 0.0;
            c.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            // Both flags start set, so a test can tell whether an edit has cleared them.
            c.isSynced = c.isUploaded = true;
            // Runs after the defaults, so a test can override any of them, for example type "2" or
            // a deletion date. The check is needed because calling an empty std::function throws.
            if (more)
                more(c);
        });
        box<Community>(QStringLiteral("communityBox")).add(customer);
        return customer;
    }
    // A blank customer as the list's Add makes it.
    std::shared_ptr<Community> blankCustomer() {
        return test::runTask(registry->get<CommunityBloc>().createAndRetreiveCustomer());
    }

    // The default width gives the wide layout; below 720 the actions fold into a menu. The list is
    // kept in m_list so that the waits and TearDown can reach it.
    CustomersManageScreen &openList(int width = 1400) {
        m_list =
            show(new CustomersManageScreen(
                     *context, [this](const std::shared_ptr<Community> &c) { selected.push_back(c); }, [] {}),
                 width);
        return *m_list;
    }
    void waitForRefresh() { TRY_VERIFY_WITH_TIMEOUT(!m_list->isRefreshing(), 20000); }
    // Waits first, so that the list is not destroyed in the middle of its refresh, then deletes it
    // so that a test can open another.
    void closeList() {
        waitForRefresh();
        delete m_list;
    }
    // The last callback counts in backs, which is how tests learn that a save, discard or delete
    // has finished. The count runs on across editors unless a test resets it.
    CustomerEditorScreen &openEditor(std::shared_ptr<Community> customer, int width = 1400) {
        return *show(new CustomerEditorScreen(
                         *context, std::move(customer), [] {}, [this] { ++backs; }),
                     width);
    }
    QStringList shownNames() const {
        QStringList names;
        for (const auto &c : m_list->shownCustomers())
            names << c->name.value_or(QStringLiteral("<none>"));
        return names;
    }
    // Types the text and waits until the 300 ms pause has run the search.
    void search(const QString &text) {
        m_list->frame().searchField()->setText(text);
        waitForSearch();
    }
    void waitForSearch() {
        // The timer is looked up by type alone among the frame's direct children, so timers inside
        // nested widgets are not picked up. This relies on the search pause being the first timer
        // directly under the frame.
        auto *debounce = m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(debounce);
        TRY_VERIFY(!debounce->isActive());
    }
    VTextFieldBase *field(CustomerEditorScreen &editor, CustomerEditorScreen::Field which) {
        return editor.field(which);
    }
    // Keeps only the snack bars, in the order they were raised, so back() is the latest one.
    std::vector<Toast> snackBars() const {
        std::vector<Toast> out;
        for (const Toast &toast : sink.toasts)
            if (toast.kind == Toast::Kind::SnackBar)
                out.push_back(toast);
        return out;
    }

    // Becomes null when the list is destroyed by whatever route, which lets the waits test it
    // without touching a deleted widget.
    QPointer<CustomersManageScreen> m_list;
    std::vector<std::shared_ptr<Community>> selected;
    int backs = 0;
};

// ---- The list ----

TEST_F(CustomersTest, ListsUndeletedCustomersByCodeUnitsAndSearchesEveryField) {
    storeCustomer("c-a", QStringLiteral("apple Deli"));
    storeCustomer("c-z", QStringLiteral("Zanele Foods"),
                  [](Community &c) { c.sname = QStringLiteral("McKenzie"); });
    storeCustomer("c-m", QStringLiteral("Mandla Spaza"), [](Community &c) {
        c.type = QStringLiteral("2");
        c.number = QStringLiteral("0217771234");
    });
    storeCustomer("c-gone", QStringLiteral("Gone Away"),
                  [](Community &c) { c.deletedAt = QDateTime::currentDateTime(); });
    storeCustomer("s-1", QStringLiteral("A Supplier"), [](Community &c) { c.type = QStringLiteral("1"); });
    openList();
    // Order is by character code: M is 77, Z is 90 and a is 97, so the lower-case "apple Deli"
    // comes last. Type "2" is listed beside type "0", while type "1" and the deleted record are
    // left out.
    EXPECT_EQ(shownNames(), (QStringList{"Mandla Spaza", "Zanele Foods", "apple Deli"}));
    EXPECT_EQ(text("customersCount"), "Count: 3");

    struct Case {
        const char *query;
        QStringList found;
    };
    // Each query would match some stored record, so an empty result shows that the record was
    // excluded and not merely missed: "supplier" is in the name "A Supplier" and "gone" in "Gone
    // Away". The fragment "777123" lies inside 0217771234. The last row clears the search and must
    // bring all three back.
    const Case cases[] = {
        {"MCKENZIE", {"Zanele Foods"}}, // capitals against mixed case
        {"777123", {"Mandla Spaza"}},   // a phone fragment
        {"supplier", {}},               // suppliers never
        {"gone", {}},                   // nor deleted customers
        {"c-a@mail", {"apple Deli"}},   // the e-mail
        {"", {"Mandla Spaza", "Zanele Foods", "apple Deli"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        search(QString::fromLatin1(c.query));
        EXPECT_EQ(shownNames(), c.found);
    }
    search(QStringLiteral("nobody"));
    EXPECT_TRUE(shown("customersEmpty"));
    EXPECT_EQ(text("customersEmptyTitle"), "No Customers Yet");
    // The count follows the search result, not the number of customers stored.
    EXPECT_EQ(text("customersCount"), "Count: 0");
}

TEST_F(CustomersTest, PagesOfFiftyAndACursorMoveOnPageThreeSearchesAgainFromPageOne) {
    // The two sides of the page limit: 50 customers fill one page exactly, and the 51st opens a
    // second.
    for (const int count : {50, 51}) {
        SCOPED_TRACE(count);
        box<Community>(QStringLiteral("communityBox")).clear();
        // Numbers are padded to three digits, such as "Customer 007", so that sorting by character
        // code gives the numeric order.
        for (int i = 0; i < count; ++i)
            storeCustomer(QStringLiteral("c%1").arg(i),
                          QStringLiteral("Customer %1").arg(i, 3, 10, QLatin1Char('0')));
        openList();
        EXPECT_EQ(text("customersPageText"), count == 50 ? "Page 1 of 1" : "Page 1 of 2");
        EXPECT_EQ(control<QAbstractButton>("customersNextPage")->isEnabled(), count == 51);
        EXPECT_EQ(m_list->table().customers().size(), 50u);
        closeList();
    }
    // The last round left customers 0 to 50 in the box. Adding 51 to 159 makes 160, which is three
    // full pages and a fourth of ten.
    for (int i = 51; i < 160; ++i)
        storeCustomer(QStringLiteral("c%1").arg(i),
                      QStringLiteral("Customer %1").arg(i, 3, 10, QLatin1Char('0')));
    openList();
    m_list->frame().nextPage();
    m_list->frame().nextPage();
    EXPECT_EQ(text("customersPageText"), "Page 3 of 4");
    // The text stays; only the cursor moves.
    m_list->frame().searchField()->setCursorPosition(0);
    m_list->frame().searchField()->end(false);
    auto *debounce = m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(debounce);
    // The pause must be running before the wait, otherwise waitForSearch would pass at once and no
    // new search would have been shown.
    EXPECT_TRUE(debounce->isActive());
    waitForSearch();
    // The unchanged text still finds all 160 customers, so there are four pages as before and only
    // the position is reset.
    EXPECT_EQ(text("customersPageText"), "Page 1 of 4");
}

TEST_F(CustomersTest, TheBalanceCellByType) {
    // The names start with A, B and C to fix the rows as 0, 1 and 2. The first has a stored
    // balance of 40.0 that must not show, because its type is "2".
    storeCustomer("c1", QStringLiteral("A Walk-in"), [](Community &c) {
        c.type = QStringLiteral("2");
        c.currentBalance = 40.0;
    });
    storeCustomer("c2", QStringLiteral("B None"), [](Community &c) { c.currentBalance.reset(); });
    storeCustomer("c3", QStringLiteral("C Owing"), [](Community &c) {
        c.currentBalance = -12.5;
        c.live = QStringLiteral("0");
    });
    openList();
    const auto &model = m_list->table().tableModel();
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "");
    // A type "0" customer with no balance at all reads as zero, whereas the type "2" row above
    // stays blank.
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "0.00");
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), "-12.50");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "Inactive");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Active");
    // The balances and their heading stand at the right end; the other columns at the left.
    EXPECT_TRUE(model.data(model.index(2, 2), ManageTableModel::NumericRole).toBool());
    EXPECT_FALSE(model.data(model.index(2, 0), ManageTableModel::NumericRole).toBool());
    // The mask picks out the horizontal flag, so a vertical alignment combined with it does not
    // matter.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              int(Qt::AlignRight));
}

// One row of the rights table. The rows are filled by position, so the order of these fields must
// match the initialisers below. The name becomes part of the test's name, so it must be unique and
// use only letters, digits and underscores.
struct ActionCase {
    const char *name;
    bool online;
    bool exchangeRight;
    bool addRight;
    bool editRight;
    bool statementsRight;
};

// Joins the customer fixture with GoogleTest's parameter interface, so the test body runs once for
// each row and can still use the helpers for opening and closing the list.
class CustomerActionsTest : public CustomersTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(CustomerActionsTest, ActionsFollowTheWidthTheConnectionAndTheRights) {
    const ActionCase c = GetParam();
    // Removes every right held so far, including the edit right from SetUp, so that only the
    // rights of this row count.
    for (const auto &link : box<UserPermission>(QStringLiteral("userPermissionBox")).values())
        link->remove();
    if (c.exchangeRight)
        grant(QStringLiteral("Allow Customer Import and Export"));
    if (c.addRight)
        grant(QStringLiteral("Allow Add Customers"));
    if (c.editRight)
        grant(QStringLiteral("Allow Edit or Delete Customers"));
    if (c.statementsRight)
        grant(QStringLiteral("Customer Statements Report"));
    // Set before the list opens, because the list's online-only actions depend on this answer.
    if (!c.online)
        backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(503, "{}"));
    storeCustomer("c1", QStringLiteral("Acme Deli"));
    // One wide layout and two compact ones. The list is opened afresh for each width.
    for (const int width : {1300, 700, 560}) {
        SCOPED_TRACE(width);
        // Without this, a customer chosen at the previous width would be counted again below.
        selected.clear();
        openList(width);
        waitForRefresh();
        // Import, export and statements need both the right and a connection. Adding and editing
        // need only the right, so in the "offline" row the Add control stays and a click still
        // selects.
        const bool exchange = c.exchangeRight && c.online;
        const bool statements = c.statementsRight && c.online;
        const bool compact = width < 720;
        EXPECT_EQ(shown("customersStatements"), statements && !compact);
        EXPECT_EQ(shown("customersImport"), exchange && !compact);
        EXPECT_EQ(shown("customersExport"), exchange && !compact);
        // The menu is offered only when it would have at least one entry. In the "offline" row
        // both exchange and statements are false, so it is missing even at 560.
        EXPECT_EQ(shown("customersCompactMenu"), (exchange || statements) && compact);
        // Entries of a closed menu are never visible, so the test asks isHidden, which tells
        // whether the entry itself was hidden.
        EXPECT_EQ(!control("customersStatementsEntry")->isHidden(), statements);
        EXPECT_EQ(!control("customersImportEntry")->isHidden(), exchange);
        EXPECT_EQ(shown("customersAdd"), c.addRight && !compact);
        EXPECT_EQ(shown("customersAddIcon"), c.addRight && compact);
        auto &table = m_list->table();
        // Item views take their mouse events on the viewport, so the click goes there, at the
        // centre of the first row's first cell.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualRect(table.model()->index(0, 0)).center());
        EXPECT_EQ(selected.size(), c.editRight ? 1u : 0u);
        closeList();
    }
}

// "everything" and "offline" hold the same rights and differ only in the connection.
// "statements_only" shows that the menu appears for a single entry, and "no_rights" that being
// online grants nothing by itself.
INSTANTIATE_TEST_SUITE_P(Cases, CustomerActionsTest,
                         ::testing::Values(ActionCase{"everything", true, true, true, true, true},
                                           ActionCase{"offline", false, true, true, true, true},
                                           ActionCase{"statements_only", true, false, false, false, true},
                                           ActionCase{"no_rights", true, false, false, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CustomersTest, StatementsPushesTheCustomerStatementOnTheTabsStack) {
    AppComponent::addScreenBuilders(*router);
    grant(QStringLiteral("Customer Statements Report"));
    // A copy, so that setting the tab below leaves the fixture's own context as it was. The
    // builder sets the tab before it makes the list, because the list is constructed from this
    // context.
    ScreenContext onTab = *context;
    auto *tab = show(new TabNavigator([&](TabNavigator &stackOfTab) -> QWidget * {
                         onTab.tab = &stackOfTab;
                         m_list = new CustomersManageScreen(onTab, {}, [] {});
                         return m_list;
                     }),
                     560);
    waitForRefresh();
    // Narrow: the entry of the actions' menu.
    ASSERT_TRUE(shown("customersCompactMenu"));
    // The entry is clicked directly, without opening the menu first.
    auto *entry = control<QAbstractButton>("customersStatementsEntry");
    ASSERT_TRUE(entry);
    entry->click();
    // The list stays at the bottom of the stack and the reports screen lies on top of it.
    ASSERT_EQ(tab->depth(), 2);
    auto *reports = qobject_cast<ReportsScreen *>(tab->top());
    ASSERT_TRUE(reports);
    EXPECT_EQ(reports->selectedTab(), 5);
    auto *customerTab = reports->findChild<ReportTabScreen *>();
    ASSERT_TRUE(customerTab);
    EXPECT_EQ(customerTab->selectedReport(), "Customer Statement");
    EXPECT_TRUE(tab->pop());
    // Going back must show the very same list object, not a newly built one.
    EXPECT_EQ(tab->top(), m_list.data());
}

TEST_F(CustomersTest, AddStoresABlankCustomerAndHandsItOn) {
    grant(QStringLiteral("Allow Add Customers"));
    openList();
    click(QStringLiteral("customersAdd"));
    // The customer is created asynchronously, so the callback comes some time after the click.
    TRY_COMPARE(selected.size(), 1u);
    EXPECT_TRUE(selected[0]->isInBox());
    EXPECT_EQ(selected[0]->type, "0");
    // A blank customer has no creation date until the back end accepts it. The editor titles such
    // a record "New Customer".
    EXPECT_FALSE(selected[0]->createdAt);
}

TEST_F(CustomersTest, OpeningRemovesOnlyTheNamelessCustomersTheBackEndNeverAccepted) {
    // One the back end holds whose name an editor cleared, and a blank Add made and left.
    auto held = storeCustomer("c-held", QString());
    auto blank = blankCustomer();
    openList();
    EXPECT_TRUE(held->isInBox());
    // The blank one is gone by the time the list is open; nothing here waits for the refresh.
    EXPECT_FALSE(blank->isInBox());
    ASSERT_EQ(m_list->shownCustomers().size(), 1u);
    EXPECT_EQ(m_list->shownCustomers()[0], held);
}

TEST_F(CustomersTest, ImportAndExportTheCustomersFile) {
    grant(QStringLiteral("Allow Customer Import and Export"));
    const QString good = path() + QStringLiteral("/customers.csv");
    {
        // The block closes the file at its end, so the text is written out before the import reads
        // it. The same holds for the second file.
        QFile out(good);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The row begins with a comma because its guid is empty, as for a customer the back end
        // does not know yet.
        out.write(
            "guid,name,fname,sname,email,number\n,Karoo Deli,Anna,Botha,anna@karoo.example,0215550101\n");
    }
    const QString unreadable = path() + QStringLiteral("/customers.txt");
    {
        QFile out(unreadable);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("nothing");
    }
    openList();
    waitForRefresh();
    struct Case {
        const char *name;
        std::optional<QString> file;
        int posts;
        const char *messageStart;
    };
    // The unreadable file is still posted once, and its error shows only afterwards. A cancelled
    // choice, given as no file, must post nothing and yet tell the user.
    for (const Case &c : {Case{"accepted", good, 1, "File imported successfully"},
                          Case{"unreadable", unreadable, 1, "Error: "},
                          Case{"cancelled", std::nullopt, 0, "File selection cancelled"}}) {
        SCOPED_TRACE(c.name);
        // Toasts and requests pile up over a test, so both are cleared for the counts to belong to
        // this round alone.
        sink.toasts.clear();
        backend.clearRequests();
        filePicker.chosen = c.file;
        click(QStringLiteral("customersImport"));
        // Waits for the message and for the exchange to end, so that the next round does not click
        // Import while this one is still running.
        TRY_VERIFY_WITH_TIMEOUT(!snackBars().empty() && !m_list->isExchanging(), 20000);
        EXPECT_TRUE(snackBars().back().message.startsWith(QLatin1String(c.messageStart)))
            << snackBars().back().message.toStdString();
        const auto posts = backend.requests("POST", "/impex");
        ASSERT_EQ(posts.size(), size_t(c.posts));
        if (c.posts) {
            EXPECT_EQ(posts[0].formValue("type"), "Customers");
            EXPECT_EQ(posts[0].formValue("cguid"), "c1");
        }
    }
    sink.toasts.clear();
    click(QStringLiteral("customersExport"));
    TRY_VERIFY_WITH_TIMEOUT(!fileSaver.saved.empty(), 20000);
    // Accepts a name such as "Customers-Export-2024-03-01 09.05.07.xlsx". The dots between the
    // time parts are not escaped, so any single character passes there.
    EXPECT_TRUE(QRegularExpression(R"(^Customers-Export-\d{4}-\d\d-\d\d \d\d.\d\d.\d\d\.xlsx$)")
                    .match(fileSaver.saved[0].first)
                    .hasMatch())
        << fileSaver.saved[0].first.toStdString();
}

// ---- The editor ----

TEST_F(CustomersTest, TheRequiredFieldsAsATable) {
    struct Case {
        const char *name;
        QString customerName, fname, email, phone;
        bool saves;
    };
    // With a customer name given, a first name is required and so is one of e-mail and phone. The
    // last row has an e-mail, so only the missing first name can stop it.
    const Case cases[] = {
        {"no e-mail and no phone", "Acme", "Anna", "", "", false},
        {"a phone alone", "Acme", "Anna", "", "0215550101", true},
        {"an e-mail alone", "Acme", "Anna", "a@b.example", "", true},
        {"no first name", "Acme", "", "a@b.example", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.toasts.clear();
        backend.clearRequests();
        backs = 0;
        auto customer = blankCustomer();
        auto &editor = openEditor(customer);
        editor.field(CustomerEditorScreen::name)->setText(c.customerName);
        editor.field(CustomerEditorScreen::fname)->setText(c.fname);
        editor.field(CustomerEditorScreen::email)->setText(c.email);
        editor.field(CustomerEditorScreen::number)->setText(c.phone);
        editor.save();
        // A valid save goes to the back end and is awaited. A failed validation is settled before
        // save() returns, so its toast is checked without waiting, and the editor must neither
        // close nor send anything.
        if (c.saves) {
            TRY_COMPARE(backs, 1);
            EXPECT_EQ(writeLines(), QStringList{"POST /communities"});
        } else {
            ASSERT_EQ(sink.toasts.size(), 1u);
            EXPECT_EQ(sink.toasts[0].title, "Validation Error");
            EXPECT_EQ(sink.toasts[0].message, "Check that all required fields are filled, and try again.");
            EXPECT_EQ(backs, 0);
            EXPECT_TRUE(writes().empty());
        }
        delete &editor;
    }
}

TEST_F(CustomersTest, ANewCustomerIsPostedThenPatchedAndTheBalanceGoesAsStored) {
    auto customer = blankCustomer();
    // Three decimals separate what is shown from what is kept: the field rounds to "12.35", while
    // the box and the request must hold 12.345.
    customer->currentBalance = 12.345;
    customer->save();
    auto &editor = openEditor(customer);
    EXPECT_EQ(text("customerTitle"), "New Customer");
    EXPECT_EQ(editor.field(CustomerEditorScreen::currentBalance)->text(), "12.35");
    EXPECT_FALSE(editor.field(CustomerEditorScreen::currentBalance)->isEnabled());
    editor.field(CustomerEditorScreen::name)->setText(QStringLiteral("Karoo Deli"));
    editor.field(CustomerEditorScreen::fname)->setText(QStringLiteral("Anna"));
    editor.field(CustomerEditorScreen::email)->setText(QStringLiteral("anna@karoo.example"));
    EXPECT_EQ(editor.creditLimitBox()->text(), "Credit Limit Disabled");
    editor.creditLimitBox()->click();
    EXPECT_EQ(editor.creditLimitBox()->text(), "Credit Limit Enabled");
    // Set as the account's box beside it is.
    EXPECT_EQ(editor.creditLimitBox()->font(), editor.accountBox()->font());
    // Text that is not a number must not stop the save; the limit goes out as "0.0" below.
    editor.field(CustomerEditorScreen::creditLimit)->setText(QStringLiteral("abc"));
    // Typed values are in the box at once, unsynced.
    EXPECT_EQ(customer->name, "Karoo Deli");
    EXPECT_FALSE(customer->isSynced);
    editor.save();
    TRY_COMPARE(backs, 1);
    ASSERT_EQ(writeLines(), QStringList{"POST /communities"});
    EXPECT_EQ(writes()[0].formValue("current_balance"), "12.345");
    EXPECT_EQ(writes()[0].formValue("credit_limit"), "0.0");
    // The daily limit is never typed here. It goes out as 1.0 after the credit limit box has been
    // ticked.
    EXPECT_EQ(writes()[0].formValue("daily_limit"), "1.0");
    // The creation date arrives with the back end's acceptance. From then on the record opens as
    // an existing customer and is saved by PATCH.
    EXPECT_TRUE(customer->createdAt);
    EXPECT_EQ(customer->currentBalance, 12.345);
    delete &editor;

    // Accepted: the same customer is an existing one now.
    backend.clearRequests();
    auto &again = openEditor(customer);
    EXPECT_EQ(text("customerTitle"), "Edit Karoo Deli");
    again.field(CustomerEditorScreen::sname)->setText(QStringLiteral("Botha"));
    again.save();
    // Two, because the first editor's close is still counted.
    TRY_COMPARE(backs, 2);
    EXPECT_EQ(writeLines(), QStringList{"PATCH /communities"});
}

TEST_F(CustomersTest, OfflineTheEditorClosesAndTheCustomerStaysNew) {
    auto customer = blankCustomer();
    // The connection is dropped on the POST, so the customer is never accepted.
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/communities"), test::Answer::drop());
    auto &editor = openEditor(customer);
    editor.field(CustomerEditorScreen::name)->setText(QStringLiteral("Karoo Deli"));
    editor.field(CustomerEditorScreen::fname)->setText(QStringLiteral("Anna"));
    editor.field(CustomerEditorScreen::number)->setText(QStringLiteral("0215550101"));
    editor.save();
    // The editor closes although nothing reached the back end, and without a toast. This differs
    // from a failed validation, which keeps it open.
    TRY_COMPARE(backs, 1);
    EXPECT_TRUE(sink.toasts.empty());
    // Still without a creation date and unsynced, so opening the record again must show it as new.
    EXPECT_FALSE(customer->createdAt);
    EXPECT_FALSE(customer->isSynced);
    delete &editor;
    openEditor(customer);
    EXPECT_EQ(text("customerTitle"), "New Customer");
}

TEST_F(CustomersTest, WithoutAnAccountTheBalanceAndLimitStayAndACursorMoveWritesNothing) {
    auto customer = storeCustomer("c1", QStringLiteral("Acme Deli"), [](Community &c) {
        c.currentBalance = 80.5;
        c.creditLimit = 500.0;
        c.dailyLimit = 1.0;
    });
    auto &editor = openEditor(customer);
    EXPECT_TRUE(editor.accountBox()->isChecked());
    EXPECT_EQ(editor.field(CustomerEditorScreen::creditLimit)->text(), "500.00");
    // Moving the cursor changes nothing: the record keeps its flags.
    editor.field(CustomerEditorScreen::name)->setCursorPosition(2);
    // Entering and leaving the limit field must not write its formatted text back; a write would
    // clear the synced flag checked below.
    editor.field(CustomerEditorScreen::creditLimit)->setFocus();
    editor.field(CustomerEditorScreen::name)->setFocus();
    EXPECT_TRUE(customer->isSynced);
    // Unticks the account box, which turns type "0" into "2". The balance field disappears, but
    // the stored balance of 80.5 and limit of 500.0 must survive the save.
    editor.accountBox()->click();
    EXPECT_FALSE(editor.field(CustomerEditorScreen::currentBalance)->isVisible());
    editor.save();
    TRY_COMPARE(backs, 1);
    EXPECT_EQ(customer->type, "2");
    EXPECT_EQ(customer->currentBalance, 80.5);
    EXPECT_EQ(customer->creditLimit, 500.0);
    ASSERT_EQ(writeLines(), QStringList{"PATCH /communities"});
    EXPECT_EQ(writes()[0].formValue("type"), "2");
}

TEST_F(CustomersTest, DiscardRemovesANewCustomerAndDeleteIsSoft) {
    auto blank = blankCustomer();
    auto &editor = openEditor(blank);
    // There is no Delete for a customer that was never accepted; cancelling offers to discard it
    // instead.
    EXPECT_FALSE(shown("customerDelete"));
    editor.cancel();
    // Discarding and deleting share one dialog and its control names, so the title is what tells
    // them apart.
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Discard Customer?");
    click(QStringLiteral("deleteDialogDelete"));
    TRY_COMPARE(backs, 1);
    // A discarded customer is really removed from the box, and the back end is not told, since it
    // never had the record.
    EXPECT_FALSE(blank->isInBox());
    EXPECT_TRUE(writes().empty());
    delete &editor;

    auto customer = storeCustomer("c1", QStringLiteral("Acme Deli"));
    openEditor(customer);
    click(QStringLiteral("customerDelete"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Delete \"Acme Deli\"?");
    click(QStringLiteral("deleteDialogDelete"));
    // Two, because the discard above already counted one.
    TRY_COMPARE(backs, 2);
    // An accepted customer is only marked: it gets a deletion date and live "0" but stays in the
    // box, while the back end is sent a DELETE with its guid.
    EXPECT_TRUE(customer->deletedAt);
    EXPECT_EQ(customer->live, "0");
    EXPECT_TRUE(customer->isInBox());
    EXPECT_EQ(writeLines(), QStringList{"DELETE /communities"});
    EXPECT_EQ(writes()[0].formValue("guid"), "c1");
}

TEST_F(CustomersTest, ADeletedCustomerStaysInTheBoxNotLiveAfterTheNextFetch) {
    auto customer = storeCustomer("c1", QStringLiteral("Acme Deli"));
    storeCustomer("c2", QStringLiteral("Berg Bakery"));
    // The back end needs its own copy, still live and without a deletion date, so that the DELETE
    // has a record to mark and the later fetch has one to return.
    backend.data().put(QStringLiteral("communities"), Json{{"guid", "c1"},
                                                           {"cguid", "c1"},
                                                           {"name", "Acme Deli"},
                                                           {"type", "0"},
                                                           {"live", "1"}});
    auto &editor = openEditor(customer);
    click(QStringLiteral("customerDelete"));
    TRY_VERIFY(control("deleteDialogDelete"));
    click(QStringLiteral("deleteDialogDelete"));
    TRY_COMPARE(backs, 1);
    delete &editor;
    // Makes sure the back end recorded the deletion; without it the fetch below would prove
    // nothing.
    ASSERT_TRUE(test::recordDate(*backend.data().find(QStringLiteral("communities"), QStringLiteral("c1")),
                                 "deleted_at"));

    // The list's refresh fetches the deletion back.
    backend.clearRequests();
    openList();
    waitForRefresh();
    ASSERT_FALSE(backend.requests("GET", "/communities").empty());
    EXPECT_EQ(shownNames(), QStringList{"Berg Bakery"});
    const auto stored = box<Community>(QStringLiteral("communityBox")).values();
    // Still two records: the fetch must neither add a second "c1" nor remove the deleted one,
    // which merely drops out of the list.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->guid, "c1");
    EXPECT_TRUE(stored[0]->deletedAt);
    EXPECT_EQ(stored[0]->live, "0");
}

TEST_F(CustomersTest, TheDialogsSaveClosesItAndTheListBeneathAndCancelOnlyItself) {
    QWidget &host = *show(new QWidget, 1300);
    // Counts the calls to the callback that closes the list under the dialog.
    int beneath = 0;
    auto customer = storeCustomer("c1", QStringLiteral("Acme Deli"));
    showCustomerEditorModal(*context, &host, customer, [&beneath] { ++beneath; });
    // Looks the dialog up anew on each call and gives null once it is gone, so no pointer to a
    // closed dialog is kept.
    const auto modal = [this] { return stack.window()->findChild<CustomersEditorModal *>(); };
    TRY_VERIFY(modal());
    // The customer is an existing one, yet the dialog offers no Delete, unlike the settings page.
    EXPECT_FALSE(shown("customerDelete"));
    EXPECT_EQ(modal()->width(), CustomersEditorModal::kWidth);
    modal()->cancel();
    TRY_VERIFY(!modal());
    EXPECT_EQ(beneath, 0);

    // Cancel destroyed the first dialog, so a second one is opened for the save.
    showCustomerEditorModal(*context, &host, customer, [&beneath] { ++beneath; });
    TRY_VERIFY(modal());
    modal()->save();
    TRY_VERIFY(!modal());
    // Only the save reaches the callback, and just once; the cancel before it left the count at 0.
    EXPECT_EQ(beneath, 1);
    EXPECT_EQ(writeLines(), QStringList{"PATCH /communities"});
}

} // namespace
