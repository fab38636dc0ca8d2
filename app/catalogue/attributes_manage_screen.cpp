#include "catalogue/attributes_manage_screen.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/v_table_attributes.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "manage/named_records.h"
#include "models/attribute.h"
#include "platform/uncaught.h"
#include "sync/clean_up_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

AttributesManageScreen::AttributesManageScreen(const ScreenContext &context, OnSelect onSelect,
                                               std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onSelect))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("AttributesManageScreen"));
    m_table = new VTableAttributes(context.registry, [this](const std::shared_ptr<Attribute> &attribute) {
        if (m_onSelect)
            m_onSelect(attribute);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("attributes"), QStringLiteral("Attributes"),
         QStringLiteral("Loading New Attributes..."), QStringLiteral("Search Attributes..."),
         QStringLiteral("Create Attribute"), QStringLiteral("No Attributes Yet"),
         QStringLiteral("Create your first Attribute, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setAddAction([this] { createAttribute(); });
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });

    // Both clean-ups, the refresh's first steps, are done when this returns.
    fireAndForget(refresh());
    m_frame->setOnSearch([this](const QString &search) { filterAttributes(search); });
    m_shown = undeletedByName(context.registry.get<AttributeBloc>().attributeBox().values());
    m_frame->showCount(qsizetype(m_shown.size()));
    // Attributes changed in place and every change of the options show at once.
    connect(&context.registry.get<AttributeBloc>(), &Bloc::changed, this, [this] { redrawPage(); });
    connect(&context.registry.get<AttributeLineBloc>(), &Bloc::changed, this, [this] { redrawPage(); });
}

AttributesManageScreen::~AttributesManageScreen() = default;

QCoro::Task<> AttributesManageScreen::refresh() {
    const QPointer<AttributesManageScreen> self = this;
    ListRefresh plan;
    plan.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        co_await cleanUp.cleanAttributes(sync);
        co_await cleanUp.cleanAttributeLines(sync);
    };
    plan.fetches = {QStringLiteral("attribute"), QStringLiteral("attributeLine")};
    ListRefreshHooks hooks;
    hooks.setLoading = [this](bool loading) {
        m_frame->setLoading(loading);
        if (!loading)
            redrawPage();
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (self)
        m_refreshing = false;
}

void AttributesManageScreen::filterAttributes(const QString &search) {
    m_shown = undeletedByName(m_context.registry.get<AttributeBloc>().attributeBox().values(), search);
    m_frame->showCount(qsizetype(m_shown.size()));
}

void AttributesManageScreen::createAttribute() {
    fireAndForget(create());
}

QCoro::Task<> AttributesManageScreen::create() {
    const QPointer<AttributesManageScreen> self = this;
    std::shared_ptr<Attribute> attribute;
    try {
        attribute = co_await m_context.registry.get<AttributeBloc>().createAttribute();
    } catch (...) {
        co_return; // logged by the store; the editor does not open
    }
    if (self && m_onSelect)
        m_onSelect(attribute);
}

void AttributesManageScreen::showPage(qsizetype from, qsizetype to) {
    m_table->setAttributes(
        std::vector<std::shared_ptr<Attribute>>(m_shown.begin() + from, m_shown.begin() + to));
}

void AttributesManageScreen::redrawPage() {
    showPage(m_frame->pager().from(), m_frame->pager().to());
}

} // namespace vantro
