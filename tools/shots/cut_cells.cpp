#include "cut_cells.h"

#include "components/column_fit.h"
#include "components/painted_cells.h"

#include <QAbstractItemDelegate>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextStream>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace vantro::shots {

namespace {

constexpr int kCutTolerance = 1; // a pixel of rounding is no cut
constexpr int kCutRowsRead = 200; // the shown rows read of a long list

struct CutCell {
    int column = -1;
    int deficit = 0; // how much wider the column would have to be
    int need = 0;
    QString text;
    bool heading = false;
};

QString cutTableName(const QTableView &view) {
    if (!view.objectName().isEmpty())
        return view.objectName();
    for (const QObject *up = view.parent(); up; up = up->parent())
        if (!up->objectName().isEmpty())
            return QStringLiteral("%1 in %2").arg(QString::fromLatin1(view.metaObject()->className()),
                                                  up->objectName());
    return QString::fromLatin1(view.metaObject()->className());
}

// The rows in sight, at most kCutRowsRead of them; first is -1 when no row is.
std::pair<int, int> rowsInSight(const QTableView &view) {
    const int rows = view.model() ? view.model()->rowCount() : 0;
    const int first = rows > 0 ? view.rowAt(0) : -1;
    if (first < 0)
        return {-1, -1};
    int last = view.rowAt(std::max(view.viewport()->height() - 1, 0));
    if (last < 0)
        last = rows - 1;
    return {first, std::min(last, first + kCutRowsRead - 1)};
}

// What the view's delegate is given to measure a cell.
QStyleOptionViewItem cellOption(const QTableView &view) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    return option;
}

