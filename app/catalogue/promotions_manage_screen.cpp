/*
 * Lists the promotions of the local store and brings them up to date in the background.
 * loadPromotions copies the box into m_shown and sorts it, the frame turns the count into pages,
 * and showPage hands the matching slice to the table. The refresh ends in the same loadPromotions,
 * so both readings are filtered and sorted alike. Positions that come from the frame are valid
 * only for the m_shown whose count it was last given.
 */
#include "catalogue/promotions_manage_screen.h"

#include "blocs/promotion_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/v_table_promotions.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "models/promotion.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

PromotionsManageScreen::PromotionsManageScreen(const ScreenContext &context, OnSelect onSelect,
                                               std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onSelect))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("PromotionsManageScreen"));
    // The table is made first because the frame takes it as its content.
    m_table = new VTablePromotions(context.registry, [this](const std::shared_ptr<Promotion> &promotion) {
        if (m_onSelect)
            m_onSelect(promotion);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("promotions"), QStringLiteral("Promotions"),
         QStringLiteral("Loading New Promotions..."), QString(), QStringLiteral("Create Promotion"),
         QStringLiteral("No Promotions Yet"),
         QStringLiteral("Create your first Promotion, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    // The permission is read once, while the screen is built; a change to it shows when the screen
    // is next made.
    if (checkPermission(context.registry, QStringLiteral("Allow Add Promotions")))
        m_frame->setAddAction([this] { createPromotion(); });
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });
    // A QCoro task runs at once up to its first suspension, so this has to come after m_frame is
    // set, which the refresh hooks use.
    fireAndForget(refresh());
    loadPromotions(false);
}

PromotionsManageScreen::~PromotionsManageScreen() = default;

QCoro::Task<> PromotionsManageScreen::refresh() {
    // The screen may be destroyed while the refresh is suspended; the guarded pointer tells
    // whether m_refreshing may still be written afterwards.
    const QPointer<PromotionsManageScreen> self = this;
    ListRefresh plan;
    plan.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
        co_await retrieval.fetchUpsertPromotions(sync);
    };
    plan.reloadAfterFetch = true;
    ListRefreshHooks hooks;
    hooks.readFailed = [this](const QString &reason) { m_frame->showReadFailure(reason); };
    hooks.setLoading = [this](bool loading) { m_frame->setLoading(loading); };
    hooks.reload = [this] { loadPromotions(true); };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (self)
        m_refreshing = false;
}

void PromotionsManageScreen::loadPromotions(bool keepPage) {
    m_shown.clear();
    for (const auto &promotion : m_context.registry.get<PromotionBloc>().promotionBox().values())
        if (promotion)
            m_shown.push_back(promotion);
    // The comparison dereferences both sides, which is why empty entries were left out above. The
    // stable sort keeps promotions of the same name in box order, so they do not swap places
    // between readings.
    std::stable_sort(m_shown.begin(), m_shown.end(), [](const auto &a, const auto &b) {
        return a->name.value_or(QString()) < b->name.value_or(QString());
    });
    // Comes last, because pages are cut out of m_shown and need the finished order.
    m_frame->showCount(qsizetype(m_shown.size()), keepPage);
}

void PromotionsManageScreen::createPromotion() {
    fireAndForget(create());
}

QCoro::Task<> PromotionsManageScreen::create() {
    const QPointer<PromotionsManageScreen> self = this;
    std::shared_ptr<Promotion> promotion;
    try {
        promotion = co_await m_context.registry.get<PromotionBloc>().createAndRetrievePromotion();
    } catch (...) {
        co_return; // logged by the store; the editor does not open
    }
    // If the screen has gone meanwhile, the promotion has still been created, but nobody is told
    // of it.
    if (self && m_onSelect)
        m_onSelect(promotion);
}

// The range is half open: 50 to 100 copies the entries 50 to 99. The bounds are not checked here,
// so 0 <= from <= to <= the size of m_shown must hold.
void PromotionsManageScreen::showPage(qsizetype from, qsizetype to) {
    m_table->setPromotions(
        std::vector<std::shared_ptr<Promotion>>(m_shown.begin() + from, m_shown.begin() + to));
}

} // namespace vantro
