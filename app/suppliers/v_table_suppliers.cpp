/*
 * Shows suppliers in a table that switches between three columns and a single stacked one.
 * setSuppliers keeps the records and hands the base one row of cell texts for each; the delegate
 * of the first column paints from the kept records instead of those texts. applyWidth, run after
 * each resize and show, chooses the layout, and m_stacked carries the choice to the delegate.
 * Records and rows therefore have to stay in the same order.
 */
#include "suppliers/v_table_suppliers.h"

#include "components/column_fit.h"
#include "components/picker_images.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "models/community.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vantro {

namespace supplier_table_detail {

constexpr int kWideRowHeight = 64;
constexpr int kStackedRowHeight = 92;
constexpr int kPadding = 12;
constexpr QRgb kInitialsBlue = 0xFF2196F3;

// The "Supplier" cell: picture or initials, the name, and in a narrow table the contact and the
// status under it. Other cells are left to the table's own delegate.
class SupplierCellDelegate final : public QStyledItemDelegate {
public:
    // The table becomes the QObject parent and deletes this delegate; others is only borrowed and
    // must stay alive while cells are painted.
    SupplierCellDelegate(const VTableSuppliers &table, QAbstractItemDelegate *others)
        : QStyledItemDelegate(const_cast<VTableSuppliers *>(&table))
        , m_table(table)
        , m_others(others) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const auto &suppliers = m_table.suppliers();
        // A negative row turns into a huge size_t, so this test catches it too; a row without a
        // stored supplier goes to the other delegate instead of reading past the end.
        if (index.column() != 0 || size_t(index.row()) >= suppliers.size()) {
            m_others->paint(painter, option, index);
            return;
        }
        const Community &supplier = *suppliers[size_t(index.row())];
        const Theme &theme = ThemeService::current();
        // Pen, font and render hint are changed below; without the matching restore they would
        // carry over into what is painted next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, withOpacity(QColor(kGrey), 0.05));
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

        const bool stacked = m_table.isStacked();
        const int size = VTableSuppliers::kPictureSize;
        const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        // In a wide row 64 high starting at 0 the centre is 31, so the picture starts at 11; a
        // stacked row starts it 12 below its top.
        const int pictureTop = stacked ? area.top() + kPadding : area.center().y() - size / 2;
        const QRect picture(area.left(), pictureTop, size, size);
        const QString address = supplier.imagePath.value_or(QString());
        paintPickerPicture(painter, picture, isWebImageAddress(address) ? address : QString(),
                           supplierInitials(supplier), QColor(kInitialsBlue), Qt::white, true, 14);

        // QRect::right() is the last pixel inside, hence the + 1: in a cell starting at 0 the
        // picture covers 12 to 51 and the text starts at 64.
        const int textLeft = picture.right() + 1 + kPadding;
        const int textWidth = area.right() - textLeft;
        const QFont nameFont = manageCellFont(14, QFont::Bold);
        const QFontMetrics nameMetrics(nameFont);
        const QStringList lines = wrappedCellLines(supplier.name.value_or(QString()), nameFont, textWidth, 2);
        const QFont contactFont = manageCellFont(13, QFont::Normal);
        const QFontMetrics contactMetrics(contactFont);
        const int pillHeight = QFontMetrics(manageCellFont(12, QFont::Medium)).height() + 8;
        int height = int(std::max<qsizetype>(lines.size(), 1)) * nameMetrics.height();
        if (stacked)
            height += 4 + contactMetrics.height() + 6 + pillHeight;
        // Wide, the name is centred: two lines of 17 make 34, and around a centre of 31 they start
        // at 14.
        int y = stacked ? pictureTop : area.center().y() - height / 2;
        painter->setPen(theme.onSurface);
        painter->setFont(nameFont);
        for (const QString &line : lines) {
            painter->drawText(QRect(textLeft, y, textWidth, nameMetrics.height()),
                              int(Qt::AlignLeft | Qt::AlignVCenter), line);
            y += nameMetrics.height();
        }
        if (stacked) {
            // A missing name leaves one blank line, so the contact and status stand where they do
            // under a one-line name.
            if (lines.isEmpty())
                y += nameMetrics.height();
            y += 4;
            painter->setFont(contactFont);
            painter->setPen(theme.onSurface);
            painter->drawText(
                QRect(textLeft, y, textWidth, contactMetrics.height()), int(Qt::AlignLeft | Qt::AlignVCenter),
                contactMetrics.elidedText(supplierContact(supplier), Qt::ElideRight, textWidth));
            y += contactMetrics.height() + 6;
            paintStatusPill(painter, QPoint(textLeft, y), livePill(supplier.live));
        }
        painter->restore();
    }

