// The body of the sales audit and of the sales per customer report: one view over flat rows
// (titles, store totals, basket headers, the lines' table rows, footers, dividers), each painted by
// its kind, so that a year of baskets costs one row entry per thing shown and no widget per basket
// or line. The rows point into the answer the screen holds; the screen keeps it alive and unchanged
// while the rows are shown. Only the store totals are widgets (two per store), and the purchases'
// grand totals, each made when it first comes into view (or is asked for): a box of the same rows
// as one already made is as high as that one.
//
// The audit: per store "Site Totals" and its totals, a divider, the store's name, a card of its
// baskets (dividers between them), a divider, "Site Totals" and the totals again; a divider between
// stores. Its basket headers show the note and the customer's details.
// Per customer: the customer's name, "Account Sales Total: ", a card of the baskets; a divider with
// 20 of space on each side between customers. Its headers have neither note nor customer.
// The purchases (the purchase detailed report): as per customer with "Total Sales: ", the lines in
// the purchase columns ("SKU", "Product", "Qty", "Sell Excl", "VAT", "Sell") and the customer's
// grand total after the card.
#pragma once

#include "components/painted_cells.h"
#include "platform/json_fwd.h"
#include "reports/v_table_sales_audit.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <vector>

namespace vantro {

class ReportSplitTable;

enum class AuditRowKind : quint8 {
    siteTotalsTitle, // "Site Totals"
    siteTotals,      // the store's totals box
    siteName,        // the store's name, or "Unknown Site"
    customerName,    // the customer's name, or "Unknown Customer"
    accountTotal,    // "Account Sales Total: "
    divider,
    sectionDivider, // between customers: 20 of space on each side
    cardTop,
    cardBottom,
    basketHeader,
    lineHeading,
    line,
    lineTotal,
    basketFooter,
    basketDivider,
};

struct AuditRow {
    const Json *data; // the row's object: store, customer, basket, line or line totals
    int contentHeight;
    AuditRowKind kind;
    bool inCard;
};

class SalesAuditBody : public QAbstractScrollArea, public PaintedCells {
    Q_OBJECT
public:
    explicit SalesAuditBody(QWidget *parent = nullptr);
    ~SalesAuditBody() override;

    // Throw TypeError for an entry whose lists, objects or texts have other kinds.
    static void checkStore(const Json &store);
    static void checkCustomer(const Json &customer);
    // The same for every entry of a list, in order (the first fault met is thrown), a year's
    // baskets checked on a few threads side by side.
    static void checkStores(const Json &stores);
    static void checkCustomers(const Json &customers);
    // Orders baskets by documentNumberKey, largest first.
    static void sortBaskets(Json &baskets);
    // The same for every entry's "baskets" (entries checked), a year's entries a few side by side.
    static void sortEntriesBaskets(Json &entries);

    // The rows of the audit's stores, of the customers or of the purchases (lists as decoded,
    // checked and sorted).
    void setStores(const Json &stores);
    void setCustomers(const Json &customers);
    void setPurchases(const Json &customers);
    void clearRows();

    const std::vector<AuditRow> &rows() const { return m_rows; }
    // What a row shows, in reading order (headings first, left side before right).
    QStringList rowTexts(size_t row) const;
    int rowHeight(size_t row) const { return m_tops[row + 1] - m_tops[row]; }
    int rowTop(size_t row) const { return m_tops[row]; }
    // The stores' totals boxes, or the customers' grand totals (any not made yet are made).
    const std::vector<ReportSplitTable *> &totalsBoxes() const;

    // What the lines' columns ask for, padding included: the headings and every line and total
    // of the rows (the columns of all the baskets line up).
    const std::vector<int> &lineNeeds() const { return m_lineNeeds; }

    // The report rows' limits of the window width.
    void setWindowWidth(int width);

    std::vector<PaintedCell> paintedCells() const override;
    int paintedViewWidth() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Mode { audit, perCustomer, purchases };

    // The rows of each entry's card (its baskets, within the card's top and bottom), made a few
    // baskets' runs side by side; their lines measured into m_lineNeeds.
    std::vector<std::vector<AuditRow>> makeCards(const Json &entries);
    // Room for the cards' rows and `perEntry` rows of each entry beside its card.
    void reserveRows(const std::vector<std::vector<AuditRow>> &cards, size_t perEntry);
    void addCard(std::vector<AuditRow> &&card);
    void add(AuditRowKind kind, const Json *data, int contentHeight = 0, bool inCard = false);
    void addTotals(const Json &store);
    void addTotalsBox(ReportSplitTable *box, const Json *data);
    // A customer's grand total in the purchases; its box is made when needed.
    void addPurchaseTotal(const Json &customer);
    ReportSplitTable *totalsBox(size_t index) const;
    void setCustomerRows(const Json &customers, Mode mode);
    VTableSalesAudit::Columns lineColumns() const;
    void relayout();
    void placeWidgets();
    int contentWidth() const;
    // The figures scroll sideways even beside the product's name at its floor: the name stands whole.
    bool namesWhole() const;
    // The row that stands at the content's height y (the first, above the first row's top).
    size_t firstRowAt(int y) const;
    void paintRow(QPainter &painter, size_t row, const QRect &rect) const;

    std::vector<AuditRow> m_rows;
    std::vector<int> m_tops{0};
    struct TotalsBox {
        size_t row;
        mutable ReportSplitTable *box; // null until made
    };
    std::vector<TotalsBox> m_totals;
    mutable std::vector<ReportSplitTable *> m_totalsWidgets;
    int m_filledTotalHeight = -1; // the height of a purchases' grand total with its row, once made
    int m_emptyTotalHeight = -1;  // and without
    Mode m_mode = Mode::audit;
    int m_windowWidth = 1400;
    std::vector<int> m_lineNeeds;
};

} // namespace vantro
