/*
 * Lets the user pick a label size and a barcode type, previews the labels as tiles and makes a PDF
 * of them. Each choice updates the size or type fields and then calls rebuildTiles, which empties
 * the tile area, has fillTiles fill it again and refits the card to the last host size. The
 * preview tiles and the PDF take their size and type from the same fields. present puts the card
 * into a dialog layer and makes it an event filter of the window, so later window resizes reach
 * fitTo.
 */
#include "components/barcode_label_dialog.h"

#include "components/dialog_presenter.h"
#include "components/manage_label.h"
#include "components/record_choosers.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "pdfs/barcode_pdf_label.h"
#include "pdfs/label_symbologies.h"
#include "pdfs/pdf_viewer.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/uncaught.h"
#include "platform/url_opener.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace vantro {

namespace barcode_label_dialog_detail {

constexpr int kCardWidth = 500;
constexpr int kNarrowHost = 700;
constexpr int kTileWidth = 300;
constexpr int kBarcodeHeight = 60;
// Compared with a label's height to decide on the header above the bars; of the two sizes offered,
// 29x90 has this height.
constexpr int kHeaderLabelHeightMm = 29;

// At most `lines` lines of the text at this width, one under the other, the last one cut with an
// ellipsis. Broken here rather than by the label, so the label's size hint is its true height.
QString elidedLines(const QString &text, const QFont &font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        // No further line means that the text ended before the allowed count was used up.
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so textLength must not be read before it.
        line.setLineWidth(width);
        // With two lines allowed, this is tested at n = 1: if text is left after that line,
        // everything from the line's start is elided into the width, so the ellipsis stands for
        // all that did not fit.
        if (n == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            out.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out.join(u'\n');
}

// The tiles' scroll area asks for the height of all its tiles, up to what the window leaves it.
class TilesScroll final : public QScrollArea {
public:
    explicit TilesScroll(QWidget *parent)
        : QScrollArea(parent) {}
    // The size hint depends on this limit, so updateGeometry tells the surrounding layout to ask
    // for it again.
    void setLargestHeight(int height) {
        m_largest = height;
        updateGeometry();
    }
    QSize sizeHint() const override {
        const int tiles = widget() ? widget()->sizeHint().height() : 0;
        // Tiles 600 high under a limit of 460 ask for 460 and scroll; tiles 200 high ask for 200.
        return {QScrollArea::sizeHint().width(), std::min(tiles, m_largest)};
    }
    // The area can be squeezed to 80 and no further, or to the tiles' own height when that is
    // less, so one low tile does not force empty space.
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), 80)}; }

private:
    int m_largest = QWIDGETSIZE_MAX;
};

// The bars and the text under them exactly as the label's generator lays them out, on the label's
// white whatever the theme.
class SymbolView final : public QWidget {
public:
    SymbolView(std::optional<pdf::BarcodeSymbol> symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol)) {
        setObjectName(QStringLiteral("barcodeSymbol"));
        setFixedSize(kTileWidth, kBarcodeHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        // Without a symbol the same white box carries the incompatible-barcode text in place of
        // bars, so the tile keeps its size.
        if (m_symbol) {
            const pdf::LayoutContext context(this);
            pdf::barcode(*m_symbol, QSizeF(size()))->paint(context, painter, QRectF(rect()));
            return;
        }
        QFont font(ThemeService::fontFamily());
        font.setPointSize(12);
        painter.setFont(font);
        painter.setPen(QColor(0x61, 0x61, 0x61));
        painter.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(pdf::kIncompatibleBarcode));
    }

private:
    std::optional<pdf::BarcodeSymbol> m_symbol;
};

// The help link: underlined while the mouse is over it, a click cursor, a click runs the action.
class HelpLink final : public QLabel {
public:
    HelpLink(const QString &text, std::function<void(bool)> onHover, std::function<void()> onClick,
             QWidget *parent)
        : QLabel(text, parent)
        , m_onHover(std::move(onHover))
        , m_onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("barcodeHelpLink"));
        setCursor(Qt::PointingHandCursor);
        setWordWrap(true);
        QFont font(ThemeService::fontFamily());
        font.setPointSize(11);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, ThemeService::current().primary);
        setPalette(palette);
    }

