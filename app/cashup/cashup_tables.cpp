/*
 * Builds the tables of the cash-up screens: a shared model, delegate and frame, and on top of them
 * the breakdown, the paged tenders, the read-only detail and the editable counted lines. A
 * concrete table turns its records into columns and rows in rebuild() and hands them to
 * CashUpTable::setContent(), which updates the model, measures the columns and fixes the height.
 * Crossing kNarrowWidth calls rebuild() again, and the narrow form stacks figures as lines within
 * a cell. Amounts are added and subtracted as whole cents. The editable table keeps input fields
 * over its cells, so it must know whether the model was reset.
 */
#include "cashup/cashup_tables.h"

#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/record_index.h"
#include "blocs/store_registry.h"
#include "blocs/tender_type_bloc.h"
#include "cashup/cashup_text.h"
#include "cashup/cashup_widgets.h"
#include "components/column_fit.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/cents.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "pdfs/cashup_pdf.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vantro {

namespace cashup_tables_detail {

// Pixel measures shared by painting and sizing. The delegate draws a line kLineHeight high and
// fitHeight() reserves the same, so both have to follow a change here.
constexpr int kHeadingHeight = 44;
constexpr int kLineHeight = 20;
// The sum of the space above and below the lines of a row, not the space on one side.
constexpr int kRowPadding = 16;
constexpr int kFieldRowHeight = 60;
constexpr int kCellPadding = 12;

// A colour left at its default is invalid, and the delegate then draws the line in the theme's
// onSurface colour.
CashUpTableCell plainCell(const QString &text, bool numeric = false, bool bold = false, QColor color = {}) {
    return CashUpTableCell{{CashUpTableLine{text, bold, color}}, numeric};
}

CashUpTableCell amountCell(qint64 cents, bool bold = false) {
    return plainCell(cashUpAmountText(cents), true, bold);
}

// Takes counted minus expected, so a shortage is negative: 95.50 counted against 100.00 expected
// arrives as -450.
CashUpTableCell differenceCell(qint64 cents, bool bold = false) {
    const CashUpDifference difference = cashUpDifference(cents);
    return plainCell(difference.value, true, bold, difference.color);
}

// Each line of a cell in its own weight and colour, the block centred in the row.
class CashUpCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell from the model's own structure, because the display text has the lines joined
    // and carries neither weight nor per-line colour. An index of another model gets the divider
    // and no text.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        painter->save();
        // The view's grid is switched off, so this line along the lower edge is what separates the
        // rows.
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const auto *model = qobject_cast<const CashUpTableModel *>(index.model());
        if (model) {
            const CashUpTableCell &cell = model->cell(index.row(), index.column());
            const QRect area = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
            // Centres the block of lines. With 4 lines a row is 4 * 20 + 16 = 96 high, its centre
            // lies 47 below its top, and the first line starts at 47 - 40 = 7.
            int top = area.center().y() - int(cell.lines.size()) * kLineHeight / 2;
            const int align = int(cell.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            for (const CashUpTableLine &line : cell.lines) {
                const QFont font = kitFont(14, line.bold ? QFont::Bold : QFont::Normal);
                painter->setFont(font);
                // A line's own colour goes through textTone() with the current theme before it is
                // used.
                painter->setPen(line.color.isValid() ? textTone(line.color, theme) : theme.onSurface);
                painter->drawText(QRect(area.left(), top, area.width(), kLineHeight), align,
                                  QFontMetrics(font).elidedText(line.text, Qt::ElideRight, area.width()));
                top += kLineHeight;
            }
        }
        painter->restore();
    }

