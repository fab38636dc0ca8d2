/*
 * Supplies the parts the report screens share: reading members of JSON answers, themed fonts,
 * cards and lines, the delayed deletion of replaced widgets, and a table model. The readers rest
 * on reportMember(), which makes a missing key and JSON null look the same; on a wrong kind the
 * checked ones throw TypeError, while reportText() gives an empty text. The model's columns are
 * set once at construction, its rows are replaced as a whole by setRows(). The heading
 * measurements ask the model for its font and text, so they follow what headerData() hands to a
 * view.
 */
#include "reports/report_parts.h"

#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "platform/errors.h"
#include "platform/json.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

namespace vantro {

// The pointer leads into `object` and holds only while that object lives unchanged. A value that
// is no object gives null instead of throwing. The search is linear in the number of members.
const Json *reportMember(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    // As Json::find, the first member of the key; the key's length is taken once and compared
    // first (a year's audit looks a million members up).
    const std::string_view wanted(key);
    for (const auto &[name, value] : object.get_ref<const Json::object_t &>())
        if (name.size() == wanted.size() && std::string_view(name) == wanted)
            return value.is_null() ? nullptr : &value;
    return nullptr;
}

namespace {

// `is` is the type test to call on the member. Null passes untested, so optional members need no
// special case; a number under "rows", read as a list with `what` "site", throws "The report's
// site rows is not a list".
const Json *reportKindMember(const Json &object, const char *key, const char *what, bool (Json::*is)() const,
                             const char *kindName) {
    const Json *value = reportMember(object, key);
    if (value && !(value->*is)())
        throw TypeError(QStringLiteral("The report's %1 %2 is not %3")
                            .arg(QLatin1String(what), QLatin1String(key), QLatin1String(kindName)));
    return value;
}

} // namespace

const Json *reportTextMember(const Json &object, const char *key, const char *what) {
    return reportKindMember(object, key, what, &Json::is_string, "a text");
}

const Json *reportListMember(const Json &object, const char *key, const char *what) {
    const Json *list = reportKindMember(object, key, what, &Json::is_array, "a list");
    // Callers may look members up in each item without testing it first; an empty list passes, a
    // null item throws.
    if (list)
        for (const Json &item : *list)
            if (!item.is_object())
                throw TypeError(QStringLiteral("The report's %1 %2 holds a value that is not an object")
                                    .arg(QLatin1String(what), QLatin1String(key)));
    return list;
}

const Json *reportObjectMember(const Json &object, const char *key, const char *what) {
    return reportKindMember(object, key, what, &Json::is_object, "an object");
}

QString reportText(const Json &object, const char *key) {
    const Json *value = reportMember(object, key);
    return value && value->is_string() ? fromStd(value->get<std::string>()) : QString();
}

ReportCard::ReportCard(QWidget *parent)
    : QFrame(parent) {}

void ReportCard::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.divider, 1));
    painter.setBrush(theme.cardColor);
    // The pen is centred on the outline, so half a pixel of inset keeps the 1 wide line inside: on
    // a card 100 wide it runs from 0.5 to 99.5 and fills the first and last pixel columns.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QFont reportFont(int pointSize, QFont::Weight weight) {
    QFont font(ThemeService::fontFamily());
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel *reportLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(reportFont(pointSize, weight));
    return label;
}

