/*
 * Turns product, category and attribute records into the colours and names shown for them. Both
 * category lookups end in colorFromHex, so a product without a matching category gets the same
 * grey as an unreadable colour. Nothing here keeps state: a result depends only on the records
 * passed in.
 */
#include "components/display_helpers.h"

#include "components/theme/theme.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"

#include <QStringList>
#include <algorithm>

namespace vantro {

namespace {

QString helperOwnName(const Product &product) {
    return product.name && !product.name->isEmpty() ? *product.name : QStringLiteral("Unnamed");
}

// An empty text passes, so colorFromHex tests for that first. The check also refuses what toUInt
// would accept in base 16, such as a "0x" prefix or a sign.
bool helperIsHexDigits(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

} // namespace

QColor colorFromHex(const std::optional<QString> &hex) {
    if (!hex || hex->isEmpty() || !helperIsHexDigits(*hex))
        return QColor::fromRgba(kGrey);
    // Only the low 24 bits count, so read just the last six digits: longer texts cannot overflow.
    bool ok = false;
    // An alpha pair in front is cut off: "80FF0000" is read as FF0000 and becomes opaque red.
    // Shorter texts fill the low bits, so "FF" gives blue.
    const uint value = hex->right(6).toUInt(&ok, 16);
    if (!ok)
        return QColor::fromRgba(kGrey);
    return QColor::fromRgba(0xFF000000u | (value & 0xFFFFFFu));
}

QColor categoryColorFromCategory(const VCategory &category) {
    return colorFromHex(category.color);
}

QColor categoryColor(const Product &product, const std::vector<std::shared_ptr<VCategory>> &categories) {
    for (const auto &category : categories) {
        if (category && category->guid == product.categoryGuid)
            return categoryColorFromCategory(*category);
    }
    return colorFromHex(QString());
}

QString getVariantProductName(const Product &product, const std::vector<std::shared_ptr<Product>> &products,
                              const std::vector<std::shared_ptr<ProductVariantAttributeJoin>> &joins,
                              const std::vector<std::shared_ptr<AttributeLine>> &attributeLines) {
    QStringList values;
    for (const auto &join : joins) {
        if (!join || join->variantProductGuid != product.guid)
            continue;
        const auto line = std::find_if(attributeLines.begin(), attributeLines.end(), [&](const auto &l) {
            return l && l->guid == join->attributeLineGuid;
        });
        // One unusable link gives up the whole composed name, including values already gathered,
        // so a partial name is not taken for the full one.
        if (line == attributeLines.end() || !(*line)->name || (*line)->name->isEmpty())
            return helperOwnName(product);
        values << *(*line)->name;
    }
    if (values.isEmpty())
        return helperOwnName(product);
    const auto parent = std::find_if(products.begin(), products.end(),
                                     [&](const auto &p) { return p && p->guid == product.parent; });
    // A parent that is missing or unnamed does not bring back the product's own name; the values
    // stay, as in "Unnamed / Red / Large".
    QString parentName = QStringLiteral("Unnamed");
    if (parent != products.end() && (*parent)->name && !(*parent)->name->isEmpty())
        parentName = *(*parent)->name;
    values.prepend(parentName);
    return values.join(QStringLiteral(" / "));
}

QString capitalizeFirst(const QString &text) {
    if (text.isEmpty())
        return text;
    // Upper-casing a string rather than a single character lets one letter grow into two, as "ß"
    // becomes "SS".
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace vantro
