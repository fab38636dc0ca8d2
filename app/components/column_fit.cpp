/*
 * Gives a table's columns widths that fill its viewport, cutting the columns that may be cut when
 * the texts need more. ColumnFit measures headings and a sample of rows, joins the results with
 * the limits set per column, and hands them to fitColumnWidths, which is plain arithmetic without
 * widgets. Model, font and style changes mark the measurements stale, and the next apply()
 * measures again; a mere resize or a new limit reuses them. The model has to be on the view before
 * ColumnFit is constructed, because its signals are connected there. TextWidths is a separate,
 * quicker way to measure texts, adding up remembered character widths.
 */
#include "components/column_fit.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QtMath>
#include <algorithm>
#include <numeric>

namespace vantro {

namespace {

// Shares `amount` out over `count` columns as evenly as whole pixels allow, the later ones taking
// the odd pixels.
int columnFitShare(int amount, int count, int index) {
    // 11 over 3 gives 3, 4, 4: the remainder of 2 goes to the last two. The count must not be
    // zero; the caller returns early when no column is shown.
    return amount / count + (index >= count - amount % count ? 1 : 0);
}

} // namespace

// Hidden columns get 0 throughout. There are three outcomes: all wants fit and the spare width is
// shared out; not even the floors fit; or the cuttable columns are trimmed to a common cap. With
// `mayOverflow` the result can be wider than `width`, and the table is then left to scroll.
std::vector<int> fitColumnWidths(const std::vector<ColumnNeed> &columns, int width, bool mayOverflow) {
    const size_t n = columns.size();
    std::vector<int> want(n, 0);
    std::vector<int> floor(n, 0);
    int shown = 0;
    for (size_t i = 0; i < n; ++i) {
        if (columns[i].hidden)
            continue;
        ++shown;
        want[i] = std::max({columns[i].content, columns[i].least, 0});
        // A column that may not be cut has its full want as its floor. The want is already at
        // least `least` and 0, so the clamp's bounds are in order.
        floor[i] = columns[i].mayCut ? std::clamp(columns[i].least, 0, want[i]) : want[i];
    }
    width = std::max(width, 0);
    const int total = std::accumulate(want.begin(), want.end(), 0);
    // Leaves before the sharing below would divide by zero.
    if (shown == 0)
        return want;
    if (total <= width) {
        // Everything whole: the rest of the width goes evenly to every shown column.
        std::vector<int> out = want;
        int index = 0;
        for (size_t i = 0; i < n; ++i)
            if (!columns[i].hidden)
                out[i] += columnFitShare(width - total, shown, index++);
        return out;
    }
    const int floors = std::accumulate(floor.begin(), floor.end(), 0);
    if (floors >= width) {
        // Zero floors return here as well, which keeps the scaling below from dividing by zero.
        if (mayOverflow || floors == 0)
            return floor;
        // No room even for the floors and no scrolling: every column gives way alike.
        std::vector<int> out(n, 0);
        int given = 0;
        int last = -1;
        for (size_t i = 0; i < n; ++i) {
            if (columns[i].hidden)
                continue;
            // Scaled in 64 bits, so the product cannot overflow, and rounded down. Floors of 50,
            // 50 and 50 in a width of 100 give 33 each.
            out[i] = int(qint64(floor[i]) * width / floors);
            given += out[i];
            last = int(i);
        }
        // The last shown column takes what the rounding lost, 34 in that example, so that the
        // widths add up to exactly `width`.
        if (last >= 0)
            out[size_t(last)] += width - given;
        return out;
    }
    // The cut columns share what the others leave: each at most a common cap (so the widest give
    // way first), never below its floor.
    int budget = width;
    // Here the floors add up to less than the width and the wants to more, so a cap of 0 fits the
    // budget and a cap of the widest want does not. The search below relies on both. Example:
    // three cuttable columns want 100, 200 and 300 with floors of 40 in a width of 451; the cap
    // becomes 175, giving 100, 175 and 175 with one pixel left.
    int widest = 0;
    for (size_t i = 0; i < n; ++i) {
        if (columns[i].hidden)
            continue;
        if (columns[i].mayCut)
            widest = std::max(widest, want[i]);
        else
            budget -= want[i];
    }
    // The width taken at a given cap; it does not shrink as the cap grows, which is what lets the
    // cap be found by halving.
    const auto takenAt = [&](int cap) {
        int taken = 0;
        for (size_t i = 0; i < n; ++i)
            if (!columns[i].hidden && columns[i].mayCut)
                taken += std::min(want[i], std::max(floor[i], cap));
        return taken;
    };
    int low = 0;
    int high = widest;
    while (low < high) { // the largest cap whose widths fit the budget
        // Rounded up, so that `low = mid` makes progress when the two bounds are neighbours;
        // rounded down, the loop would not end.
        const int mid = low + (high - low + 1) / 2;
        if (takenAt(mid) <= budget)
            low = mid;
        else
            high = mid - 1;
    }
    std::vector<int> out = want;
    for (size_t i = 0; i < n; ++i)
        if (!columns[i].hidden && columns[i].mayCut)
            out[i] = std::min(want[i], std::max(floor[i], low));
    // The pixels the cap leaves over go to the columns held at it.
    int left = budget - takenAt(low);
    // One pass is enough: a cap one pixel higher would have broken the budget, so fewer pixels are
    // left than there are columns able to take one. In the example the second column becomes 176
    // and the total 451.
    for (size_t i = 0; i < n && left > 0; ++i)
        if (!columns[i].hidden && columns[i].mayCut && out[i] == low && out[i] < want[i]) {
            ++out[i];
            --left;
        }
    return out;
}

// Picks at most `bound` rows in ascending order, without duplicates. A non-positive count or bound
// gives an empty list.
std::vector<int> sampledRows(int rowCount, int bound) {
    std::vector<int> rows;
    if (rowCount <= 0 || bound <= 0)
        return rows;
    if (rowCount <= bound) {
        rows.resize(size_t(rowCount));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    rows.reserve(size_t(bound));
    // Spread evenly from the first row to the last: 101 rows with a bound of 5 give 0, 25, 50, 75
    // and 100. The inner maximum avoids a division by zero for a bound of 1, which gives row 0
    // alone.
    for (int i = 0; i < bound; ++i)
        rows.push_back(int(qint64(i) * (rowCount - 1) / std::max(bound - 1, 1)));
    return rows;
}

TextWidths::TextWidths(const QFont &font)
    : m_metrics(font) {
    // A negative advance marks a character not measured yet; the sums fill these in as they meet
    // them.
    m_advances.fill(-1.0f);
}

// Adds up single characters where it can and falls back to measuring the whole text when a
// character lies outside the table. The sum leaves out kerning and ligatures, so it may differ a
// little from the shaped width.
int TextWidths::width(const QString &text) const {
    const int sum = unshaped(text);
    return sum >= 0 ? sum : qCeil(m_metrics.horizontalAdvance(text));
}

int TextWidths::width(std::string_view utf8) const {
    const int sum = unshaped(utf8);
    return sum >= 0 ? sum : width(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

// Fills the whole table ahead of use; afterwards the sums only read it. Entries measured already
// are kept.
void TextWidths::prepareLatin1() const {
    for (size_t code = 0; code < m_advances.size(); ++code)
        if (m_advances[code] < 0)
            m_advances[code] = float(m_metrics.horizontalAdvance(QChar(char16_t(code))));
}

// Returns -1 as soon as a character is outside the table, which callers must tell apart from 0,
// the width of an empty text. Rounding up happens once, on the total, so fractions do not pile up
// per character.
int TextWidths::unshaped(const QString &text) const {
    qreal sum = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= m_advances.size())
            return -1;
        float &advance = m_advances[code];
        if (advance < 0)
            advance = float(m_metrics.horizontalAdvance(c));
        sum += advance;
    }
    return qCeil(sum);
}

int TextWidths::unshaped(std::string_view utf8) const {
    qreal sum = 0;
    for (const char byte : utf8) {
        const auto code = static_cast<unsigned char>(byte);
        // In UTF-8 a byte from 0x80 up belongs to a longer sequence and is no character by itself.
        // The partial sum is dropped and the decoded text is summed from its start, which still
        // works for characters within the table.
        if (code >= 0x80)
            return unshaped(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        float &advance = m_advances[code];
        if (advance < 0)
            advance = float(m_metrics.horizontalAdvance(QChar(char16_t(code))));
        sum += advance;
    }
    return qCeil(sum);
}

namespace {

// A heading's text width in its face: the same few headings are measured for every table of a
// report, and shaping a text is most of a heading's measure. Kept per face and text (the UI thread
// alone measures).
int headingAdvance(const QFont &font, const QString &text) {
    static QHash<QString, int> advances;
    // The null character between the two parts keeps the end of the font's key from running into
    // the text.
    const QString key = font.key() + QChar(0) + text;
    const auto found = advances.constFind(key);
    if (found != advances.constEnd())
        return *found;
    // The store is emptied outright once it has grown past the limit; the headings in use are
    // simply measured again.
    if (advances.size() > 4096)
        advances.clear();
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    advances.insert(key, advance);
    return advance;
}

} // namespace

// The section width at which a heading shows whole. Without a model or a text it is 0, so the
// cells alone decide the column.
int headingNeed(const QHeaderView &header, int section) {
    const QAbstractItemModel *model = header.model();
    if (!model)
        return 0;
    const QString text = model->headerData(section, header.orientation(), Qt::DisplayRole).toString();
    if (text.isEmpty())
        return 0;
    const QVariant fontValue = model->headerData(section, header.orientation(), Qt::FontRole);
    const QFont font = fontValue.canConvert<QFont>() ? fontValue.value<QFont>() : header.font();
    // The heading cuts its text to its label's width less 4, measured in the heading's font; the
    // label is the section less the style's padding. A little more for the style's own margins.
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.section = section;
    option.orientation = header.orientation();
    option.text = text;
    option.fontMetrics = QFontMetrics(font);
    // The width of 1000 is only a probe: what the style takes off it for the label is the padding.
    // If the style gives no valid rectangle, 16 is assumed.
    option.rect = QRect(0, 0, 1000, std::max(header.height(), 20));
    const QRect label = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    const int insets = label.isValid() ? option.rect.width() - label.width() : 16;
    // A text of 100 with 12 of padding needs 120.
    return headingAdvance(font, text) + 8 + std::max(insets, 0);
}

// The view is the parent, so the object goes with it and needs no other owner. It takes the
// horizontal header over: widths set by others last only until the next apply().
ColumnFit::ColumnFit(QTableView &view, bool mayOverflow)
    : QObject(&view)
    , m_view(view)
    , m_mayOverflow(mayOverflow) {
    QHeaderView *header = view.horizontalHeader();
    // A stretched last section would override its computed width, and a larger minimum size would
    // raise narrow columns past the fit. Fixed sections cannot be dragged by the user, but
    // resizeSection() still works on them.
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
    view.viewport()->installEventFilter(this);
    // A style sheet or font that arrives with the first show measures the texts afresh.
    view.installEventFilter(this);
    header->installEventFilter(this);
    if (QAbstractItemModel *model = view.model()) {
        // A reset or a change of layout or columns is measured at once, while row and data changes
        // go through changed() and wait for the event loop.
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFit::remeasure);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFit::remeasure);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &ColumnFit::remeasureHeadings);
        connect(model, &QAbstractItemModel::columnsInserted, this, &ColumnFit::remeasure);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &ColumnFit::remeasure);
        // Rows one at a time are measured once, after the last of them.
        connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFit::changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ColumnFit::changed);
        // A change of colour alone (a highlighted row) asks for no new widths.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    // An empty list of roles means, by Qt's convention, that anything may have
                    // changed.
                    if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::FontRole) ||
                        roles.contains(Qt::DecorationRole) || roles.contains(Qt::SizeHintRole))
                        changed();
                });
    }
    remeasure();
}