    // The width that shows every line of the cell whole (the column sizing reads it).
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Measures with the same font as paint(), bold lines in bold, since a different font here
        // would leave a column too narrow and its text elided.
        int width = 0;
        if (const auto *model = qobject_cast<const CashUpTableModel *>(index.model()))
            for (const CashUpTableLine &line : model->cell(index.row(), index.column()).lines)
                width = std::max(width, QFontMetrics(kitFont(14, line.bold ? QFont::Bold : QFont::Normal))
                                            .horizontalAdvance(line.text));
        // The padding counts twice because paint() takes it off both sides, and one pixel is to
        // spare: text 80 wide asks for 80 + 24 + 1 = 105, which leaves 81 for drawing.
        return {width + 2 * kCellPadding + 1, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

} // namespace cashup_tables_detail

QString CashUpTableCell::text() const {
    QStringList texts;
    for (const CashUpTableLine &line : lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

// Replaces the content and returns true when the model was reset. A reset happens when the number
// of columns or rows changes; with the same shape a data change is signalled instead, so widgets
// set on the view's cells survive. Callers that keep such widgets depend on the result.
bool CashUpTableModel::setContent(std::vector<CashUpTableColumn> columns, std::vector<CashUpTableRow> rows) {
    const bool sameShape = columns.size() == m_columns.size() && rows.size() == m_rows.size();
    if (!sameShape) {
        beginResetModel();
        m_columns = std::move(columns);
        m_rows = std::move(rows);
        endResetModel();
        return true;
    }
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    // An empty table has no valid corner indexes, so no change is signalled for it.
    if (!m_rows.empty() && !m_columns.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
    if (!m_columns.empty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    return false;
}

// Checks against the row's own length and not the column count, so a row shorter than the heading
// reads as empty cells.
const CashUpTableCell &CashUpTableModel::cell(int row, int column) const {
    // Static, so that the reference returned for a position outside the table stays valid.
    static const CashUpTableCell empty;
    if (row < 0 || size_t(row) >= m_rows.size() || column < 0 || size_t(column) >= m_rows[size_t(row)].size())
        return empty;
    return m_rows[size_t(row)][size_t(column)];
}

// The model is flat: a valid parent is a cell, and cells have no children.
int CashUpTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CashUpTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Gives the cell by role for readers other than the delegate, which fetches the cell itself.
QVariant CashUpTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    const CashUpTableCell &shown = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return shown.text();
    case Qt::TextAlignmentRole:
        return int(shown.numeric ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // One role can carry one colour, so the last line decides; in a stacked cell that ends
        // with the difference, it is the colour of the difference.
        return shown.lines.empty() ? QVariant() : QVariant(shown.lines.back().color);
    default:
        return {};
    }
}

QVariant CashUpTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= m_columns.size())
        return {};
    const CashUpTableColumn &column = m_columns[size_t(section)];
    if (role == Qt::DisplayRole)
        return column.heading;
    if (role == Qt::TextAlignmentRole)
        return int(column.numeric ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignVCenter);
    if (role == Qt::FontRole)
        return kitFont(15, QFont::Medium);
    return {};
}

// Sets up a view that neither scrolls nor edits by itself. The content is left to the derived
// classes, because a virtual rebuild() called from here would not reach them yet.
CashUpTable::CashUpTable(QWidget *parent)
    : QFrame(parent)
    , m_model(new CashUpTableModel(this)) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeService::current().cardColor);
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new cashup_tables_detail::CashUpCellDelegate(m_view));
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setFrameShape(QFrame::NoFrame);
    // No scroll bars are needed downwards, because fitHeight() makes the table as tall as all its
    // rows; a surrounding area has to do the scrolling.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setFixedHeight(cashup_tables_detail::kHeadingHeight);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setSectionsClickable(false);
    // Columns by their content; names give way when there is no width to spare.
    m_fit = new ColumnFit(*m_view, false);
    layout->addWidget(m_view);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The one way for derived tables to change what is shown. The column flags are read before the
// vectors are moved away, and the measuring follows the model update because it needs the new
// content. The result is the model's: true after a reset.
bool CashUpTable::setContent(std::vector<CashUpTableColumn> columns, std::vector<CashUpTableRow> rows) {
    // Figures must stay readable, so numeric columns are not cut, nor are those marked whole. In
    // the wide tenders table the transaction and the tender name may give way, the date and the
    // amount may not.
    for (size_t column = 0; column < columns.size(); ++column)
        m_fit->setMayCut(int(column), !columns[column].numeric && !columns[column].whole);
    const bool reset = m_model->setContent(std::move(columns), std::move(rows));
    m_fit->remeasure();
    fitHeight();
    return reset;
}

