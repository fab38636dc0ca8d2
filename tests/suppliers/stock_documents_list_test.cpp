// The order, received, return and transfer lists: which documents each lists and fetches, the
// texts, paging, the debounced search, the refresh with its reload, the create control, and the
// tables' columns by window width.
#include "blocs/site_bloc.h"
#include "components/theme/icons.h"
#include "shell/connection_check.h"
#include "stock_documents_fixture.h"
#include "suppliers/stock_documents_manage_screen.h"
#include "suppliers/stock_documents_table.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMap>
#include <QSignalSpy>

using namespace vantro;
using namespace vantro::test;

namespace {

// The value picks the screen that openList builds and the branches where the lists differ:
// received fetches incoming transfers, returns and transfers read again when shown, and transfers
// have a sixth column, which moves the reference from column 3 to column 4.
enum class List { orders, received, returns, transfers };

// One row of expectations for a list. The tests that loop over members() run the same body against
// all four screens, so a difference between the lists belongs here or in a branch on `list`.
struct Member {
    List list;
    const char *name; // the frame's object-name prefix
    QString title;
    QString create;
    QString searchHint;
    QString emptyTitle;
    QString emptyText;
    // The document types the list shows. The first is also the type its create control gives a new
    // draft, so received drafts have type 2, never 5. The order counts too: the first test builds
    // its expected rows by walking this vector.
    std::vector<qint64> types;
    QString fetchPath;
    QString prefix; // of a new draft's number
};

// Built once, on the first call. The rows stand in the order of the List values, and some tests
// index them directly (0 for orders, 1 for received), so moving a row would point those tests at
// the wrong texts.
const std::vector<Member> &members() {
    static const std::vector<Member> all{
        {List::orders,
         "orders",
         "Stock Orders",
         "Order Stock",
         "Search Orders by Doc. No., Date, Supplier Name, Reference...",
         "No Stock Orders Yet",
         "Create your first Stock Order, or reload the Till to get the latest data.",
         {1},
         "/supplierorder",
         "SO-"},
        {List::received,
         "received",
         "Stock Received",
         "Receive Stock",
         "Search Received by Doc. No., Date, Supplier Name, Reference...",
         "No Stock Received Yet",
         "Create your first Stock Received, or reload the Till to get the latest data.",
         {2, 5},
         "/receiving-supplier-order",
         "IN-"},
        {List::returns,
         "returns",
         "Stock Returns",
         "Return Stock",
         "Search Returns by Doc. No., Date, Supplier Name, Reference...",
         "No Stock Returns Yet",
         "Create your first Stock Return, or reload the Till to get the latest data.",
         {3},
         "/supplierorder",
         "RE-"},
        {List::transfers,
         "transfers",
         "Stock Transfers",
         "Transfer Stock",
         "Search Transfers by Doc. No., Date, Location Name, Reference...",
         "No Stock Transfers Yet",
         "Create your first Stock Transfer, or reload the Till to get the latest data.",
         {4},
         "/supplierorder",
         "TR-"},
    };
    return all;
}

// The zero point for storeDocument's minutes. A document stored with 5 minutes is dated 2024-05-01
// 09:05:00, the moment the search and table tests spell out as text.
const QDateTime kFirstDay(QDate(2024, 5, 1), QTime(9, 0, 0));

class StockDocumentsListTest : public StockDocumentsFixture {
protected:
    void SetUp() override {
        StockDocumentsFixture::SetUp();
        storeSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Wholesale"));
        // The last test takes this site as the second value of the site box, so another site
        // stored ahead of it would shift that lookup.
        storeSite(QStringLiteral("s2"), QStringLiteral("Harbour"));
        // The back end knows the signed-in site, so it answers its change stamps.
        backend.data().put("sites", Json{{"guid", "s1"}, {"cguid", "c1"}, {"name", "Main"}});
    }
    // The screen goes before the base class takes its stores down, because it was built on the
    // context and its refresh may still be running.
    void TearDown() override {
        closeList();
        StockDocumentsFixture::TearDown();
    }