namespace {

// Grows the list on demand and fills the gap with `none`: setting column 3 in an empty list makes
// four entries, the first three unset. A negative column is ignored.
template <class T> void columnFitSet(std::vector<T> &values, int column, T value, T none) {
    if (column < 0)
        return;
    if (values.size() <= size_t(column))
        values.resize(size_t(column) + 1, none);
    values[size_t(column)] = value;
}

// Columns beyond the list read as unset, so the lists need not keep step with the model's column
// count.
template <class T> T columnFitGet(const std::vector<T> &values, int column, T none) {
    return column >= 0 && size_t(column) < values.size() ? values[size_t(column)] : none;
}

} // namespace

// Like the other setters below, this changes only a limit: the widths are worked out again from
// the measurements at hand.
void ColumnFit::setMayCut(int column, bool mayCut) {
    columnFitSet(m_mayCut, column, mayCut, false);
    apply();
}

// A negative value removes the limit, and needOf() falls back to its default.
void ColumnFit::setLeast(int column, int least) {
    columnFitSet(m_least, column, least, -1);
    apply();
}

// Comes on top of the measured content, but has no effect on a column with an exact width.
void ColumnFit::setExtra(int column, int extra) {
    columnFitSet(m_extra, column, extra, 0);
    apply();
}

// Takes precedence over content, extra, least and floor; a negative width lifts it again.
void ColumnFit::setExact(int column, int width) {
    columnFitSet(m_exact, column, width, -1);
    apply();
}

