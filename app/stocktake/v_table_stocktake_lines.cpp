#include "stocktake/v_table_stocktake_lines.h"

#include "blocs/attribute_line_bloc.h"
#include "blocs/barcode_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "components/column_fit.h"
#include "components/display_helpers.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/v_category.h"
#include "platform/uncaught.h"
#include "stocktake/stocktake_common.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace stocktake_lines_detail {

enum Column { product, sku, note, actual, expected, difference };

constexpr int kColumnLeast = 60;
constexpr int kRowHeight = 60;   // the picture and its margins
constexpr int kTallestRow = 120; // five wrapped lines of a name
constexpr int kNameRoom = 190;  // two wrapped lines of a variant's name beside its picture
constexpr int kNameLeast = 100; // the name elided, the picture beside it
constexpr int kFieldRoom = 84; // a count of eight figures with its two decimals
constexpr int kNoteRoom = 48;  // the note's button

QString twoDecimals(std::optional<double> value) {
    return QString::number(value.value_or(0.0), 'f', 2);
}

// The count a scan adds to: the field's text when the count rule takes it, otherwise the line's
// last accepted count (a refused text counts for nothing).
double quantityOf(const QString &text, std::optional<double> accepted) {
    const TypedNumber typed = readNumber(text, NumberKind::Count);
    if (typed.fine())
        return typed.value;
    return accepted && numberFits(*accepted, NumberKind::Count) ? *accepted : 0.0;
}

struct LineRow {
    QString guid;
    QString name;
    QString sku;
    QString actual;
    QString expected;
    QString difference;
    QPixmap picture;
};

// Cells without the focus frame: the view keeps the focus for the scanner, not to pick a cell.
class LineCellDelegate : public QStyledItemDelegate {
public:
    // `band`: the height a row keeps under its cells for a refused count's message.
    LineCellDelegate(std::function<int(int row)> band, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_band(std::move(band)) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        plain.rect.setHeight(std::max(0, plain.rect.height() - m_band(index.row())));
        QStyledItemDelegate::paint(painter, plain, index);
    }

private:
    std::function<int(int row)> m_band;
};

// The view that takes the scanner's keys while it has the focus itself.
class LinesView : public QTableView {
public:
    LinesView(VTableStockTakeLines *table, QWidget *parent)
        : QTableView(parent)
        , m_table(table) {}

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (!m_table->handleBarcodeKeyEvent(event))
            QTableView::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QTableView::resizeEvent(event); // the viewport has its new width from here
        m_table->fitColumns();
    }
    // The type-ahead search of item views would eat the scanner's characters.
    void keyboardSearch(const QString &) override {}

private:
    VTableStockTakeLines *m_table;
};

} // namespace stocktake_lines_detail

namespace sld = stocktake_lines_detail;

// One page of lines as rows; the quantity and note editors sit over their cells.
class StockTakeLinesModel : public QAbstractTableModel {
public:
    explicit StockTakeLinesModel(QObject *parent)
        : QAbstractTableModel(parent) {}