    // A document as a fetch stores it, changed `minutes` after the first day.
    std::shared_ptr<SupplierOrder> storeDocument(const QString &guid, qint64 type, int minutes,
                                                 const std::function<void(SupplierOrder &)> &more = {}) {
        // The defaults describe a processed document (status 1) that the back end has accepted in
        // full, from a known supplier. Tests state only what differs from that.
        auto document = makeRecord<SupplierOrder>([&](SupplierOrder &d) {
            d.guid = guid;
            d.sguid = QStringLiteral("s1");
            d.type = type;
            d.status = 1;
            d.name = QStringLiteral("DOC-") + guid;
            d.docNumber = QStringLiteral("REF-") + guid;
            d.supplierGuid = QStringLiteral("sup-1");
            d.updatedAt = kFirstDay.addSecs(60 * minutes);
            d.createdAt = d.updatedAt;
            d.isSynced = d.isUploaded = true;
            // Runs after the defaults, so a caller can overwrite or reset any of them. createdAt
            // has already been copied from updatedAt by then, so changing one here leaves the
            // other as it was.
            if (more)
                more(d);
        });
        runTask(documents().createOrderFromDB(document));
        return document;
    }
    // The number in the guid is also the age in minutes: d0 is the oldest and, with the newest
    // listed first, the last row. The guids repeat from call to call, so a test that stores a
    // second batch clears the box first.
    void storeMany(qint64 type, int count) {
        for (int i = 0; i < count; ++i)
            storeDocument(QStringLiteral("d%1").arg(i), type, i);
    }

    // Replaces whatever list is open, so only one screen exists at a time and the name lookups of
    // part() cannot find an earlier one. It returns without waiting for the refresh, which lets
    // tests look at the stored rows first. `selected` is not emptied here; tests that count
    // selections several times clear it themselves.
    StockDocumentsManageScreen &openList(List list, int width = 1400) {
        closeList();
        StockDocumentsManageScreen::OnSelect select = [this](const std::shared_ptr<SupplierOrder> &d) {
            selected.push_back(d);
        };
        StockDocumentsManageScreen *screen = nullptr;
        switch (list) {
        case List::orders:
            screen = new OrdersManageScreen(*context, select, [] {});
            break;
        case List::received:
            screen = new ReceivedManageScreen(*context, select, [] {});
            break;
        case List::returns:
            screen = new ReturnsManageScreen(*context, select, [] {});
            break;
        case List::transfers:
            screen = new TransfersManageScreen(*context, select, [] {});
            break;
        }
        m_list = screen;
        return *show(screen, width);
    }
    // Passes at once when no screen is left, since the QPointer is then null.
    void waitForRefresh() { TRY_VERIFY_WITH_TIMEOUT(!m_list || !m_list->isRefreshing(), 20000); }
    // Lets the refresh finish before deleting, so that none is still running for a screen that is
    // gone. The delete nulls the QPointer, which makes a second call do nothing.
    void closeList() {
        if (m_list) {
            waitForRefresh();
            delete m_list.data();
        }
    }
    // The guids of the whole filtered list in display order, across all pages: 132 documents give
    // 132 guids although a page holds 50. For the rows of the current page, tests use
    // table().documents() instead.
    QStringList shown() const {
        QStringList guids;
        for (const auto &d : m_list->shownDocuments())
            guids << d->guid.value_or(QString());
        return guids;
    }
    // Sets the text in one step and returns once the debounce timer has stopped, so the caller can
    // read the filtered rows straight away. Tests about separate key presses type into the field
    // instead.
    void search(const QString &text) {
        m_list->frame().searchField()->setText(text);
        // The null name matches a timer of any name, and looking at direct children only keeps out
        // timers that belong to nested widgets. A second timer directly under the frame could be
        // picked up here by mistake.
        auto *debounce = m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(debounce);
        TRY_VERIFY(!debounce->isActive());
    }
    // Joins prefix and suffix into the object name, so "orders" and "Title" look for "ordersTitle"
    // in the whole stack. The result is null when no widget has that name or it is not of type W.
    template <class W = QWidget> W *part(const Member &member, const char *suffix) const {
        return stack.findChild<W *>(QLatin1String(member.name) + QLatin1String(suffix));
    }
    QString label(const Member &member, const char *suffix) const {
        auto *found = part<QLabel>(member, suffix);
        return found ? found->text() : QStringLiteral("<none>");
    }
    // The cell's text (or with a role, its sub-text or badge) of the table's row.
    QString cell(int row, int column, int role = Qt::DisplayRole) const {
        // Asks the model and not the view, so a hidden column still answers. The row counts within
        // the current page, which equals the index in shownDocuments() only on the first page.
        return m_list->table().tableModel().index(row, column).data(role).toString();
    }

