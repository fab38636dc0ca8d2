#include "suppliers/v_table_transfers.h"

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
                           {QStringLiteral("Reference"), CellStyle::lines, kFullWidth},
                           {QStringLiteral("Status"), CellStyle::pill, kStatusWidth}},
                          std::move(onTap), parent) {
    setObjectName(QStringLiteral("VTableTransfers"));
}

void VTableTransfers::applyWindowWidth(int windowWidth) {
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
    const ManageCell status = stockDocumentStatusCell(document.status);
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
