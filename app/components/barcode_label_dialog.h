// The barcode label dialogs: a product's label preview and the labels of the products on a
// received-stock document. Both show, under their title, the words on label printers with the help
// link, the label size and the barcode type to print with, and a list of tiles that show each code
// as its label will carry it; each label prints as a PDF document that the system's viewer opens.
// What tells them apart (which tiles, what a print button prints, a button under the list) is the
// kind's own. The choices last as long as the dialog; nothing is stored.
#pragma once

#include "pdfs/barcode.h"

#include <QSize>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vantro {

class DialogLayer;
class DocumentsFolder;
class FileOpener;
class ToastPresenter;
class UrlOpener;
class VDropdownPlain;

// One label as the dialogs show it: 300 wide, the name and price row on 29 mm labels (when the
// label has a header), and the very barcode the label would carry, 300 × 60 with its text, or
// "Incompatible barcode type" when no label can be made of the code.
class BarcodeLabelTile : public QWidget {
    Q_OBJECT
public:
    BarcodeLabelTile(const QString &value, const QString &productName, const QString &priceText, int heightMm,
                     int widthMm, pdf::Symbology symbology, bool withHeader, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    bool hasNameAndPriceRow() const { return m_header != nullptr; }
    // None when the tile reads "Incompatible barcode type".
    const std::optional<pdf::BarcodeSymbol> &symbol() const { return m_symbol; }

private:
    QString m_value;
    QWidget *m_header = nullptr;
    std::optional<pdf::BarcodeSymbol> m_symbol;
};

// What the dialogs print and open links with; each must outlive the dialog.
struct LabelDialogServices {
    ToastPresenter &toasts;
    DocumentsFolder &documentsFolder;
    FileOpener &fileOpener;
    UrlOpener *urlOpener = nullptr; // none: the help link fails
};

class BarcodeLabelDialog : public QWidget {
    Q_OBJECT
public:
    // The help centre's article on label printers and how to set them up.
    static QString helpPageAddress();
    static const QStringList &labelSizeNames();
    // Slides the dialog up over the host's window (a tap beside it does not close it); its back
    // arrow closes it, and it follows the window's size.
    static DialogLayer *present(QWidget *host, BarcodeLabelDialog *dialog);

    QString labelSizeName() const { return m_sizeName; }
    int labelWidthMm() const { return m_widthMm; }
    int labelHeightMm() const { return m_heightMm; }
    QString symbologyName() const { return m_symbologyName; }
    pdf::Symbology symbology() const;
    bool isLinkHovered() const { return m_linkHovered; }
    // The tiles in list order.
    std::vector<BarcodeLabelTile *> tiles() const { return m_tiles; }

    // "29x90" or "17x54"; any other name is "29x90".
    void chooseLabelSize(const QString &name);
    // One of the offered names; none picks Code 128.
    void chooseSymbology(const std::optional<QString> &name);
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
    BarcodeLabelDialog(LabelDialogServices services, const QString &title, QWidget *parent);

    // Fills the list for the chosen size and type, with the helpers below; the kind's constructor
    // calls rebuildTiles() once it is ready.
    virtual void fillTiles() = 0;
    void rebuildTiles();
    // A divider, a row of the list, a text row (a product's name) and a tile in a row.
    void addDivider();
    QHBoxLayout *addRow();
    QLabel *addHeading(const QString &text);
    BarcodeLabelTile *addTile(QHBoxLayout *row, const QString &value, const QString &productName,
                              const QString &priceText, bool withHeader);
    // A control under the list (the product preview's "Print All").
    void addFooter(QWidget *widget);

    // Prints the labels of these values (one, or one page each) with the chosen size and type. A
    // failure shows the snack bar "PDF error: " with the error; the dialog stays.
    QCoro::Task<> printLabels(QStringList values, QString productName, QString priceText, bool single);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LabelDialogServices m_services;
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

} // namespace vantro
