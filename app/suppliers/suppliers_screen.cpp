/*
 * Decides which sections the sidebar offers and which widget stands beside it. One table of texts
 * and permission names feeds both the section titles and the entries. A tap in a list reaches
 * onSelect with its record; buildContent then reads viewOf and recordOf for that section and puts
 * up the matching editor, whose back callback ends in onBack. Changes in the watched blocs and
 * permissions lead to rebuild, so no entry is patched in place.
 */
#include "suppliers/suppliers_screen.h"

#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "db/box_object.h"
#include "models/community.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "shell/permissions.h"
#include "shell/tab_entries.h"
#include "suppliers/stock_documents_manage_screen.h"
#include "suppliers/stock_transfer_editor_screen.h"
#include "suppliers/supplier_editor_screen.h"
#include "suppliers/supplier_invoices_editor_screen.h"
#include "suppliers/supplier_order_editor_screen.h"
#include "suppliers/supplier_return_editor_screen.h"
#include "suppliers/suppliers_manage_screen.h"

namespace vantro {

namespace suppliers_screen_detail {

using SectionText = SectionHome::SectionText;

// Entries are handed to the sidebar in this order. The first field is the index that sections()
// compares, and a null last field means that neither a permission nor a connection is asked for.
constexpr SectionText kSections[] = {
    {SuppliersScreen::suppliers, "Suppliers", "Add and manage suppliers", "suppliersSuppliers", nullptr},
    {SuppliersScreen::stockOrders, "Stock Orders", "Order and manage stock", "suppliersOrders",
     "Allow Stock Orders"},
    {SuppliersScreen::stockReceived, "Stock Received", "Receive and allocate stock", "suppliersReceived",
     "Allow Stock Received"},
    {SuppliersScreen::stockReturns, "Stock Returns", "Return stock to suppliers", "suppliersReturns",
     "Allow Stock Returns"},
    {SuppliersScreen::stockTransfers, "Stock Transfers", "Transfer stock to another location",
     "suppliersTransfers", "Allow Stock Transfers"},
};

// Counts the stored sites whose live is exactly 1, skipping null entries. A single such site gives
// 1, which fails the > 1 test in sections(): there is no second location to transfer to.
int liveSiteCount(StoreRegistry &registry) {
    int count = 0;
    for (const auto &site : registry.get<SiteBloc>().siteBox().values())
        if (site && site->live == 1)
            ++count;
    return count;
}

// A received document still in draft: stock from a supplier, or a transfer in from another site.
bool hasReceivedDraft(StoreRegistry &registry) {
    // A draft waiting for its removal does not light the dot, and the search ends at the first
    // match.
    for (const auto &document : registry.get<SupplierOrderBloc>().supplierOrderBox().values())
        if (document && (document->type == 2 || document->type == 5) && document->status == 0 &&
            !SupplierOrderBloc::isRemovalPending(*document))
            return true;
    return false;
}

} // namespace suppliers_screen_detail

namespace ssd = suppliers_screen_detail;

SuppliersScreen::SuppliersScreen(const ScreenContext &context, std::shared_ptr<SectionHomeState> state,
                                 QWidget *parent)
    : SectionHome(QStringLiteral("suppliers"), kSectionCount, std::move(state), parent)
    , m_context(context) {
    setObjectName(QStringLiteral("SuppliersScreen"));
    // The parameter named state hides the accessor and has been moved from by now, so this-> is
    // needed to reach the base's state.
    this->state().started = true;
    connect(&m_context.registry.get<LocalConfigBloc>(), &Bloc::changed, this, [this] { rebuild(); });
    connect(&m_context.registry.get<SupplierOrderBloc>(), &Bloc::changed, this, [this] { rebuild(); });
    // The first drawing belongs here: during the base constructor this class's sections() and
    // buildContent() could not be called yet, and m_context was not set.
    rebuild();
}

SuppliersScreen::~SuppliersScreen() = default;

QString SuppliersScreen::sectionTitle(int section) {
    return titleIn(ssd::kSections, section);
}

std::vector<SectionHome::SectionEntry> SuppliersScreen::sections() {
    StoreRegistry &registry = m_context.registry;
    const bool online = tillIsOnline(registry);
    std::vector<SectionEntry> entries;
    for (const ssd::SectionText &text : ssd::kSections) {
        SectionEntry entry = entryOf(text, QStringLiteral("suppliersItem"));
        if (text.permission) {
            // Every permission is looked up, so that a change of any of them draws the sidebar again.
            const bool allowed = checkPermissionUpdateLive(registry, QString::fromLatin1(text.permission),
                                                           this, [this] { rebuild(); });
            entry.shown = online && allowed;
        }
        // The && keeps the permission result, so two live sites do not show transfers to a user
        // without the permission.
        if (text.index == stockTransfers)
            entry.shown = entry.shown && ssd::liveSiteCount(registry) > 1;
        if (text.index == stockReceived)
            entry.dot = ssd::hasReceivedDraft(registry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The callbacks capture the section by value because the new widget calls them after this method
// has returned.
QWidget *SuppliersScreen::buildContent(int section) {
    const auto toggle = [this] { toggleSidebar(); };
    const auto back = [this, section] { onBack(section); };
    const auto select = [this, section](const auto &record) { onSelect(section, record); };
    if (section == suppliers) {
        // An empty record is a new supplier.
        if (viewOf(section) == 1)
            return new SupplierEditorScreen(
                m_context, std::dynamic_pointer_cast<Community>(recordOf(section)), toggle, back);
        return new SuppliersManageScreen(m_context, select, toggle);
    }
    // The stock editors need their document; the lists always hand one over.
    const auto document = std::dynamic_pointer_cast<SupplierOrder>(recordOf(section));
    // The cast gives null for an empty record or one of another type, and the section then falls
    // back to its list even in view 1.
    const bool editor = viewOf(section) == 1 && document;
    switch (section) {
    case stockOrders:
        if (editor)
            return new SupplierOrderEditorScreen(m_context, document, toggle, back);
        return new OrdersManageScreen(m_context, select, toggle);
    case stockReceived:
        if (editor)
            return new SupplierInvoicesEditorScreen(m_context, document, toggle, back);
        return new ReceivedManageScreen(m_context, select, toggle);
    case stockReturns:
        if (editor)
            return new SupplierReturnEditorScreen(m_context, document, toggle, back);
        return new ReturnsManageScreen(m_context, select, toggle);
    // Takes stockTransfers, and would take an unknown section number too.
    default:
        if (editor)
            return new StockTransferEditorScreen(m_context, document, toggle, back);
        return new TransfersManageScreen(m_context, select, toggle);
    }
}

} // namespace vantro
