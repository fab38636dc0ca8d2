// The label preview of a product's barcodes: every code as its label will carry it, the label size
// and the barcode type to print with, and printing one label or all of them as a PDF document that
// the system's viewer opens. The choices last as long as the dialog; nothing is stored.
#pragma once

#include "pdfs/barcode.h"
#include "shell/screen_context.h"

#include <QSize>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vantro {

class DialogLayer;
class VButton;
class VDropdownPlain;
struct Product;

// One label as the preview shows it: 300 wide, the name and price row on 29 mm labels, and the very
// barcode the label would carry, 300 × 60 with its text, or "Incompatible barcode type" when no
// label can be made of the code.
class BarcodeLabelTile : public QWidget {
    Q_OBJECT
public:
    BarcodeLabelTile(const QString &value, const QString &productName, const QString &priceText, int heightMm,
                     int widthMm, pdf::Symbology symbology, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    bool hasNameAndPriceRow() const { return m_header != nullptr; }
    // None when the tile reads "Incompatible barcode type".
    const std::optional<pdf::BarcodeSymbol> &symbol() const { return m_symbol; }

private:
    QString m_value;
    QWidget *m_header = nullptr;
    std::optional<pdf::BarcodeSymbol> m_symbol;
};

class BarcodePreviewModal : public QWidget {
    Q_OBJECT
public:
    // The help centre's article on label printers and how to set them up.
    static QString helpPageAddress();
    static const QStringList &labelSizeNames();

    // The context must outlive the dialog.
    BarcodePreviewModal(const ScreenContext &context, QString productName, QString priceText,
                        QStringList values, QWidget *parent = nullptr);

    QString productName() const { return m_productName; }
    QString priceText() const { return m_priceText; }
    QStringList values() const { return m_values; }
    QString labelSizeName() const { return m_sizeName; }
    int labelWidthMm() const { return m_widthMm; }
    int labelHeightMm() const { return m_heightMm; }
    QString symbologyName() const { return m_symbologyName; }
    bool isLinkHovered() const { return m_linkHovered; }
    // The tiles in list order, one per value that is not empty.
    std::vector<BarcodeLabelTile *> tiles() const;

    // "29x90" or "17x54"; any other name is "29x90".
    void chooseLabelSize(const QString &name);
    // One of the offered names; none picks Code 128.
    void chooseSymbology(const std::optional<QString> &name);
    // Prints one value (a tile's button) or the whole list (the bottom button). A failure shows the
    // snack bar "PDF error: " with the error; the dialog stays.
    QCoro::Task<> printOne(QString value);
    QCoro::Task<> printAll();
    // Opens the help page in the system's browser; a refusal fails with "Could not launch " and the
    // address, which the user does not see.
    QCoro::Task<> openHelpPage();

    // Takes the card's width for a host of that size: 500, or the whole width less 30 below 700.
    void fitTo(const QSize &hostSize);

Q_SIGNALS:
    void closeRequested();
    // A print run has ended, shown or failed.
    void printFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildTiles();
    QCoro::Task<> print(QStringList values, bool single);

    ScreenContext m_context;
    QString m_productName;
    QString m_priceText;
    QStringList m_values;
    QString m_sizeName = QStringLiteral("29x90");
    int m_widthMm = 90;
    int m_heightMm = 29;
    QString m_symbologyName = QStringLiteral("Code128 (Standard Barcode)");
    bool m_linkHovered = false;
    QLabel *m_link = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_tilesHost = nullptr;
    QVBoxLayout *m_tilesLayout = nullptr;
    VDropdownPlain *m_sizeDropdown = nullptr;
    VDropdownPlain *m_symbologyDropdown = nullptr;
    // The tiles on show; a rebuild replaces them all.
    std::vector<BarcodeLabelTile *> m_tiles;
    QSize m_hostSize;
};

// Slides the preview up over the host's window for the product's name and price and these values;
// an empty list opens nothing (null).
DialogLayer *showBarcodePreviewModal(QWidget *host, const ScreenContext &context, const Product &product,
                                     QStringList values);

} // namespace vantro