void ColumnFit::setHeightToRows() {
    // A second call would connect the signals twice.
    if (m_heightToRows)
        return;
    m_heightToRows = true;
    connect(m_view.verticalHeader(), &QHeaderView::sectionResized, this, &ColumnFit::updateHeight);
    connect(m_view.verticalHeader(), &QHeaderView::sectionCountChanged, this, &ColumnFit::updateHeight);
    connect(m_view.horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ColumnFit::updateHeight);
    updateHeight();
}

int ColumnFit::rowsHeight(const QTableView &view) {
    const QHeaderView &heading = *view.horizontalHeader();
    const QScrollBar &bar = *view.horizontalScrollBar();
    // Judged by policy and range instead of the bar's visibility: a maximum above 0 means that the
    // columns are wider than the viewport.
    const bool barShown = view.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
                          (view.horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && bar.maximum() > 0);
    // For example, a heading of 30, rows of 240 in all and a frame of 1 make 272 without a bar.
    // The larger of the heading's height and hint is taken, so a heading not yet laid out still
    // counts in full.
    return (heading.isHidden() ? 0 : std::max(heading.height(), heading.sizeHint().height())) + view.verticalHeader()->length() +
           (barShown ? bar.sizeHint().height() : 0) + 2 * view.frameWidth();
}

