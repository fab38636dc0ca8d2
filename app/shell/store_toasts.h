// The notices of the stores, shown as the main window's toasts.
#pragma once

#include "platform/toasts.h"

namespace vantro {

class ToastPresenter;

class StoreToasts final : public ToastService {
public:
    // The presenter must outlive this object.
    explicit StoreToasts(ToastPresenter &presenter)
        : m_presenter(presenter) {}
    void showToast(ToastStyle style, const QString &title, const QString &message) override;

private:
    ToastPresenter &m_presenter;
};

} // namespace vantro