    // Filled by the select callback for both a new draft and a tapped row, in the order they
    // arrive.
    std::vector<std::shared_ptr<SupplierOrder>> selected;
    QPointer<StockDocumentsManageScreen> m_list;
};

// ---- The members ----

TEST_F(StockDocumentsListTest, EachMemberListsItsTypesWithItsTextsAndFetch) {
    // Each type gets a live document and a deleted one. The deleted ones are dated at minute 100,
    // later than the live ones, so they would head the list if deletion were not respected.
    for (qint64 type = 1; type <= 5; ++type) {
        storeDocument(QStringLiteral("t%1").arg(type), type, int(type), [&](SupplierOrder &d) {
            if (type == 5)
                d.supplierGuid.reset();
        });
        storeDocument(QStringLiteral("gone%1").arg(type), type, 100,
                      [](SupplierOrder &d) { d.deletedAt = QDateTime::currentDateTime(); });
    }
    for (const Member &m : members()) {
        SCOPED_TRACE(m.name);
        // The back end has a newer document for the list: the change stamp moves on, or, for the
        // received list, it is to be received here (an incoming transfer from another site).
        const bool incoming = m.list == List::received;
        const QString remote = QStringLiteral("remote-") + QLatin1String(m.name);
        backend.data().put("supplierorder", Json{{"guid", remote.toStdString()},
                                                 {"sguid", incoming ? "s2" : "s1"},
                                                 {"type", incoming ? 5 : m.types[0]},
                                                 {"status", 0},
                                                 {"name", "FETCHED"},
                                                 {"sending_location_guid", "s2"},
                                                 {"receiving_location_guid", "s1"}});
        // Orders, returns and transfers share one fetch path, so without this the check below
        // could be met by a request from an earlier round.
        backend.clearRequests();
        openList(m.list);
        // Listed at once, before the refresh.
        QStringList expected;
        // The minute equals the type, so a higher type is newer. For received, walking {2, 5} and
        // prepending gives t5, then t2.
        for (const qint64 type : m.types)
            expected.prepend(QStringLiteral("t%1").arg(type)); // newest first
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(label(m, "Title"), m.title);
        EXPECT_EQ(part<VTextField>(m, "Search")->placeholderText(), m.searchHint);
        EXPECT_EQ(part<QAbstractButton>(m, "Add")->text(), m.create);
        EXPECT_TRUE(part(m, "Loading")->isVisible());
        waitForRefresh();
        const auto gets = paths("GET");
        EXPECT_NE(std::find(gets.begin(), gets.end(), m.fetchPath), gets.end());
        expected.prepend(remote);
        EXPECT_EQ(shown(), expected);
        if (incoming) {
            EXPECT_EQ(backend.requests("GET", "/receiving-supplier-order").at(0).queryValue("sguid"), "s1");
            // Incoming transfers have no supplier: an empty cell.
            EXPECT_EQ(cell(1, 2), "");
            // With the fetched document on top, the rows are remote, t5, t2. Only t2 has kept the
            // default supplier.
            EXPECT_EQ(cell(2, 2), "Acme Wholesale");
        }
        EXPECT_FALSE(part(m, "Loading")->isVisible());
        // Orders, returns and transfers come to 2 and received to 3: the live documents of their
        // types plus the fetched one. The deleted ones are not counted.
        EXPECT_EQ(label(m, "Count"), QStringLiteral("Count: %1").arg(expected.size()));

        // Nothing matches: the empty panel with the member's texts.
        search(QStringLiteral("no such text"));
        EXPECT_TRUE(part(m, "Empty")->isVisible());
        EXPECT_EQ(label(m, "EmptyTitle"), m.emptyTitle);
        EXPECT_EQ(label(m, "EmptyHint"), m.emptyText);
    }
}

// A refresh whose read fails says so over the list, with the reason, and the stored documents stay
// listed; the next refresh that reads through takes the line away.
TEST_F(StockDocumentsListTest, AFailedReadIsSaidOnTheListOverTheStoredRows) {
    storeDocument(QStringLiteral("kept-r"), 2, 2);
    // The received list reads its whole list every time (the others read change stamps first).
    {
        const Member &m = members()[1];
        backend.failWith("GET", m.fetchPath, Answer::json(500, R"({"message":"down"})"));
        openList(m.list);
        waitForRefresh();
        auto *line = part(m, "ReadFailed");
        ASSERT_NE(line, nullptr);
        // isVisibleTo asks whether the widget would show inside the frame, so the answer does not
        // depend on the window itself being on screen.
        EXPECT_TRUE(line->isVisibleTo(&m_list->frame()));
        EXPECT_EQ(label(m, "ReadFailedTitle"), QStringLiteral("Could not load the latest ") + m.title +
                                                   QStringLiteral(": the stored ones are shown."));
        EXPECT_FALSE(label(m, "ReadFailedReason").isEmpty());
        EXPECT_EQ(shown().size(), 1) << "the stored row stays";
        EXPECT_FALSE(m_list->frame().isLoading());
        backend.clearTrouble();
        // This builds a new screen over the same stores, and it is that screen's own refresh which
        // now succeeds.
        openList(m.list);
        waitForRefresh();
        EXPECT_FALSE(part(m, "ReadFailed")->isVisibleTo(&m_list->frame()));
    }
}

// A back end that takes every request and answers none: each list shows its stored documents at
// once, ends its loading once the check and the read have run out of time, says it could not load
// the latest, and its create control works. The next health check that reaches the back end (the
// orders and received lists) or the list shown again (returns, transfers) reads again.
TEST_F(StockDocumentsListTest, ABackEndThatDoesNotAnswerLeavesTheStoredListUsableAndAnAnswerReadsAgain) {
    for (const Member &m : members()) {
        SCOPED_TRACE(m.name);
        const bool byShowing = m.list == List::returns || m.list == List::transfers;
        // Documents of earlier rounds would upset the exact comparison with b and a, so each list
        // starts from an empty box.
        documents().supplierOrderBox().clear();
        storeDocument(QStringLiteral("a"), m.types[0], 1);
        storeDocument(QStringLiteral("b"), m.types[0], 2);
        // Set before the list opens, so that the requests made on opening are already left
        // unanswered.
        backend.hangFrom();
        openList(m.list);
        EXPECT_EQ(shown(), (QStringList{"b", "a"}));
        EXPECT_TRUE(part(m, "Loading")->isVisible());
        // The limit is longer than the 20 seconds used elsewhere because loading ends here only
        // after the requests have timed out.
        TRY_VERIFY_WITH_TIMEOUT(!m_list->frame().isLoading(), 60000);
        // Requests are still held at this point, so loading ended without an answer to them.
        EXPECT_GT(backend.heldCount(), 0);
        EXPECT_FALSE(part(m, "Loading")->isVisible());
        EXPECT_EQ(label(m, "Count"), "Count: 2");
        EXPECT_EQ(shown(), (QStringList{"b", "a"}));
        EXPECT_FALSE(part(m, "Empty")->isVisibleTo(&m_list->frame()));
        EXPECT_TRUE(part(m, "ReadFailed")->isVisibleTo(&m_list->frame()));
        EXPECT_EQ(label(m, "ReadFailedTitle"), QStringLiteral("Could not load the latest ") + m.title +
                                                   QStringLiteral(": the stored ones are shown."));
        EXPECT_FALSE(label(m, "ReadFailedReason").isEmpty());
        // The frame's loading state and the screen's refreshing state are separate. The create
        // control is tested once the second has ended as well.
        waitForRefresh();
        auto *add = part<QAbstractButton>(m, "Add");
        ASSERT_TRUE(add->isEnabled());
        selected.clear();
        add->click();
        TRY_COMPARE(selected.size(), size_t(1));
        EXPECT_EQ(selected[0]->type, m.types[0]);

        // The back end answers again, with a document the till has not seen.
        const bool incoming = m.list == List::received;
        const QString remote = QStringLiteral("late-") + QLatin1String(m.name);
        // The document is in place before the back end answers again, so the first read that gets
        // through can already bring it.
        backend.data().put("supplierorder", Json{{"guid", remote.toStdString()},
                                                 {"sguid", incoming ? "s2" : "s1"},
                                                 {"type", incoming ? 5 : m.types[0]},
                                                 {"status", 0},
                                                 {"name", "FETCHED"},
                                                 {"sending_location_guid", "s2"},
                                                 {"receiving_location_guid", "s1"}});
        backend.answerAgain();
        if (byShowing) {
            m_list->hide();
            m_list->show();
        } else {
            runTask(checkConnection(*registry, nullptr));
        }
        TRY_VERIFY_WITH_TIMEOUT(shown().contains(remote), 30000);
        // The document can be listed before the refresh has ended, so the failure line and the
        // loading state are checked only after this wait.
        waitForRefresh();
        EXPECT_FALSE(part(m, "ReadFailed")->isVisibleTo(&m_list->frame()));
        EXPECT_FALSE(m_list->frame().isLoading());
        EXPECT_TRUE(add->isEnabled());
    }
    backend.dropHeld();
}

TEST_F(StockDocumentsListTest, TheCreateControlWaitsForTheRefreshThenOpensANewDraft) {
    for (const Member &m : members()) {
        SCOPED_TRACE(m.name);
        selected.clear();
        // The delay keeps the refresh running long enough for the disabled control to be observed.
        backend.slowDown("GET", "/health", 300);
        openList(m.list);
        auto *add = part<QAbstractButton>(m, "Add");
        EXPECT_FALSE(add->isEnabled());
        // A disabled button ignores click(), so the click alone would prove nothing about the
        // screen. Calling create() directly shows that the screen itself refuses while it
        // refreshes.
        m_list->create();
        add->click();
        EXPECT_TRUE(selected.empty());
        backend.clearTrouble();
        waitForRefresh();
        ASSERT_TRUE(add->isEnabled());
        const auto before = shown();
        add->click();
        // The draft is made asynchronously, so the selection arrives some time after the click.
        TRY_COMPARE(selected.size(), size_t(1));
        const auto &draft = *selected[0];
        EXPECT_TRUE(draft.name.value_or(QString()).startsWith(m.prefix)) << draft.name->toStdString();
        EXPECT_EQ(draft.status, 0);
        EXPECT_EQ(draft.type, m.types[0]);
        EXPECT_EQ(shown(), before); // listed when the list opens again
    }
}

// ---- Paging and search ----

TEST_F(StockDocumentsListTest, ACompletedDocumentTheBackEndHasNotAcceptedCarriesTheUnsentMark) {
    storeProduct(QStringLiteral("p-1"), QStringLiteral("SKU1"), 10.0, 15.0);
    storeDocument(QStringLiteral("sent"), 1, 1);
    storeDocument(QStringLiteral("unprocessed"), 1, 2, [](SupplierOrder &d) { d.isSynced = false; });
    // The document itself is stored as accepted. What remains unsent is the line, which addLine
    // creates without marking it as uploaded or synced.
    addLine(storeDocument(QStringLiteral("lineLeft"), 1, 3), QStringLiteral("p-1"));
    // Nothing of this document has been sent either, but its status is 0, so it gets no mark: work
    // that is still being edited is not overdue.
    storeDocument(QStringLiteral("draft"), 1, 4, [](SupplierOrder &d) {
        d.status = 0;
        d.createdAt.reset();
        d.isSynced = d.isUploaded = false;
    });
    openList(List::orders);
    waitForRefresh();
    // Keyed by guid, so the comparison does not depend on the order of the rows.
    QMap<QString, QString> marks;
    for (size_t i = 0; i < m_list->shownDocuments().size(); ++i)
        marks.insert(m_list->shownDocuments()[i]->guid.value_or(QString()),
                     cell(int(i), 0, ManageTableModel::MarkRole));
    const QMap<QString, QString> expected{{"sent", ""},
                                          {"unprocessed", kStockDocumentUnsentMark},
                                          {"lineLeft", kStockDocumentUnsentMark},
                                          {"draft", ""}};
    EXPECT_EQ(marks, expected);
    EXPECT_TRUE(hasIcon(kStockDocumentUnsentMark));
    // By the minutes they were stored with, row 1 is lineLeft, which carries the mark in column 0.
    // The loop starts at 1 to show that no other column repeats it.
    for (int column = 1; column < m_list->table().tableModel().columnCount(); ++column)
        EXPECT_EQ(cell(1, column, ManageTableModel::MarkRole), "")
            << "the mark stands before the number only";
}

TEST_F(StockDocumentsListTest, FiftyFitOnePageAndFiftyOneMakeTwo) {
    // The two counts sit on either side of the page size: 50 fills one page exactly and must not
    // open an empty second one, while 51 leaves a single row for page two.
    for (const int count : {50, 51}) {
        SCOPED_TRACE(count);
        documents().supplierOrderBox().clear();
        storeMany(1, count);
        openList(List::orders);
        const Member &m = members()[0];
        EXPECT_EQ(label(m, "PageText"), count == 50 ? "Page 1 of 1" : "Page 1 of 2");
        EXPECT_FALSE(part<QAbstractButton>(m, "PreviousPage")->isEnabled());
        EXPECT_EQ(part<QAbstractButton>(m, "NextPage")->isEnabled(), count == 51);
        EXPECT_EQ(m_list->table().documents().size(), 50u);
        if (count == 51) {
            m_list->frame().nextPage();
            EXPECT_EQ(m_list->table().documents().size(), 1u);
            EXPECT_EQ(m_list->table().documents()[0]->guid, "d0"); // the oldest last
            EXPECT_FALSE(part<QAbstractButton>(m, "NextPage")->isEnabled());
            EXPECT_TRUE(part<QAbstractButton>(m, "PreviousPage")->isEnabled());
        }
    }
}

TEST_F(StockDocumentsListTest, TypingSearchesOnceFromTheFirstPage) {
    storeMany(3, 130);
    // Minute 500 makes this the newest document. The searched word stands only in its note, which
    // no column of the table shows.
    storeDocument(QStringLiteral("special"), 3, 500,
                  [](SupplierOrder &d) { d.note = QStringLiteral("Crushed tins"); });
    // Only updatedAt is removed and createdAt stays set, so the row's place and its date text are
    // seen to depend on updatedAt.
    storeDocument(QStringLiteral("blank"), 3, 0, [](SupplierOrder &d) { d.updatedAt.reset(); });
    openList(List::returns);
    waitForRefresh();
    EXPECT_EQ(shown().size(), 132);
    EXPECT_EQ(shown().back(), "blank"); // without a date: last
    m_list->frame().nextPage();
    m_list->frame().nextPage();
    // Pages count from zero: 132 documents at 50 a page make three, and this is the last.
    EXPECT_EQ(m_list->frame().pager().page, 2);

    // Each new set of rows resets the model, so the number of resets tells how often the search
    // ran. Four key presses must give one.
    QSignalSpy pages(&m_list->table().tableModel(), &QAbstractItemModel::modelReset);
    // Upper case against a note in lower case, so the match has to ignore case.
    QTest::keyClicks(m_list->frame().searchField(), QStringLiteral("TINS"));
    auto *debounce = m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    TRY_VERIFY(!debounce->isActive());
    EXPECT_EQ(pages.count(), 1);
    EXPECT_EQ(shown(), QStringList{"special"});
    EXPECT_EQ(m_list->frame().pager().page, 0);

    // "at" is in every date text; the undated document has none.
    search(QStringLiteral("at"));
    EXPECT_EQ(shown().size(), 131);
    EXPECT_FALSE(shown().contains("blank"));
    // All 132 documents share the default supplier, so the undated one is found again through its
    // supplier's name.
    search(QStringLiteral("acme"));
    EXPECT_EQ(shown().size(), 132);
    search(QStringLiteral("2024-05-01 at 09:05"));
    EXPECT_EQ(shown(), QStringList{"d5"});
}

TEST_F(StockDocumentsListTest, TheReloadReplacesASearchAndKeepsThePageWhereItCan) {
    // 120 documents fill three pages of 50, 50 and 20. After the deletions d80 to d119 are left,
    // 40 documents on a single page.
    storeMany(1, 120);
    // The back end has since deleted the eighty oldest.
    for (int i = 0; i < 80; ++i)
        backend.data().put("supplierorder", Json{{"guid", QStringLiteral("d%1").arg(i).toStdString()},
                                                 {"sguid", "s1"},
                                                 {"type", 1},
                                                 {"status", 1},
                                                 {"updated_at", "Mon, 01 Jul 2024 08:00:00 GMT"},
                                                 {"deleted_at", "Mon, 01 Jul 2024 08:00:00 GMT"}});
    // Holds the refresh back so that the test can reach page 3 while all 120 documents are still
    // listed.
    backend.slowDown("GET", "/supplierorder", 400);
    const Member &m = members()[0];
    openList(List::orders);
    m_list->frame().nextPage();
    m_list->frame().nextPage();
    EXPECT_EQ(label(m, "PageText"), "Page 3 of 3");
    waitForRefresh();
    // Page 3 is gone: the last that is left.
    EXPECT_EQ(shown().size(), 40);
    EXPECT_EQ(m_list->frame().pager().page, 0);
    EXPECT_EQ(label(m, "PageText"), "Page 1 of 1");

    backend.clearTrouble();
    // The refresh is delayed again, this time so that the search takes effect before the reload
    // arrives.
    backend.slowDown("GET", "/checksums", 400);
    openList(List::orders);
    // The text matches DOC-d100 to DOC-d109. DOC-d10 would match too, but it is among the eighty
    // deleted by the first refresh.
    search(QStringLiteral("doc-d10"));
    EXPECT_EQ(shown().size(), 10); // d100 ... d109
    waitForRefresh();
    // The whole list again, with the search text still in the field.
    EXPECT_EQ(shown().size(), 40);
    EXPECT_EQ(m_list->frame().searchField()->text(), "doc-d10");
}

// ---- Tables ----

TEST_F(StockDocumentsListTest, TheColumnsAndRowsFollowTheWindowWidth) {
    storeDocument(QStringLiteral("o1"), 1, 5, [](SupplierOrder &d) { d.status = 0; });
    storeDocument(QStringLiteral("t1"), 4, 5, [](SupplierOrder &d) {
        d.sendingLocationGuid = QStringLiteral("s1");
        d.receivingLocationGuid = QStringLiteral("s2");
    });
    // What a list should look like at one window width. `columns` gives the visibility of each
    // column from left to right, and `badge` stays empty as long as the status column is visible.
    struct Case {
        List list;
        int width;
        QString heading;
        std::vector<bool> columns;
        int rowHeight;
        QString subText;
        QString badge;
    };
    const QString date = QStringLiteral("2024-05-01 at 09:05:00");
    // As the window narrows, hidden columns return as lines under the first cell, and the status
    // returns as a badge. Orders at 999 lose date and reference, at 699 the supplier as well, and
    // at 579 the status. A transfers case must stay last, because the checks after the loop use
    // the list it leaves open.
    const std::vector<Case> cases{
        {List::orders, 1400, "Doc. No.", {true, true, true, true, true}, 50, "", ""},
        {List::orders,
         999,
         "Order",
         {true, false, true, false, true},
         75,
         "Date Created: " + date + "\nReference: REF-o1",
         ""},
        {List::orders,
         699,
         "Order",
         {true, false, false, false, true},
         95,
         "Date Created: " + date + "\nReference: REF-o1\nSupplier: Acme Wholesale",
         ""},
        {List::orders,
         579,
         "Order",
         {true, false, false, false, false},
         140,
         "Date Created: " + date + "\nReference: REF-o1\nSupplier: Acme Wholesale",
         "Draft"},
        {List::transfers, 1400, "Doc. No.", {true, true, true, true, true, true}, 50, "", ""},
        {List::transfers,
         999,
         "Transfer",
         {true, false, true, true, false, true},
         75,
         "Date Created: " + date + "\nReference: REF-t1",
         ""},
        {List::transfers,
         799,
         "Transfer",
         {true, false, false, false, false, true},
         115,
         "Date Created: " + date + "\nReference: REF-t1\nTransferred From: Main\nReceived At: Harbour",
         ""},
        {List::transfers,
         579,
         "Transfer",
         {true, false, false, false, false, false},
         150,
         "Date Created: " + date + "\nReference: REF-t1\nTransferred From: Main\nReceived At: Harbour",
         "Completed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        openList(c.list, c.width);
        auto &table = m_list->table();
        EXPECT_EQ(table.tableModel().headerData(0, Qt::Horizontal).toString(), c.heading);
        for (size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(!table.isColumnHidden(int(i)), c.columns[i]) << "column " << i;
        EXPECT_EQ(table.rowHeight(), c.rowHeight);
        EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), c.rowHeight);
        EXPECT_EQ(cell(0, 0, ManageTableModel::SubTextRole), c.subText);
        EXPECT_EQ(cell(0, 0, ManageTableModel::BadgeRole), c.badge);
        EXPECT_EQ(cell(0, 1), date);
        // The stacked lines of the first cell get their room, the other columns the rest.
        if (c.width < 1000) {
            // The smaller of the two limits applies: a viewport of 900 asks for 300, one of 560
            // for 280.
            EXPECT_GE(table.columnWidth(0), std::min(300, table.viewport()->width() / 2));
        }
    }
    // The transfers' headings, as spelt.
    QStringList headings;
    for (int i = 0; i < 6; ++i)
        headings << m_list->table().tableModel().headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Transfer", "Date Created", "Transferred From", "Recieved At",
                                     "Reference", "Status"}));
    // A tap hands the document over.
    Q_EMIT m_list->table().clicked(m_list->table().tableModel().index(0, 0));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->guid, "t1");
}