int cutCellsOf(const QString &shot, const QTableView &view, QTextStream &out) {
    const QAbstractItemModel *model = view.model();
    const QHeaderView &header = *view.horizontalHeader();
    if (!model || model->columnCount() == 0)
        return 0;
    const int columns = model->columnCount();
    const auto [first, last] = rowsInSight(view);
    QStyleOptionViewItem option = cellOption(view);

    std::vector<int> widest(size_t(columns), 0);
    std::vector<CutCell> cuts;
    // The columns of names: texts set to the left of which some are cut (codes and figures are
    // never cut), and what each could give way down to its floor.
    std::vector<int> yieldable(size_t(columns), 0);
    int alike = 0;
    int sections = 0;
    for (int column = 0; column < columns; ++column) {
        if (view.isColumnHidden(column) || header.sectionSize(column) <= 0)
            continue;
        const int width = header.sectionSize(column);
        sections += width;
        CutCell worst;
        const auto weigh = [&](int need, const QString &text, bool heading) {
            widest[size_t(column)] = std::max(widest[size_t(column)], need);
            if (need - width > std::max(worst.deficit, kCutTolerance))
                worst = {column, need - width, need, text, heading};
        };
        if (!header.isHidden())
            weigh(headingNeed(header, column),
                  model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), true);
        // The texts of the column as they read once cut, each with the first whole text that reads so.
        std::map<QString, QString> shownAs;
        bool leftSet = false;
        bool anyCut = false;
        for (int row = first; first >= 0 && row <= last; ++row) {
            if (view.isRowHidden(row))
                continue;
            const QModelIndex index = model->index(row, column);
            const QString whole = index.data(Qt::DisplayRole).toString();
            const QVariant aligned = index.data(Qt::TextAlignmentRole);
            const bool left = !whole.isEmpty() && !(aligned.isValid() && (Qt::Alignment(aligned.toInt()) & Qt::AlignRight));
            leftSet = leftSet || left;
            // A field standing in the cell holds its own room (and cuts nothing of the model's).
            if (const QWidget *cell = view.indexWidget(index)) {
                widest[size_t(column)] = std::max(widest[size_t(column)], cell->sizeHint().width());
                continue;
            }
            const QAbstractItemDelegate *delegate = view.itemDelegateForIndex(index);
            if (!delegate)
                continue;
            // With the room the sizing leaves for the painted text's rounding.
            const int need = delegate->sizeHint(option, index).width() + ColumnFit::kRoundingRoom;
            weigh(need, whole, false);
            if (whole.isEmpty() || whole.contains(u'\n'))
                continue;
            QString shown = whole;
            if (need - width > kCutTolerance) {
                anyCut = true;
                const QVariant fontValue = index.data(Qt::FontRole);
                const QFont font = fontValue.canConvert<QFont>() ? fontValue.value<QFont>().resolve(option.font)
                                                                 : option.font;
                shown = QFontMetrics(font).elidedText(whole, view.textElideMode(),
                                                      width - (need - ColumnFit::kRoundingRoom - QFontMetrics(font).horizontalAdvance(whole)));
            }
            const auto [at, fresh] = shownAs.emplace(shown, whole);
            if (!fresh && at->second != whole) {
                ++alike;
                out << shot << ": table " << cutTableName(view) << ", column \""
                    << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() << "\": \"" << whole
                    << "\" and \"" << at->second << "\" both read \"" << shown << "\" once cut" << Qt::endl;
            }
        }
        if (worst.column >= 0)
            cuts.push_back(worst);
        if (leftSet && anyCut) {
            const int floor = std::max(ColumnFit::kCutFloor, header.isHidden() ? 0 : headingNeed(header, column));
            yieldable[size_t(column)] = std::max(width - floor, 0);
        }
    }
    // Width a column holds to line up with the tables above and below it is not free.
    const QVariantList linedUp = view.property(ColumnFit::kLinedUpProperty).toList();
    for (int column = 0; column < columns && column < int(linedUp.size()); ++column)
        widest[size_t(column)] = std::max(widest[size_t(column)], linedUp[column].toInt());
    // The width the table could give a cut column: beside its columns, and what its other columns
    // have beyond their own widest texts.
    int faults = alike;
    const int beside = std::max(view.viewport()->width() - sections, 0);
    // A table that scrolls sideways cuts the figures past its edge: its names give way first.
    if (const int hidden = view.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
                               ? view.horizontalScrollBar()->maximum()
                               : 0;
        hidden > kCutTolerance) {
        int could = 0;
        QStringList givers;
        for (int column = 0; column < columns; ++column) {
            if (view.isColumnHidden(column))
                continue;
            const int give = std::max(yieldable[size_t(column)],
                                      std::max(header.sectionSize(column) - widest[size_t(column)], 0));
            if (give > kCutTolerance)
                givers << QStringLiteral("\"%1\" %2")
                              .arg(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString())
                              .arg(give);
            could += give;
        }
        const bool names = std::any_of(yieldable.begin(), yieldable.end(), [](int give) { return give > kCutTolerance; });
        if (names && could >= hidden) {
            ++faults;
            out << shot << ": table " << cutTableName(view) << " scrolls " << hidden
                << " px of its figures out of sight while its names and spare could give " << could << " px ("
                << givers.join(QStringLiteral(", ")) << ")" << Qt::endl;
        }
    }
    for (const CutCell &cut : cuts) {
        int free = beside;
        for (int column = 0; column < columns; ++column)
            if (column != cut.column && !view.isColumnHidden(column))
                free += std::max(header.sectionSize(column) - widest[size_t(column)], 0);
        if (free < cut.deficit)
            continue;
        ++faults;
        out << shot << ": table " << cutTableName(view) << ", column \""
            << model->headerData(cut.column, Qt::Horizontal, Qt::DisplayRole).toString() << "\": "
            << (cut.heading ? "heading" : "text") << " \"" << cut.text << "\" cut (needs " << cut.need
            << " px, has " << header.sectionSize(cut.column) << ", " << free << " px free in the table)"
            << Qt::endl;
    }
    return faults;
}

