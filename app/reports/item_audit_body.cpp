/*
 * Turns a nested list of categories, products and movements into flat rows and paints just those
 * in view. setCategories builds the rows, relayout gives them their vertical positions and
 * measures the columns, and painting finds the first visible row by a binary search over those
 * positions. rowTexts is the one source of texts for measuring, painting and paintedCells, so the
 * three agree on wording. The rows hold bare pointers into the caller's Json, so a new list must
 * be set before the former one is destroyed. Changes to rows or row heights need a relayout, since
 * m_tops and the column needs are stored, not computed on demand.
 */
#include "reports/item_audit_body.h"

#include "components/theme/theme_service.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_screen.h"
#include "reports/report_values.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace vantro {

namespace {

constexpr int kAuditCardPadding = 16;

// A number is formatted directly and a text is parsed first, so both 3.5 and "3.5" can be shown as
// a quantity. A missing member, a null or another kind falls through to 0.00.
QString auditQuantity(const Json *value) {
    double number = 0;
    if (value && value->is_number())
        return formatNumberTwoDecimals(value);
    if (value && value->is_string() && readReportDecimal(fromStd(value->get<std::string>()), number))
        return fixedDecimals(number, 2);
    return QStringLiteral("0.00");
}

} // namespace

ItemAuditBody::ItemAuditBody(QWidget *parent)
    : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("itemAuditBody"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
}

void ItemAuditBody::checkCategory(const Json &category) {
    if (!category.is_object())
        throw TypeError(QStringLiteral("A category of the item audit is not an object"));
    // The inner call is made for its check alone and its result is dropped. setCategories later
    // walks the same lists without checking them again.
    if (const Json *products = reportListMember(category, "products", "category's"))
        for (const Json &product : *products)
            reportListMember(product, "movements", "product's");
}

// Flattens the tree in display order. A category with one product and two movements gives nine
// rows: category, cardTop, product, heading, opening, two movements, closing and cardBottom.
// Dividers go in before the second and later entries, so none trails at the end. An empty list
// leaves no rows.
void ItemAuditBody::setCategories(const Json &categories) {
    m_rows.clear();
    bool firstCategory = true;
    for (const Json &category : categories) {
        if (!firstCategory)
            m_rows.push_back({nullptr, ItemAuditRowKind::sectionDivider});
        firstCategory = false;
        m_rows.push_back({&category, ItemAuditRowKind::category});
        m_rows.push_back({nullptr, ItemAuditRowKind::cardTop});
        if (const Json *products = reportMember(category, "products")) {
            bool firstProduct = true;
            for (const Json &product : *products) {
                if (!firstProduct)
                    m_rows.push_back({nullptr, ItemAuditRowKind::productDivider});
                firstProduct = false;
                m_rows.push_back({&product, ItemAuditRowKind::product});
                // The heading, opening and closing rows carry the product's pointer too, since the
                // two balances are read from the product and not from a movement.
                m_rows.push_back({&product, ItemAuditRowKind::heading});
                m_rows.push_back({&product, ItemAuditRowKind::opening});
                if (const Json *movements = reportMember(product, "movements"))
                    for (const Json &movement : *movements)
                        m_rows.push_back({&movement, ItemAuditRowKind::movement});
                m_rows.push_back({&product, ItemAuditRowKind::closing});
            }
        }
        m_rows.push_back({nullptr, ItemAuditRowKind::cardBottom});
    }
    relayout();
    // A new report starts at its top; relayout alone would keep the old scroll position where the
    // new range allows it.
    verticalScrollBar()->setValue(0);
}

// Only the least row height taken from the window width matters here, with 0 standing for a width
// without limits. The comparison must run before m_windowWidth is overwritten, and the relayout
// after it, because rowHeight reads that field. Without a change in height the costly measuring of
// all rows is skipped.
void ItemAuditBody::setWindowWidth(int width) {
    const auto most = [](int w) {
        const auto heights = ReportScreen::rowHeightsAt(w);
        return heights ? heights->least : 0;
    };
    const bool same = most(width) == most(m_windowWidth);
    m_windowWidth = width;
    if (!same)
        relayout();
}

