/*
 * Shows a product's barcodes as editable rows and keeps the warnings in step with the store. The
 * constructor builds the rows from the store once; afterwards m_rows changes only through
 * addBarcode() and deleteRow(), so a barcode added or removed elsewhere does not change the rows.
 * Typing writes to the record, the store signals the change, and refresh() works out the warnings
 * and the add button's text again. The two coroutines may outlive the widget, so after their wait
 * they test a guarded pointer before they touch a row. The notes panel is laid out apart from
 * this, by the window's width.
 */
#include "products/barcode_editor.h"

#include "blocs/barcode_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/barcode.h"
#include "models/product.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/socket_mobile_bloc.h"
#include "products/barcode_preview_modal.h"
#include "products/panel_parts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSvgRenderer>

namespace vantro {

namespace barcode_editor_detail {

// Below this window width the weighted-barcode picture stands above its notes.
constexpr int kSideBySideWidth = 769;
// In logical pixels; the width follows from the picture's own proportions.
constexpr int kPictureHeight = 100;

// The example label, drawn from its vector picture at the screen's resolution.
QLabel *weightedPicture(QWidget *parent) {
    auto *picture = new QLabel(parent);
    picture->setObjectName(QStringLiteral("weightedBarcodePicture"));
    QSvgRenderer renderer(QStringLiteral(":/products/weighted-barcode-example.svg"));
    const QSizeF natural = renderer.defaultSize();
    // Scales the width to the fixed height: a natural size of 300 by 150 gives 300 * 100 / 150 =
    // 200. A picture without a height gives 0 instead of a division by zero.
    const int width = natural.height() > 0 ? qRound(natural.width() * kPictureHeight / natural.height()) : 0;
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    // Sized in device pixels: at a ratio of 2 a picture of 200 by 100 gets 400 by 200 pixels, and
    // the ratio set on the pixmap below brings it back to 200 by 100 on screen.
    QPixmap pixmap(QSize(width, kPictureHeight) * ratio);
    // A new pixmap starts with undefined content, so it is cleared before the picture is drawn
    // over it.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(ratio);
    picture->setPixmap(pixmap);
    picture->setFixedSize(width, kPictureHeight);
    return picture;
}

QString warningText(const QString &code) {
    return QStringLiteral("Barcode \"") + code + QStringLiteral("\" already exists");
}

} // namespace barcode_editor_detail

// The layout comes back without a parent and belongs to the caller until it is set on a widget.
// The children keep the parents they have.
QBoxLayout *buildColumnRowContent(bool narrow, const std::vector<QWidget *> &children) {
    auto *layout = new QBoxLayout(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(narrow ? 10 : 16);
    for (QWidget *child : children)
        layout->addWidget(child);
    return layout;
}

// The order matters: the rows go in before the store's signal is connected, and refresh() runs
// once by hand at the end, when the button and the warnings layout it uses exist. The two stores
// are held by reference and must outlive the editor.
BarcodeEditor::BarcodeEditor(const ScreenContext &context, std::shared_ptr<Product> product, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product))
    , m_barcodes(context.registry.get<BarcodeBloc>())
    , m_scannerBloc(context.registry.get<SocketMobileBloc>()) {
    namespace bed = barcode_editor_detail;
    setObjectName(QStringLiteral("BarcodeEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    layout->addWidget(manageLabel(QStringLiteral("Barcode"), 14, QFont::DemiBold, this));
    layout->addWidget(
        greyText(QStringLiteral("Add one or more to quickly find this product when using a Barcode Scanner"),
                 11, QFont::Normal, this));

    // The weighted-barcode notes: a picture and four texts, nothing to press.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("weightedBarcodePanel"));
    // A plain widget paints no background of its own; with this it fills itself with the palette's
    // Window colour set below.
    m_panel->setAutoFillBackground(true);
    {
        QPalette palette = m_panel->palette();
        palette.setColor(QPalette::Window, ThemeService::current().isDark() ? QColor(0x2C, 0x2C, 0x2C)
                                                                            : QColor(0xF3, 0xF3, 0xF3));
        m_panel->setPalette(palette);
    }
    // Picture and texts are children of the panel, not of a layout, so placeWeightedPanel() can
    // throw the layout away and keep both.
    m_picture = bed::weightedPicture(m_panel);
    m_panelTexts = new QWidget(m_panel);
    auto *texts = new QVBoxLayout(m_panelTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(
        greyText(QStringLiteral("Weighted Barcodes (EAN-13)"), 12, QFont::DemiBold, m_panelTexts));
    texts->addWidget(
        greyText(QStringLiteral("Automatically scan and sell products by weight \u2014 no setup required"),
                 11, QFont::Normal, m_panelTexts));
    texts->addWidget(greyText(
        QStringLiteral("\u2022 Scan your own weighted barcode that contains your product\u2019s SKU"), 12,
        QFont::Normal, m_panelTexts));
    texts->addWidget(
        greyText(QStringLiteral("\u2022 The system reads the product and price from the barcode instantly"),
                 12, QFont::Normal, m_panelTexts));
    // Takes up the spare height, so the texts stay together at the top when the picture is taller.
    texts->addStretch(1);
    layout->addWidget(m_panel);

    m_warningsHost = new QWidget(this);
    m_warningsHost->setObjectName(QStringLiteral("barcodeWarnings"));
    m_warningsLayout = new QVBoxLayout(m_warningsHost);
    m_warningsLayout->setContentsMargins(0, 0, 0, 0);
    m_warningsLayout->setSpacing(2);
    // Must start hidden: refresh() returns early while the lines equal the empty list it starts
    // with, so it would not hide an empty host.
    m_warningsHost->hide();
    layout->addWidget(m_warningsHost);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_addButton = new VSecondaryButton(
        QStringLiteral("Add barcode"), [this] { fireAndForget(addBarcode()); }, this);
    m_addButton->setObjectName(QStringLiteral("barcodeAdd"));
    m_addButton->setIconName(QStringLiteral("plus"));
    m_printButton = new VSecondaryButton(
        QStringLiteral("Print"), [this] { print(); }, this);
    m_printButton->setObjectName(QStringLiteral("barcodePrint"));
    m_printButton->setIconName(QStringLiteral("noteText"));
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_printButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Uses the store's order. A product without a guid is looked up under an empty one.
    for (auto &barcode : m_barcodes.barcodesOfProduct(m_product->guid.value_or(QString())))
        addRow(std::move(barcode));

    // Every write of a barcode notifies, so the warnings follow each keystroke.
    connect(&m_barcodes, &Bloc::changed, this, &BarcodeEditor::refresh);
    connect(&m_scannerBloc, &SocketMobileBloc::changed, this, &BarcodeEditor::onScannerData);
    // Gives the panel its first layout. The editor may not be in its final window yet, so the show
    // and resize events check the width again.
    placeWeightedPanel();
    refresh();
}

// Qt ends the connections when either side goes; the scanner's store may be gone already.
BarcodeEditor::~BarcodeEditor() = default;

// A row out of range gives null here and in the two getters below. The range is tested before the
// cast, since a negative row would become a huge index.
VTextField *BarcodeEditor::field(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].field : nullptr;
}

VButton *BarcodeEditor::deleteButton(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].remove : nullptr;
}

std::shared_ptr<Barcode> BarcodeEditor::barcodeOf(int row) const {
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].barcode : nullptr;
}

QStringList BarcodeEditor::rowKeys() const {
    QStringList keys;
    for (const Row &row : m_rows)
        keys.append(row.key);
    return keys;
}

// The lines of the last refresh(), not a new look at the store.
QStringList BarcodeEditor::warnings() const {
    return m_shownWarnings;
}

// Appends the row to the layout and to m_rows alike, so both keep the same order. It neither
// refreshes nor signals; that is left to the caller. The text connection holds the record, which
// therefore lives at least as long as the field.
void BarcodeEditor::addRow(std::shared_ptr<Barcode> barcode) {
    Row row;
    row.key = barcode->guid.value_or(QString());
    row.barcode = barcode;
    row.widget = new QWidget(this);
    row.widget->setObjectName(QStringLiteral("barcodeRow"));
    auto *line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    row.field = new VTextField(row.widget);
    row.field->setObjectName(QStringLiteral("barcodeValue"));
    row.field->setPlaceholderText(QStringLiteral("Enter..."));
    row.field->setText(barcode->barcode.value_or(QString()));
    line->addWidget(row.field, 1);
    // The button remembers the key, not an index or a pointer into m_rows, because both go stale
    // when rows are added or erased.
    const QString key = row.key;
    row.remove = new VButtonIcon(
        QStringLiteral("close"), [this, key] { fireAndForget(deleteRow(key)); }, row.widget);
    row.remove->setObjectName(QStringLiteral("barcodeDelete"));
    line->addWidget(row.remove);
    // Listened to only after the stored code is in: showing it is no edit. A cursor move changes no
    // text, so it writes nothing.
    connect(row.field, &QLineEdit::textChanged, this,
            [this, barcode](const QString &text) { fireAndForget(m_barcodes.updateBarcode(barcode, text)); });
    m_rowsLayout->addWidget(row.widget);
    m_rows.push_back(std::move(row));
}

// With rows " 123", "123" and an empty one, the first is trimmed and looked up, the second is
// already in the seen set, and the third is passed over. If two stored barcodes hold 123, the
// result is 123 once.
QStringList BarcodeEditor::duplicateBarcodes() const {
    QStringList duplicates;
    QSet<QString> seen;
    for (const Row &row : m_rows) {
        const QString code = row.field->text().trimmed();
        // Blank rows are left out, or several freshly added ones would warn about each other.
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        // The code index of the store, not a pass over the box.
        if (m_barcodes.barcodesWithCode(code).size() > 1)
            duplicates.append(code);
    }
    return duplicates;
}

// Without rows the list still has one entry, which is empty when the product has no SKU. Row texts
// go out untrimmed and blank ones included; the preview skips the empty ones.
QStringList BarcodeEditor::printValues() const {
    if (m_rows.empty())
        return QStringList(m_product->sku.value_or(QString()));
    QStringList values;
    for (const Row &row : m_rows)
        values.append(row.field->text());
    return values;
}

// Runs on each change of the barcode store and after a row comes or goes. The button's text
// depends on the row count alone, so it is set before the early return for unchanged warnings.
void BarcodeEditor::refresh() {
    m_addButton->setText(m_rows.empty() ? QStringLiteral("Add barcode") : QStringLiteral("Add another"));
    QStringList lines;
    for (const QString &code : duplicateBarcodes())
        lines.append(barcode_editor_detail::warningText(code));
    // Most keystrokes change no warning, and the labels then stay as they are.
    if (lines == m_shownWarnings)
        return;
    m_shownWarnings = lines;
    // takeAt() takes the item out without freeing anything, so the label and its layout item are
    // both deleted here, the label first because it is reached through the item.
    while (QLayoutItem *item = m_warningsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &text : lines) {
        auto *label = manageLabel(text, 14, QFont::Normal, m_warningsHost);
        label->setObjectName(QStringLiteral("barcodeWarning"));
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ThemeService::current().errorText);
        label->setPalette(palette);
        m_warningsLayout->addWidget(label);
    }
    m_warningsHost->setVisible(!lines.isEmpty());
}