// A painted table: a text cut in its box (unless cut to a width of its own by design), or standing
// past either edge of the view, while the table's columns have that much room beyond their widest
// texts and their least widths.
int paintedCutCellsOf(const QString &shot, const QWidget &widget, const PaintedCells &table, QTextStream &out) {
    const std::vector<PaintedCell> cells = table.paintedCells();
    const int viewWidth = table.paintedViewWidth();
    struct Column {
        int width = 0;
        int widest = 0;
        bool mayCut = false;
    };
    std::map<QString, Column> columns;
    for (const PaintedCell &cell : cells) {
        if (cell.column.isEmpty())
            continue;
        Column &column = columns[cell.column];
        column.width = std::max(column.width, cell.box.width());
        column.mayCut = column.mayCut || cell.mayCut;
        column.widest = std::max({column.widest, cell.least,
                                  cell.fixedWidth ? std::min(cell.need, cell.box.width()) : cell.need});
    }
    // A name that may be cut gives way down to the cut floor, whatever least width its table keeps.
    const auto spareOf = [](const Column &column) {
        return std::max(column.width - (column.mayCut ? ColumnFit::kCutFloor : column.widest), 0);
    };
    int allSpare = 0;
    for (const auto &[name, column] : columns)
        allSpare += spareOf(column);
    int faults = 0;
    for (const PaintedCell &cell : cells) {
        const int shown = std::min(cell.need, cell.box.width());
        const int textLeft = cell.alignment & Qt::AlignRight ? cell.box.right() + 1 - shown : cell.box.left();
        const int textRight = textLeft + shown;
        const int inBox = cell.fixedWidth ? 0 : cell.need - cell.box.width();
        const int pastView = std::max(textRight - viewWidth, -textLeft);
        const int deficit = std::max(inBox, pastView);
        // What the other columns could give the text's own (a text outside the columns: all of it).
        const auto own = columns.find(cell.column);
        const int spare = allSpare - (own != columns.end() ? spareOf(own->second) : 0);
        if (deficit <= kCutTolerance || spare < deficit)
            continue;
        ++faults;
        out << shot << ": painted table " << widget.objectName() << ", column \"" << cell.column << "\": text \""
            << cell.text << "\" " << (inBox > kCutTolerance ? "cut" : "past the view's edge") << " (needs "
            << cell.need << " px, has " << cell.box.width() << ", " << spare << " px spare in its columns)"
            << Qt::endl;
    }
    return faults;
}

// A view that scrolls sideways on a screen this wide or wider is a fault: there every table has
// the room to show its columns whole.
constexpr int kNoSidewaysFrom = 1440;

bool scrollsSideways(const QAbstractScrollArea &area) {
    return area.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area.horizontalScrollBar()->maximum() > 0;
}

// A column that takes width with neither a heading nor a text in sight: room the figures lack.
int emptyColumnsOf(const QString &shot, const QTableView &view, QTextStream &out) {
    const QAbstractItemModel *model = view.model();
    const QHeaderView &header = *view.horizontalHeader();
    if (!model || model->rowCount() == 0)
        return 0;
    constexpr int kEmptyTolerance = 8;
    // A column that holds the width of a column in the tables above or below it lines them up.
    const QVariantList linedUp = view.property(ColumnFit::kLinedUpProperty).toList();
    int faults = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (view.isColumnHidden(column) || header.sectionSize(column) <= kEmptyTolerance)
            continue;
        if (column < int(linedUp.size()) && linedUp[column].toInt() > kEmptyTolerance)
            continue;
        if (!header.isHidden() && !model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty())
            continue;
        bool empty = true;
        for (const int row : sampledRows(model->rowCount(), kCutRowsRead)) {
            const QModelIndex index = model->index(row, column);
            if (view.indexWidget(index) || !index.data(Qt::DisplayRole).toString().isEmpty() ||
                index.data(Qt::DecorationRole).isValid() || index.data(Qt::CheckStateRole).isValid()) {
                empty = false;
                break;
            }
        }
        if (!empty)
            continue;
        ++faults;
        out << shot << ": table " << cutTableName(view) << ", column " << column << ": empty and unlabelled ("
            << header.sectionSize(column) << " px)" << Qt::endl;
    }
    return faults;
}

