// The stock take report (expected, counted, difference, its value and gross profit per product,
// with totals) and the count sheet (the products to count, with a dotted column to write the
// count on). Both list the lines sorted by product name, upper-case letters before lower-case
// ones, and end in the plain footer.
#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace vantro {

class GeneralSettingSource;
class PdfViewer;
struct StockTakeDTO;

QCoro::Task<QByteArray> generateStockTakePdf(StockTakeDTO data);
// Shows "stock_take_<guid>.pdf" (see numberedPdfName), so that one stock take's file never replaces
// another's; completes once the file has been handed to the viewer.
QCoro::Task<> viewStockTakePdf(PdfViewer &viewer, StockTakeDTO data);

// While "blind_stocktake" is on the sheet shows no expected quantity anywhere. The setting is read
// while the sheet is described, before the task first waits.
QCoro::Task<QByteArray> generateStockTakeCountPdf(StockTakeDTO data, const GeneralSettingSource &settings);
// Shows "stock_take_count_<guid>.pdf"; completes once the file has been handed to the viewer.
QCoro::Task<> viewStockTakeCountPdf(PdfViewer &viewer, StockTakeDTO data,
                                    const GeneralSettingSource &settings);

} // namespace vantro