// On failure the error is logged, a toast is shown if the editor still exists, and no row appears.
// A store that returns no record adds no row either, without a toast.
QCoro::Task<> BarcodeEditor::addBarcode() {
    QPointer<BarcodeEditor> self(this);
    BarcodeBloc &store = m_barcodes;
    std::shared_ptr<Barcode> barcode;
    try {
        const QString guid = m_product->guid.value_or(QString());
        barcode = co_await store.createBarcode(guid);
    } catch (...) {
        debugLog(QStringLiteral("Error creating barcode: ") + errorText(std::current_exception()));
        if (self)
            VToastError::showToast(
                self->m_context.toasts, QStringLiteral("Please try again."),
                QStringLiteral("Could not add barcode"),
                ToastOptions{Qt::AlignTop | Qt::AlignRight, std::nullopt, ToastType::Error});
        co_return;
    }
    if (!self || !barcode)
        co_return;
    addRow(std::move(barcode));
    // A refresh set off while the record was being created did not count this row yet, so the
    // button's text is brought up to date here.
    refresh();
    Q_EMIT rowsChanged();
}

// Works in three steps: the back end is asked, the record is removed locally, and then the row
// goes. The first two finish even if the editor is closed meanwhile. An unknown key does nothing.
QCoro::Task<> BarcodeEditor::deleteRow(QString key) {
    auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &row) { return row.key == key; });
    if (found == m_rows.end())
        co_return;
    // Held here because the iterator may be stale after the wait; the record also has to survive
    // the erasing of its row.
    const std::shared_ptr<Barcode> barcode = found->barcode;
    // One deletion per row: the button stays inactive until the back end has answered (the client's
    // time limit ends every request).
    found->remove->setEnabledFlag(false);
    QPointer<BarcodeEditor> self(this);
    // Taken before the wait, as members cannot be read once the editor is gone.
    BarcodeBloc &store = m_barcodes;
    try {
        co_await store.deleteBarcodeTransporter(barcode);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting barcode in database: ") +
                 errorText(std::current_exception()));
    }
    // Gone locally whatever the back end said; nothing is queued to try again.
    try {
        // A change signal from here runs refresh() while the row is still in m_rows, so refresh()
        // is called again after the erase.
        store.removeBarcode(barcode);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting barcode in database: ") +
                 errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Searched again, by record this time: rows may have come or gone during the wait, and the
    // first iterator may no longer be valid.
    auto row = std::find_if(self->m_rows.begin(), self->m_rows.end(),
                            [&](const Row &candidate) { return candidate.barcode == barcode; });
    if (row == self->m_rows.end())
        co_return;
    QWidget *widget = row->widget;
    self->m_rows.erase(row);
    // Hidden at once to free its space, but deleted later, since the click of the row's own button
    // may still be running.
    widget->hide();
    widget->deleteLater();
    self->refresh();
    Q_EMIT self->rowsChanged();
}