// Sets the height of the rows and then of the whole table. It has to run after a change of content
// even when the shape stayed the same, because a cell can gain or lose lines without a new row.
void CashUpTable::fitHeight() {
    namespace detail = cashup_tables_detail;
    int height = detail::kHeadingHeight;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // Starting at one gives a row without text the height of a single line.
        size_t lines = 1;
        for (int column = 0; column < m_model->columnCount(); ++column)
            lines = std::max(lines, m_model->cell(row, column).lines.size());
        // The tallest cell decides, but the view's default row height is the minimum. With a
        // default of 60, one line needs 36 and gets 60, while four lines need 96 and get 96.
        const int rowHeight = std::max(int(lines) * detail::kLineHeight + detail::kRowPadding,
                                       m_view->verticalHeader()->defaultSectionSize());
        m_view->verticalHeader()->resizeSection(row, rowHeight);
        height += rowHeight;
    }
    // The rows and the heading inside the table's frame and the margins around the view.
    const QMargins margins = layout()->contentsMargins();
    setFixedHeight(height + margins.top() + margins.bottom() + 2 * frameWidth());
}

// Takes the width of the window rather than of the table, so tables in the same window switch to
// the narrow form together. Rebuilding happens when the limit is crossed, not at each resize.
void CashUpTable::readWidth() {
    const QWidget *top = window();
    const bool narrow = (top ? top->width() : width()) < kNarrowWidth;
    if (narrow == m_narrow)
        return;
    // Must be stored before rebuild(), which can change the height or show the table and so lead
    // back here through the events; the nested call then finds nothing new.
    m_narrow = narrow;
    rebuild();
}

void CashUpTable::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    readWidth();
}

// While the table was being built it may not have been in its final window, so the width is read
// again when it appears.
void CashUpTable::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    readWidth();
}

// ---- Breakdown ----------------------------------------------------------------------------------

VTableCashUpBreakdown::VTableCashUpBreakdown(QWidget *parent)
    : CashUpTable(parent) {
    setObjectName(QStringLiteral("cashUpBreakdownTable"));
    rebuild();
}

void VTableCashUpBreakdown::setValues(const CashUpBreakdown &values) {
    m_values = values;
    rebuild();
}

// The narrow form is one column with a single cell of five lines, the wide form five columns; as
// the column count differs, switching between them resets the model.
void VTableCashUpBreakdown::rebuild() {
    namespace detail = cashup_tables_detail;
    const qint64 sales = m_values.salesTotal();
    const qint64 total = m_values.total();
    if (isNarrow()) {
        CashUpTableCell cell{{{QStringLiteral("Cash"), true, {}},
                              {QStringLiteral("Amount: ") + cashUpAmountText(sales)},
                              {QStringLiteral("Tips Total: ") + cashUpAmountText(m_values.tips)},
                              {QStringLiteral("Petty Cash Total: ") + cashUpAmountText(m_values.pettyCash)},
                              {QStringLiteral("Total: ") + cashUpAmountText(total)}},
                             false};
        setContent({{QString()}}, {{cell}});
        return;
    }
    setContent({{QString()},
                {QStringLiteral("Sales Total"), true},
                {QStringLiteral("Tips Total"), true},
                {QStringLiteral("Petty Cash Total"), true},
                {QStringLiteral("Total"), true}},
               {{detail::plainCell(QStringLiteral("Cash"), false, true), detail::amountCell(sales),
                 detail::amountCell(m_values.tips), detail::amountCell(m_values.pettyCash),
                 detail::amountCell(total)}});
}

// ---- Tenders ------------------------------------------------------------------------------------

VTableCashUpTenders::VTableCashUpTenders(StoreRegistry &registry, QWidget *parent)
    : CashUpTable(parent)
    , m_baskets(std::make_unique<RecordIndex<Basket>>(
          registry.get<BasketBloc>().basketBox(),
          std::vector<RecordIndex<Basket>::KeyOf>{[](const Basket &basket) { return basket.guid; }})) {
    setObjectName(QStringLiteral("cashUpTendersTable"));
    // There are no tenders yet; rebuild() shows the table once setTenders() brings some.
    hide();
}

VTableCashUpTenders::~VTableCashUpTenders() = default;

void VTableCashUpTenders::setTenders(std::vector<std::shared_ptr<Tender>> tenders) {
    m_tenders = std::move(tenders);
    rebuild();
}

