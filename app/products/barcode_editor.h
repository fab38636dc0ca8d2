// The barcode section of a product's editors: the product's barcodes, one row each, typed straight
// into their records; adding and deleting rows (a deletion also goes to the back end at once);
// warnings for codes that more than one stored barcode holds; the weighted EAN-13 notes; and the
// label preview of the rows' codes, or of the product's SKU when it has none. New and changed codes
// reach the back end with the product's save, which refuses repeated codes; the warnings here block
// nothing.
#pragma once

#include "shell/screen_context.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vantro {

struct Barcode;
class BarcodeBloc;
class DialogLayer;
class SocketMobileBloc;
struct Product;
class VButton;
class VTextField;

// The children in a column when narrow, else in a row.
QBoxLayout *buildColumnRowContent(bool narrow, const std::vector<QWidget *> &children);

class BarcodeEditor : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the editor; the product is the very record its editor works on.
    BarcodeEditor(const ScreenContext &context, std::shared_ptr<Product> product, QWidget *parent = nullptr);
    ~BarcodeEditor() override;

    // The rows in order: the product's stored barcodes in box order, then the ones added here.
    int rowCount() const { return int(m_rows.size()); }
    VTextField *field(int row) const;
    VButton *deleteButton(int row) const;
    std::shared_ptr<Barcode> barcodeOf(int row) const;
    QStringList rowKeys() const;
    VButton *addButton() const { return m_addButton; }
    VButton *printButton() const { return m_printButton; }
    // The warning lines on show.
    QStringList warnings() const;
    // The picture stands above the notes (narrow) or beside them.
    bool isWeightedPanelStacked() const { return m_panelStacked; }

    // The codes that more than one stored barcode holds, each once, in the order of its first row;
    // a row is compared by its trimmed text, the stored codes as stored.
    QStringList duplicateBarcodes() const;
    // The values the label preview gets: every row's text, or the SKU without rows.
    QStringList printValues() const;

    QCoro::Task<> addBarcode();
    QCoro::Task<> deleteRow(QString key);
    // Opens the label preview of printValues() over the window.
    DialogLayer *print();

Q_SIGNALS:
    // A row was added or removed.
    void rowsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        QString key;
        std::shared_ptr<Barcode> barcode;
        QWidget *widget = nullptr;
        VTextField *field = nullptr;
        VButton *remove = nullptr;
    };

    void addRow(std::shared_ptr<Barcode> barcode);
    void refresh();
    void placeWeightedPanel();
    void onScannerData();

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    BarcodeBloc &m_barcodes;
    SocketMobileBloc &m_scannerBloc;
    std::vector<Row> m_rows;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_warningsHost = nullptr;
    QVBoxLayout *m_warningsLayout = nullptr;
    QStringList m_shownWarnings;
    QWidget *m_panel = nullptr;
    QWidget *m_picture = nullptr;
    QWidget *m_panelTexts = nullptr;
    bool m_panelStacked = false;
    bool m_panelPlaced = false;
    VButton *m_addButton = nullptr;
    VButton *m_printButton = nullptr;
};

} // namespace vantro