void ColumnFit::updateHeight() {
    // Only the maximum is set, so a layout may still make the view smaller and let the rows
    // scroll.
    if (m_heightToRows)
        m_view.setMaximumHeight(rowsHeight(m_view));
}

// The floors raise the content in needOf() and leave the measured widths untouched, so replacing
// them needs no new measuring.
void ColumnFit::setContentFloors(std::vector<int> floors) {
    m_contentFloors = std::move(floors);
    // Kept on the view, so that a check of cut texts knows the width held for the line-up.
    QVariantList held;
    for (const int floor : m_contentFloors)
        held << floor;
    m_view.setProperty(kLinedUpProperty, held);
    apply();
}

// Drops the remembered heading widths too. remeasure() alone keeps them for headings whose text is
// the same, which would be wrong after a change of font.
void ColumnFit::remeasureHeadings() {
    m_headingsMeasured = false;
    remeasure();
}

void ColumnFit::remeasure() {
    m_measured = false;
    apply();
}

// However many changes arrive before the event loop runs, one apply() follows. The stale mark is
// set at once, so a call to contentWidths() in between measures afresh and does not return old
// widths.
void ColumnFit::changed() {
    m_measured = false;
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            apply();
        },
        Qt::QueuedConnection);
}

// Gives the measured widths before extras, floors and limits; the reference shows new values after
// the next measuring.
const std::vector<int> &ColumnFit::contentWidths() {
    if (!m_measured)
        measure();
    return m_content;
}

