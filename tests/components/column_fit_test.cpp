// The tables' column sizing: content first (dates and amounts never cut), the free width shared
// out, names cut only when nothing is free; a table as tall as its rows; the rows it measures.
#include "components/column_fit.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>
#include <numeric>

namespace vantro {
namespace {

int widthSum(const std::vector<int> &widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

TEST(ColumnFitRule, ContentFirstThenTheFreeWidthThenCutNames) {
    // A date and an amount that may never be cut, a name that may (to 80 at least).
    const std::vector<ColumnNeed> needs{{160, 0, false}, {80, 0, false}, {300, 80, true}};
    const struct {
        int width;
        bool mayOverflow;
        std::vector<int> expected;
    } cases[] = {
        {1000, true, {313, 233, 454}}, // 460 free, shared out evenly (the later columns the odd pixel)
        {540, true, {160, 80, 300}},   // exactly the content
        {500, true, {160, 80, 260}},   // nothing free: the name gives way
        {320, true, {160, 80, 80}},    // the name at its least width
        {300, true, {160, 80, 80}},    // wider than its room: the table scrolls
        {300, false, {150, 75, 75}},   // no scrolling: every column gives way alike
        {0, false, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        const std::vector<int> widths = fitColumnWidths(needs, c.width, c.mayOverflow);
        EXPECT_EQ(widths, c.expected) << c.width << (c.mayOverflow ? " scrolling" : " fitted");
        if (c.width >= 320 || !c.mayOverflow)
            EXPECT_EQ(widthSum(widths), c.width) << c.width;
    }
}

TEST(ColumnFitRule, TheWidestNameGivesWayFirstAndHiddenColumnsTakeNothing) {
    const std::vector<ColumnNeed> needs{
        {300, 60, true}, {100, 60, true}, {500, 0, false, true}, {50, 0, false}};
    // 450 wanted, 400 there: the long name alone gives way, the short one stays whole.
    EXPECT_EQ(fitColumnWidths(needs, 400), (std::vector<int>{250, 100, 0, 50}));
    // Both at a common cap once the long one is down to the short one.
    EXPECT_EQ(fitColumnWidths(needs, 201), (std::vector<int>{76, 75, 0, 50}));
    // A least width above the content counts as the need.
    EXPECT_EQ(fitColumnWidths({{40, 90, false}, {40, 0, false}}, 130), (std::vector<int>{90, 40}));
}

TEST(ColumnFitRule, SampledRowsAreAllRowsOfASmallModelAndABoundedSpreadOfALargeOne) {
    EXPECT_TRUE(sampledRows(0, 200).empty());
    EXPECT_EQ(sampledRows(3, 200), (std::vector<int>{0, 1, 2}));
    const std::vector<int> rows = sampledRows(100000, 200);
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 99999);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
}

TEST(ColumnFitRule, QuickTextWidthsAreNeverLessThanTheShapedTexts) {
    QFont font;
    font.setPixelSize(14);
    const TextWidths widths(font);
    const QFontMetricsF metrics(font);
    for (const QString &text :
         {QStringLiteral("2026-12-18 at 03:18:00"), QStringLiteral("Valley Creamery Distribution"),
          QStringLiteral("WAVE office fifty"), QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x94 \xE4\xB8\xAD\xE6\x96\x87"),
          QString()}) {
        EXPECT_GE(widths.width(text), int(metrics.horizontalAdvance(text))) << text.toStdString();
        EXPECT_LE(widths.width(text), int(metrics.horizontalAdvance(text)) + 2 + text.size() / 4)
            << text.toStdString();
    }
}

// A small table of a date, an amount and a long name, fitted in a real view.
struct FittedTable {
    QStandardItemModel model{0, 3};
    QTableView view;
    ColumnFit *fit = nullptr;

    FittedTable() {
        model.setHorizontalHeaderLabels({QStringLiteral("Date Created"), QStringLiteral("Incl."),
                                         QStringLiteral("Supplier")});
        const QStringList rows[] = {
            {QStringLiteral("2026-12-18 at 03:18:00"), QStringLiteral("12 345.67"),
             QStringLiteral("Valley Creamery Distribution (Pty) Ltd")},
            {QStringLiteral("2026-12-19 at 14:02:45"), QStringLiteral("46.78"), QStringLiteral("Cape Dairy")},
        };
        for (const QStringList &row : rows) {
            QList<QStandardItem *> items;
            for (const QString &text : row)
                items << new QStandardItem(text);
            items[1]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            model.appendRow(items);
        }
        view.setModel(&model);
        view.verticalHeader()->hide();
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        fit = new ColumnFit(view);
        fit->setMayCut(2);
        fit->setHeightToRows();
        view.show();
    }
    // What a cell asks for to show whole, with the room for the painted text's rounding.
    int need(int row, int column) const {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.font = view.font();
        const QModelIndex index = model.index(row, column);
        return view.itemDelegateForIndex(index)->sizeHint(option, index).width() + ColumnFit::kRoundingRoom;
    }
    int widest(int column) const { return std::max({need(0, column), need(1, column), headingNeed(*view.horizontalHeader(), column)}); }
    void setWidth(int width) {
        view.resize(width + 2 * view.frameWidth(), 400);
        QApplication::processEvents();
    }
};

TEST(ColumnFitTable, DatesAndAmountsStayWholeTheFreeWidthIsSharedAndTheTableIsAsTallAsItsRows) {
    FittedTable table;
    const int content = table.widest(0) + table.widest(1) + table.widest(2);
    for (const int width : {content + 300, content, content - 60, table.widest(0) + table.widest(1) + 40}) {
        table.setWidth(width);
        const int room = table.view.viewport()->width();
        SCOPED_TRACE(room);
        // Dates and amounts whole at every width.
        EXPECT_GE(table.view.columnWidth(0), table.widest(0));
        EXPECT_GE(table.view.columnWidth(1), table.widest(1));
        const int sum = table.view.columnWidth(0) + table.view.columnWidth(1) + table.view.columnWidth(2);
        if (room >= content) {
            // Nothing cut, and no free width left over beside the columns.
            EXPECT_GE(table.view.columnWidth(2), table.widest(2));
            EXPECT_EQ(sum, room);
        } else if (room >= table.widest(0) + table.widest(1) + ColumnFit::kCutFloor) {
            // The name alone gives way, to exactly the width left.
            EXPECT_LT(table.view.columnWidth(2), table.widest(2));
            EXPECT_EQ(sum, room);
        }
        // As tall as the heading and the two rows (and the sideways bar while it shows).
        const int bar = table.view.horizontalScrollBar()->maximum() > 0
                            ? table.view.horizontalScrollBar()->sizeHint().height()
                            : 0;
        EXPECT_EQ(table.view.maximumHeight(), table.view.horizontalHeader()->height() + table.view.rowHeight(0) +
                                                  table.view.rowHeight(1) + bar + 2 * table.view.frameWidth());
    }
    // A longer text arriving widens its column at once.
    table.setWidth(content + 600);
    const int before = table.view.columnWidth(0);
    table.model.setItem(0, 0, new QStandardItem(QStringLiteral("2026-12-18 at 03:18:00 and a much longer note")));
    QApplication::processEvents();
    EXPECT_GE(table.view.columnWidth(0), table.need(0, 0));
    EXPECT_GT(table.view.columnWidth(0), before);
}

} // namespace
} // namespace vantro
