/*
 * Builds one English sentence out of four fragments: dates, discount, mode and audience.
 * promotionSummary makes the mode itself, takes the others from the detail functions, and puts in
 * the spaces, the comma and the full stop between them. The detail functions therefore return
 * lower-case text without outer spaces or closing punctuation, and new wording has to keep that
 * shape. The date and percentage formatters are shared by the fragments, and nothing is kept
 * between calls.
 */
#include "catalogue/promotion_summary.h"

#include "models/promotion.h"
#include "models/promotion_product.h"

#include <QLocale>
#include <set>

namespace vantro {

namespace promotion_summary_detail {

// The order of the tests matters: the case with both dates has to come first, or a promotion with
// a start and an end would stop at "starts on".
QString summaryDates(const Promotion &promotion) {
    if (promotion.startDate && promotion.endDate)
        return QStringLiteral("runs from ") + fmtDateLong(*promotion.startDate) + QStringLiteral(" until ") +
               fmtDateLong(*promotion.endDate);
    if (promotion.startDate)
        return QStringLiteral("starts on ") + fmtDateLong(*promotion.startDate);
    if (promotion.endDate)
        return QStringLiteral("runs until ") + fmtDateLong(*promotion.endDate);
    return QStringLiteral("runs indefinitely");
}

QString summaryDiscount(const Promotion &promotion,
                        const std::vector<std::shared_ptr<PromotionProduct>> &rules) {
    if (!promotion.discountValue)
        return QStringLiteral("discounts all products");
    const double value = *promotion.discountValue;
    const QString base =
        QStringLiteral("discounts all products by ") + promotionPercentText(value) + QLatin1Char('%');
    // Without rules this stays true and the sentence ends at the base text. A missing rule or one
    // without a percentage makes it false but adds nothing to the set, so such rules alone lead to
    // "custom rates".
    bool allEqual = true;
    std::set<double> others; // the set percentages that differ from the promotion's
    for (const auto &rule : rules) {
        if (!rule || rule->discountPercentage != value)
            allEqual = false;
        if (rule && rule->discountPercentage && *rule->discountPercentage != value)
            others.insert(*rule->discountPercentage);
    }
    if (allEqual)
        return base;
    const QString count = QStringLiteral(" with %1 product(s) at ").arg(rules.size());
    // The set folds equal percentages into one. With a promotion at 10, rules at 15 and 15 give
    // "with 2 product(s) at 15%", while 15 and 20 give "with 2 product(s) at custom rates".
    if (others.size() == 1)
        return base + count + promotionPercentText(*others.begin()) + QLatin1Char('%');
    return base + count + QStringLiteral("custom rates");
}

QString summaryAudience(const Promotion &promotion) {
    // A list that is not set counts the same as an empty one, and zero means no restriction, not
    // that nobody is served.
    const qsizetype customers = promotion.internalLinks ? promotion.internalLinks->size() : 0;
    const qsizetype locations = promotion.sguids ? promotion.sguids->size() : 0;
    if (customers == 0 && locations == 0)
        return QStringLiteral("for all customers and locations");
    if (customers == 0)
        return QStringLiteral("for all customers at %1 locations").arg(locations);
    if (locations == 0)
        return QStringLiteral("for %1 customers at all locations").arg(customers);
    return QStringLiteral("for %1 customers at %2 locations").arg(customers).arg(locations);
}

} // namespace promotion_summary_detail

// Expects a valid date, because the month number less one is the index into the table. The names
// are fixed here, so the system language does not change them.
QString fmtDateLong(const QDateTime &date) {
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = date.date();
    return QStringLiteral("%1 %2 %3")
        .arg(day.day())
        .arg(QLatin1String(months[day.month() - 1]))
        .arg(day.year());
}

QString fmtDate(const std::optional<QDateTime> &date) {
    if (!date)
        return {};
    return date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString promotionPercentText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString promotionSummary(const Promotion &promotion,
                         const std::vector<std::shared_ptr<PromotionProduct>> &rules,
                         const QString &couponText) {
    namespace detail = promotion_summary_detail;
    // A name or a coupon of nothing but spaces counts as empty after trimming: the sentence then
    // starts with "This promotion", or says "automatically".
    const QString name = promotion.name.value_or(QString()).trimmed();
    const QString lead = name.isEmpty() ? QStringLiteral("This promotion") : name;
    const QString coupon = couponText.trimmed();
    const QString mode =
        coupon.isEmpty() ? QStringLiteral("automatically")
                         : QStringLiteral("manually, using the coupon code (") + coupon + QLatin1Char(')');
    return lead + QLatin1Char(' ') + detail::summaryDates(promotion) + QStringLiteral(", and ") +
           detail::summaryDiscount(promotion, rules) + QLatin1Char(' ') + mode + QLatin1Char(' ') +
           detail::summaryAudience(promotion) + QLatin1Char('.');
}

} // namespace vantro
