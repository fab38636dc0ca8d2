// The body of the item audit: one view over flat rows, each painted by its kind, so that thousands
// of product blocks cost a row entry per thing shown and no widget per block or row. Per category
// its name (18, bold; "Uncategorized" when absent), then a card of its product blocks with a
// divider between blocks; a divider between categories. A product block is its name in bold
// ("Unknown Product") with "Currently in-stock: " and the on-hand as sent ("0.00") at the right,
// then the table ("Date", "Movement", "Qty"): "Opening Balance", the movements in the order sent
// (the date and type as sent, the quantity with two decimals, 0.00 for a text that does not read as
// a number) and "Closing Balance". The rows point into the categories the screen holds; the screen
// keeps them alive and unchanged while they are shown.
#pragma once

#include "components/painted_cells.h"
#include "platform/json_fwd.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <vector>

namespace vantro {

enum class ItemAuditRowKind : quint8 {
    category,
    sectionDivider,
    cardTop,
    cardBottom,
    product,
    heading,
    opening,
    movement,
    closing,
    productDivider,
};

class ItemAuditBody : public QAbstractScrollArea, public PaintedCells {
    Q_OBJECT
public:
    explicit ItemAuditBody(QWidget *parent = nullptr);

    // Throws TypeError for a category whose lists or blocks have other kinds.
    static void checkCategory(const Json &category);

    void setCategories(const Json &categories);
    void setWindowWidth(int width);

    struct Row {
        const Json *data; // the category, the product block or the movement
        ItemAuditRowKind kind;
    };
    const std::vector<Row> &rows() const { return m_rows; }
    QStringList rowTexts(size_t row) const;
    int rowTop(size_t row) const { return m_tops[row]; }
    int contentHeight() const { return m_tops.back(); }

    std::vector<PaintedCell> paintedCells() const override;
    int paintedViewWidth() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    int rowHeight(const Row &row) const;

    std::vector<Row> m_rows;
    std::vector<int> m_tops{0};
    // The widest movement and quantity texts of the rows, which their columns make room for.
    int m_movementNeed = 0;
    int m_qtyNeed = 0;
    int m_windowWidth = 1400;
};

} // namespace vantro
