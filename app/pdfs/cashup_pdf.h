// The cash-up report: the tender table (counted against calculated, with the difference), the
// cash breakdown and, when the cash-up covered any, one row per transaction labelled with the
// status and number of its basket. The footer's barcode carries the cash-up's start time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <qcoro/qcorotask.h>

class QDateTime;

namespace vantro {

class BasketSource;
class PdfViewer;
struct CashupDTO;

// The label of a basket status in the transaction rows; a missing status (no basket found among
// them) reads "Sale".
QString cashupStatusLabel(std::optional<qint64> status);
// The footer barcode's text: 2024-03-05 17:30:12.250.
QString cashupBarcodeText(const QDateTime &date);

// The baskets are looked up while the body is described, before the task first waits; the source
// need not outlive that.
QCoro::Task<QByteArray> generateCashupPdf(CashupDTO data, const BasketSource &baskets);
// Shows "cashup_report_<guid>.pdf" (see numberedPdfName), so that one cash-up's file never replaces
// another's; completes once the file has been handed to the viewer.
QCoro::Task<> viewCashupPdf(PdfViewer &viewer, CashupDTO data, const BasketSource &baskets);

} // namespace vantro