// Makes a row from each tender that is not null, in the order given, and looks up its basket for
// the status and the document number.
void VTableCashUpTenders::rebuild() {
    namespace detail = cashup_tables_detail;
    setVisible(!m_tenders.empty());
    std::vector<CashUpTableRow> rows;
    rows.reserve(m_tenders.size());
    for (const auto &tender : m_tenders) {
        if (!tender)
            continue;
        std::shared_ptr<Basket> basket;
        // The 0 names the first key the index was built with, the basket's guid. A tender without
        // a guid, or whose basket is not found, keeps a null basket and is still listed.
        if (tender->basketGuid) {
            const auto found = m_baskets->find(0, *tender->basketGuid);
            if (!found.empty())
                basket = found.front();
        }
        // Without a basket the label is made from an absent status, and the document number in
        // brackets is left out.
        QString transaction = cashupStatusLabel(basket ? basket->status : std::nullopt);
        if (basket)
            transaction +=
                QStringLiteral(" (") + basket->documentNumber.value_or(QString()) + QLatin1Char(')');
        const QString title = tender->title.value_or(QString());
        const QString date = cashUpDateText(tender->createdAt.value_or(QDateTime::currentDateTime()));
        const qint64 amount = cashUpCents(tender->amount.value_or(0.0));
        // The rows and the headings below must choose the same form: one stacked cell goes with
        // one column, four cells with four.
        if (isNarrow()) {
            rows.push_back({CashUpTableCell{{{transaction, true, {}},
                                             {title},
                                             {date},
                                             {QStringLiteral("Amount: ") + cashUpAmountText(amount)}},
                                            false}});
        } else {
            rows.push_back({detail::plainCell(transaction, false, true), detail::plainCell(title),
                            detail::plainCell(date), detail::amountCell(amount)});
        }
    }
    if (isNarrow())
        setContent({{QStringLiteral("Transaction")}}, std::move(rows));
    else
        setContent({{QStringLiteral("Transaction")},
                    {QStringLiteral("Tender")},
                    {QStringLiteral("Date"), false, true},
                    {QStringLiteral("Amount"), true}},
                   std::move(rows));
}

// ---- Figures -----------------------------------------------------------------------------------

CashUpTenderFigures::CashUpTenderFigures(StoreRegistry &registry, QWidget *parent)
    : QWidget(parent) {
    // Stacks the breakdown, one page of tenders, the bar with the total and the pager. showPage()
    // comes last because it writes to the labels and arrows created before it.
    auto *figures = new QVBoxLayout(this);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(12);
    figures->addWidget(cashUpDivider(Qt::Horizontal, this));
    figures->addWidget(cashUpSectionLabel(QStringLiteral("CASH BREAKDOWN"), this));
    m_breakdownTable = new VTableCashUpBreakdown(this);
    figures->addWidget(m_breakdownTable);
    figures->addWidget(cashUpDivider(Qt::Horizontal, this));
    figures->addWidget(cashUpSectionLabel(QStringLiteral("TRANSACTIONS"), this));
    m_tendersTable = new VTableCashUpTenders(registry, this);
    figures->addWidget(m_tendersTable);
    QFrame *totalBar = cashUpCard("tendersTotalBar", this);
    auto *totalRow = new QHBoxLayout(totalBar);
    totalRow->setContentsMargins(16, 10, 16, 10);
    totalRow->addWidget(cashUpText(QStringLiteral("Total"), 14, QFont::Bold, nullptr, totalBar));
    totalRow->addStretch(1);
    m_total = cashUpText(QString(), 14, QFont::Bold, "tendersTotal", totalBar);
    totalRow->addWidget(m_total);
    figures->addWidget(totalBar);
    auto *pagerRow = new QHBoxLayout;
    pagerRow->addStretch(1);
    m_pageBack = new VPagerArrow(
        icons::chevronLeft, [this] { previousPage(); }, this);
    m_pageBack->setObjectName(QStringLiteral("tendersPageBack"));
    pagerRow->addWidget(m_pageBack);
    m_pageText = cashUpText(QString(), 13, QFont::Medium, "tendersPage", this);
    pagerRow->addWidget(m_pageText);
    m_pageForward = new VPagerArrow(
        icons::chevronRight, [this] { nextPage(); }, this);
    m_pageForward->setObjectName(QStringLiteral("tendersPageForward"));
    pagerRow->addWidget(m_pageForward);
    pagerRow->addStretch(1);
    figures->addLayout(pagerRow);
    showPage();
}

