// The stock order, stock received, stock return and stock transfer documents. They share one
// layout (title row, information columns, the line table sorted by product name, the totals
// row and the barcode footer with the document number); what tells them apart is a row of data
// per kind. Layout, save and viewer failures (logo bytes that are no image among them) reach the
// caller; the view routines hand the file to the viewer without waiting for it, and a failure
// there goes to the uncaught-error handler.
#pragma once

#include "pdfs/supplier_document_data.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class PdfViewer;

// A line quantity as the documents print it: the shortest decimal that reads back as the same
// number, ".0" on whole numbers, exponents only below 0.000001 and from 10^21 up (2 gives 2.0,
// 0.5 gives 0.5, 1e-7 gives 1e-7).
QString supplierQuantity(double quantity);

QCoro::Task<QByteArray> generateSupplierOrderPdf(SupplierOrderDTO data);
QCoro::Task<QByteArray> generateStockReceiptPdf(StockReceiptDTO data);
QCoro::Task<QByteArray> generateSupplierReturnPdf(SupplierReturnDTO data);
QCoro::Task<QByteArray> generateStockTransferPdf(StockTransferDTO data);

// Each document is shown under its kind's file stem, "_" and its number (its guid when it has none,
// see documentPdfName), so that one document never replaces another's file: "order_SO-ABCM-12.pdf".
// The stems: "order", "stock_receipt", "stock_return", "stock_transfer".
QCoro::Task<> viewSupplierOrderPdf(PdfViewer &viewer, SupplierOrderDTO data);
QCoro::Task<> viewStockReceiptPdf(PdfViewer &viewer, StockReceiptDTO data);
QCoro::Task<> viewSupplierReturnPdf(PdfViewer &viewer, SupplierReturnDTO data);
QCoro::Task<> viewStockTransferPdf(PdfViewer &viewer, StockTransferDTO data);

} // namespace vantro
