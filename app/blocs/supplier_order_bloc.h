// The stock documents of the site: orders to suppliers, stock received from them, returns to them
// and transfers between sites. All four are SupplierOrder records told apart by type, with their
// lines in supplierOrderLineBox. The store makes each document as a draft with its generated
// number, adds a line for a product at its cost and VAT, works a line out again when its quantity,
// unit price or note changes, keeps the header an editor filled in, and sends documents and lines
// to the back end, with the request that has the back end process a document.
//
// The creates report whether the back end accepted them, and the editor that sends a document keeps
// that in the flags. A draft the back end holds (it had the document once) is kept in step: a change
// saved on the till marks the header or line unsent, and an accepted update of it marks it sent, so
// the upload pass sends again what did not get through (sendDraftChanges). A processed document that
// did not get through waits for the manager's Send Again. The lines of a document are found through
// a hash index by order guid, documents by guid.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/product.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"

#include <QSet>
#include <functional>
#include <vector>

namespace vantro {

// Document types and states.
enum SupplierOrderType : qint64 {
    kSupplierOrder = 1,
    kSupplierReceived = 2,
    kSupplierReturn = 3,
    kStockTransfer = 4,
    kBackEndReceived = 5, // made by the back end only
};
enum SupplierOrderStatus : qint64 { kSupplierOrderDraft = 0, kSupplierOrderCompleted = 1 };

// Makes the number of a new document of a kind ("Order", "Received", "Return", "Transfer"): the
// shell's document numbering, bound to the caller's screen. It may throw.
using DocNumberSource = std::function<QString(const QString &kind)>;

// The header an editor saves with updateSupplierOrder. An optional left empty clears its field.
struct SupplierOrderHeader {
    QString note;
    QString reference; // docNumber
    qint64 status = kSupplierOrderDraft;
    QString supplierGuid;
    double excl = 0.0;
    double vat = 0.0;
    std::optional<QDateTime> date{}; // createdAt
    std::optional<QDateTime> deliveryDate{};
    std::optional<QString> address1{};
    std::optional<QString> address2{};
    std::optional<QString> address3{};
    std::optional<QString> city{};
    std::optional<QString> state{};
    std::optional<QString> zip{};
    std::optional<QString> country{}; // countryCode
    std::optional<QString> sendingLocationGuid{};
    std::optional<QString> receivingLocationGuid{};
};

// The header of a transfer, saved with updateStockTransfer.
struct StockTransferHeader {
    QString note;
    QString reference; // docNumber
    qint64 status = kSupplierOrderDraft;
    QString sendingLocationGuid;
    QString receivingLocationGuid;
    double excl = 0.0;
    double vat = 0.0;
    std::optional<QDateTime> date{}; // createdAt
};

class SupplierOrderBloc : public Bloc {
    Q_OBJECT
public:
    using Lines = std::vector<std::shared_ptr<SupplierOrderLine>>;

    explicit SupplierOrderBloc(const StoreServices &services);

    db::Box<SupplierOrder> supplierOrderBox() const { return m_supplierOrderBox; }
    db::Box<SupplierOrderLine> supplierOrderLineBox() const { return m_supplierOrderLineBox; }

    // The lines of the document (orderGuid its guid), in box order, without those removed.
    Lines linesOf(const SupplierOrder &order) const;

    // ---- Removals the back end has not taken yet ----
    // A removed line or discarded document that the back end may hold stays in its box, marked by
    // deletedAt, until a DELETE is answered as done (accepted, or "not found": the back end holds
    // no such record); then it goes from the till. Meanwhile it is shown nowhere, a read leaves it
    // as it is, and the upload pass and Process send its DELETE again.
    static bool isRemovalPending(const SupplierOrder &order);
    static bool isRemovalPending(const SupplierOrderLine &line);
    // The document's removed lines whose DELETE is still to be answered.
    Lines pendingLineRemovals(const SupplierOrder &order) const;
    // Marks the line removed (deletedAt now, unsynced), logs "supplierOrderLine_deleted" and
    // notifies; then sends its DELETE. True when the back end has taken it and the line is gone.
    // No answer or a refusal: false, logged, and the line stays pending.
    QCoro::Task<bool> removeOrderLine(std::shared_ptr<SupplierOrderLine> line);
    // Marks the document removed (its lines go with it) and notifies; then sends its DELETE. True
    // when the back end has taken it and the document and its lines are gone from the till.
    QCoro::Task<bool> removeOrder(std::shared_ptr<SupplierOrder> order);
    // Sends the DELETE of each pending removal of the document: itself when it is removed, else its
    // removed lines. True when none is left.
    QCoro::Task<bool> sendPendingRemovals(std::shared_ptr<SupplierOrder> order);
    // The upload pass: every pending removal of the box, documents and lines. Errors are logged.
    QCoro::Task<> sendAllPendingRemovals();

