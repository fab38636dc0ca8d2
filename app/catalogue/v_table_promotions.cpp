/*
 * Turns a list of promotions into the rows of a ManageTable, in one of two shapes picked by window
 * width. setPromotions and windowWidthChanged both end in makeRows, which reads the kept list and
 * the m_columns flag and hands over a full new set of rows. Rows are pushed in list order, so the
 * number of a tapped row serves directly as an index into m_promotions.
 */
#include "catalogue/v_table_promotions.h"

#include "models/promotion.h"

#include <QLocale>

namespace vantro {

namespace promotions_table_detail {

constexpr int kStackedRowHeight = 104;
constexpr int kRowHeight = 50;

QString startText(const Promotion &promotion) {
    return promotion.startDate ? VTablePromotions::dateText(promotion.startDate)
                               : QStringLiteral("No Start Date");
}

QString endText(const Promotion &promotion) {
    return promotion.endDate ? VTablePromotions::dateText(promotion.endDate) : QStringLiteral("No End Date");
}

} // namespace promotions_table_detail

VTablePromotions::VTablePromotions(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(registry, QStringLiteral("Allow Edit or Delete Promotions"),
                  {{QStringLiteral("Promotion Name"), CellStyle::name},
                   {.heading = QStringLiteral("Discount"), .minWindowWidth = kColumnsWidth, .whole = true},
                   {.heading = QStringLiteral("Start Date"), .minWindowWidth = kColumnsWidth, .whole = true},
                   {.heading = QStringLiteral("End Date"), .minWindowWidth = kColumnsWidth, .whole = true}},
                  parent) {
    setObjectName(QStringLiteral("VTablePromotions"));
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        // A negative row becomes a huge number in the cast, so the one comparison drops it as well
        // as a row past the end.
        if (onTap && size_t(row) < m_promotions.size())
            onTap(m_promotions[size_t(row)]);
    });
}

QString VTablePromotions::discountText(const std::optional<double> &value) {
    if (!value)
        return QStringLiteral("0.00");
    // The shortest text that reads back as the same double: 12.5 gives "12.5", 10 gives "10" and
    // gets its ".0" below. Exponents, "nan" and "inf" are left as they are.
    QString text = QString::number(*value, 'g', QLocale::FloatingPointShortest);
    // A whole number keeps one decimal place.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

QString VTablePromotions::dateText(const std::optional<QDateTime> &date) {
    if (!date)
        return {};
    return date->toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" at ") +
           date->toString(QStringLiteral("HH:mm:ss"));
}

void VTablePromotions::setPromotions(std::vector<std::shared_ptr<Promotion>> promotions) {
    m_promotions = std::move(promotions);
    makeRows();
}

void VTablePromotions::windowWidthChanged(int width) {
    const bool columns = width >= kColumnsWidth;
    // Rows are made again only when the width crosses 780: from 900 to 800 nothing happens, from
    // 800 to 779 they are rebuilt.
    if (columns == m_columns)
        return;
    m_columns = columns;
    makeRows();
}

void VTablePromotions::makeRows() {
    namespace detail = promotions_table_detail;
    setDefaultRowHeight(m_columns ? detail::kRowHeight : detail::kStackedRowHeight);
    std::vector<ManageRow> rows;
    rows.reserve(m_promotions.size());
    for (const auto &promotion : m_promotions) {
        const QString discount = discountText(promotion->discountValue) + QLatin1Char('%');
        ManageCell name{promotion->name.value_or(QString())};
        if (m_columns) {
            rows.push_back({std::move(name),
                            {discount},
                            {detail::startText(*promotion)},
                            {detail::endText(*promotion)}});
            continue;
        }
        name.subText = QStringLiteral("Discount: ") + discount + QStringLiteral("\nStart Date: ") +
                       detail::startText(*promotion) + QStringLiteral("\nEnd Date: ") +
                       detail::endText(*promotion);
        // The empty cells keep four cells in the row, one for each heading given in the
        // constructor.
        rows.push_back({std::move(name), {}, {}, {}});
    }
    setRows(std::move(rows));
}

} // namespace vantro
