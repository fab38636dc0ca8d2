/*
 * Builds the list frame in the widget, starts the refresh without awaiting it and then lists the
 * box, so a slow fetch does not hold up the stored rows. Page turns, store changes and the end of
 * loading all lead to showPage, which the concrete screen implements.
 */
#include "manage/list_screen.h"

#include "blocs/bloc.h"
#include "platform/uncaught.h"
#include "sync/retrieval_utility.h"

#include <QVBoxLayout>

namespace vantro {

ManageListScreen::ManageListScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_retrieval(std::make_shared<RetrievalUtility>()) {}

ManageListScreen::~ManageListScreen() = default;

void ManageListScreen::open(QWidget *table, std::function<void()> onToggleSidebar, ListScreenKind kind) {
    m_frame = new ManageListFrame(std::move(kind.texts), table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    if (kind.add)
        m_frame->setAddAction(std::move(kind.add));
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });

    // The clean-up, the refresh's first step, has removed the abandoned records when this returns.
    fireAndForget(refresh(std::move(kind.refresh)));
    if (kind.search)
        m_frame->setOnSearch(std::move(kind.search));
    if (kind.load)
        kind.load();
    // Records changed in place (a fetch, an editor elsewhere) show their new values.
    if (kind.store)
        connect(kind.store, &Bloc::changed, this, [this] { redrawPage(); });
}

// Takes the range from the pager rather than starting at 0, so the user stays on the page they
// were reading.
void ManageListScreen::redrawPage() {
    showPage(m_frame->pager().from(), m_frame->pager().to());
}

QCoro::Task<> ManageListScreen::refresh(ListRefresh plan) {
    // The coroutine can resume after the widget has been destroyed. The final write to
    // m_refreshing goes through this pointer, because writing the member through a dead screen
    // would touch freed memory.
    const QPointer<ManageListScreen> self = this;
    ListRefreshHooks hooks;
    hooks.readFailed = [this](const QString &reason) { m_frame->showReadFailure(reason); };
    hooks.setLoading = [this](bool loading) {
        m_frame->setLoading(loading);
        if (!loading)
            redrawPage();
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (self)
        m_refreshing = false;
}

} // namespace vantro