// Every check of the tables in sight of `root` as it stands, each fault one line into `faults`.
void tableFaults(const QString &shot, const QWidget *root, std::optional<int> givenWidth, QStringList &faults) {
    QString text;
    QTextStream out(&text);
    std::vector<const QTableView *> views;
    if (const auto *self = qobject_cast<const QTableView *>(root))
        views.push_back(self);
    for (const QTableView *view : root->findChildren<QTableView *>())
        views.push_back(view);
    const bool wide = givenWidth && *givenWidth >= kNoSidewaysFrom;
    for (const QTableView *view : views) {
        if (!view->isVisible() || view->viewport()->width() <= 0)
            continue;
        cutCellsOf(shot, *view, out);
        emptyColumnsOf(shot, *view, out);
        if (wide && scrollsSideways(*view))
            out << shot << ": table " << cutTableName(*view) << " scrolls sideways at " << *givenWidth
                << " (" << view->horizontalScrollBar()->maximum() << " px)" << Qt::endl;
    }
    std::vector<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets.push_back(child);
    for (const QWidget *widget : widgets) {
        const auto *painted = dynamic_cast<const PaintedCells *>(widget);
        if (!painted || !widget->isVisible())
            continue;
        paintedCutCellsOf(shot, *widget, *painted, out);
        const auto *area = qobject_cast<const QAbstractScrollArea *>(widget);
        if (wide && area && scrollsSideways(*area))
            out << shot << ": painted table " << widget->objectName() << " scrolls sideways at " << *givenWidth
                << " (" << area->horizontalScrollBar()->maximum() << " px)" << Qt::endl;
    }
    out.flush();
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        if (!faults.contains(line))
            faults << line;
}

// The first text of `view` in sight that is cut (a heading, or a cell's text with an ellipsis; a
// text the view wraps is cut only when its lines do not fit the row or a word does not fit the
// column): its column's heading and the text.
std::optional<std::pair<QString, QString>> firstCutText(const QTableView &view) {
    const QAbstractItemModel *model = view.model();
    const QHeaderView &header = *view.horizontalHeader();
    if (!model)
        return std::nullopt;
    const auto heading = [&](int column) {
        return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    for (int column = 0; column < model->columnCount(); ++column) {
        if (view.isColumnHidden(column) || header.sectionSize(column) <= 0 || header.isHidden())
            continue;
        if (headingNeed(header, column) - header.sectionSize(column) > kCutTolerance)
            return std::pair{heading(column), heading(column)};
    }
    const auto [first, last] = rowsInSight(view);
    if (first < 0)
        return std::nullopt;
    QStyleOptionViewItem option = cellOption(view);
    for (int row = first; row <= last; ++row) {
        if (view.isRowHidden(row))
            continue;
        for (int column = 0; column < model->columnCount(); ++column) {
            const int width = header.sectionSize(column);
            if (view.isColumnHidden(column) || width <= 0)
                continue;
            const QModelIndex index = model->index(row, column);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QAbstractItemDelegate *delegate = view.itemDelegateForIndex(index);
            if (text.isEmpty() || text.contains(u'\n') || view.indexWidget(index) || !delegate)
                continue;
            const int need = delegate->sizeHint(option, index).width() + ColumnFit::kRoundingRoom;
            if (need - width <= kCutTolerance)
                continue;
            if (view.wordWrap() && text.contains(u' ')) {
                const QVariant fontValue = index.data(Qt::FontRole);
                const QFont font = fontValue.canConvert<QFont>()
                                       ? fontValue.value<QFont>().resolve(option.font)
                                       : option.font;
                const QFontMetrics metrics(font);
                const int room = width - (need - ColumnFit::kRoundingRoom - metrics.horizontalAdvance(text));
                const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
                const bool wordsFit = std::all_of(words.begin(), words.end(), [&](const QString &word) {
                    return metrics.horizontalAdvance(word) <= room + kCutTolerance;
                });
                const QRect wrapped(0, 0, std::max(room, 1), 1 << 20);
                const int high = metrics.boundingRect(wrapped, Qt::TextWordWrap, text).height();
                if (wordsFit && high <= view.rowHeight(row) + kCutTolerance)
                    continue;
            }
            return std::pair{heading(column), text};
        }
    }
    return std::nullopt;
}

bool sidewaysBarShown(const QAbstractScrollArea &area) {
    return scrollsSideways(area) && area.horizontalScrollBar()->isVisible();
}

} // namespace

