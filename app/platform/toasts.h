// The toast notices of the main window, as the App's code that is not a screen sees them. The UI
// kit shows them; tests record them.
#pragma once

#include <QString>

namespace vantro {

enum class ToastStyle { warning, error, success };

class ToastService {
public:
    virtual ~ToastService() = default;

    // Shows a notice with the title above the message at the top right of the window, for five
    // seconds. Returns at once and never fails.
    virtual void showToast(ToastStyle style, const QString &title, const QString &message) = 0;

    void showSuccessToast(const QString &message, const QString &title) {
        showToast(ToastStyle::success, title, message);
    }
};

} // namespace vantro
