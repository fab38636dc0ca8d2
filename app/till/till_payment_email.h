// The e-mail dialog of a sale's documents, as the payment screens open it.
#pragma once

#include <QString>
#include <memory>

namespace vantro {

struct Basket;
struct ScreenContext;

// Opens the e-mail dialog for the sale's document ("Pro Forma" or "Tax Invoice") with the
// customer's name and address filled in. Until the dialog exists this only logs.
void showReceiptEmailModal(ScreenContext &context, std::shared_ptr<Basket> basket, const QString &documentType,
                           const QString &customerName, const QString &customerEmail);

} // namespace vantro