void CashUpTenderFigures::setBreakdown(const CashUpBreakdown &breakdown) {
    m_breakdownTable->setValues(breakdown);
}

// The page is not set back to the first one; showPage() brings it into range when the new list is
// shorter.
void CashUpTenderFigures::setTenders(std::vector<std::shared_ptr<Tender>> tenders) {
    m_tenders = std::move(tenders);
    showPage();
}

// Brings the table, the total and the pager in line with the tenders and the current page. It has
// to follow a change of either.
void CashUpTenderFigures::showPage() {
    m_pager.count = qsizetype(m_tenders.size());
    // Must come before from() and to() are used, since a page beyond a shortened list would give
    // iterators outside the vector.
    m_pager.clamp();
    m_tendersTable->setTenders(std::vector<std::shared_ptr<Tender>>(m_tenders.begin() + m_pager.from(),
                                                                    m_tenders.begin() + m_pager.to()));
    // The sum runs over all the tenders and not just the page, so it stays the same while paging.
    // A missing amount counts as 0: 12.50, none and -2.50 give 1250 + 0 - 250 = 1000 cents.
    qint64 total = 0;
    for (const auto &tender : m_tenders)
        if (tender)
            total = addCents(total, cashUpCents(tender->amount.value_or(0.0)));
    m_total->setText(cashUpAmountText(total));
    m_pageText->setText(m_pager.text());
    m_pageBack->setEnabledFlag(m_pager.canGoBack());
    m_pageForward->setEnabledFlag(m_pager.canGoForward());
}

// At the last page forward() reports false and nothing is drawn again.
void CashUpTenderFigures::nextPage() {
    if (m_pager.forward())
        showPage();
}

void CashUpTenderFigures::previousPage() {
    if (m_pager.back())
        showPage();
}

// A hidden table gets no resize events of its own, so an owner can pass on a change of width to
// both tables here.
void CashUpTenderFigures::readWidth() {
    m_breakdownTable->readWidth();
    m_tendersTable->readWidth();
}

// ---- Lines --------------------------------------------------------------------------------------

std::shared_ptr<CashUp> overviewCashUp(const db::Box<CashUp> &cashUps) {
    // The first cash-up at step 2 in the order of the box is taken, and null is returned when
    // there is none.
    for (const auto &cashUp : cashUps.values())
        if (cashUp && cashUp->step == 2)
            return cashUp;
    return nullptr;
}

std::vector<std::shared_ptr<CashUpLine>> cashUpLinesOf(const db::Box<CashUpLine> &lines,
                                                       const CashUp &cashUp) {
    std::vector<std::shared_ptr<CashUpLine>> out;
    // Without this check a cash-up with no guid would collect the lines that have none either, as
    // two absent values compare equal.
    if (!cashUp.guid)
        return out;
    for (const auto &line : lines.values())
        if (line && line->cashupGuid == cashUp.guid)
            out.push_back(line);
    return out;
}

VTableCashUpDetail::VTableCashUpDetail(StoreRegistry &registry, std::shared_ptr<CashUp> cashUp,
                                       QWidget *parent)
    : CashUpTable(parent)
    , m_registry(registry)
    , m_cashUp(std::move(cashUp)) {
    setObjectName(QStringLiteral("cashUpDetailTable"));
    redraw();
}

VTableCashUpDetail::~VTableCashUpDetail() = default;

// For owners whose stored lines have changed: the lines are read from the box anew in rebuild(),
// and this table connects to no store itself.
void VTableCashUpDetail::redraw() {
    rebuild();
}

