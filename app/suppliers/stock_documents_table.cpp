/*
 * Shows one page of stock documents as table rows. A new page, a new window width, changed names
 * and changed refusals all end in showRows(), which rebuilds every row from the held documents
 * through the subclass's rowOf(). Row n therefore stands for document n, and the tap handler
 * relies on that.
 */
#include "suppliers/stock_documents_table.h"

#include "blocs/community_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/theme.h"
#include "models/supplier_order.h"
#include "shell/supplier_order_search.h"
#include "suppliers/stock_document_frame.h"

#include <QHeaderView>
#include <algorithm>

namespace vantro {

const QString kStockDocumentUnsentMark = QStringLiteral("suppliersUnsent");

// An empty status is not equal to 1, so it falls through to Draft, and so does a refused document
// with another status.
ManageCell stockDocumentStatusCell(const std::optional<qint64> &status, bool refused) {
    if (status == 1 && refused)
        return {QStringLiteral("Refused"), QColor(kStandardRed)};
    if (status == 1)
        return {QStringLiteral("Completed"), QColor(0xFF4CAF50)};
    return {QStringLiteral("Draft"), QColor(kGrey)};
}

StockDocumentsTable::StockDocumentsTable(StoreRegistry &registry, std::vector<ManageColumn> columns,
                                         OnTap onTap, QWidget *parent)
    : ManageTable(registry, QString(), std::move(columns), parent)
    , m_registry(registry) {
    // A negative row becomes a huge size_t, so the one bound check turns it away too.
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        if (onTap && size_t(row) < m_documents.size())
            onTap(m_documents[size_t(row)]);
    });
    // New names of suppliers and sites show at once.
    for (Bloc *store :
         std::initializer_list<Bloc *>{&registry.get<CommunityBloc>(), &registry.get<SiteBloc>()})
        connect(store, &Bloc::changed, this, [this] { showRows(); });
    connect(&registry.get<LocalConfigBloc>(), &LocalConfigBloc::refusalsChanged, this,
            [this] { showRows(); });
}

// A refusal counts only while the document is still unsent: with status 1 and a refusal on record,
// an unsent document reads Refused, one no longer unsent Completed.
ManageCell StockDocumentsTable::statusCell(const SupplierOrder &document) const {
    const bool refused = document.status == 1 && stockDocumentUnsent(m_registry, document) &&
                         stockDocumentRefusal(m_registry, document);
    return stockDocumentStatusCell(document.status, refused);
}

void StockDocumentsTable::setDocuments(std::vector<std::shared_ptr<SupplierOrder>> documents) {
    m_documents = std::move(documents);
    showRows();
}

void StockDocumentsTable::setRowHeight(int height) {
    m_rowHeight = height;
    setDefaultRowHeight(height);
}

// The headings change before the rows are rebuilt, so the cells are made for the columns of the
// same width.
void StockDocumentsTable::windowWidthChanged(int width) {
    m_windowWidth = width;
    applyWindowWidth(width);
    showRows();
}

void StockDocumentsTable::showRows() {
    std::vector<ManageRow> rows;
    rows.reserve(m_documents.size());
    for (const auto &document : m_documents) {
        rows.push_back(rowOf(*document, supplierOrderTexts(m_registry, *document), m_windowWidth));
        // A completed document the back end has not accepted yet carries the till's unsent mark.
        if (document->status == 1 && !rows.back().empty() && stockDocumentUnsent(m_registry, *document))
            rows.back().front().mark = kStockDocumentUnsentMark;
    }
    setRows(std::move(rows));
}

} // namespace vantro