// Takes the texts as they stand in the fields at this moment, saved with the product or not.
DialogLayer *BarcodeEditor::print() {
    return showBarcodePreviewModal(this, m_context, *m_product, printValues());
}

void BarcodeEditor::onScannerData() {
    // A keyboard-wedge scanner types into the focused field like a keyboard; the scans of a scanner
    // service are only taken (none arrive on this platform).
    if (!m_scannerBloc.hasScannedData())
        return;
    // constLast() needs a list with something in it, hence the check above.
    const DecodedScan latest = m_scannerBloc.scannedData().constLast();
    Q_UNUSED(latest);
}

// Goes by the width of the window, not of the editor: at 768 the picture stands above the notes,
// at 769 beside them.
void BarcodeEditor::placeWeightedPanel() {
    const QWidget *win = window();
    const bool stacked =
        (win && win != this ? win->width() : width()) < barcode_editor_detail::kSideBySideWidth;
    // The placed flag lets the first call through. The stacked flag starts as false, so a wide
    // window would otherwise look unchanged and the panel would get no layout.
    if (m_panelPlaced && stacked == m_panelStacked)
        return;
    m_panelPlaced = true;
    m_panelStacked = stacked;
    // A widget accepts a new layout only when the old one is gone. Deleting the layout leaves the
    // picture and texts alive, and on the first call there is nothing to delete.
    delete m_panel->layout();
    QBoxLayout *content = buildColumnRowContent(stacked, {m_picture, m_panelTexts});
    content->setContentsMargins(16, 16, 16, 16);
    content->setAlignment(m_picture, stacked ? Qt::AlignLeft : Qt::AlignTop);
    m_panel->setLayout(content);
}

void BarcodeEditor::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeWeightedPanel();
}

// By now the editor sits in its real window, whose width may differ from the one seen in the
// constructor.
void BarcodeEditor::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeWeightedPanel();
}

} // namespace vantro