// Shows the stored lines of one cash-up with a total row at the end. Names come from the line
// itself, so they do not depend on the tender types that exist now.
void VTableCashUpDetail::rebuild() {
    namespace detail = cashup_tables_detail;
    // The shared pointer keeps the object alive after its removal from the box, so being non-null
    // is not enough; a removed cash-up empties and hides the table.
    if (!m_cashUp || !m_cashUp->isInBox()) {
        setContent({}, {});
        hide();
        return;
    }
    show();
    const auto lines = cashUpLinesOf(m_registry.get<CashUpBloc>().cashUpLineBox(), *m_cashUp);
    const bool narrow = isNarrow();
    std::vector<CashUpTableRow> rows;
    rows.reserve(lines.size() + 1);
    for (const auto &line : lines) {
        const qint64 declared = cashUpCents(line->declared.value_or(0.0));
        const qint64 calculated = cashUpCents(line->calculated.value_or(0.0));
        // Both amounts become whole cents before they are subtracted, which keeps binary fractions
        // out of the difference: 20.10 against 20.00 is 2010 - 2000 = 10.
        const CashUpDifference difference = cashUpDifference(declared - calculated);
        const QString name = line->tenderName.value_or(QString());
        if (narrow) {
            rows.push_back({CashUpTableCell{
                {{name, true, {}},
                 {QStringLiteral("Counted: ") + cashUpAmountText(declared)},
                 {QStringLiteral("Expected: ") + cashUpAmountText(calculated)},
                 {QStringLiteral("Difference: ") + difference.value, false, difference.color}},
                false}});
        } else {
            rows.push_back({detail::plainCell(name, false, true), detail::amountCell(declared),
                            detail::amountCell(calculated), detail::differenceCell(declared - calculated)});
        }
    }
    // The totals come from the lines and not from the texts of the rows, so both forms of the
    // table show the same sums.
    const CashUpLineTotals totals = cashUpLineTotals(lines);
    const CashUpDifference difference = cashUpDifference(totals.difference());
    if (narrow) {
        rows.push_back(
            {CashUpTableCell{{{QStringLiteral("Total"), true, {}},
                              {QStringLiteral("Expected: ") + cashUpAmountText(totals.calculated), true, {}},
                              {QStringLiteral("Difference: ") + difference.value, true, difference.color}},
                             false}});
        setContent({{QStringLiteral("Tender Details")}}, std::move(rows));
        return;
    }
    rows.push_back({detail::plainCell(QStringLiteral("Total"), false, true),
                    detail::amountCell(totals.declared, true), detail::amountCell(totals.calculated, true),
                    detail::differenceCell(totals.difference(), true)});
    setContent({{QStringLiteral("Tender")},
                {QStringLiteral("Amount Counted"), true},
                {QStringLiteral("Amount Expected"), true},
                {QStringLiteral("Difference"), true}},
               std::move(rows));
}

VTableCashUp::VTableCashUp(const ScreenContext &context, Callbacks callbacks, QWidget *parent)
    : CashUpTable(parent)
    , m_context(context)
    , m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("cashUpLinesTable"));
    // Gives the rows room for an input field; fitHeight() takes this value as the minimum.
    view()->verticalHeader()->setDefaultSectionSize(cashup_tables_detail::kFieldRowHeight);
    auto &registry = m_context.registry;
    // The rows depend on three stores: the lines, the names of the tender types and the blind
    // setting. With this table as the receiver the connections end when it is destroyed.
    connect(&registry.get<CashUpBloc>(), &Bloc::changed, this, &VTableCashUp::redraw);
    connect(&registry.get<TenderTypeBloc>(), &Bloc::changed, this, &VTableCashUp::redraw);
    connect(&registry.get<GeneralSettingBloc>(), &Bloc::changed, this, &VTableCashUp::redraw);
    redraw();
}

VTableCashUp::~VTableCashUp() = default;

// Returns null for a row without a field, which includes the total row.
VTextFieldCurrencyCashup *VTableCashUp::countedField(int row) const {
    return row >= 0 && size_t(row) < m_fields.size() ? m_fields[size_t(row)] : nullptr;
}

// Reads the lines from the store again and then rebuilds. A change of width goes straight to
// rebuild() and works with the lines read here last.
void VTableCashUp::redraw() {
    m_lines.clear();
    const std::shared_ptr<CashUp> cashUp = overviewCashUp(m_context.registry.get<CashUpBloc>().cashUpBox());
    if (cashUp)
        m_lines = cashUpLinesOf(m_context.registry.get<CashUpBloc>().cashUpLineBox(), *cashUp);
    if (!cashUp) {
        setContent({}, {});
        // The reset makes the view drop the widgets on its cells, so the pointers kept here must
        // go with them.
        m_fields.clear();
        hide();
        return;
    }
    rebuild();
}