    // sameLines: the rows are of the lines shown already, in the same places.
    void setRows(std::vector<sld::LineRow> rows, bool blind, bool editable, bool sameLines) {
        // The same lines in the same shape: the rows change in place, and the editors in their
        // cells stay. Other lines are a new page.
        if (sameLines && rows.size() == m_rows.size() && blind == m_blind && editable == m_editable) {
            m_rows = std::move(rows);
            if (!m_rows.empty())
                Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        beginResetModel();
        m_rows = std::move(rows);
        m_blind = blind;
        m_editable = editable;
        endResetModel();
    }
    void setScanned(const QString &guid) {
        m_scanned = guid;
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    }
    void setActualText(int row, const QString &text) {
        if (row < 0 || row >= rowCount())
            return;
        m_rows[size_t(row)].actual = text;
        Q_EMIT dataChanged(index(row, sld::actual), index(row, sld::actual));
    }

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : (m_blind ? 4 : 6);
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const sld::LineRow &row = m_rows[size_t(index.row())];
        if (role == Qt::BackgroundRole)
            return row.guid == m_scanned ? QVariant(withOpacity(ThemeService::current().primary, 0.1))
                                         : QVariant();
        if (role == Qt::DecorationRole && index.column() == sld::product)
            return row.picture;
        if (role == Qt::TextAlignmentRole && index.column() >= sld::actual)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::UserRole)
            return row.guid;
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case sld::product:
            return row.name;
        case sld::sku:
            return row.sku;
        case sld::actual:
            return m_editable ? QVariant() : QVariant(row.actual);
        case sld::expected:
            return row.expected;
        case sld::difference:
            return row.difference;
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::TextAlignmentRole && section >= sld::actual)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        static const char *headings[] = {"Product", "SKU", "Note", "Actual", "Expected", "Difference"};
        return section >= 0 && section < 6 ? QString::fromLatin1(headings[section]) : QString();
    }

private:
    std::vector<sld::LineRow> m_rows;
    QString m_scanned;
    bool m_blind = false;
    bool m_editable = true;
};