    // ---- Documents ----

    // A new draft of the signed-in site: new guid, the number in name (taken before the document is
    // stored), updatedAt now, createdAt and docNumber empty. Stored, the kind's analytics event
    // logged, nobody notified. Without a signed-in site, or when the write or the number fails, logs
    // "Error creating supplierOrder" (supplierInvoice, supplierReturn, stockTransfer) and fails.
    QCoro::Task<std::shared_ptr<SupplierOrder>> createSupplierOrder(DocNumberSource number);
    QCoro::Task<std::shared_ptr<SupplierOrder>> createSupplierInvoice(DocNumberSource number);
    QCoro::Task<std::shared_ptr<SupplierOrder>> createSupplierReturn(DocNumberSource number);
    QCoro::Task<std::shared_ptr<SupplierOrder>> createStockTransfer(DocNumberSource number);

    // Sets the editor's header fields (see SupplierOrderHeader) and incl = excl + vat to the cent,
    // starts the save and notifies. name, type, sguid, updatedAt and the flags stay, except that a
    // draft the back end holds is marked unsent (isSynced cleared). Errors:
    // "Error updating supplierOrder: ".
    QCoro::Task<> updateSupplierOrder(std::shared_ptr<SupplierOrder> order, SupplierOrderHeader header);
    // Sets the transfer's sites, date, reference, note, amounts (incl as above) and status, clears
    // the delivery date and address, starts the save and notifies. supplierGuid stays.
    QCoro::Task<> updateStockTransfer(std::shared_ptr<SupplierOrder> order, StockTransferHeader header);

    // ---- Lines ----

    // A line for the product (the first with that guid): number = lines of the document + 1, qty
    // 1.0, cost and sell the product's cost, vat cost x rate / 100, discounts 0.0. Stored and
    // notified. An unknown product or a failed write is logged ("Error creating supplierOrderLine: ")
    // and nothing is stored.
    QCoro::Task<> createStockOrderLine(std::shared_ptr<SupplierOrder> order, QString productGuid);
    // Sets what is given (quantity, unit price as sell, note), then cost = unit price x qty, the unit
    // price being the given one, else the line's sell, else the product's sell, else 0 (an empty qty
    // counts 1); with the product, vat = its rate / 100 x cost. A line the back end holds is marked
    // unsent (isSynced cleared). Saved and notified. Errors: "Error updating supplierOrderLine: ".
    QCoro::Task<> updateSupplierOrderLine(std::shared_ptr<SupplierOrderLine> line,
                                          std::optional<QString> note = std::nullopt,
                                          std::optional<double> quantity = std::nullopt,
                                          std::optional<double> unitPrice = std::nullopt,
                                          std::shared_ptr<const Product> associatedProduct = nullptr);
    // Removes the line, logs "supplierOrderLine_deleted" and notifies. Errors: "Error deleting
    // supplierOrderLine: " (and no event).
    QCoro::Task<> deleteSupplierOrderLine(std::shared_ptr<SupplierOrderLine> line);
    // Removes a discarded document and its lines from the till (nothing is sent) and notifies.
    // Errors: "Error deleting supplierOrder: ".
    QCoro::Task<> deleteSupplierOrder(std::shared_ptr<SupplierOrder> order);

    // ---- Drafts the back end holds ----
    // A draft (status 0) that the back end had once (isUploaded), not removed.
    static bool isHeldDraft(const SupplierOrder &order);
    // A change of the header or line that the back end has not taken (a line it never had counts).
    static bool hasUnsentChange(const SupplierOrder &order);
    static bool hasUnsentChange(const SupplierOrderLine &line);
    // The document the line belongs to, none when it is not stored.
    std::shared_ptr<SupplierOrder> documentOf(const SupplierOrderLine &line) const;
    // A processed document that did not wholly reach the back end (its header is marked only once
    // its lines went, and processed once the back end took the process request): it waits for the
    // manager's Send Again, which may ask first whether it was booked.
    static bool awaitsSendAgain(const SupplierOrder &order);
    // The upload pass's send of a held draft: the PATCH of each unsent line, then of the header when
    // it is unsent, as a saved draft sends them; each one accepted is marked sent. A record for which
    // `waits` (path, guid) is true is left for later. True when all that was sent was accepted.
    // A request without an answer fails to the caller.
    QCoro::Task<bool> sendDraftChanges(std::shared_ptr<SupplierOrder> draft,
                                       std::function<bool(const QString &, const QString &)> waits = {});