namespace {

// Deletes the retired widget after the first paint of the one that took its place, or when that
// one goes. The paint is the new widget's own (a widget drawn by itself, as a grab draws it) or its
// shown window's repaint, which draws whatever is new in it (a widget wholly covered by its
// children gets no paint of its own); the deferred delete runs once that paint is over.
class RetireOnPaint : public QObject {
public:
    RetireOnPaint(QWidget *old, QWidget *next)
        : QObject(next)
        , m_old(old)
        , m_next(next)
        , m_window(next->window()) {
        next->installEventFilter(this);
        if (m_window != next)
            m_window->installEventFilter(this);
    }
    // Both ways out end here: the deferred delete after a paint, and the deletion of `next` as the
    // parent. If `old` went earlier with its own parent, the QPointer is null and the delete does
    // nothing.
    ~RetireOnPaint() override { delete m_old.data(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The window's repaint counts only while `next` is visible, since a repaint before that
        // would not have drawn it.
        const bool painted = (watched == m_next && event->type() == QEvent::Paint) ||
                             (watched == m_window && event->type() == QEvent::UpdateRequest &&
                              m_window->isVisible() && m_next && m_next->isVisible());
        if (painted && !m_painted) {
            m_painted = true;
            if (m_next)
                m_next->removeEventFilter(this);
            if (m_window)
                m_window->removeEventFilter(this);
            // The filter runs before the event reaches the widget, so deleting `old` right here
            // would make the new frame wait for it.
            deleteLater();
        }
        // Returning true would swallow the paint.
        return false;
    }

private:
    QPointer<QWidget> m_old;
    QPointer<QWidget> m_next;
    QPointer<QWidget> m_window;
    bool m_painted = false;
};

} // namespace

// `old` and `next` must be different widgets. The watcher made here belongs to `next`, so the
// caller has nothing to keep.
void retireAfterPaint(QWidget *old, QWidget *next) {
    if (!old)
        return;
    old->hide();
    old->blockSignals(true); // a widget that has gone tells nobody anything
    if (!next) {
        old->deleteLater();
        return;
    }
    new RetireOnPaint(old, next);
}

QFrame *reportDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain line frame is drawn in WindowText. The line takes the theme's colour at creation,
    // while ReportCard asks the theme at each paint.
    palette.setColor(QPalette::WindowText, ThemeService::current().divider);
    line->setPalette(palette);
    return line;
}

ReportCard *reportStateCard(const QString &title, const QString &hint, bool busy, QWidget *parent) {
    auto *card = new ReportCard(parent);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(30, 40, 30, 40);
    layout->setSpacing(10);
    if (busy) {
        auto *spinner = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, card);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    QLabel *titleLabel = reportLabel(title, 16, QFont::Bold, card);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    QLabel *hintLabel = reportLabel(hint, 12, QFont::Normal, card);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    hintLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hintLabel);
    return card;
}

ReportTableModel::ReportTableModel(std::vector<ReportColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns)) {}

// The reset tells views to drop what they hold about the old rows, and it is the signal on which a
// ReportNameFit measures its names again.
void ReportTableModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ReportTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ReportTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReportTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_rows.size() ||
        size_t(index.column()) >= m_columns.size())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // A row may have fewer cells than there are columns: with 3 cells under 5 columns, the
        // last two are blank.
        return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    case Qt::TextAlignmentRole:
        return int((m_columns[size_t(index.column())].numeric || (index.column() == 0 && row.firstCellRight)
                        ? Qt::AlignRight
                        : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    case Qt::FontRole:
        return reportFont(12, row.bold ? QFont::Bold : QFont::Normal);
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns[size_t(section)].heading;
    case Qt::TextAlignmentRole:
        // A heading that may not be cut (a fixed column's) takes its second line instead.
        return int((m_columns[size_t(section)].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                   Qt::TextWordWrap);
    case Qt::FontRole: {
        // The narrow fixed columns ("GP Amount" in 80) take a smaller heading.
        const int width = m_columns[size_t(section)].width;
        // A width of 80 gets 9 points, 81 gets 12, and 0 (no width given) also gets 12.
        return reportFont(width > 0 && width <= 80 ? 9 : 12, QFont::Bold);
    }
    default:
        return {};
    }
}

int reportHeadingWidth(const ReportTableModel &model, int column) {
    // The heading cell's padding (8 on each side) and a little room for the style's own margins.
    constexpr int kHeadingPadding = 2 * 8 + 8;
    const QVariant font = model.headerData(column, Qt::Horizontal, Qt::FontRole);
    const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : reportFont(12, QFont::Bold));
    // Measured on one line, although headerData() allows wrapping: a text 70 wide asks for 94.
    return metrics.horizontalAdvance(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
           kHeadingPadding;
}

// With `first` at 1 the first column is left out; a `first` past the last column gives 0.
int reportWidestHeading(const ReportTableModel &model, int first) {
    int widest = 0;
    for (int column = first; column < model.columnCount(); ++column)
        widest = std::max(widest, reportHeadingWidth(model, column));
    return widest;
}

} // namespace vantro