// Everything the text widths depend on here: the fonts and styles of the view and its heading.
// Polish events compare it with the face last measured.
ColumnFit::Face ColumnFit::measuredFace() const {
    const QHeaderView &header = *m_view.horizontalHeader();
    return {m_view.font(), header.font(), m_view.style(), header.style()};
}

void ColumnFit::measure() {
    m_measured = true;
    m_measuredFace = measuredFace();
    const QAbstractItemModel *model = m_view.model();
    const int columns = model ? model->columnCount() : 0;
    m_content.assign(size_t(columns), 0);
    if (!model)
        return;
    // Headings come first because measureCells() only raises the widths it is given: a heading of
    // 80 over cells of 60 stays 80. A hidden heading adds nothing.
    measureHeadings();
    if (!m_view.horizontalHeader()->isHidden())
        std::copy_n(m_headingNeeds.begin(), std::min(m_headingNeeds.size(), m_content.size()),
                    m_content.begin());
    measureCells(*model, m_content);
}

// Measures another model as if this view showed it, with this view's headings, fonts and
// delegates, and leaves the stored content widths alone. Headings are matched by column number;
// columns beyond this view's own start from 0.
std::vector<int> ColumnFit::measureOther(const QAbstractItemModel &model) {
    // The heading widths copied below are filled in by measure(), so it has to have run.
    if (!m_measured)
        measure();
    std::vector<int> content(size_t(model.columnCount()), 0);
    if (!m_view.horizontalHeader()->isHidden())
        std::copy_n(m_headingNeeds.begin(), std::min(m_headingNeeds.size(), content.size()), content.begin());
    measureCells(model, content);
    return content;
}

void ColumnFit::measureHeadings() {
    const QAbstractItemModel *model = m_view.model();
    const int columns = model ? model->columnCount() : 0;
    const QHeaderView &header = *m_view.horizontalHeader();
    // A heading is measured again only when its text has changed (or the style has).
    m_headingTexts.resize(size_t(columns));
    m_headingNeeds.resize(size_t(columns), 0);
    for (int column = 0; column < columns && !header.isHidden(); ++column) {
        const QString text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!m_headingsMeasured || text != m_headingTexts[size_t(column)]) {
            m_headingTexts[size_t(column)] = text;
            m_headingNeeds[size_t(column)] = headingNeed(header, column);
        }
    }
    m_headingsMeasured = true;
}

// Raises each entry of `content` to the widest sampled cell of its column. The list's size decides
// how many columns are looked at.
void ColumnFit::measureCells(const QAbstractItemModel &model, std::vector<int> &content) const {
    const int columns = int(content.size());
    // The option the view gives its delegates, without a rect: each cell's one-line width.
    QStyleOptionViewItem option;
    option.initFrom(&m_view);
    option.widget = &m_view;
    option.font = m_view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = QRect();
    option.state &= ~QStyle::State_HasFocus;
    option.textElideMode = m_view.textElideMode();
    option.showDecorationSelected = false;
    if (m_view.iconSize().isValid())
        option.decorationSize = m_view.iconSize();
    // Widgets set on cells belong to the view's own model, so they are not looked up for another
    // one.
    const bool own = &model == m_view.model();
    // Sampling bounds the cost for long tables; in return, a wider text in a row that was not
    // sampled may be cut.
    for (const int row : sampledRows(model.rowCount(), kSampleRows)) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model.index(row, column);
            QAbstractItemDelegate *delegate = m_view.itemDelegateForIndex(index);
            if (!delegate)
                continue;
            // A pixel or two beyond the hint: the painted text rounds its width up where the hint
            // may not.
            int need = delegate->sizeHint(option, index).width() + kRoundingRoom;
            if (const QWidget *cell = own ? m_view.indexWidget(index) : nullptr) // a field in the cell
                need = std::max(need, cell->sizeHint().width());
            content[size_t(column)] = std::max(content[size_t(column)], need);
        }
    }
}

