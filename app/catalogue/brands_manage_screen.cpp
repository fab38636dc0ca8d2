#include "catalogue/brands_manage_screen.h"

#include "blocs/brand_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/v_table_brands.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "manage/named_records.h"
#include "models/brand.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "sync/clean_up_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

BrandsManageScreen::BrandsManageScreen(const ScreenContext &context, OnSelect onSelect,
                                       std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onSelect))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("BrandsManageScreen"));
    m_table = new VTableBrands(context.registry, [this](const std::shared_ptr<Brand> &brand) {
        if (m_onSelect)
            m_onSelect(brand);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("brands"), QStringLiteral("Brands"), QStringLiteral("Loading New Brands..."),
         QStringLiteral("Search Brands..."), QStringLiteral("Create Brand"), QStringLiteral("No Brands Yet"),
         QStringLiteral("Create your first Brand, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    if (checkPermission(context.registry, QStringLiteral("Allow Add Brands")))
        m_frame->setAddAction([this] { createBrand(); });
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });

    // The clean-up, the refresh's first step, has removed the abandoned blanks when this returns.
    fireAndForget(refresh());
    m_frame->setOnSearch([this](const QString &search) { filterBrands(search); });
    m_shown = undeletedByName(context.registry.get<BrandBloc>().brandBox().values());
    m_frame->showCount(qsizetype(m_shown.size()));
    // Brands changed in place (a fetch, an editor elsewhere) show their new values.
    connect(&context.registry.get<BrandBloc>(), &Bloc::changed, this,
            [this] { showPage(m_frame->pager().from(), m_frame->pager().to()); });
}

BrandsManageScreen::~BrandsManageScreen() = default;

QCoro::Task<> BrandsManageScreen::refresh() {
    const QPointer<BrandsManageScreen> self = this;
    ListRefresh plan;
    plan.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        co_await cleanUp.cleanBrands(sync);
    };
    plan.fetches = {QStringLiteral("brand")};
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

void BrandsManageScreen::filterBrands(const QString &search) {
    m_shown = undeletedByName(m_context.registry.get<BrandBloc>().brandBox().values(), search);
    m_frame->showCount(qsizetype(m_shown.size()));
}

void BrandsManageScreen::createBrand() {
    fireAndForget(create());
}

QCoro::Task<> BrandsManageScreen::create() {
    const QPointer<BrandsManageScreen> self = this;
    std::shared_ptr<Brand> brand;
    try {
        brand = co_await m_context.registry.get<BrandBloc>().createAndRetrieveBrand();
    } catch (...) {
        co_return; // logged by the store; the editor does not open
    }
    if (self && m_onSelect)
        m_onSelect(brand);
}

void BrandsManageScreen::showPage(qsizetype from, qsizetype to) {
    m_table->setBrands(std::vector<std::shared_ptr<Brand>>(m_shown.begin() + from, m_shown.begin() + to));
}

} // namespace vantro
