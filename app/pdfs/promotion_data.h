// The prepared data of the promotion summary: the company and its logo, the promotion's rules and
// dates, the customers and locations it is limited to, and its override rules (the products with
// a discount of their own).
#pragma once

#include "pdfs/document_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct PromotionFields;
struct PromotionProduct;

struct PromotionProductDTO {
    QString productName = QStringLiteral("Unknown Product");
    QString sku = QStringLiteral("Unknown SKU");
    double sell = 0;
    double discountPercentage = 0; // the promotion product's own, not the promotion's
    double newSell = 0;            // sell less the discount, unrounded

    bool operator==(const PromotionProductDTO &) const = default;
};

struct PromotionDTO {
    QString guid;
    QString companyName = QStringLiteral("Unknown Company");
    std::optional<QByteArray> logoBytes; // of the company's first site
    QString promotionName = QStringLiteral("Unknown Promotion");
    QString summary; // as handed in
    double discountPercent = 0;
    QString couponCode;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    QStringList customerNames;                 // in community box order; empty: all customers
    QStringList locationNames;                 // in site box order; empty: all locations
    std::vector<PromotionProductDTO> products; // in the order given
};

// products: the promotion's entries of the promotion-product box, in box order. summary: the
// sentence the promotion editor shows for the promotion. Reads the company, its first site (and
// fetches that site's logo), the customers and sites the promotion names and one product per
// entry; the only wait is the logo.
QCoro::Task<PromotionDTO> preparePromotionData(PromotionFields promotion,
                                               RecordList<PromotionProduct> products, DocumentStores stores,
                                               QString summary);

} // namespace vantro
