/*
 * Sets up the shared list screen for attributes. The constructor gives the base the table's setter
 * and a reader of the attribute box, then fills a ListScreenKind with texts, clean-up, fetches and
 * store. open() comes after all of that because the kind is moved away there. Searching and
 * creating go through the base's listNamed and createAndSelect.
 */
#include "catalogue/attributes_manage_screen.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/v_table_attributes.h"
#include "models/attribute.h"
#include "platform/uncaught.h"
#include "sync/clean_up_utility.h"
#include "sync/sync_context.h"

namespace vantro {

AttributesManageScreen::AttributesManageScreen(const ScreenContext &context, OnSelect onSelect,
                                               std::function<void()> onToggleSidebar, QWidget *parent)
    : NamedListScreen(
          context, std::move(onSelect), &VTableAttributes::setAttributes,
          [&registry = context.registry] { return registry.get<AttributeBloc>().attributeBox().values(); },
          parent) {
    setObjectName(QStringLiteral("AttributesManageScreen"));
    ListScreenKind kind{
        {QStringLiteral("attributes"), QStringLiteral("Attributes"),
         QStringLiteral("Loading New Attributes..."), QStringLiteral("Search Attributes..."),
         QStringLiteral("Create Attribute"), QStringLiteral("No Attributes Yet"),
         QStringLiteral("Create your first Attribute, or reload the Till to get the latest data.")}};
    kind.add = [this] { createAttribute(); };
    kind.refresh.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        // Attributes are cleaned first and their lines after, each awaited in turn. The lambda
        // captures nothing and takes the SyncContext by value, so the coroutine's own frame holds
        // what it uses across the waits.
        co_await cleanUp.cleanAttributes(sync);
        co_await cleanUp.cleanAttributeLines(sync);
    };
    kind.refresh.fetches = {QStringLiteral("attribute"), QStringLiteral("attributeLine")};
    kind.store = &context.registry.get<AttributeBloc>();
    open(&table(), std::move(onToggleSidebar), namedKind(std::move(kind)));
    // Every change of the options shows at once too.
    connect(&context.registry.get<AttributeLineBloc>(), &Bloc::changed, this, [this] { redrawPage(); });
}

// Defined here, where Attribute and VTableAttributes are complete types; the header only declares
// them.
AttributesManageScreen::~AttributesManageScreen() = default;

void AttributesManageScreen::filterAttributes(const QString &search) {
    listNamed(search);
}

void AttributesManageScreen::createAttribute() {
    fireAndForget(
        createAndSelect([this] { return m_context.registry.get<AttributeBloc>().createAttribute(); }));
}

} // namespace vantro
