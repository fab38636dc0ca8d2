// The promotion summary: the company, the promotion's name and summary sentence, its discount and
// how it applies, its dates, the customers and locations it is limited to, and its override rules
// as a table. The footer's barcode carries the promotion's name; a name that Code 128 cannot
// encode leaves the barcode out and the document is still made.
#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace vantro {

class PdfViewer;
struct PromotionDTO;

QCoro::Task<QByteArray> generatePromotionPdf(PromotionDTO data);
// Generates, then shows "promotion_<guid>.pdf" (see numberedPdfName), so that one promotion's file
// never replaces another's, without waiting for the viewer: a failure of the showing goes to the
// uncaught-error handler.
QCoro::Task<> viewPromotionPdf(PdfViewer &viewer, PromotionDTO data);

} // namespace vantro
