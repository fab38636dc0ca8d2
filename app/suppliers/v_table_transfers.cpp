#include "suppliers/v_table_transfers.h"

#include "components/column_fit.h"
#include "models/supplier_order.h"
#include "shell/supplier_order_search.h"

#include <QStringList>

namespace vantro {

VTableTransfers::VTableTransfers(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : StockDocumentsTable(registry,
                          {{QStringLiteral("Doc. No."), CellStyle::name, 0},
                           {.heading = QStringLiteral("Date Created"), .minWindowWidth = kFullWidth, .whole = true},
                           {QStringLiteral("Transferred From"), CellStyle::text, kSitesWidth},
                           {QStringLiteral("Recieved At"), CellStyle::text, kSitesWidth},
                           // The reference a user types (an invoice number): one differs from the next at its end.
                           {.heading = QStringLiteral("Reference"), .minWindowWidth = kFullWidth, .whole = true},
                           {QStringLiteral("Status"), CellStyle::pill, kStatusWidth}},
                          std::move(onTap), parent) {
    setObjectName(QStringLiteral("VTableTransfers"));
}

void VTableTransfers::applyWindowWidth(int windowWidth) {
    // Where each detail has its own column, the first holds only the document's number: a code,
    // never cut (one number differs from the next at its end). Narrower, it holds the details'
    // lines too, which give way.
    columnFit().setMayCut(0, windowWidth < kFullWidth);
    tableModel().setHeading(0, windowWidth >= kFullWidth ? QStringLiteral("Doc. No.")
                                                         : QStringLiteral("Transfer"));
    setRowHeight(windowWidth >= kFullWidth     ? 50
                 : windowWidth >= kSitesWidth  ? 75
                 : windowWidth >= kStatusWidth ? 115
                                               : 150);
}

ManageRow VTableTransfers::rowOf(const SupplierOrder &document, const SupplierOrderTexts &texts,
                                 int windowWidth) const {
    const QString reference = document.docNumber.value_or(QString());
    const ManageCell status = statusCell(document);
    ManageCell first{document.name.value_or(QString())};
    if (windowWidth < kFullWidth) {
        QStringList lines{QStringLiteral("Date Created: ") + texts.dateText,
                          QStringLiteral("Reference: ") + reference};
        if (windowWidth < kSitesWidth)
            lines << QStringLiteral("Transferred From: ") + texts.sendingSiteName
                  << QStringLiteral("Received At: ") + texts.receivingSiteName;
        first.subText = lines.join(QLatin1Char('\n'));
        if (windowWidth < kStatusWidth) {
            first.badge = status.text;
            first.pillColor = status.pillColor;
        }
    }
    return {first, {texts.dateText}, {texts.sendingSiteName}, {texts.receivingSiteName}, {reference}, status};
}

} // namespace vantro