VTableStockTakeLines::VTableStockTakeLines(StoreRegistry &registry, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry) {
    setObjectName(QStringLiteral("VTableStockTakeLines"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_view = new sld::LinesView(this, m_stack);
    m_view->setObjectName(QStringLiteral("stockTakeLinesView"));
    m_model = new StockTakeLinesModel(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new sld::LineCellDelegate(
        [this](int row) {
            return row >= 0 && row < int(m_refusalRoom.size()) ? m_refusalRoom[size_t(row)] : 0;
        },
        m_view));
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setShowGrid(false);
    m_view->setWordWrap(true);
    m_view->setIconSize(QSize(40, 40));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(sld::kRowHeight);
    m_view->horizontalHeader()->setHighlightSections(false);
    // Columns by their content (the fields' room included); the product's name, the note and the
    // quantity field give way when there is no width to spare. The name keeps
    // room for two wrapped lines of a variant's name beside its picture where the window has it
    // (see fitColumns); the codes, the figures and the headings are never cut.
    m_fit = new ColumnFit(*m_view, false);
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_fit->setLeast(column, sld::kColumnLeast);
    m_fit->setMayCut(sld::product);
    m_fit->setLeast(sld::product, sld::kNameRoom);
    m_fit->setMayCut(sld::note);
    m_fit->setLeast(sld::note, sld::kNoteRoom);
    m_fit->setMayCut(sld::actual);
    m_fit->setLeast(sld::actual, sld::kFieldRoom);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addWidget(m_view);

    auto *empty = new QWidget(m_stack);
    empty->setObjectName(QStringLiteral("stockTakeLinesEmpty"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto *icon = new QLabel(empty);
    icon->setPixmap(iconPixmap(icons::checkCircle, QColor(kGrey), 48, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    auto *title = manageLabel(QStringLiteral("No Products Counted"), 16, QFont::DemiBold, empty);
    title->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("After you count your first product, it'll appear here."), empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyLayout->addWidget(hint);
    emptyLayout->addStretch();
    m_stack->addWidget(empty);

    // The scanner needs the focus back on the table after every change: a typed count leaves it
    // in the quantity field.
    connect(&registry.get<ProductBloc>(), &Bloc::changed, this, [this] { focusTableSoon(); });
    connect(&registry.get<StockTakeBloc>(), &Bloc::changed, this, [this] { focusTableSoon(); });
    connect(&registry.get<GeneralSettingBloc>(), &Bloc::changed, this, [this] { focusTableSoon(); });
    focusTableSoon();
}

VTableStockTakeLines::~VTableStockTakeLines() = default;

void VTableStockTakeLines::focusTableSoon() {
    QTimer::singleShot(0, m_view, [view = QPointer<QTableView>(m_view), sparing = m_leavingField] {
        if (!view || !view->isVisible())
            return;
        // A count taken as its field was left: the field the user went to keeps the focus.
        if (sparing && qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            return;
        view->setFocus(Qt::OtherFocusReason);
    });
}

void VTableStockTakeLines::setStockTake(std::shared_ptr<StockTake> stockTake, const Lines &allLines) {
    m_stockTake = std::move(stockTake);
    m_hasLines = !allLines.empty();
    // The lines by product are looked up at the first scan, not for every opening.
    m_allLines = allLines;
    m_lineByProduct.clear();
    m_lineByProductMade = false;
}

std::shared_ptr<StockTakeLine> VTableStockTakeLines::lineOfProduct(const QString &productGuid) {
    if (!m_lineByProductMade) {
        m_lineByProductMade = true;
        m_lineByProduct.reserve(qsizetype(m_allLines.size()));
        for (const auto &line : m_allLines)
            if (line->productGuid && !m_lineByProduct.contains(*line->productGuid))
                m_lineByProduct.insert(*line->productGuid, line);
    }
    return m_lineByProduct.value(productGuid);
}

void VTableStockTakeLines::resetState() {
    m_quantityTexts.clear();
    m_noteTexts.clear();
    m_noteOpen.clear();
    m_typed.clear();
    m_refused.clear();
    m_buffer.clear();
    m_lastScanned.clear();
    m_model->setScanned(QString());
}

void VTableStockTakeLines::ensureTexts(const StockTakeLine &line) {
    if (!line.guid || m_quantityTexts.contains(*line.guid))
        return;
    m_quantityTexts.insert(*line.guid, sld::twoDecimals(line.actual));
    m_noteTexts.insert(*line.guid, line.note.value_or(QString()));
}

void VTableStockTakeLines::initializeControllersForCurrentPage() {
    for (const auto &line : m_page)
        ensureTexts(*line);
}

void VTableStockTakeLines::setLines(Lines page) {
    const bool sameLines = std::equal(page.begin(), page.end(), m_page.begin(), m_page.end());
    m_page = std::move(page);
    initializeControllersForCurrentPage();
    m_blind = m_registry.get<GeneralSettingBloc>().isSettingEnabled(QStringLiteral("blind_stocktake"));
    m_stack->setCurrentIndex(m_hasLines ? 0 : 1);

    const ProductBloc &products = m_registry.get<ProductBloc>();
    StockTakeProductLook look(m_registry);
    std::vector<sld::LineRow> rows;
    rows.reserve(m_page.size());
    for (const auto &line : m_page) {
        sld::LineRow row;
        row.guid = line->guid.value_or(QString());
        const auto product = line->productGuid ? products.productByGuid(*line->productGuid) : nullptr;
        row.name = look.nameOf(product.get());
        row.sku = product ? product->sku.value_or(QString()) : QString();
        row.actual = sld::twoDecimals(line->actual);
        row.expected = sld::twoDecimals(line->expected);
        row.difference = sld::twoDecimals(line->difference);
        row.picture = look.pictureOf(product.get());
        rows.push_back(std::move(row));
    }
    const bool editable = m_stockTake && m_stockTake->status == kStockTakeInProgress;
    m_model->setRows(std::move(rows), m_blind, editable, sameLines);
    m_model->setScanned(m_lastScanned);
    placeEditors();
    m_fit->remeasure(); // the editors' room
    fitColumns();
}

void VTableStockTakeLines::fitRows() {
    // The rows are as high as the longest name wrapped in the name's room needs (a name is shown
    // whole: the variants of one product differ at its end), never lower than the picture's row;
    // a name longer than the tallest row is elided.
    const QStyle *style = m_view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
    const int room = m_view->columnWidth(sld::product) - m_view->iconSize().width() - 4 * margin;
    const QFontMetrics metrics(m_view->font());
    int height = sld::kRowHeight;
    for (int row = 0; row < m_model->rowCount() && room > 0; ++row) {
        const QString name = m_model->index(row, sld::product).data().toString();
        const int needed = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, name).height();
        height = std::max(height, needed + 4 * margin);
    }
    height = std::min(height, sld::kTallestRow);
    QHeaderView &rows = *m_view->verticalHeader();
    if (rows.defaultSectionSize() != height)
        rows.setDefaultSectionSize(height);
    // A row whose count is refused is as much higher as its message's band under its cells needs:
    // the band runs from the row's left edge to the count's right edge.
    const int bandLeft = 8;
    const int bandRight = m_view->columnViewportPosition(sld::actual) + m_view->columnWidth(sld::actual) - 4;
    const int bandWidth = std::max(1, bandRight - bandLeft);
    m_refusalRoom.assign(size_t(m_model->rowCount()), 0);
    int grown = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QLabel *message = row < int(m_placed.size()) ? m_placed[size_t(row)].qtyRefusal.data() : nullptr;
        const int extra = message && !message->isHidden() ? message->heightForWidth(bandWidth) + 6 : 0;
        m_refusalRoom[size_t(row)] = extra;
        grown += extra;
        if (rows.sectionSize(row) != height + extra)
            rows.resizeSection(row, height + extra);
        // The cells' controls keep to the row's own height, over the band.
        for (QWidget *cell : {row < int(m_placed.size()) ? m_placed[size_t(row)].noteCell.data() : nullptr,
                              row < int(m_placed.size()) ? m_placed[size_t(row)].qtyCell.data() : nullptr})
            if (cell && cell->layout() && cell->layout()->contentsMargins().bottom() != 6 + extra)
                cell->layout()->setContentsMargins(4, 6, 4, 6 + extra);
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QLabel *message = row < int(m_placed.size()) ? m_placed[size_t(row)].qtyRefusal.data() : nullptr;
        if (!message || message->isHidden())
            continue;
        const int extra = m_refusalRoom[size_t(row)];
        message->setGeometry(bandLeft, m_view->rowViewportPosition(row) + height, bandWidth, extra - 6);
        message->raise();
    }
    // The body scrolls, not the table: it is as high as its rows.
    const int viewHeight = m_view->horizontalHeader()->sizeHint().height() +
                           std::max<int>(1, int(m_page.size())) * height + grown + 4;
    if (m_view->height() != viewHeight || m_view->minimumHeight() != viewHeight)
        m_view->setFixedHeight(viewHeight);
}

void VTableStockTakeLines::placeEditors() {
    const bool editable = m_stockTake && m_stockTake->status == kStockTakeInProgress;
    m_placed.resize(m_page.size());
    for (int row = 0; row < int(m_page.size()); ++row) {
        const auto line = m_page[size_t(row)];
        const QString guid = line->guid.value_or(QString());
        PlacedRow &placed = m_placed[size_t(row)];
        const bool noteOpen = m_noteOpen.contains(guid);
        // Still in their cells (a reset of the model takes them out) and made for this line.
        const bool kept = placed.line == line.get() && placed.noteOpen == noteOpen && placed.editable == editable &&
                          placed.noteCell && m_view->indexWidget(m_model->index(row, sld::note)) == placed.noteCell &&
                          (!editable || (placed.qtyCell &&
                                         m_view->indexWidget(m_model->index(row, sld::actual)) == placed.qtyCell));
        if (kept) {
            if (placed.noteField && placed.noteField->text() != m_noteTexts.value(guid))
                placed.noteField->setText(m_noteTexts.value(guid));
            if (placed.qtyField && placed.qtyField->text() != m_quantityTexts.value(guid))
                placed.qtyField->setText(m_quantityTexts.value(guid));
            continue;
        }
        placed = PlacedRow{line.get(), noteOpen, editable, {}, {}, {}, {}, {}};

        auto *noteCell = new QWidget;
        auto *noteLayout = new QHBoxLayout(noteCell);
        noteLayout->setContentsMargins(4, 6, 4, 6);
        if (m_noteOpen.contains(guid)) {
            auto *field = new VTextField(noteCell);
            field->setObjectName(QStringLiteral("stockTakeNote%1").arg(row));
            field->setProperty("lineGuid", guid);
            field->setPlaceholderText(QStringLiteral("Add note..."));
            field->setText(m_noteTexts.value(guid));
            connect(field, &QLineEdit::textEdited, this,
                    [this, guid](const QString &text) { m_noteTexts[guid] = text; });
            field->setOnSubmitted([this, line](const QString &text) { submitNote(line, text); });
            noteLayout->addWidget(field);
            placed.noteField = field;
        } else {
            auto *button = new VButtonIcon(
                icons::edit,
                [this, guid] {
                    m_noteOpen.insert(guid);
                    placeEditors();
                },
                noteCell);
            button->setObjectName(QStringLiteral("stockTakeNoteButton%1").arg(row));
            button->setProperty("lineGuid", guid);
            noteLayout->addWidget(button);
            noteLayout->addStretch();
        }
        m_view->setIndexWidget(m_model->index(row, sld::note), noteCell);
        placed.noteCell = noteCell;

        if (!editable) {
            m_view->setIndexWidget(m_model->index(row, sld::actual), nullptr);
            continue;
        }
        auto *qtyCell = new QWidget;
        auto *qtyLayout = new QHBoxLayout(qtyCell);
        qtyLayout->setContentsMargins(4, 6, 4, 6);
        auto *field = new VTextFieldQty(qtyCell);
        field->setNumberKind(NumberKind::Count);
        field->setObjectName(QStringLiteral("stockTakeQty%1").arg(row));
        field->setProperty("lineGuid", guid);
        field->setPlaceholderText(QStringLiteral("Enter Qty..."));
        field->setAlignment(Qt::AlignRight);
        field->setText(m_quantityTexts.value(guid));
        connect(field, &QLineEdit::textEdited, this, [this, guid](const QString &text) {
            m_quantityTexts[guid] = text;
            m_typed.insert(guid);
        });
        field->setOnSubmitted([this, line](const QString &text) { submitQuantity(line, text); });
        // The figure typed replaces what the field shows.
        field->setOnTapped([field] { field->selectAll(); });
        field->installEventFilter(this);
        qtyLayout->addWidget(field);
        // A refused count says why under its field: its row grows by a band under its cells that
        // holds the message (fitRows), never laid over the rows below. The band is the row's
        // width up to the count's right edge, so that the message is never cut to the column.
        auto *refusal = manageLabel(QString(), 12, QFont::Normal, m_view->viewport());
        refusal->setObjectName(QStringLiteral("stockTakeQtyRefusal%1").arg(row));
        refusal->setAlignment(Qt::AlignRight | Qt::AlignTop);
        field->setRefusalLabel(refusal);
        refusal->installEventFilter(this);
        connect(qtyCell, &QObject::destroyed, refusal, &QObject::deleteLater);
        m_view->setIndexWidget(m_model->index(row, sld::actual), qtyCell);
        placed.qtyCell = qtyCell;
        placed.qtyField = field;
        placed.qtyRefusal = refusal;
    }
}

void VTableStockTakeLines::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

void VTableStockTakeLines::fitColumns() {
    // The name yields first: below the room it would like it takes what the SKU, the fields and
    // the figures leave (eliding), so that a narrow window cuts no code, figure or heading. Only a
    // window too narrow even for that makes every column give way.
    const std::vector<int> &content = m_fit->contentWidths();
    int others = 0;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (column == sld::product)
            continue;
        const int measured = column < int(content.size()) ? content[size_t(column)] : 0;
        const int least = column == sld::actual ? sld::kFieldRoom : column == sld::note ? sld::kNoteRoom : 0;
        others += least > 0 ? least : std::max(measured, sld::kColumnLeast);
    }
    const int room = m_view->viewport()->width() - others;
    m_fit->setLeast(sld::product, std::clamp(room, sld::kNameLeast, sld::kNameRoom)); // fits again
    fitRows();
}

int VTableStockTakeLines::rowOf(const QString &lineGuid) const {
    for (int row = 0; row < int(m_page.size()); ++row)
        if (m_page[size_t(row)]->guid == lineGuid)
            return row;
    return -1;
}

VTextFieldBase *VTableStockTakeLines::quantityField(const QString &lineGuid) const {
    const int row = rowOf(lineGuid);
    if (row < 0)
        return nullptr;
    QWidget *cell = m_view->indexWidget(m_model->index(row, sld::actual));
    return cell ? cell->findChild<VTextFieldBase *>() : nullptr;
}

VTextFieldBase *VTableStockTakeLines::noteField(const QString &lineGuid) const {
    const int row = rowOf(lineGuid);
    if (row < 0)
        return nullptr;
    QWidget *cell = m_view->indexWidget(m_model->index(row, sld::note));
    return cell ? cell->findChild<VTextFieldBase *>() : nullptr;
}

QWidget *VTableStockTakeLines::noteButton(const QString &lineGuid) const {
    const int row = rowOf(lineGuid);
    if (row < 0)
        return nullptr;
    QWidget *cell = m_view->indexWidget(m_model->index(row, sld::note));
    return cell ? cell->findChild<VButtonIcon *>() : nullptr;
}

bool VTableStockTakeLines::handleBarcodeKeyEvent(QKeyEvent *event) {
    // Keys typed into the fields (or reaching the table from them) are no scan.
    if (!m_view->hasFocus() || event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return false;
    const bool mainEnter = event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier);
    if (!mainEnter) {
        const QString text = event->text();
        bool printable = !text.isEmpty();
        for (const QChar c : text)
            printable = printable && c.isPrint();
        if (!printable)
            return event->key() == Qt::Key_Enter; // the keypad's Enter ends nothing
        m_buffer += text;
        return true;
    }
    const QString code = m_buffer;
    m_buffer.clear();
    if (code.size() >= 3)
        countScan(code);
    return true;
}

void VTableStockTakeLines::countScan(const QString &code) {
    if (!m_stockTake)
        return;
    std::shared_ptr<Product> product = m_registry.get<BarcodeBloc>().productForCode(code);
    if (!product || !product->guid)
        product = m_registry.get<ProductBloc>().productBySku(code);
    if (!product || !product->guid)
        return;
    const auto line = lineOfProduct(*product->guid);
    if (!line || !line->guid || !line->isInBox())
        return;
    const QString guid = *line->guid;
    // A line whose page was never shown starts from its stored count.
    ensureTexts(*line);
    const double quantity = sld::quantityOf(m_quantityTexts.value(guid), line->actual) + 1.0;
    if (!numberFits(quantity, NumberKind::Count))
        return;
    if (const QString refusal = totalsRefusal(*line, quantity); !refusal.isEmpty()) {
        if (VTextFieldBase *field = quantityField(guid))
            field->markRefused(refusal, m_toasts);
        return;
    }
    const QString text = QString::number(quantity, 'f', 2);
    m_quantityTexts[guid] = text;
    m_typed.remove(guid);
    m_refused.remove(guid);
    m_lastScanned = guid;
    m_model->setScanned(guid);
    if (auto *field = quantityField(guid))
        field->setText(text);
    fireAndForget(m_registry.get<StockTakeBloc>().updateStockTakeLine(m_stockTake, line, quantity));
    if (m_pageJump)
        m_pageJump(guid);
}

void VTableStockTakeLines::submitQuantity(const std::shared_ptr<StockTakeLine> &line, const QString &text) {
    if (!m_stockTake || !line->guid)
        return;
    // A negative count, one beyond what a count takes, or text that is no number ("12abc",
    // "0x10") is refused at the field and not stored: the line keeps its last accepted count.
    // So is one that would take the stock take's counted total or difference past what a count
    // holds (its figures would be refused when read back).
    const TypedNumber count = readNumber(text, NumberKind::Count);
    QString refusal = count.refused() || count.state == TypedNumber::State::NotNumber ? count.message : QString();
    if (refusal.isEmpty())
        refusal = totalsRefusal(*line, count.value);
    const bool refused = !refusal.isEmpty();
    if (VTextFieldBase *field = quantityField(*line->guid))
        field->markRefused(refusal, m_toasts);
    m_quantityTexts[*line->guid] = text;
    m_typed.remove(*line->guid);
    if (refused)
        m_refused.insert(*line->guid);
    else
        m_refused.remove(*line->guid);
    if (refused)
        return;
    fireAndForget(m_registry.get<StockTakeBloc>().updateStockTakeLine(m_stockTake, line, count.value));
}

QString VTableStockTakeLines::totalsRefusal(const StockTakeLine &line, double count) {
    const StockTakeLineTotals totals = m_registry.get<StockTakeBloc>().totalsOf(*m_stockTake);
    const double actual = totals.actual - (line.counted ? line.actual.value_or(0.0) : 0.0) + count;
    const QString total = derivedCountRefusal(QStringLiteral("counted total"), actual, NumberKind::Count);
    if (!total.isEmpty())
        return total;
    return derivedCountRefusal(QStringLiteral("difference"), actual - totals.expected, NumberKind::SignedNumber);
}

void VTableStockTakeLines::countTyped() {
    if (m_typed.isEmpty())
        return;
    for (const auto &line : m_allLines)
        if (line->guid && m_typed.contains(*line->guid))
            submitQuantity(line, m_quantityTexts.value(*line->guid).trimmed());
}

VTableStockTakeLines::Lines VTableStockTakeLines::refusedLines() const {
    Lines refused;
    if (m_refused.isEmpty())
        return refused;
    for (const auto &line : m_allLines)
        if (line->guid && m_refused.contains(*line->guid))
            refused.push_back(line);
    return refused;
}

QStringList VTableStockTakeLines::refusedNames() const {
    const ProductBloc &products = m_registry.get<ProductBloc>();
    StockTakeProductLook look(m_registry);
    QStringList names;
    for (const auto &line : refusedLines()) {
        const auto product = line->productGuid ? products.productByGuid(*line->productGuid) : nullptr;
        names.push_back(look.nameOf(product.get()));
    }
    return names;
}

bool VTableStockTakeLines::eventFilter(QObject *watched, QEvent *event) {
    // A count's message shown or taken away: its row's height and its band follow at once.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        qobject_cast<QLabel *>(watched) && !m_fittingRows) {
        m_fittingRows = true;
        fitRows();
        m_fittingRows = false;
    }
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            leaveQuantity(field->property("lineGuid").toString(), field->text());
    return QWidget::eventFilter(watched, event);
}

void VTableStockTakeLines::leaveQuantity(const QString &lineGuid, const QString &text) {
    const int row = rowOf(lineGuid);
    if (!m_typed.contains(lineGuid) || row < 0)
        return;
    const std::shared_ptr<StockTakeLine> line = m_page[size_t(row)];
    m_leavingField = true;
    submitQuantity(line, text.trimmed());
    m_leavingField = false;
}

void VTableStockTakeLines::submitNote(const std::shared_ptr<StockTakeLine> &line, const QString &text) {
    if (!line->guid)
        return;
    m_noteTexts[*line->guid] = text;
    line->note = text;
    line->save();
}

} // namespace vantro
