// Small routines that turn records into what screens show. They read the records they are given;
// the screens pass what their stores hold.
#pragma once

#include <QColor>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

struct AttributeLine;
struct Product;
struct ProductVariantAttributeJoin;
struct VCategory;

// A colour written as hexadecimal digits (no "#" or "0x"), fully opaque, bits above the red byte
// ignored; grey 0xFF9E9E9E when it is missing, empty or not hexadecimal.
QColor colorFromHex(const std::optional<QString> &hex);

QColor categoryColorFromCategory(const VCategory &category);
// The colour of the first category whose guid is the product's category guid.
QColor categoryColor(const Product &product, const std::vector<std::shared_ptr<VCategory>> &categories);

// A variant child's name: its parent's name and its attribute values in link order, joined by
// " / " ("T-Shirt / Red / Large"); its own name (or "Unnamed") when it has no links or a link's
// value is missing or unnamed.
QString getVariantProductName(const Product &product, const std::vector<std::shared_ptr<Product>> &products,
                              const std::vector<std::shared_ptr<ProductVariantAttributeJoin>> &joins,
                              const std::vector<std::shared_ptr<AttributeLine>> &attributeLines);

// The first character upper-cased, the rest kept ("offline" -> "Offline").
QString capitalizeFirst(const QString &text);

} // namespace vantro
