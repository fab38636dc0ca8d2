// The lists of stock documents: stock orders, stock received (from suppliers, and the incoming
// transfers the back end makes for this site), stock returns and stock transfers. Each lists the
// stored documents of its types that are not deleted, newest first, 50 to a page, searched by
// number, reference, note, date text and supplier (transfers also by their sites' names). Opening
// lists the box at once and starts the refresh (health check, 2 s, the list's fetch, 1 s, the box
// listed again, which also ends a search's result); the create control stays disabled until the
// refresh has ended, then makes the store's new draft and hands it to onSelect. A refresh that
// could not read (the back end away or not answering within its time limits) ends all the same:
// the stored documents stay listed under "Could not load the latest ...", the create control is
// usable, and the list reads again when the back end answers again or the list is shown again.
#pragma once

#include "blocs/supplier_order_bloc.h"
#include "manage/list_frame.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

class ManageListFrame;
class RetrievalUtility;
class StockDocumentsTable;

// What tells one list from another.
struct StockDocumentListKind {
    ListFrameTexts texts;
    std::vector<qint64> types;
    // The refresh's fetch: the site's documents by change stamp, or those to be received here.
    bool fetchesReceived = false;
    QCoro::Task<std::shared_ptr<SupplierOrder>> (SupplierOrderBloc::*create)(DocNumberSource) = nullptr;
    bool transfers = false; // the transfers table, and the search by site names
};

class StockDocumentsManageScreen : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::shared_ptr<SupplierOrder> &)>;

    ~StockDocumentsManageScreen() override;

    const std::vector<std::shared_ptr<SupplierOrder>> &shownDocuments() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    StockDocumentsTable &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen), and while a
    // later read runs.
    bool isRefreshing() const { return m_refreshing; }

    // The filter of the search text, now, from the first page.
    void filter(const QString &search);
    // The create control: the store's new draft, then onSelect; a second press while one is made
    // is ignored.
    void create();

protected:
    StockDocumentsManageScreen(const ScreenContext &context, StockDocumentListKind kind, OnSelect onSelect,
                               std::function<void()> onToggleSidebar, QWidget *parent);

    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> refresh();
    // After a read that failed: reads again unless one runs.
    void readAgain();
    // The refresh has ended: the loading line goes, the create control works, the box is listed.
    void endLoading();
    QCoro::Task<> runCreate();
    // Every document of the list's types; the page stays where it can.
    void loadAll();
    void showPage(qsizetype from, qsizetype to);

    ScreenContext m_context;
    StockDocumentListKind m_kind;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<SupplierOrder>> m_shown;
    ManageListFrame *m_frame = nullptr;
    StockDocumentsTable *m_table = nullptr;
    bool m_refreshing = true;
    bool m_readFailed = false; // the last refresh could not read the back end's documents
    bool m_createReady = false; // the first refresh has ended
    bool m_creating = false;
};

class OrdersManageScreen : public StockDocumentsManageScreen {
    Q_OBJECT
public:
    OrdersManageScreen(const ScreenContext &context, OnSelect onSelect, std::function<void()> onToggleSidebar,
                       QWidget *parent = nullptr);
};

class ReceivedManageScreen : public StockDocumentsManageScreen {
    Q_OBJECT
public:
    ReceivedManageScreen(const ScreenContext &context, OnSelect onSelect,
                         std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
};

class ReturnsManageScreen : public StockDocumentsManageScreen {
    Q_OBJECT
public:
    ReturnsManageScreen(const ScreenContext &context, OnSelect onSelect,
                        std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
};

class TransfersManageScreen : public StockDocumentsManageScreen {
    Q_OBJECT
public:
    TransfersManageScreen(const ScreenContext &context, OnSelect onSelect,
                          std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
};

} // namespace vantro
