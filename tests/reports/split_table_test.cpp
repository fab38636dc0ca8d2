// The report tables' cells measured for their columns: the quick measure of a text cell asks for
// no less width than the style's own layout of it, so that no figure is cut, whatever its face or
// letters; and a table's first show measures its rows no second time.
#include "components/column_fit.h"
#include "reports/report_parts.h"
#include "reports/report_split_table.h"

#include <QAbstractItemDelegate>
#include <QStyledItemDelegate>
#include <QTableView>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Gives every row the same bold flag, so one call yields a table wholly in one face, with the
// cells kept in the order of the model's columns.
std::vector<ReportTableModel::Row> rowsOf(const std::vector<QStringList> &texts, bool bold) {
    std::vector<ReportTableModel::Row> rows;
    for (const QStringList &cells : texts)
        rows.push_back({cells, bold});
    return rows;
}

// Asks the table's own delegate and a plain QStyledItemDelegate for the same cell with the same
// option, so a difference in width comes from how they measure. The lower bound catches cut text,
// the upper one a measure that wastes room.
TEST(ReportSplitTableTest, TextCellsAskForNoLessThanTheStyleLaysOut) {
    const std::vector<QStringList> texts = {
        {QStringLiteral("Flat White Large"), QStringLiteral("1,234,567.89")},
        {QStringLiteral("WWWWWWWWWWWWMMMMMMMM"), QStringLiteral("-0.01")},
        {QStringLiteral("Crème brûlée – à la carte"), QStringLiteral("100%")},
        {QStringLiteral("Ελληνικό καφέ ☕"), QStringLiteral("日本語の名前")},
        {QStringLiteral("First line\nA longer second line"), QString()},
        {QStringLiteral("fi ffl AV To Wa"), QStringLiteral("  spaced  ")},
    };
    for (const bool bold : {false, true}) {
        auto *model = new ReportTableModel({{QStringLiteral("Name")}, {QStringLiteral("Amount"), true}});
        ReportSplitTable table(model, 0);
        table.setRows(rowsOf(texts, bold), -1);
        table.resize(900, 400);
        table.show();
        QTableView &view = table.figuresView();
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        // initFrom fills the metrics and palette but not the item's font, so the font is set by
        // hand and the metrics rebuilt from it to keep the two in step.
        option.font = view.font();
        option.fontMetrics = QFontMetrics(option.font);
        option.features |= QStyleOptionViewItem::WrapText;
        QStyledItemDelegate styled;
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const int quick = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
                const int laidOut = styled.sizeHint(option, index).width();
                EXPECT_GE(quick, laidOut) << (bold ? "bold " : "") << index.data().toString().toStdString();
                // The slack is a fifth plus four pixels in whole numbers: a cell laid out at 103
                // may ask for 103 + 20 + 4 = 127 at most.
                EXPECT_LE(quick, laidOut + laidOut / 5 + 4) << index.data().toString().toStdString();
            }
    }
}

// Counts the cells' size hints the table's measure asks for.
class CountingDelegate : public QStyledItemDelegate {
public:
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        ++asked;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const and still has to count.
    mutable int asked = 0;
};

TEST(ReportSplitTableTest, TheFirstShowMeasuresTheRowsNoSecondTime) {
    auto *model = new ReportTableModel({{QStringLiteral("Name")}, {QStringLiteral("Amount"), true}});
    ReportSplitTable table(model, 0);
    CountingDelegate counting;
    // Installed before setRows, so the measuring done there is counted too.
    table.figuresView().setItemDelegate(&counting);
    std::vector<QStringList> texts;
    for (int i = 0; i < 50; ++i)
        texts.push_back({QStringLiteral("Product %1").arg(i), QStringLiteral("%1.00").arg(i)});
    table.setRows(rowsOf(texts, false), -1);
    const int once = counting.asked;
    // 50 rows of 2 columns, each cell asked about exactly once.
    EXPECT_EQ(once, 100);
    table.resize(900, 400);
    table.show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Grabbing renders the table, so painting is also held to asking for no further hints.
    table.grab();
    EXPECT_EQ(counting.asked, once);
    // A face of its own is measured again.
    QFont larger = table.figuresView().font();
    larger.setPointSize(larger.pointSize() + 6);
    table.figuresView().setFont(larger);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // One more full pass over the 100 cells, 200 in all: the new font is measured once, not once
    // for each event it sets off.
    EXPECT_EQ(counting.asked, 2 * once);
    // The view does not own its delegate, and counting, declared after the table, is destroyed
    // before it, so it is taken out first.
    table.figuresView().setItemDelegate(nullptr);
}

} // namespace