// Fills the table from m_lines and places a field over the counted cell of each line. Fields are
// kept as long as the shape stays the same, so storing an amount does not replace the field that
// is in use.
void VTableCashUp::rebuild() {
    namespace detail = cashup_tables_detail;
    StoreRegistry &registry = m_context.registry;
    QHash<QString, QString> names;
    // Types without a guid cannot be matched and are passed over; for a guid that occurs twice,
    // the first name stays.
    for (const auto &type : registry.get<TenderTypeBloc>().tenderTypeBox().values())
        if (type && type->guid && !names.contains(*type->guid))
            names.insert(*type->guid, type->name.value_or(QString()));
    bool typeGone = false;
    // A line without a type guid counts as gone too. Past this check the guid of each line can be
    // dereferenced, as the naming of the rows below does.
    for (const auto &line : m_lines)
        if (!line->tenderTypeGuid || !names.contains(*line->tenderTypeGuid))
            typeGone = true;
    if (typeGone) {
        // The payment methods changed under the cash-up: its lines no longer add up.
        setContent({}, {});
        m_fields.clear();
        hide();
        // Several stores can signal before the event loop runs again, and the flag lets one check
        // stand for them all. The zero timer moves the callback out of the signal being handled,
        // and it does not fire if the table is destroyed first.
        if (!m_checkPending) {
            m_checkPending = true;
            QTimer::singleShot(0, this, &VTableCashUp::tenderTypesGone);
        }
        return;
    }
    // redraw() deals with a missing cash-up itself; this covers a rebuild that comes from a change
    // of width.
    if (m_lines.empty() && !overviewCashUp(registry.get<CashUpBloc>().cashUpBox())) {
        hide();
        return;
    }
    show();
    // In a blind cash-up the expected amounts and the differences are left out. The setting is
    // read at each rebuild, so switching it takes effect while the table is open.
    m_blind = registry.get<GeneralSettingBloc>().isSettingEnabled(QStringLiteral("blind_cashup"));
    const bool narrow = isNarrow();
    const bool figures = !m_blind;
    // Expected and difference are columns in the wide form and extra lines under the tender name
    // in the narrow one. The wide table has four columns, or two when blind; the narrow one has
    // two in both cases, so there the setting changes row heights but does not reset the model.
    const bool figureColumns = figures && !narrow;

    std::vector<CashUpTableColumn> columns{{QStringLiteral("Tender")},
                                           {QStringLiteral("Amount Counted"), true}};
    if (figureColumns) {
        columns.push_back({QStringLiteral("Amount Expected"), true});
        columns.push_back({QStringLiteral("Difference"), true});
    }
    std::vector<CashUpTableRow> rows;
    rows.reserve(m_lines.size() + 1);
    for (const auto &line : m_lines) {
        const qint64 declared = cashUpCents(line->declared.value_or(0.0));
        const qint64 calculated = cashUpCents(line->calculated.value_or(0.0));
        CashUpTableCell tender{{{names.value(*line->tenderTypeGuid), true, {}}}, false};
        if (figures && narrow) {
            const CashUpDifference difference = cashUpDifference(declared - calculated);
            tender.lines.push_back({QStringLiteral("Expected: ") + cashUpAmountText(calculated)});
            tender.lines.push_back(
                {QStringLiteral("Difference: ") + difference.value, false, difference.color});
        }
        // The counted cell has no lines, because the field placed over it shows the amount.
        CashUpTableRow row{tender, CashUpTableCell{{}, true}};
        if (figureColumns) {
            row.push_back(detail::amountCell(calculated));
            row.push_back(detail::differenceCell(declared - calculated));
        }
        rows.push_back(std::move(row));
    }
    // The total row has no field: its counted cell is plain text, and it always comes after the
    // lines, so the row number of a line is also its index in m_lines.
    const CashUpLineTotals totals = cashUpLineTotals(m_lines);
    CashUpTableCell total{{{QStringLiteral("Total"), true, {}}}, false};
    if (figures && narrow) {
        const CashUpDifference difference = cashUpDifference(totals.difference());
        total.lines.push_back({QStringLiteral("Expected: ") + cashUpAmountText(totals.calculated)});
        total.lines.push_back({QStringLiteral("Difference: ") + difference.value, true, difference.color});
    }
    CashUpTableRow totalRow{total, detail::amountCell(totals.declared, true)};
    if (figureColumns) {
        totalRow.push_back(detail::amountCell(totals.calculated, true));
        totalRow.push_back(detail::differenceCell(totals.difference(), true));
    }
    rows.push_back(std::move(totalRow));

    const bool reset = setContent(std::move(columns), std::move(rows));
    if (reset)
        m_fields.clear(); // the view let go of its cell widgets
    // Creates the missing fields: all of them after a reset, none when the shape was kept. With
    // three lines and an empty list it makes rows 0 to 2.
    for (size_t i = m_fields.size(); i < m_lines.size(); ++i) {
        auto *field = new VTextFieldCurrencyCashup(m_context.toasts);
        field->setNumberKind(NumberKind::SignedMoney);
        field->setObjectName(QStringLiteral("countedField%1").arg(i));
        // The field remembers its row and not its line, because m_lines is read anew at each
        // redraw while the field may stay.
        const int row = int(i);
        field->setOnSubmitted([this, row](const QString &text) { submitCounted(row, text); });
        // The view takes ownership of the field, and a model reset removes it.
        view()->setIndexWidget(model().index(row, 1), field);
        m_fields.push_back(field);
    }
    // Kept fields are written as well, since after a redraw the same row can hold another line or
    // another amount.
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_fields[i]->setText(storedAmountText(m_lines[i]->declared.value_or(0.0)));
    // setContent() has measured already, but before new fields were in place and had their text.
    columnFit().remeasure(); // the fields' room
}

