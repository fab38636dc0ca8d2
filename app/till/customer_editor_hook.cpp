/*
 * Keeps one opener function for the whole process and forwards requests to it; a request is logged
 * and dropped when the opener, the host or the customer is missing.
 */
#include "till/customer_editor_hook.h"

#include "platform/log.h"

namespace vantro {

namespace customer_editor_hook_detail {

CustomerEditorOpener &installedOpener() {
    static CustomerEditorOpener opener;
    return opener;
}

} // namespace customer_editor_hook_detail

// A later call replaces the earlier opener, and an empty one turns the editor off.
void setCustomerEditorOpener(CustomerEditorOpener opener) {
    customer_editor_hook_detail::installedOpener() = std::move(opener);
}

void openCustomerEditor(const ScreenContext &context, QWidget *host, std::shared_ptr<Community> customer,
                        std::function<void()> closeBeneath) {
    const CustomerEditorOpener &opener = customer_editor_hook_detail::installedOpener();
    if (!opener || !host || !customer) {
        debugLog(QStringLiteral("No customer editor to open"));
        return;
    }
    opener(context, host, std::move(customer), std::move(closeBeneath));
}

} // namespace vantro
