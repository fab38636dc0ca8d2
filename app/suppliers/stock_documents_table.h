// The tables of the stock-document lists: one page of documents, one row each, the columns and the
// first cell's extra lines chosen by the window's width, a tap handing the row's document over
// (every user may tap). The names of suppliers and sites come from the shell's document texts,
// made once per change of their stores; a change of the supplier or site store, or of the back end's
// refusals, redraws the rows.
#pragma once

#include "manage/manage_table.h"

#include <memory>
#include <optional>

namespace vantro {

struct SupplierOrder;
struct SupplierOrderTexts;

// The icon before the number of a completed document the back end has not accepted yet.
extern const QString kStockDocumentUnsentMark;

// "Completed" in green for status 1, "Draft" in grey for any other; a completed document whose last
// send the back end refused shows "Refused" in red instead.
ManageCell stockDocumentStatusCell(const std::optional<qint64> &status, bool refused = false);

class StockDocumentsTable : public ManageTable {
    Q_OBJECT
public:
    using OnTap = std::function<void(const std::shared_ptr<SupplierOrder> &)>;

    // The documents of the current page, in the order given.
    void setDocuments(std::vector<std::shared_ptr<SupplierOrder>> documents);
    const std::vector<std::shared_ptr<SupplierOrder>> &documents() const { return m_documents; }
    int rowHeight() const { return m_rowHeight; }

protected:
    // The registry must outlive the table.
    StockDocumentsTable(StoreRegistry &registry, std::vector<ManageColumn> columns, OnTap onTap,
                        QWidget *parent);

    // The cells of one document for a window of that width.
    virtual ManageRow rowOf(const SupplierOrder &document, const SupplierOrderTexts &texts,
                            int windowWidth) const = 0;
    // The headings and the row height of that width.
    virtual void applyWindowWidth(int windowWidth) = 0;
    // The document's status cell, "Refused" where the back end refused its last send.
    ManageCell statusCell(const SupplierOrder &document) const;
    void setRowHeight(int height);

    void windowWidthChanged(int width) override;

private:
    void showRows();

    StoreRegistry &m_registry;
    std::vector<std::shared_ptr<SupplierOrder>> m_documents;
    int m_windowWidth = 0;
    int m_rowHeight = 0;
};

} // namespace vantro