QStringList cutWhileScrolling(const QWidget *root) {
    QStringList faults;
    if (!root)
        return faults;
    for (const QTableView *view : root->findChildren<QTableView *>()) {
        if (!view->isVisible() || !sidewaysBarShown(*view))
            continue;
        // The table: the view and the views beside it over its rows (a split table's fixed half).
        std::vector<const QTableView *> halves{view};
        if (const QWidget *holder = view->parentWidget())
            for (const QTableView *other : holder->findChildren<QTableView *>(Qt::FindDirectChildrenOnly))
                if (other != view && other->isVisible() && other->model() == view->model())
                    halves.push_back(other);
        for (const QTableView *half : halves)
            if (const auto cut = firstCutText(*half)) {
                faults << QStringLiteral("table %1 scrolls %2 px of its figures sideways while it cuts "
                                         "\"%3\" (column \"%4\")")
                              .arg(cutTableName(*view))
                              .arg(view->horizontalScrollBar()->maximum())
                              .arg(cut->second, cut->first);
                break;
            }
    }
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        const auto *painted = dynamic_cast<const PaintedCells *>(widget);
        const auto *area = qobject_cast<const QAbstractScrollArea *>(widget);
        if (!painted || !area || !widget->isVisible() || !sidewaysBarShown(*area))
            continue;
        for (const PaintedCell &cell : painted->paintedCells())
            if (!cell.fixedWidth && cell.need - cell.box.width() > kCutTolerance) {
                faults << QStringLiteral("painted table %1 scrolls %2 px sideways while it cuts \"%3\" "
                                         "(column \"%4\")")
                              .arg(widget->objectName())
                              .arg(area->horizontalScrollBar()->maximum())
                              .arg(cell.text, cell.column);
                break;
            }
    }
    return faults;
}

int reportCutCells(const QString &shot, QWidget *root, QTextStream &out, std::optional<int> givenWidth) {
    if (!root)
        return 0;
    QStringList faults;
    tableFaults(shot, root, givenWidth, faults);
    // A painted body that scrolls up and down (a report's baskets) is read page by page down to its
    // end, and put back where it stood.
    constexpr int kPagesRead = 40;
    std::vector<QAbstractScrollArea *> bodies;
    for (QWidget *child : root->findChildren<QWidget *>())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(child);
            area && dynamic_cast<const PaintedCells *>(child) && area->isVisible() &&
            area->verticalScrollBar()->maximum() > 0)
            bodies.push_back(area);
    for (QAbstractScrollArea *body : bodies) {
        QScrollBar &down = *body->verticalScrollBar();
        const int was = down.value();
        const int step = std::max(body->viewport()->height() * 3 / 4, 40);
        for (int page = 1; page <= kPagesRead && down.value() < down.maximum(); ++page) {
            down.setValue(std::min(was + page * step, down.maximum()));
            QCoreApplication::processEvents();
            tableFaults(shot, body, givenWidth, faults);
        }
        down.setValue(was);
        QCoreApplication::processEvents();
    }
    for (const QString &line : faults)
        out << line << Qt::endl;
    return int(faults.size());
}

} // namespace vantro::shots
