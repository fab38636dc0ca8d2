// The customer editor that the till's customer pickers open on the customer they have just created:
// a dialog over the host's window; `closeBeneath` runs after its save, so the picker's list closes
// with it. The root installs the settings' editor; without one the picker only creates the customer
// (logged).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace vantro {

struct Community;
struct ScreenContext;

using CustomerEditorOpener =
    std::function<void(const ScreenContext &context, QWidget *host, std::shared_ptr<Community> customer,
                       std::function<void()> closeBeneath)>;
void setCustomerEditorOpener(CustomerEditorOpener opener);
void openCustomerEditor(const ScreenContext &context, QWidget *host, std::shared_ptr<Community> customer,
                        std::function<void()> closeBeneath);

} // namespace vantro
