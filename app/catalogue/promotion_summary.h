// The sentence that sums a promotion up in its editor and on its printed sheet, and the two date
// forms of the promotion screens. Pure functions of the records and the coupon field's text.
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

struct Promotion;
struct PromotionProduct;

// "5 Jan 2025": the day without a leading zero, the English month's three letters, the year.
QString fmtDateLong(const QDateTime &date);
// "2025-01-05"; empty text without a date.
QString fmtDate(const std::optional<QDateTime> &date);
// A percentage as the shortest text that reads back as the number, without a trailing ".0"
// (10 gives "10", 12.5 "12.5", 7.25 "7.25").
QString promotionPercentText(double value);

// Lead, " ", dates, ", and ", discount, " ", mode, " ", audience, ".": for example "Winter Sale runs
// from 1 Jun 2025 until 31 Aug 2025, and discounts all products by 10% with 2 product(s) at 15%
// automatically for all customers at 3 locations." `rules` are the promotion's rules; the mode
// follows the coupon field's text, not the stored code.
QString promotionSummary(const Promotion &promotion,
                         const std::vector<std::shared_ptr<PromotionProduct>> &rules,
                         const QString &couponText);

} // namespace vantro