    // These heights match those applyWidth sets on the vertical header, so both must change
    // together.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(),
                m_table.isStacked() ? kStackedRowHeight : kWideRowHeight};
    }

private:
    const VTableSuppliers &m_table;
    QAbstractItemDelegate *m_others;
};

} // namespace supplier_table_detail

// Jo Smith gives JS; without a first name the result is S alone.
QString supplierInitials(const Community &supplier) {
    const auto first = [](const std::optional<QString> &name) {
        return name && !name->isEmpty() ? name->left(1).toUpper() : QString();
    };
    return first(supplier.fname) + first(supplier.sname);
}

// The blank stays when a part is missing, so a last name alone gives a text that starts with a
// blank.
QString supplierContact(const Community &supplier) {
    return supplier.fname.value_or(QString()) + QLatin1Char(' ') + supplier.sname.value_or(QString());
}

VTableSuppliers::VTableSuppliers(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(registry, QStringLiteral("Allow Edit or Delete Suppliers"),
                  {{QStringLiteral("Supplier"), CellStyle::name},
                   {QStringLiteral("Contact Person"), CellStyle::text},
                   {QStringLiteral("Status"), CellStyle::pill}},
                  parent) {
    setObjectName(QStringLiteral("VTableSuppliers"));
    // Set for column 0 only, so the other columns keep the table's delegate, which is captured
    // here for rows without a supplier.
    setItemDelegateForColumn(0, new supplier_table_detail::SupplierCellDelegate(*this, itemDelegate()));
    verticalHeader()->setDefaultSectionSize(supplier_table_detail::kWideRowHeight);
    // The row is checked against the list stored at the time of the tap, and an empty onTap is
    // ignored.
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        if (onTap && size_t(row) < m_suppliers.size())
            onTap(m_suppliers[size_t(row)]);
    });
    // A picture that has arrived is drawn at once.
    connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, this,
            [this] { viewport()->update(); });
}

// Entries must not be null, as they are dereferenced here and in the delegate. The records are
// stored before setRows, so that a repaint it causes finds the supplier of each new row.
void VTableSuppliers::setSuppliers(std::vector<std::shared_ptr<Community>> suppliers) {
    m_suppliers = std::move(suppliers);
    std::vector<ManageRow> rows;
    rows.reserve(m_suppliers.size());
    for (const auto &supplier : m_suppliers)
        rows.push_back(
            {{supplier->name.value_or(QString())}, {supplierContact(*supplier)}, livePill(supplier->live)});
    setRows(std::move(rows));
}

void VTableSuppliers::applyWidth() {
    // A width of 599 stacks the cells, 600 does not.
    const bool stacked = width() < kWideTableWidth;
    const bool hidden = isColumnHidden(1);
    setColumnHidden(1, stacked);
    setColumnHidden(2, stacked);
    // The columns left share the width again (the table fitted them before they were hidden).
    if (hidden != stacked)
        columnFit().apply();
    // Row height and m_stacked change together, only when the layout flips; a resize within one
    // layout stops here.
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    verticalHeader()->setDefaultSectionSize(stacked ? supplier_table_detail::kStackedRowHeight
                                                    : supplier_table_detail::kWideRowHeight);
    viewport()->update();
}

void VTableSuppliers::resizeEvent(QResizeEvent *event) {
    // The base runs first, as applyWidth corrects the fit it has made.
    ManageTable::resizeEvent(event);
    applyWidth();
}

void VTableSuppliers::showEvent(QShowEvent *event) {
    ManageTable::showEvent(event);
    applyWidth();
}

} // namespace vantro
