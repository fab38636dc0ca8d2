/*
 * Hands each store notice to the toast helper: success has its own call, and of the other styles
 * whatever is not an error becomes a warning.
 */
#include "shell/store_toasts.h"

#include "components/toast_service.h"

namespace vantro {

void StoreToasts::showToast(ToastStyle style, const QString &title, const QString &message) {
    if (style == ToastStyle::success) {
        VToastError::showSuccessToast(m_presenter, message, title);
        return;
    }
    ToastOptions options;
    options.type = style == ToastStyle::error ? ToastType::Error : ToastType::Warning;
    VToastError::showToast(m_presenter, message, title, options);
}

} // namespace vantro
