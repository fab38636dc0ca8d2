// A write of the sale that the boxes refused (a full disk, say): the screen goes on with the sale
// as it was stored, and the cashier is told in an error toast what was not done and why, in the
// words the product add uses ("Cannot add to the sale" / "The product was not added: this till
// could not store the sale (File too large)."). An amount the bounds refuse (BoundError) is told
// in the bound's own words.
#pragma once

#include <QString>
#include <exception>

namespace vantro {

class ToastPresenter;

namespace sale_write_titles {
inline const QString add = QStringLiteral("Cannot add to the sale");
inline const QString change = QStringLiteral("Cannot change the sale");
} // namespace sale_write_titles

// Logs "Error: <notDone>: <reason>" and shows the toast.
void tellSaleNotStored(ToastPresenter &toasts, const QString &title, const QString &notDone,
                       std::exception_ptr error);
// The same for another record: "<notDone>: this till could not store <what> (<reason>)."
void tellNotStored(ToastPresenter &toasts, const QString &title, const QString &notDone, const QString &what,
                   std::exception_ptr error);

} // namespace vantro
