#include "catalogue/categories_manage_screen.h"

#include "blocs/category_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/v_table_categories.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "manage/named_records.h"
#include "models/v_category.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "sync/clean_up_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

CategoriesManageScreen::CategoriesManageScreen(const ScreenContext &context, OnSelect onSelect,
                                               std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onSelect))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("CategoriesManageScreen"));
    m_table = new VTableCategories(context.registry, [this](const std::shared_ptr<VCategory> &category) {
        if (m_onSelect)
            m_onSelect(category);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("categories"), QStringLiteral("Categories"),
         QStringLiteral("Loading New Categories..."), QStringLiteral("Search Categories..."),
         QStringLiteral("Create Category"), QStringLiteral("No Categories Yet"),
         QStringLiteral("Create your first Category, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    if (checkPermission(context.registry, QStringLiteral("Allow Add Categories")))
        m_frame->setAddAction([this] {
            if (m_onSelect)
                m_onSelect(nullptr);
        });
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });

    // The clean-up, the refresh's first step, has removed the abandoned blanks when this returns.
    fireAndForget(refresh());
    m_frame->setOnSearch([this](const QString &search) { filterCategories(search); });
    m_shown = undeletedByName(context.registry.get<CategoryBloc>().categoryBox().values());
    m_frame->showCount(qsizetype(m_shown.size()));
    // Categories changed in place (a fetch, an editor elsewhere) show their new values.
    connect(&context.registry.get<CategoryBloc>(), &Bloc::changed, this,
            [this] { showPage(m_frame->pager().from(), m_frame->pager().to()); });
}

CategoriesManageScreen::~CategoriesManageScreen() = default;

QCoro::Task<> CategoriesManageScreen::refresh() {
    const QPointer<CategoriesManageScreen> self = this;
    ListRefresh plan;
    plan.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        co_await cleanUp.cleanCategories(sync);
    };
    plan.fetches = {QStringLiteral("category")};
    ListRefreshHooks hooks;
    hooks.setLoading = [this](bool loading) {
        m_frame->setLoading(loading);
        if (!loading)
            showPage(m_frame->pager().from(), m_frame->pager().to());
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (self)
        m_refreshing = false;
}

void CategoriesManageScreen::filterCategories(const QString &search) {
    m_shown = undeletedByName(m_context.registry.get<CategoryBloc>().categoryBox().values(), search);
    m_frame->showCount(qsizetype(m_shown.size()));
}

void CategoriesManageScreen::showPage(qsizetype from, qsizetype to) {
    m_table->setCategories(
        std::vector<std::shared_ptr<VCategory>>(m_shown.begin() + from, m_shown.begin() + to));
}

} // namespace vantro
