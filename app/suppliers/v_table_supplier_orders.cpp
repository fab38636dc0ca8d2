#include "suppliers/v_table_supplier_orders.h"

#include "components/column_fit.h"
#include "models/supplier_order.h"
#include "shell/supplier_order_search.h"

#include <QStringList>

namespace vantro {

VTableSupplierOrders::VTableSupplierOrders(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : StockDocumentsTable(registry,
                          {{QStringLiteral("Doc. No."), CellStyle::name, 0},
                           {.heading = QStringLiteral("Date"), .minWindowWidth = kFullWidth, .whole = true},
                           {QStringLiteral("Supplier"), CellStyle::text, kSupplierWidth},
                           // The supplier's invoice number: one differs from the next at its end.
                           {.heading = QStringLiteral("Reference"), .minWindowWidth = kFullWidth, .whole = true},
                           {QStringLiteral("Status"), CellStyle::pill, kStatusWidth}},
                          std::move(onTap), parent) {
    setObjectName(QStringLiteral("VTableSupplierOrders"));
}

void VTableSupplierOrders::applyWindowWidth(int windowWidth) {
    // Where each detail has its own column, the first holds only the document's number: a code,
    // never cut (one number differs from the next at its end). Narrower, it holds the details'
    // lines too, which give way.
    columnFit().setMayCut(0, windowWidth < kFullWidth);
    tableModel().setHeading(0,
                            windowWidth >= kFullWidth ? QStringLiteral("Doc. No.") : QStringLiteral("Order"));
    setRowHeight(windowWidth >= kFullWidth       ? 50
                 : windowWidth >= kSupplierWidth ? 75
                 : windowWidth >= kStatusWidth   ? 95
                                                 : 140);
}

ManageRow VTableSupplierOrders::rowOf(const SupplierOrder &document, const SupplierOrderTexts &texts,
                                      int windowWidth) const {
    const QString reference = document.docNumber.value_or(QString());
    const ManageCell status = statusCell(document);
    ManageCell first{document.name.value_or(QString())};
    if (windowWidth < kFullWidth) {
        QStringList lines{QStringLiteral("Date Created: ") + texts.dateText,
                          QStringLiteral("Reference: ") + reference};
        if (windowWidth < kSupplierWidth)
            lines << QStringLiteral("Supplier: ") + texts.supplierName;
        // Two lines or more stand one to a line.
        first.subText = lines.join(QLatin1Char('\n'));
        if (windowWidth < kStatusWidth) {
            first.badge = status.text;
            first.pillColor = status.pillColor;
        }
    }
    return {first, {texts.dateText}, {texts.supplierName}, {reference}, status};
}

} // namespace vantro
