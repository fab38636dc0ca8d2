// The search of the stock-document lists over the stored documents. It finds what
// filterSupplierOrders finds (name, reference, note, date text, supplier name, in lower case,
// newest first, undated ones last), from search texts made once per change of the document,
// supplier and site boxes rather than once per keystroke, and it keeps the names the lists show.
#pragma once

#include "shell/search_filters.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace vantro {

// The stored documents of these types that are not deleted and whose texts contain the text; with
// bySiteNames a document is also found by the names of its sending and receiving sites.
void filterStoredSupplierOrders(StoreRegistry &registry, const Receiver<SupplierOrder> &receiver,
                                const std::vector<qint64> &types, const QString &text,
                                bool bySiteNames = false);

// What the stock-document lists show of a document, from the same texts.
struct SupplierOrderTexts {
    QString dateText;        // updatedAt as "2024-05-01 at 13:45:10"; empty without one
    QString supplierName;    // the stored supplier's name; empty for none, "null" or an unknown guid
    QString sendingSiteName; // the stored site's name; empty for none or an unknown guid
    QString receivingSiteName;
};
SupplierOrderTexts supplierOrderTexts(StoreRegistry &registry, const SupplierOrder &document);

} // namespace vantro
