// The e-mail dialog of a sale's documents, as the payment screens open it.
#pragma once

#include <QSize>
#include <QString>
#include <memory>

class QWidget;

namespace vantro {

struct Basket;
struct ScreenContext;

// Opens the e-mail dialog (EmailReceiptScreen) for the sale's document ("Pro Forma" or "Tax
// Invoice") with the customer's name and address filled in, over the till's page; does not wait.
void showReceiptEmailModal(ScreenContext &context, std::shared_ptr<Basket> basket, const QString &documentType,
                           const QString &customerName, const QString &customerEmail);
// The e-mail card over a host of that size: as tall as its form, at most 30 less than the host.
void fitEmailCard(QWidget &card, QSize host);

} // namespace vantro
