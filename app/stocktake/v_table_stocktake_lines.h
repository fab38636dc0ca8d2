// The lines table of the count screen: one page of the stocktake's lines (Product, SKU, Note,
// Actual, and Expected and Difference unless "blind_stocktake" is on), a quantity field and a note
// per line, and the keyboard-wedge scanner.
//
// The texts of the quantity and note fields are kept by line guid for as long as the table lives,
// so that a page shown again shows what was typed; a quantity text is made once, from the line's
// actual with two decimals. Counts go through StockTakeBloc::updateStockTakeLine.
//
// A tap in a quantity field selects its text; a figure typed there counts on Enter and also when
// the field is left (the field the user went to keeps the focus then).
//
// Scans: while the table itself has the keyboard focus, each key-down (no auto-repeat) adds its
// character to the scan buffer and the main Enter key ends the scan (the keypad's Enter does not).
// A buffer of 3 characters or more is looked up as a barcode, then as a SKU, exactly; the line of
// that product in this stocktake counts one more than its field shows, and the screen is asked to
// turn to its page. Nothing is shown for a code that finds nothing.
#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;

namespace vantro {

class ColumnFit;
class StoreRegistry;
class StockTakeLinesModel;
class ToastPresenter;
class VTextFieldBase;
struct StockTake;
struct StockTakeLine;

class VTableStockTakeLines : public QWidget {
    Q_OBJECT
public:
    using Lines = std::vector<std::shared_ptr<StockTakeLine>>;
    using PageJump = std::function<void(const QString &lineGuid)>;

    // The registry must outlive the table.
    explicit VTableStockTakeLines(StoreRegistry &registry, QWidget *parent = nullptr);
    // Where a refused count's message is shown (the screen's toasts); they must outlive the table.
    void setToasts(ToastPresenter *toasts) { m_toasts = toasts; }
    ~VTableStockTakeLines() override;

    // The stocktake and all its lines (in box order), for the scanner's look-up of a line by its
    // product and for the empty panel.
    void setStockTake(std::shared_ptr<StockTake> stockTake, const Lines &allLines);
    // The lines of the page on show, in the screen's order.
    void setLines(Lines page);
    void setPageJump(PageJump jump) { m_pageJump = std::move(jump); }
    // Forgets every kept text, the scan buffer and the scanned row (the screen showed its loading
    // panel or an empty search in the table's place).
    void resetState();

    // Handles a key that reached the table; true when it was taken as scanner input.
    bool handleBarcodeKeyEvent(QKeyEvent *event);

    QTableView *view() const { return m_view; }
    StockTakeLinesModel &model() const { return *m_model; }
    const Lines &lines() const { return m_page; }
    QString scanBuffer() const { return m_buffer; }
    QString lastScannedGuid() const { return m_lastScanned; }
    // The kept text of a line's quantity field; a null text when none was made yet.
    QString quantityText(const QString &lineGuid) const { return m_quantityTexts.value(lineGuid); }
    // The fields of a line on the page on show; null otherwise.
    VTextFieldBase *quantityField(const QString &lineGuid) const;
    // The refusal of a count that would take the stock take's counted total or difference past
    // what a count holds; empty while both fit.
    QString totalsRefusal(const StockTakeLine &line, double count);
    VTextFieldBase *noteField(const QString &lineGuid) const;
    // Counts every figure typed since its line was last counted and not entered yet, as leaving its
    // field would (a text the count refuses is marked and counts nothing).
    void countTyped();
    // The lines whose quantity field keeps a text the count refused, in the stock take's order.
    Lines refusedLines() const;
    // The product names of those lines, as the table shows them.
    QStringList refusedNames() const;
    QWidget *noteButton(const QString &lineGuid) const;
    bool isBlind() const { return m_blind; }
    // Shares the view's width out among the columns (the view runs it whenever it is resized).
    void fitColumns();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A quantity field left with a figure typed since its last count counts that figure.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initializeControllersForCurrentPage();
    // The rows' height for the names in the name column's width, and the view's height for them.
    void fitRows();
    void ensureTexts(const StockTakeLine &line);
    void placeEditors();
    void countScan(const QString &code);
    std::shared_ptr<StockTakeLine> lineOfProduct(const QString &productGuid);
    void submitQuantity(const std::shared_ptr<StockTakeLine> &line, const QString &text);
    void leaveQuantity(const QString &lineGuid, const QString &text);
    void submitNote(const std::shared_ptr<StockTakeLine> &line, const QString &text);
    void focusTableSoon();
    int rowOf(const QString &lineGuid) const;

    StoreRegistry &m_registry;
    ToastPresenter *m_toasts = nullptr;
    std::shared_ptr<StockTake> m_stockTake;
    Lines m_page;
    Lines m_allLines; // of the stock take, as last set
    QHash<QString, std::shared_ptr<StockTakeLine>> m_lineByProduct; // the first line of each product
    bool m_lineByProductMade = false; // from m_allLines, at the first scan
    bool m_hasLines = false;
    bool m_blind = false;
    PageJump m_pageJump;

    QHash<QString, QString> m_quantityTexts; // by line guid
    QHash<QString, QString> m_noteTexts;     // by line guid
    QSet<QString> m_noteOpen;                // lines whose note field is open
    QSet<QString> m_typed;                   // lines whose quantity was typed since it was counted
    QSet<QString> m_refused;                 // lines whose kept quantity text was refused
    bool m_leavingField = false;             // counting a field as the user leaves it
    QString m_buffer;
    QString m_lastScanned;

    QStackedWidget *m_stack = nullptr;
    QTableView *m_view = nullptr;
    ColumnFit *m_fit = nullptr;
    StockTakeLinesModel *m_model = nullptr;
    // The editors in each row's cells as last placed, and what they were made for: a row made for
    // the same line in the same state keeps its editors and only takes their texts again.
    struct PlacedRow {
        const StockTakeLine *line = nullptr;
        bool noteOpen = false;
        bool editable = false;
        QPointer<QWidget> noteCell, qtyCell;
        QPointer<QLineEdit> noteField, qtyField;
        QPointer<QLabel> qtyRefusal; // the count's refusal, in the row's band under its cells
    };
    std::vector<PlacedRow> m_placed;
    std::vector<int> m_refusalRoom; // by row: the band under its cells for a refused count's message
    bool m_fittingRows = false;
};

} // namespace vantro