// A window 1200 wide with the sidebar open leaves the list 850: the documents' numbers and
// references (codes that differ at their ends) stay whole, the names of sites and suppliers give way.
TEST_F(StockDocumentsListTest, NumbersAndReferencesStayWholeWhileNamesGiveWay) {
    storeSite(QStringLiteral("s3"), QStringLiteral("Stellenbosch Deli on the Corner of Church Street"));
    storeSite(QStringLiteral("s4"), QStringLiteral("Franschhoek Market at the Waterfront"));
    storeSupplier(QStringLiteral("sup-2"), QStringLiteral("Valley Creamery Distribution and Cold Chain"));
    for (const char *guid : {"PO-STB-1049", "PO-STB-1050"}) {
        storeDocument(QString::fromLatin1(guid), 4, 5, [guid](SupplierOrder &d) {
            // The references end in 1049 and 1050 and are otherwise the same, so if their ends
            // were cut off the two rows would look alike.
            d.docNumber = QStringLiteral("VCD-INV-2025-03-") + QString::fromLatin1(guid).right(4);
            d.sendingLocationGuid = QStringLiteral("s3");
            d.receivingLocationGuid = QStringLiteral("s4");
        });
        // Orders and transfers are stored in the same box, so the prefix keeps the guids of the
        // two kinds apart.
        storeDocument(QStringLiteral("o-") + QString::fromLatin1(guid), 1, 5, [guid](SupplierOrder &d) {
            d.docNumber = QStringLiteral("VCD-INV-2025-03-") + QString::fromLatin1(guid).right(4);
            d.supplierGuid = QStringLiteral("sup-2");
        });
    }
    stack.setContentsMargins(350, 0, 0, 0); // the inline sidebar's room
    // Each list is paired with the columns that hold names: sending and receiving site for
    // transfers, the supplier for orders.
    for (const auto &[list, names] : {std::pair{List::transfers, std::vector<int>{2, 3}},
                                      std::pair{List::orders, std::vector<int>{2}}}) {
        SCOPED_TRACE(list == List::transfers ? "transfers" : "orders");
        openList(list, 1200);
        auto &table = m_list->table();
        // QTableView makes sizeHintForColumn protected, while the base class has it public, hence
        // the reference to the base.
        const QAbstractItemView &cells = table; // the measure of a column's cells over its rows
        ASSERT_LE(table.viewport()->width(), 850);
        const int reference = list == List::transfers ? 4 : 3;
        for (const int whole : {0, reference})
            EXPECT_GE(table.columnWidth(whole), cells.sizeHintForColumn(whole)) << "column " << whole;
        // Narrower than the cells ask for, which means the long names really are cut. Without this
        // the test would also pass if everything simply fitted.
        for (const int name : names)
            EXPECT_LT(table.columnWidth(name), cells.sizeHintForColumn(name)) << "column " << name;
    }
    stack.setContentsMargins(0, 0, 0, 0);
}

