/*
 * Builds the notice about damaged boxes from a fixed table and the list of cuts. damagedDataText()
 * first goes through the cuts for the totals, the folders and any unknown box, then through the
 * table to collect what was held, sorted by advice. The sentences are put together last, and a
 * kind of advice with nothing to name adds no sentence.
 */
#include "shell/damaged_data.h"

#include <QFileInfo>
#include <QStringList>
#include <array>

namespace vantro {

namespace damaged_data_detail {

using enum DamageAdvice;

// The order of the entries is the order in which the notice names things. The advice in an entry
// decides which closing sentence its words end up in, so a new box needs an entry here or it is
// reported as "other records".
constexpr auto kBoxWords = std::to_array<DamagedBoxWords>({
    {"companyBox", "company details", fetchedAgain},
    {"siteBox", "locations", fetchedAgain},
    {"userBox", "users", fetchedAgain},
    {"communityBox", "customers and suppliers", fetchedAgain},
    {"productBox", "products", fetchedAgain},
    {"categoryBox", "categories", fetchedAgain},
    {"brandBox", "brands", fetchedAgain},
    {"productTagBox", "product tags", fetchedAgain},
    {"tenderBox", "payments", sales},
    {"tenderTypeBox", "tender types", fetchedAgain},
    {"basketBox", "sales", sales},
    {"basketLineBox", "sale lines", sales},
    {"productVariantAttributeJoinBox", "product variants", fetchedAgain},
    {"attributeBox", "attributes", fetchedAgain},
    {"attributeLineBox", "attribute values", fetchedAgain},
    {"compositeBox", "the parts of composite products", fetchedAgain},
    // Kept on this till alone: the built-in rates come back only into an empty box.
    {"taxTypeBox", "tax types", check},
    // Nothing on the till writes these two.
    {"snsProfileBox", "notification profiles", check},
    {"cashUpBox", "cash-ups", sales},
    {"cashUpLineBox", "cash-up counts", sales},
    {"stockTakeBox", "stocktakes", fetchedAgain},
    {"stockTakeLineBox", "stocktake counts", fetchedAgain},
    {"supplierOrderBox", "supplier and stock documents", fetchedAgain},
    {"supplierOrderLineBox", "the lines of supplier and stock documents", fetchedAgain},
    // Without its dates the next load fetches every kind whole.
    {"checkSumBox", "update dates", fetchedAgain},
    // Sent to the back end, never fetched from it.
    {"productTagJoinBox", "the tags given to products", check},
    {"roleBox", "roles", fetchedAgain},
    {"permissionBox", "permissions", fetchedAgain},
    {"roleBuiltBox", "the permissions of roles", fetchedAgain},
    {"userPermissionBox", "users' permissions", fetchedAgain},
    {"onhandBox", "stock on hand", fetchedAgain},
    {"currencyBox", "currencies", check},
    {"imageBox", "images", fetchedAgain},
    {"localConfigBox", "this till's own settings", check},
    {"receiptPrinterBox", "receipt printers", check},
    {"receiptLineBox", "receipt lines", fetchedAgain},
    {"barcodeBox", "barcodes", fetchedAgain},
    {"generalSettingBox", "general settings", fetchedAgain},
    {"adviseBox", "card terminal messages", sales},
    {"promotionBox", "promotions", fetchedAgain},
    {"promotionProductBox", "the products of promotions", fetchedAgain},
});

// "a", "a and b", "a, b and c".
QString listed(const QStringList &items) {
    // An empty list gives an empty string and a single item is returned as it is, so the code
    // below can count on a last item and at least one before it.
    if (items.size() < 2)
        return items.join(QString());
    // For a, b and c, mid(0, 2) joins to "a, b", and then " and c" is added.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

} // namespace damaged_data_detail

std::span<const DamagedBoxWords> damagedBoxWords() {
    return damaged_data_detail::kBoxWords;
}

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const DamagedBoxWords *damagedBoxWordsOf(const QString &box) {
    for (const DamagedBoxWords &entry : damagedBoxWords()) {
        if (box.compare(QLatin1String(entry.box), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString damagedDataText(const std::vector<db::BoxCut> &cuts) {
    using damaged_data_detail::listed;
    // What the boxes hold, in the order of the table, and by the advice that fits.
    QStringList held;
    // One list for each DamageAdvice value, indexed by the enum's number: sales 0, fetchedAgain 1,
    // check 2. A further value in the enum needs a larger array.
    QStringList byAdvice[3];
    bool unknown = false;
    qint64 readBack = 0;
    QStringList folders;
    for (const db::BoxCut &cut : cuts) {
        readBack += cut.readBack;
        // Cuts whose copies lie in the same folder name that folder once.
        const QString folder = QFileInfo(cut.keptCopy).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
        // Once set, this stays set. Names are not kept, since unknown boxes share one phrase in
        // the text.
        unknown = unknown || !damagedBoxWordsOf(cut.box);
    }
    // The table is the outer loop so that the words follow its order and not that of the cuts.
    // Cuts of basketLineBox, userBox and basketLineBox again give "users and sale lines".
    for (const DamagedBoxWords &entry : damagedBoxWords()) {
        for (const db::BoxCut &cut : cuts) {
            if (cut.box.compare(QLatin1String(entry.box), Qt::CaseInsensitive) != 0)
                continue;
            held.append(QLatin1String(entry.holds));
            byAdvice[int(entry.advice)].append(QLatin1String(entry.holds));
            // Several cuts of one box must name its contents once, so the search stops at the
            // first match.
            break;
        }
    }
    // Added after the table's entries, so it comes last in both lists, and once however many
    // unknown boxes there were.
    if (unknown) {
        const QString other = QStringLiteral("other records");
        held.append(other);
        byAdvice[int(DamageAdvice::check)].append(other);
    }

    QString text = QStringLiteral("Part of the data on this till was damaged and could not be read: ");
    text += listed(held) + u'.';
    // With nothing read back, neither branch applies and the sentence is left out.
    if (readBack == 1)
        text += QStringLiteral(" 1 record after the damage was read back.");
    else if (readBack > 1)
        text += QStringLiteral(" %1 records after the damage were read back.").arg(readBack);
    text += QStringLiteral(" A copy of the damaged files was kept in ");
    text += folders.join(QStringLiteral(", ")) + u'.';
    if (!byAdvice[int(DamageAdvice::sales)].isEmpty())
        text += QStringLiteral(" Before you cash up, check the open sale and Sales History: complete or give "
                               "up a sale that is not finished, and ring up again a sale that is missing.");
    // Unlike the sales advice, this sentence and the next name the contents. Cuts of userBox and
    // taxTypeBox say that the till fetches users again and that tax types are to be checked.
    if (const QStringList &again = byAdvice[int(DamageAdvice::fetchedAgain)]; !again.isEmpty())
        text += QStringLiteral(" The till fetches ") + listed(again) +
                QStringLiteral(" again from the back end; a change made on this till and not sent yet may "
                               "need to be made again.");
    if (const QStringList &rest = byAdvice[int(DamageAdvice::check)]; !rest.isEmpty())
        text += QStringLiteral(" Check ") + listed(rest) +
                QStringLiteral(" before you go on, and call support if something is missing.");
    return text;
}

} // namespace vantro