// Answers what the widths would be at a given width with other contents and floors, without
// touching the view. Hidden columns and the set limits are those of this view; missing entries
// count as 0.
std::vector<int> ColumnFit::widthsAt(int width, const std::vector<int> &content,
                                     const std::vector<int> &floors) const {
    const int columns = m_view.model() ? m_view.model()->columnCount() : 0;
    std::vector<ColumnNeed> needs(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column)
        needs[size_t(column)] =
            needOf(column, columnFitGet(content, column, 0), columnFitGet(floors, column, 0));
    return fitColumnWidths(needs, width, m_mayOverflow);
}

ColumnNeed ColumnFit::needOf(int column, int content, int floor) const {
    ColumnNeed need;
    need.hidden = m_view.isColumnHidden(column);
    const int exact = columnFitGet(m_exact, column, -1);
    if (exact >= 0) {
        need.content = need.least = exact;
        return need;
    }
    // The extra is added after the floor is applied: a content of 80, a floor of 100 and an extra
    // of 12 make 112.
    need.content = std::max(content, floor) + columnFitGet(m_extra, column, 0);
    need.mayCut = columnFitGet(m_mayCut, column, false);
    const int least = columnFitGet(m_least, column, -1);
    // Without a limit of its own, a cuttable column stops at the common cut floor, or at its
    // content if that is narrower, so that a short column is not widened.
    need.least = least >= 0 ? least : need.mayCut ? std::min(kCutFloor, need.content) : 0;
    return need;
}

void ColumnFit::apply() {
    // Resizing sections can show or hide a scroll bar and so resize the viewport, which calls back
    // in here through the event filter; the flag stops that recursion.
    if (m_applying || !m_view.model())
        return;
    m_applying = true;
    if (!m_measured)
        measure();
    const int columns = m_view.model()->columnCount();
    std::vector<ColumnNeed> needs(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column)
        needs[size_t(column)] =
            needOf(column, columnFitGet(m_content, column, 0), columnFitGet(m_contentFloors, column, 0));
    const std::vector<int> widths = fitColumnWidths(needs, m_view.viewport()->width(), m_mayOverflow);
    QHeaderView &header = *m_view.horizontalHeader();
    // Sections already at their width are skipped, which avoids needless signals and repaints. A
    // shown column fitted to 0 still gets 1 pixel, the minimum set in the constructor.
    for (int column = 0; column < columns; ++column)
        if (!needs[size_t(column)].hidden && header.sectionSize(column) != widths[size_t(column)])
            header.resizeSection(column, std::max(widths[size_t(column)], 1));
    // Cleared before the height is updated, so that a viewport resize caused by the new height is
    // fitted again.
    m_applying = false;
    updateHeight();
}

bool ColumnFit::eventFilter(QObject *watched, QEvent *event) {
    // Not while the view is being taken down (it is no longer a table view then).
    if (!m_view.inherits("QTableView"))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // Only the viewport's size counts, as it already leaves out the frame, the headers and the
        // scroll bars.
        if (watched == m_view.viewport())
            apply();
        break;
    case QEvent::Polish:
        // The first show polishes the view and its heading: a face or style that came with it
        // measures again, the same ones measure nothing.
        if (watched != m_view.viewport() && measuredFace() != m_measuredFace) {
            // The heading texts are the same, so without this their old widths would be kept. The
            // measuring is queued, so that events for both the view and its heading lead to one
            // pass.
            m_headingsMeasured = false;
            changed();
        }
        break;
    case QEvent::StyleChange:
    case QEvent::FontChange:
        if (watched != m_view.viewport()) {
            m_headingsMeasured = false;
            changed();
        }
        break;
    default:
        break;
    }
    // The filter only listens: the base class lets the event go on to its target.
    return QObject::eventFilter(watched, event);
}

} // namespace vantro