// Takes the submitted text of a row to its line and the store. There are three outcomes: a refused
// number stays in the field marked, unreadable text is replaced by the line's amount, and a good
// number is saved and reported to the owner.
void VTableCashUp::submitCounted(int row, const QString &text) {
    if (row < 0 || size_t(row) >= m_lines.size())
        return;
    // Holding the line by its own shared pointer matters, because saving can trigger redraw(),
    // which empties m_lines.
    const std::shared_ptr<CashUpLine> line = m_lines[size_t(row)];
    VTextFieldCurrencyCashup *field = countedField(row);
    const TypedNumber number = readNumber(text, NumberKind::SignedMoney);
    // The message is empty when the number is not refused, so a mark from an earlier attempt does
    // not stay beside a new entry.
    if (field)
        field->markRefused(number.refused() ? number.message : QString(), &m_context.toasts);
    // A number beyond what the field takes stays in it, marked, and the line keeps its amount.
    if (number.refused())
        return;
    if (!number.fine()) {
        // Not a number: the line keeps its amount, and the field shows it again.
        if (field)
            field->setText(storedAmountText(line->declared.value_or(0.0)));
        return;
    }
    // The value goes through whole cents, so the line holds no fraction of a cent: 12.5 becomes
    // 1250 and then 12.5 again.
    line->declared = amountOfCents(centsOf(number.value));
    // Saving can set off listeners that close the screen, so the table checks that it still exists
    // before it uses its callbacks.
    QPointer<VTableCashUp> self(this);
    try {
        m_context.registry.get<CashUpBloc>().saveCashUpLine(line);
    } catch (...) {
        // The line keeps the amount it has stored, and the field shows it again.
        const std::exception_ptr error = std::current_exception();
        if (field)
            field->setText(storedAmountText(line->declared.value_or(0.0)));
        tellCashUpNotStored(m_context.registry, m_context.toasts,
                            QStringLiteral("The counted amount was not stored"), error);
        return;
    }
    if (self && m_callbacks.onAmountChanged)
        m_callbacks.onAmountChanged();
}

// Runs from the timer set in rebuild(): it tells the owner first and then shows the toast.
void VTableCashUp::tenderTypesGone() {
    // Cleared before the callback, as the table may not exist afterwards, and so that a later
    // change of the types can schedule a check again.
    m_checkPending = false;
    // The caller may close the screen (and this table) when it goes back to counting.
    ToastPresenter &toasts = m_context.toasts;
    if (m_callbacks.onTenderTypesChanged)
        m_callbacks.onTenderTypesChanged();
    // From here on the function uses the local reference and no members, which keeps it valid if
    // the callback has destroyed the table.
    ToastOptions options;
    options.autoCloseDurationMs = scaledMs(durations().cashupTenderTypesToastMs);
    VToastError::showToast(
        toasts,
        QStringLiteral("Payment methods may have changed since you started the cash up. Please try again."),
        QStringLiteral("An unexpected error occurred."), options);
}

} // namespace vantro