protected:
    void enterEvent(QEnterEvent *event) override {
        QLabel::enterEvent(event);
        setUnderlined(true);
    }
    void leaveEvent(QEvent *event) override {
        QLabel::leaveEvent(event);
        setUnderlined(false);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QLabel::mouseReleaseEvent(event);
        if (m_onClick)
            m_onClick();
    }

private:
    // Enter and leave both come through here, so the underline and the state reported to m_onHover
    // change together.
    void setUnderlined(bool on) {
        QFont font = this->font();
        font.setUnderline(on);
        setFont(font);
        if (m_onHover)
            m_onHover(on);
    }

    std::function<void(bool)> m_onHover;
    std::function<void()> m_onClick;
};

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("barcodeTileDivider"));
    line->setFixedHeight(1);
    // The colour set below is the Window role, which a plain child widget paints only with auto
    // fill on; without it the line would not be seen.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeService::current().divider);
    line->setPalette(palette);
    return line;
}

} // namespace barcode_label_dialog_detail

// The symbol is worked out once, from the label's size in millimetres. The view on screen is 300
// by 60 whatever that size is, so a tile shows the content of a label and not its proportions.
// Another size or type needs a new tile, which is why the dialog rebuilds them.
BarcodeLabelTile::BarcodeLabelTile(const QString &value, const QString &productName, const QString &priceText,
                                   int heightMm, int widthMm, pdf::Symbology symbology, bool withHeader,
                                   QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_symbol(BarcodePdfLabel::labelBarcode(value, heightMm, priceText, productName, symbology, widthMm)) {
    namespace bpd = barcode_label_dialog_detail;
    setObjectName(QStringLiteral("barcodeLabelTile"));
    setFixedWidth(bpd::kTileWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Both conditions are needed: a 17 mm label shows the bars alone even when the caller asks for
    // a header.
    if (heightMm == bpd::kHeaderLabelHeightMm && withHeader) {
        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("barcodeTileHeader"));
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *price = manageLabel(priceText, 22, QFont::DemiBold, m_header);
        price->setObjectName(QStringLiteral("barcodeTilePrice"));
        // The price is made first because the name gets what it leaves of the 300, less the row
        // spacing of 8. A price 90 wide leaves 202; a very wide price still leaves the name 40 to
        // be broken into.
        const int nameWidth = bpd::kTileWidth - 8 - price->sizeHint().width();
        QFont nameFont(ThemeService::fontFamily());
        nameFont.setPointSize(11);
        nameFont.setWeight(QFont::DemiBold);
        auto *name = manageLabel(bpd::elidedLines(productName, nameFont, std::max(40, nameWidth), 2), 11,
                                 QFont::DemiBold, m_header);
        name->setObjectName(QStringLiteral("barcodeTileName"));
        // The label may hold a shortened name, so the tooltip carries the whole one.
        name->setToolTip(productName);
        row->addWidget(name, 1);
        row->addWidget(price, 0, Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(m_header);
    }
    layout->addWidget(new bpd::SymbolView(m_symbol, this));
}

QString BarcodeLabelDialog::helpPageAddress() {
    return QStringLiteral("https://support.vantro.app/en/articles/printing-barcode-labels");
}

// The names read height by width in millimetres and chooseLabelSize matches them as text. A size
// added here needs its own branch there, or choosing it would select 29x90.
const QStringList &BarcodeLabelDialog::labelSizeNames() {
    static const QStringList names{QStringLiteral("29x90"), QStringLiteral("17x54")};
    return names;
}

BarcodeLabelDialog::BarcodeLabelDialog(LabelDialogServices services, const QString &titleText,
                                       QWidget *parent)
    : QWidget(parent)
    , m_services(services) {
    namespace bpd = barcode_label_dialog_detail;
    setFixedWidth(bpd::kCardWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *back = new VBackIcon([this] { Q_EMIT closeRequested(); }, this);
    back->setObjectName(QStringLiteral("barcodePreviewBack"));
    top->addWidget(back);
    auto *title = manageLabel(titleText, 18, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("barcodePreviewTitle"));
    top->addWidget(title, 1);
    layout->addLayout(top);

    auto *intro =
        manageLabel(QStringLiteral("Print labels for your products using compatible label printers."), 11,
                    QFont::Normal, this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The click callback cannot await, so the help page coroutine is handed to fireAndForget.
    m_link = new bpd::HelpLink(
        QStringLiteral("Learn more about label printers and how to set them up."),
        [this](bool on) { m_linkHovered = on; }, [this] { fireAndForget(openHelpPage()); }, this);
    layout->addWidget(m_link);

    // Captures the local layout by reference, which holds because it is called only while the
    // constructor runs.
    auto addChooser = [&](const QString &caption, QWidget *chooser) {
        auto *label = manageLabel(caption, 11, QFont::DemiBold, this);
        layout->addWidget(label);
        layout->addWidget(chooser);
    };
    // The name is given as both halves of an item, and chooseLabelSize later looks the entry up by
    // that name with findData.
    std::vector<VDropdownPlain::Item> sizes;
    for (const QString &name : labelSizeNames())
        sizes.push_back({name, name});
    m_sizeDropdown = new VDropdownPlain(
        m_sizeName, sizes, [this](const QString &name) { chooseLabelSize(name); }, this);
    m_sizeDropdown->setObjectName(QStringLiteral("barcodeLabelSize"));
    addChooser(QStringLiteral("Label Size"), m_sizeDropdown);
    std::vector<VDropdownPlain::Item> types;
    for (const QString &name : pdf::labelSymbologyNames())
        types.push_back({name, name});
    m_symbologyDropdown = new VDropdownPlain(
        m_symbologyName, types, [this](const QString &name) { chooseSymbology(name); }, this);
    m_symbologyDropdown->setObjectName(QStringLiteral("barcodeType"));
    addChooser(QStringLiteral("Barcode Type"), m_symbologyDropdown);

    m_scroll = new bpd::TilesScroll(this);
    m_scroll->setObjectName(QStringLiteral("barcodeTiles"));
    // The host follows the width of the viewport, which matters because the horizontal scroll bar
    // is off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, since setWidget below makes the scroll area its owner. Its layout is
    // set before that call, as QScrollArea expects.
    m_tilesHost = new QWidget;
    m_tilesHost->setAutoFillBackground(false);
    m_tilesLayout = new QVBoxLayout(m_tilesHost);
    m_tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_tilesLayout->setSpacing(10);
    m_scroll->setWidget(m_tilesHost);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns auto fill on for its widget, so the sheet makes all three
    // levels transparent: the area, its viewport and the host in it.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                       "{ background: transparent; }"));
    // The tile area takes the spare height of the card. It is still empty here; rebuildTiles fills
    // it.
    layout->addWidget(m_scroll, 1);
}

// Derived from the name at each call, so there is no second field to keep in step with
// m_symbologyName.
pdf::Symbology BarcodeLabelDialog::symbology() const {
    return pdf::mapToWidgetBarcode(m_symbologyName);
}

// Any name other than "17x54" falls back to 29x90, and m_sizeName takes the fallback name too, so
// the dropdown shows the size that is really used. The name, width and height must change
// together, before the tiles are rebuilt from them.
void BarcodeLabelDialog::chooseLabelSize(const QString &name) {
    if (name == QLatin1String("17x54")) {
        m_sizeName = name;
        m_widthMm = 54;
        m_heightMm = 17;
    } else {
        m_sizeName = QStringLiteral("29x90");
        m_widthMm = 90;
        m_heightMm = 29;
    }
    // Sets the dropdown as well, so a call from code shows in it just like a choice by the user.
    m_sizeDropdown->setCurrentIndex(m_sizeDropdown->findData(m_sizeName));
    rebuildTiles();
}

void BarcodeLabelDialog::chooseSymbology(const std::optional<QString> &name) {
    // No name means Code128.
    m_symbologyName = name.value_or(QStringLiteral("Code128"));
    m_symbologyDropdown->setCurrentIndex(m_symbologyDropdown->findData(m_symbologyName));
    rebuildTiles();
}

void BarcodeLabelDialog::rebuildTiles() {
    // takeAt hands the item to the caller, who must delete it, but deleting an item does not
    // delete its widget. The widget is hidden at once because deleteLater waits for the event
    // loop, and the old tiles would otherwise stay on screen among the new ones. The stretch at
    // the end is an item without a widget.
    while (QLayoutItem *item = m_tilesLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These are plain pointers to tiles inside the rows just given up, so they must go before
    // fillTiles adds new ones.
    m_tiles.clear();
    fillTiles();
    // Keeps the tiles together at the top when the area is higher than they need.
    m_tilesLayout->addStretch(1);
    // New tiles change the height wanted, so the scroll limit is worked out again for the host
    // size already known.
    fitTo(m_hostSize);
}

void BarcodeLabelDialog::addDivider() {
    QFrame *line = barcode_label_dialog_detail::divider(m_tilesHost);
    m_tilesLayout->addWidget(line);
    line->show();
}

// Returns the layout and not the row widget; addTile gets back to the widget through the layout's
// parentWidget.
QHBoxLayout *BarcodeLabelDialog::addRow() {
    auto *row = new QWidget(m_tilesHost);
    row->setObjectName(QStringLiteral("barcodeTileRow"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    m_tilesLayout->addWidget(row);
    // Shown now rather than by the layout later, so the card's size counts it at once.
    row->show();
    return rowLayout;
}

QLabel *BarcodeLabelDialog::addHeading(const QString &text) {
    auto *label = manageLabel(text, 13, QFont::Bold, m_tilesHost);
    label->setWordWrap(true);
    m_tilesLayout->addWidget(label);
    label->show();
    return label;
}

BarcodeLabelTile *BarcodeLabelDialog::addTile(QHBoxLayout *row, const QString &value,
                                              const QString &productName, const QString &priceText,
                                              bool withHeader) {
    // The tile becomes a child of the row widget, so it is destroyed with the row in rebuildTiles.
    // Size and type are read from the dialog's fields now; later changes do not reach this tile.
    auto *tile = new BarcodeLabelTile(value, productName, priceText, m_heightMm, m_widthMm, symbology(),
                                      withHeader, row->parentWidget());
    row->addWidget(tile);
    tile->show();
    m_tiles.push_back(tile);
    return tile;
}

// The widget goes below the tile area and does not scroll with it. Its height counts among the
// fixed parts the next time fitTo runs.
void BarcodeLabelDialog::addFooter(QWidget *widget) {
    widget->setParent(this);
    layout()->addWidget(widget);
}

void BarcodeLabelDialog::fitTo(const QSize &hostSize) {
    namespace bpd = barcode_label_dialog_detail;
    // A default QSize is invalid, so a refit before a host size is known changes nothing, and an
    // empty size does not replace the last usable one.
    if (!hostSize.isValid() || hostSize.isEmpty())
        return;
    m_hostSize = hostSize;
    // A host 600 wide gives a card of 570, one 220 wide gives the minimum of 200, and from 700 on
    // the card is 500.
    setFixedWidth(hostSize.width() < bpd::kNarrowHost ? std::max(200, hostSize.width() - 30)
                                                      : bpd::kCardWidth);
    // The tiles scroll once the card would be taller than the host.
    auto *scroll = static_cast<bpd::TilesScroll *>(m_scroll);
    // The old limit is lifted first so that the tiles report their full height. Layouts cache
    // their size hints, so both are invalidated before the card is measured.
    scroll->setLargestHeight(QWIDGETSIZE_MAX);
    m_tilesLayout->invalidate();
    layout()->invalidate();
    // What the card needs besides the tiles. If the card wants 1000 and the tiles 700 of it, the
    // others take 300; a host 800 high then leaves the tiles 800 - 40 - 300 = 460. A host too low
    // for the others still leaves the tiles 80.
    const int others = layout()->sizeHint().height() - scroll->sizeHint().height();
    scroll->setLargestHeight(std::max(80, hostSize.height() - 40 - others));
}

// present installs this on the window. Qt sends the resize event after the new size is set, so
// size() is already current. The event is passed on to the base class and not swallowed, so the
// window handles its own resize too.
bool BarcodeLabelDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && watched->isWidgetType())
        fitTo(static_cast<QWidget *>(watched)->size());
    return QWidget::eventFilter(watched, event);
}

// The parameters are taken by value because a coroutine keeps its own copies of those across
// suspension, while references could outlive what the caller passed. With `single` only the first
// value is used.
QCoro::Task<> BarcodeLabelDialog::printLabels(QStringList values, QString productName, QString priceText,
                                              bool single) {
    // The dialog may close while the document is made: everything the run needs is copied first.
    QPointer<BarcodeLabelDialog> self(this);
    ToastPresenter &toasts = m_services.toasts;
    // Lives in the coroutine's frame, so it stays valid until the awaited call is done.
    PdfViewer viewer(m_services.documentsFolder, m_services.fileOpener);
    const pdf::Symbology chosen = symbology();
    const int heightMm = m_heightMm;
    const int widthMm = m_widthMm;
    try {
        if (single) {
            // value(0) gives an empty string for an empty list, where at(0) would be out of range.
            const QString value = values.value(0);
            co_await BarcodePdfLabel::viewSingleBarcodePdf(viewer, value, heightMm, priceText, productName,
                                                           chosen, widthMm);
        } else {
            co_await BarcodePdfLabel::viewMultiBarcodePdf(viewer, values, heightMm, priceText, productName,
                                                          chosen, widthMm);
        }
    } catch (...) {
        // The error ends here as a toast and is not thrown again, so the code below runs after a
        // failure as well.
        toasts.showSnackBar(QStringLiteral("PDF error: ") + errorText(std::current_exception()),
                            durations().snackBarMs);
    }
    // The pointer turns null when the dialog is destroyed during the wait; otherwise printFinished
    // follows success and failure alike.
    if (self)
        Q_EMIT self->printFinished();
}

QCoro::Task<> BarcodeLabelDialog::openHelpPage() {
    // Address and opener are copied before the wait and no member is touched after it, so the
    // dialog may close in the meantime.
    const QString address = helpPageAddress();
    UrlOpener *opener = m_services.urlOpener;
    // Stays false without an opener, so that case ends in the same error as a launch that failed.
    bool launched = false;
    if (opener)
        launched = co_await opener->launch(address);
    if (!launched)
        throw Error(QStringLiteral("Could not launch ") + address);
}

DialogLayer *BarcodeLabelDialog::present(QWidget *host, BarcodeLabelDialog *dialog) {
    QWidget *window = host->window();
    // Sized before the layer is made, so the card goes into it with its width and scroll limit
    // already set for this window.
    dialog->fitTo(window->size());
    DialogOptions options;
    options.slideMs = durations().barcodePreviewSlideMs;
    DialogLayer *layer = DialogLayer::present(window, dialog, options);
    // From here on each resize of the window refits the card. Qt drops the filter by itself when
    // the dialog is destroyed.
    window->installEventFilter(dialog);
    QPointer<DialogLayer> guard(layer);
    // The layer is the context object, so Qt removes the connection when the layer is destroyed.
    QObject::connect(dialog, &BarcodeLabelDialog::closeRequested, layer, [guard] {
        if (guard)
            guard->finish();
    });
    return layer;
}

} // namespace vantro