int ItemAuditBody::rowHeight(const Row &row) const {
    switch (row.kind) {
    case ItemAuditRowKind::category:
        return 40;
    case ItemAuditRowKind::sectionDivider:
        return 41;
    case ItemAuditRowKind::cardTop:
    case ItemAuditRowKind::cardBottom:
        return 12;
    case ItemAuditRowKind::product:
        return 34;
    case ItemAuditRowKind::heading:
        return ReportScreen::kHeadingRowHeight;
    case ItemAuditRowKind::productDivider:
        return 17;
    case ItemAuditRowKind::opening:
    case ItemAuditRowKind::movement:
    case ItemAuditRowKind::closing:
        break;
    }
    // One line of text: the narrow windows' least row height, else the plain one.
    const std::optional<ReportScreen::RowHeights> limits = ReportScreen::rowHeightsAt(m_windowWidth);
    return limits ? limits->least : 36;
}

// m_tops holds one entry more than there are rows: entry i is the top of row i, entry i + 1 its
// bottom, and the last one the height of the content. A category (40), a cardTop (12) and a
// product (34) give 0, 40, 52, 86. With no rows it is just 0, so its last entry can be read at all
// times.
void ItemAuditBody::relayout() {
    m_tops.assign(1, 0);
    m_tops.reserve(m_rows.size() + 1);
    int top = 0;
    const QFontMetrics plain(reportFont(12));
    const QFontMetrics heading(reportFont(12, QFont::DemiBold));
    m_movementNeed = 0;
    m_qtyNeed = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        top += rowHeight(row);
        m_tops.push_back(top);
        // The second text of a product row is its stock line, not a movement, and would widen the
        // movement column for nothing. Rows without texts may pass, as value() yields an empty
        // string for them.
        if (row.kind == ItemAuditRowKind::product || row.kind == ItemAuditRowKind::category)
            continue;
        const QFontMetrics &metrics = row.kind == ItemAuditRowKind::heading ? heading : plain;
        const QStringList texts = rowTexts(i);
        m_movementNeed = std::max(m_movementNeed, metrics.horizontalAdvance(texts.value(1)));
        m_qtyNeed = std::max(m_qtyNeed, metrics.horizontalAdvance(texts.value(2)));
    }
    // Content of 900 in a viewport of 600 scrolls from 0 to 300; content that fits gives a range
    // of 0, which hides the scroll bar.
    verticalScrollBar()->setRange(0, std::max(0, top - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    viewport()->update();
}

// Row heights do not depend on the viewport, but the scroll range and page step do, so they are
// set anew.
void ItemAuditBody::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The offsets are ignored because painting works out its positions from the scroll bar's value; a
// full repaint is enough.
void ItemAuditBody::scrollContentsBy(int, int) {
    viewport()->update();
}

// For table rows the places are fixed: 0 is the date or label, 1 the movement, 2 the quantity. The
// balance rows keep an empty text at 1 so that their amount stays at 2. For a product, place 1 is
// the stock line at the right edge. An index past the rows throws, from at().
QStringList ItemAuditBody::rowTexts(size_t index) const {
    const Row &row = m_rows.at(index);
    switch (row.kind) {
    case ItemAuditRowKind::category:
        return {shownAsSent(reportMember(*row.data, "category_name"), QStringLiteral("Uncategorized"))};
    case ItemAuditRowKind::product:
        return {shownAsSent(reportMember(*row.data, "product_name"), QStringLiteral("Unknown Product")),
                QStringLiteral("Currently in-stock: ") +
                    shownAsSent(reportMember(*row.data, "onhand"), QStringLiteral("0.00"))};
    case ItemAuditRowKind::heading:
        return {QStringLiteral("Date"), QStringLiteral("Movement"), QStringLiteral("Qty")};
    case ItemAuditRowKind::opening:
        return {QStringLiteral("Opening Balance"), QString(),
                formatNumberTwoDecimals(reportMember(*row.data, "opening_balance"))};
    case ItemAuditRowKind::closing:
        return {QStringLiteral("Closing Balance"), QString(),
                auditQuantity(reportMember(*row.data, "closing_balance"))};
    case ItemAuditRowKind::movement:
        return {shownAsSent(reportMember(*row.data, "date")), shownAsSent(reportMember(*row.data, "type")),
                auditQuantity(reportMember(*row.data, "qty"))};
    // Dividers and card edges have a null data pointer, so they must end here without reading it.
    default:
        return {};
    }
}

namespace {

struct ItemAuditBoxes {
    QRect date, movement, qty;
};

// The three columns of a product block's table in a row's content: the date two fifths, or the
// room a date and time needs when that is more; the movement and the quantity a half each of the
// rest, but the movement takes what its longest text needs ("Stock Take Difference"), from the date
// and then the quantity, leaving each the room its widest text needs.
ItemAuditBoxes itemAuditBoxes(const QRect &content, int movementText, int qtyText) {
    // Measured once, at the first call. The 16 matches the 8 pixels that the date box leaves free
    // on both sides; the 4 is slack.
    static const int dateNeed =
        QFontMetrics(reportFont(12)).horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 4 + 16;
    const int movementNeed = movementText + 4 + 8;
    const int qtyNeed = qtyText + 4 + 8;
    // With a content width of 300 and a dateNeed of 140, two fifths are 120, so the date gets 140,
    // under the cap of 150. If movementNeed is 112 and qtyNeed 52, the remaining 160 is less than
    // 164, but the date is already at its need and stays at 140.
    int dateWidth = std::min(std::max(content.width() * 2 / 5, dateNeed), content.width() / 2);
    // Where the movement and the quantity need more, the date gives way down to what it needs.
    if (content.width() - dateWidth < movementNeed + qtyNeed)
        dateWidth = std::max(dateNeed, content.width() - movementNeed - qtyNeed);
    const int rest = content.width() - dateWidth;
    // Half of the rest is the movement's minimum, and it grows only as far as the quantity can
    // spare. In the case above, rest is 160: the movement gets max(80, min(112, 108)) = 108 and
    // the quantity keeps exactly its 52.
    const int movementWidth = std::max(rest / 2, std::min(movementNeed, rest - qtyNeed));
    const int qtyWidth = rest - movementWidth;
    return {QRect(content.left() + 8, content.top(), dateWidth - 16, content.height()),
            QRect(content.left() + dateWidth, content.top(), movementWidth - 8, content.height()),
            QRect(content.left() + dateWidth + movementWidth, content.top(), qtyWidth - 8, content.height())};
}

} // namespace

int ItemAuditBody::paintedViewWidth() const {
    return viewport()->width();
}

// Reports the visible texts with their boxes and full, unshortened widths, in viewport
// coordinates. It repeats the geometry of paintEvent, so a change to row positions, padding, fonts
// or alignment there has to be made here too. Category names, dividers and card edges yield no
// cells.
std::vector<PaintedCell> ItemAuditBody::paintedCells() const {
    std::vector<PaintedCell> out;
    const int y0 = verticalScrollBar()->value();
    const int width = viewport()->width();
    const int bottom = y0 + viewport()->height();
    // upper_bound finds the first top beyond y0, and the row before it is the one that contains
    // y0. With tops 0, 40, 52, 86 and y0 = 45 it finds entry 2, so painting starts at row 1, which
    // spans 40 to 52.
    size_t index = size_t(std::upper_bound(m_tops.begin(), m_tops.end(), y0) - m_tops.begin());
    index = index == 0 ? 0 : index - 1;
    const QFontMetrics plain(reportFont(12));
    for (; index < m_rows.size() && m_tops[index] < bottom; ++index) {
        const Row &row = m_rows[index];
        const QRect rect(0, m_tops[index] - y0, width, m_tops[index + 1] - m_tops[index]);
        const QRect content = rect.adjusted(kAuditCardPadding, 0, -kAuditCardPadding, 0);
        const QStringList texts = rowTexts(index);
        switch (row.kind) {
        case ItemAuditRowKind::product:
            out.push_back({QString(), texts.value(0), content, Qt::AlignLeft,
                           QFontMetrics(reportFont(12, QFont::Bold)).horizontalAdvance(texts.value(0))});
            out.push_back({QString(), texts.value(1), content, Qt::AlignRight, plain.horizontalAdvance(texts.value(1))});
            break;
        case ItemAuditRowKind::heading:
        case ItemAuditRowKind::opening:
        case ItemAuditRowKind::movement:
        case ItemAuditRowKind::closing: {
            const QFontMetrics metrics(row.kind == ItemAuditRowKind::heading ? reportFont(12, QFont::DemiBold)
                                                                             : reportFont(12));
            const bool balance = row.kind == ItemAuditRowKind::opening || row.kind == ItemAuditRowKind::closing;
            // The needs are the widest over all rows, not just this one, which keeps the columns
            // aligned from row to row and while scrolling.
            const auto [date, movement, qty] = itemAuditBoxes(content, m_movementNeed, m_qtyNeed);
            out.push_back({QStringLiteral("Date"), texts.value(0), date, balance ? Qt::AlignRight : Qt::AlignLeft,
                           metrics.horizontalAdvance(texts.value(0))});
            out.push_back({QStringLiteral("Movement"), texts.value(1), movement, Qt::AlignRight,
                           metrics.horizontalAdvance(texts.value(1))});
            out.push_back({QStringLiteral("Qty"), texts.value(2), qty, Qt::AlignRight,
                           metrics.horizontalAdvance(texts.value(2))});
            break;
        }
        default:
            break;
        }
    }
    return out;
}

void ItemAuditBody::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    const Theme &theme = ThemeService::current();
    const int y0 = verticalScrollBar()->value();
    const int width = viewport()->width();
    const int bottom = y0 + viewport()->height();
    size_t index = size_t(std::upper_bound(m_tops.begin(), m_tops.end(), y0) - m_tops.begin());
    index = index == 0 ? 0 : index - 1;
    const QFont plain = reportFont(12);
    const QFont bold = reportFont(12, QFont::Bold);
    for (; index < m_rows.size() && m_tops[index] < bottom; ++index) {
        const Row &row = m_rows[index];
        const QRect rect(0, m_tops[index] - y0, width, m_tops[index + 1] - m_tops[index]);
        const bool inCard =
            row.kind != ItemAuditRowKind::category && row.kind != ItemAuditRowKind::sectionDivider;
        painter.save();
        QRect content = rect.adjusted(4, 0, -4, 0);
        if (inCard) {
            painter.setClipRect(rect);
            painter.setRenderHint(QPainter::Antialiasing);
            // Each row paints its own slice of the card. The rounded rectangle reaches 40 pixels
            // past the row, and the clip cuts that off together with the corners of radius 12,
            // leaving only straight sides. A cardTop does not reach upwards and a cardBottom not
            // downwards, so their corners show in their 12 pixels.
            const int above = row.kind == ItemAuditRowKind::cardTop ? 0 : 40;
            const int below = row.kind == ItemAuditRowKind::cardBottom ? 0 : 40;
            painter.setPen(QPen(theme.divider, 1));
            painter.setBrush(theme.cardColor);
            // The half-pixel inset puts the one-pixel border on pixel centres, so it is drawn
            // sharp.
            painter.drawRoundedRect(
                QRectF(rect.adjusted(0, -above, -1, below)).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            painter.setRenderHint(QPainter::Antialiasing, false);
            content = rect.adjusted(kAuditCardPadding, 0, -kAuditCardPadding, 0);
        }
        const QStringList texts = rowTexts(index);
        painter.setPen(theme.onSurface);
        switch (row.kind) {
        case ItemAuditRowKind::category:
            painter.setFont(reportFont(18, QFont::Bold));
            painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, texts.value(0));
            break;
        case ItemAuditRowKind::sectionDivider:
        case ItemAuditRowKind::productDivider:
            painter.setPen(theme.divider);
            painter.drawLine(content.left(), rect.center().y(), content.right(), rect.center().y());
            break;
        case ItemAuditRowKind::product:
            painter.setFont(bold);
            painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, texts.value(0));
            painter.setFont(plain);
            painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, texts.value(1));
            break;
        case ItemAuditRowKind::heading:
        case ItemAuditRowKind::opening:
        case ItemAuditRowKind::movement:
        case ItemAuditRowKind::closing: {
            const bool heading = row.kind == ItemAuditRowKind::heading;
            if (heading)
                painter.fillRect(content, theme.surfaceContainer);
            painter.setPen(theme.divider);
            painter.drawLine(content.left(), rect.bottom(), content.right(), rect.bottom());
            painter.setPen(heading ? theme.secondaryText : theme.onSurface);
            painter.setFont(heading ? reportFont(12, QFont::DemiBold) : plain);
            const auto [date, movement, qty] = itemAuditBoxes(content, m_movementNeed, m_qtyNeed);
            const bool balance =
                row.kind == ItemAuditRowKind::opening || row.kind == ItemAuditRowKind::closing;
            // Balance labels are set to the right of the date column, nearer to their amounts,
            // while dates and the heading start at the left.
            painter.drawText(date, (balance ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(texts.value(0), Qt::ElideRight, date.width()));
            painter.drawText(
                movement, Qt::AlignRight | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(texts.value(1), Qt::ElideRight, movement.width()));
            // The quantity is drawn whole, without an ellipsis: a shortened number would mislead,
            // and itemAuditBoxes favours this column's need over the movement's.
            painter.drawText(qty, Qt::AlignRight | Qt::AlignVCenter, texts.value(2));
            break;
        }
        // The card's outline, drawn before the switch, is all that these rows show.
        case ItemAuditRowKind::cardTop:
        case ItemAuditRowKind::cardBottom:
            break;
        }
        painter.restore();
    }
}

} // namespace vantro