TEST_F(StockDocumentsListTest, ATransferIsFoundByASiteNameAndWithoutSitesShowsEmptyCells) {
    storeDocument(QStringLiteral("t1"), 4, 5, [](SupplierOrder &d) {
        d.sendingLocationGuid = QStringLiteral("s1");
        d.receivingLocationGuid = QStringLiteral("s2");
    });
    // Both ways of having no site name: the sending guid matches no stored site, and the receiving
    // one is not set.
    storeDocument(QStringLiteral("t2"), 4, 6, [](SupplierOrder &d) {
        d.status = 0;
        d.supplierGuid.reset();
        d.sendingLocationGuid = QStringLiteral("gone");
    });
    openList(List::transfers);
    waitForRefresh();
    EXPECT_EQ(shown(), (QStringList{"t2", "t1"}));
    EXPECT_EQ(cell(0, 2), "");
    EXPECT_EQ(cell(0, 3), "");
    EXPECT_EQ(cell(0, 5), "Draft");
    EXPECT_EQ(cell(1, 3), "Harbour");
    EXPECT_EQ(cell(1, 5), "Completed");
    // Part of the name in lower case is enough. The search stays in force, so t1 is now row 0,
    // where the renamed site is looked for below.
    search(QStringLiteral("harb"));
    EXPECT_EQ(shown(), QStringList{"t1"});
    // A site renamed shows its new name at once.
    auto site = box<Site>("siteBox").values()[1];
    site->name = QStringLiteral("Harbour Deli");
    site->save();
    // The test raises the signal itself after saving, and the open table must then show the new
    // name without being reopened.
    Q_EMIT registry->get<SiteBloc>().changed();
    EXPECT_EQ(cell(0, 3), "Harbour Deli");
}

} // namespace