    // ---- Back-end writes ----
    // All through the store's own client, deletes included; a status above 299 is logged as an
    // error. A request without an answer fails to the caller. The creates, the updates and the
    // process request give whether the back end accepted them (see Bloc::sendCreate); an accepted
    // update of a draft or its line marks the record sent when it is unchanged since the request
    // went.
    // Amounts go to the cent (header excl, incl and vat, a line's cost and vat); a header without
    // incl sends excl + vat. Quantities and unit prices go as held.

    QCoro::Task<bool> insertOrderTransporter(std::shared_ptr<SupplierOrder> order); // POST /supplierorder
    QCoro::Task<bool> updateOrderTransporter(std::shared_ptr<SupplierOrder> order); // PATCH /supplierorder
    // The DELETEs give whether the back end no longer holds the record: accepted, or not found.
    QCoro::Task<bool> deleteOrderTransporter(std::shared_ptr<SupplierOrder> order); // DELETE /supplierorder
    QCoro::Task<bool> insertOrderLineTransporter(std::shared_ptr<SupplierOrderLine> line); // POST
    QCoro::Task<bool> updateOrderLineTransporter(std::shared_ptr<SupplierOrderLine> line); // PATCH
    QCoro::Task<bool> deleteOrderLineTransporter(std::shared_ptr<SupplierOrderLine> line); // DELETE
    QCoro::Task<bool> processOrderTransporter(std::shared_ptr<SupplierOrder> order); // POST /process-order
    // What this run heard of the last process request of a document: a refusal is an answer, so
    // nothing was booked; without one (never sent in this run, no answer, a cut answer) the
    // outcome is not known here.
    void noteProcessSent(const QString &orderGuid) { m_processRefused.remove(orderGuid); }
    void noteProcessRefused(const QString &orderGuid) { m_processRefused.insert(orderGuid); }
    bool processRefused(const QString &orderGuid) const { return m_processRefused.contains(orderGuid); }

    // ---- Fetched records (none notifies; errors are logged) ----

    QCoro::Task<> createOrderFromDB(std::shared_ptr<SupplierOrder> order);
    // Copies supplier, amounts, tax type, status, numbers, note, name, address, position and
    // delivery date; type, sguid, parentGuid, stamps, the two sites and the flags stay local.
    QCoro::Task<> updateOrderFromDB(std::shared_ptr<SupplierOrder> order,
                                    std::shared_ptr<const SupplierOrder> fetched);
    QCoro::Task<> createOrderLineFromDB(std::shared_ptr<SupplierOrderLine> line);
    // Copies number, status, product, qty, prices, discounts, vat, movement, note and tax type;
    // orderGuid, parentGuid, serial, stamps and flags stay local.
    QCoro::Task<> updateOrderLineFromDB(std::shared_ptr<SupplierOrderLine> line,
                                        std::shared_ptr<const SupplierOrderLine> fetched);

private:
    QCoro::Task<std::shared_ptr<SupplierOrder>> createDocument(qint64 type, QString kind, QString event,
                                                               QString failure, DocNumberSource number);
    QCoro::Task<bool> send(QByteArray method, QString path, FormFields form);
    QCoro::Task<bool> sendRemoval(QString path, FormFields form);
    // The line's DELETE; taken, the line leaves the box. Errors are logged: false.
    QCoro::Task<bool> sendLineRemoval(std::shared_ptr<SupplierOrderLine> line);
    // The document's DELETE; taken, it and its lines leave the box.
    QCoro::Task<bool> sendOrderRemoval(std::shared_ptr<SupplierOrder> order);
    void markRemoved(db::BoxObject &record, std::optional<QDateTime> &deletedAt, bool &isSynced);
    // A held draft's header saved on the till: its change is to be sent.
    static void noteDraftChanged(SupplierOrder &order);
    void markDraftSent(const std::shared_ptr<SupplierOrder> &order, const SupplierOrderFields &sent);
    void markDraftSent(const std::shared_ptr<SupplierOrderLine> &line, const SupplierOrderLineFields &sent);
    Lines allLinesOf(const SupplierOrder &order) const;
    // Box removals that keep the line index current.
    void removeLine(const std::shared_ptr<SupplierOrderLine> &line);
    void removeWithLines(SupplierOrder &order);

    db::Box<SupplierOrder> m_supplierOrderBox;
    db::Box<SupplierOrderLine> m_supplierOrderLineBox;
    db::Box<Site> m_siteBox;
    db::Box<Product> m_productBox;

    RecordIndex<SupplierOrderLine> m_lines; // orderGuid
    RecordIndex<SupplierOrder> m_orders;    // guid
    QSet<QString> m_processRefused;
};

} // namespace vantro
