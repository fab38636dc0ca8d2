/*
 * Draws and runs the editor of a stock document and sends the finished document to the back end.
 * The document and its lines live in SupplierOrderBloc: rebuild() redraws rows and totals from
 * there when a watched store changes, while the typed fields are read back when the header is
 * written. Scans and picks both end in raiseOrCreate(), and Process and Send Again both end in
 * sendStockDocument(), which picks up from the isUploaded and isSynced flags. The constructor
 * makes only the header, so build() has to follow it before the form can be drawn. The longer
 * coroutines hold a QPointer to the frame, because the screen may close during a wait.
 */
#include "suppliers/stock_document_frame.h"

#include "blocs/community_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "components/number_rule.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/manage_label.h"
#include "models/community.h"
#include "models/product.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/supplier_documents.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/socket_mobile_bloc.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/permissions.h"
#include "shell/product_pickers.h"
#include "shell/scanned_codes.h"
#include "suppliers/order_line.h"
#include "sync/http_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace vantro {

namespace stock_document_detail {

// build() writes the date field in this form and runProcess() reads it back through
// readDocumentDate(). If one changes without the other, Process stops with its "Something went
// wrong" message.
const QString kDateForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Whole numbers separated by `separator`, exactly three of them.
std::optional<std::array<int, 3>> documentDateParts(const QString &text, QChar separator) {
    // split() keeps empty parts, so they are refused by toInt() rather than skipped. "2024-05-06"
    // gives {2024, 5, 6}; "2024-05" has two parts and "2024--06" an empty one, and both return
    // nothing.
    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    std::array<int, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[size_t(i)] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

std::optional<QDateTime> documentDateTime(const std::array<int, 3> &ymd, const std::array<int, 3> &hms) {
    // The parts are only known to be whole numbers so far. Month 13 or hour 25 makes an invalid
    // QDate or QTime, which is caught here before the two are joined as a local date and time.
    const QDate date(ymd[0], ymd[1], ymd[2]);
    const QTime time(hms[0], hms[1], hms[2]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

QFrame *documentDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // A plain horizontal line is painted in the WindowText colour, so the theme's divider colour
    // goes there. It is read once, when the line is made.
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().divider);
    line->setPalette(palette);
    return line;
}

QWidget *documentCaptioned(const QString &caption, QWidget *field, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!caption.isEmpty())
        column->addWidget(manageLabel(caption, 13, QFont::Medium, box));
    // The box takes over a field made without a parent, as build() makes the date, reference and
    // note fields, so the field is deleted along with the form.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// A totals row: the label at the left, the amount at the right.
QWidget *documentTotalRow(const QString &label, QLabel *&labelOut, QLabel *&amountOut,
                          const QString &objectName, bool bold, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QFont::Weight weight = bold ? QFont::Bold : QFont::Normal;
    // Both labels are handed back through the reference parameters while the row owns them.
    // rebuild() later fills the amounts and recolours the VAT pair through those pointers.
    labelOut = manageLabel(label, 14, weight, row);
    layout->addWidget(labelOut);
    layout->addStretch(1);
    amountOut = manageLabel(QString(), 14, weight, row);
    amountOut->setObjectName(objectName);
    layout->addWidget(amountOut);
    return row;
}

void documentTextColour(QLabel *label, const QColor &colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The picker offers live, physical products that are neither composites nor variant parents.
bool pickable(const Product &product) {
    // This test bounds only the picker's list. handleScan() adds whatever product
    // getProductFromBarcode() returns without asking here.
    return product.live == QLatin1String("1") && product.isPhysical == 1 && product.type != 2 &&
           product.type != 3;
}

// A finished task for dialog steps that have no work to do: the two Send Again questions act on
// the returned choice instead, and a discard whose frame is gone has nothing left to run.
QCoro::Task<> nothingToDo() {
    co_return;
}

// Takes the place of mayDiscard() in the discard dialog when the frame that would answer is
// already gone.
QCoro::Task<bool> answerYes() {
    co_return true;
}

// A line without a product guid, a guid that finds no product and a product with an empty name all
// end as "Unknown Product", so a message has something to name in each case.
QString lineProductName(StoreRegistry &registry, const SupplierOrderLine &line) {
    std::shared_ptr<Product> product;
    if (line.productGuid)
        product = registry.get<ProductBloc>().productByGuid(*line.productGuid);
    return product && product->name && !product->name->isEmpty() ? *product->name
                                                                 : QStringLiteral("Unknown Product");
}

// The first line whose quantity or cost price no document takes, or whose amount, VAT or amount
// with VAT (when VAT is applied) no document holds, as the message naming its product and place;
// then the document's totals. Empty when everything fits.
QString wrongLineMessage(StoreRegistry &registry, const std::vector<std::shared_ptr<SupplierOrderLine>> &lines,
                         bool applyVat) {
    for (const auto &line : lines) {
        // A missing quantity is refused, while a missing price passes. When both are wrong the
        // quantity is the one reported.
        const bool quantityFits = line->qty && numberFits(*line->qty, NumberKind::Quantity);
        // On a line, `sell` holds what the messages call the cost price, and `cost`, read in the
        // second pass, is the amount of the whole line.
        const bool costFits = !line->sell || numberFits(*line->sell, NumberKind::Money);
        if (quantityFits && costFits)
            continue;
        const QString name = lineProductName(registry, *line);
        return quantityFits ? QStringLiteral("The cost price of %1: %2.").arg(name, numberRuleMessage(NumberKind::Money))
                            : QStringLiteral("The quantity of %1: %2.").arg(name, numberRuleMessage(NumberKind::Quantity));
    }
    // The second pass starts once the inputs of all lines have passed. Lines of 100 and 50 with
    // VAT of 15 and 7.50 are checked one by one and then as 150, 22.50 and 172.50. Without VAT the
    // line's VAT counts as 0 and the VAT checks are skipped, so a stale VAT figure can't stop the
    // document.
    double amount = 0.0;
    double vat = 0.0;
    int place = 0;
    for (const auto &line : lines) {
        // Counted from 1, because the number is shown to the user as the line's place.
        ++place;
        const double lineAmount = line->cost.value_or(0.0);
        const double lineVat = applyVat ? line->vat.value_or(0.0) : 0.0;
        amount += lineAmount;
        vat += lineVat;
        QString refusal = derivedAmountRefusal(QStringLiteral("line amount"), lineAmount);
        if (refusal.isEmpty() && applyVat)
            refusal = derivedAmountRefusal(QStringLiteral("line's VAT"), lineVat);
        if (refusal.isEmpty() && applyVat)
            refusal = derivedAmountRefusal(QStringLiteral("line amount with VAT"), lineAmount + lineVat);
        if (!refusal.isEmpty())
            return QStringLiteral("%1 (line %2): %3.").arg(lineProductName(registry, *line)).arg(place).arg(refusal);
    }
    QString refusal = derivedAmountRefusal(QStringLiteral("document total"), amount);
    if (refusal.isEmpty() && applyVat)
        refusal = derivedAmountRefusal(QStringLiteral("document's VAT"), vat);
    if (refusal.isEmpty() && applyVat)
        refusal = derivedAmountRefusal(QStringLiteral("document total with VAT"), amount + vat);
    return refusal.isEmpty() ? refusal : refusal + QLatin1Char('.');
}

// Whether every one of these lines is booked: processing at the back end gives a line a status
// other than 0, the status of a line made on the till. No lines: nothing shows it processed.
bool allBooked(const std::vector<std::shared_ptr<SupplierOrderLine>> &lines) {
    // Tells "all booked" from "nothing to judge by". Null and deleted lines have no say, so a
    // document with only deleted lines gives false. Statuses 2 and 2 give true; 2 and an unset one
    // give false, since unset counts as 0.
    bool any = false;
    for (const auto &line : lines) {
        if (!line || line->deletedAt)
            continue;
        if (line->status.value_or(0) == 0)
            return false;
        any = true;
    }
    return any;
}

// Marks the document and its lines as held by the back end, so that nothing of it is sent again.
void markDocumentSent(SupplierOrderBloc &store, SupplierOrder &document) {
    // The lines are written before the document. If saving a line throws, the document's own flags
    // are still as they were, so it isn't taken for sent on the strength of a half-finished
    // update. Lines that already carry both flags are not written again.
    for (const auto &line : store.linesOf(document)) {
        if (line->isUploaded && line->isSynced)
            continue;
        line->isUploaded = true;
        line->isSynced = true;
        line->save();
    }
    document.isUploaded = true;
    document.isSynced = true;
    document.save();
}

// The paths the store sends a document's lines, its header and its process request to: a refusal
// is kept under its write's path and the guid the write named.
const QString kLinesPath = QStringLiteral("/supplierorderlines");
const QString kHeaderPath = QStringLiteral("/supplierorder");
const QString kProcessPath = QStringLiteral("/process-order");

// A write goes again: the refusal of its last try no longer tells how it stands (this try's answer
// will, and without one nothing is known).
void forgetRefusal(StoreRegistry &registry, const QString &path, const std::optional<QString> &guid) {
    if (!guid || guid->isEmpty())
        return;
    // Nothing may escape from here: the callers are in the middle of a send, and an exception
    // would reach the catch in sendStockDocument() and end the send as failed before the write had
    // gone.
    try {
        registry.get<LocalConfigBloc>().clearRefusal(path, *guid);
    } catch (...) {
        debugLog(QStringLiteral("Error clearing a refusal: ") + errorText(std::current_exception()));
    }
}

// "Document not sent" of a send that stopped: the back end's reason first where it refused.
QString notSentText(const std::optional<LocalConfigBloc::Refusal> &refusal, const QString &rest) {
    if (!refusal)
        return rest;
    // stockRefusalReason() has already taken the full stops off the end, so a reason of "Unknown
    // product." reads "The back end refused it: Unknown product. " followed by the rest, with one
    // stop and not two.
    return QStringLiteral("The back end refused it: ") + stockRefusalReason(*refusal) + QStringLiteral(". ") +
           rest;
}

// The back end's own lines of the document, read again: all booked means it processed the
// document already (an answer lost on the way, or another till or build sent it). A failed read
// throws.
QCoro::Task<bool> processedAtBackEnd(QString documentGuid) {
    HttpUtility http;
    // The lines are only judged here and not put in the store. It is left to the callers to call
    // markDocumentSent() when the answer is true.
    const RecordList<SupplierOrderLine> held = co_await http.getOrderLines(std::move(documentGuid));
    co_return allBooked(held);
}

} // namespace stock_document_detail

namespace sdd = stock_document_detail;

// Takes just the form that kDateForm writes: one space, dashes in the date and colons in the time.
// "2024-05-06 14:30:00" is read, while "06/05/2024 14:30:00" or a date without a time returns
// nothing.
std::optional<QDateTime> readDocumentDate(const QString &text) {
    const QStringList halves = text.split(QLatin1Char(' '));
    if (halves.size() != 2)
        return std::nullopt;
    const auto ymd = sdd::documentDateParts(halves[0], QLatin1Char('-'));
    const auto hms = sdd::documentDateParts(halves[1], QLatin1Char(':'));
    if (!ymd || !hms)
        return std::nullopt;
    return sdd::documentDateTime(*ymd, *hms);
}

// Takes day/month/year with a time, year-month-day with a time, and year-month-day alone, which is
// read as midnight. Slashes without a time are not taken: "06/05/2024" returns nothing. An empty
// field returns nothing either, which leaves the header's delivery date unset.
std::optional<QDateTime> readDeliveryDate(const QString &text) {
    const QStringList halves = text.split(QLatin1Char(' '));
    if (halves.size() == 2) {
        const auto hms = sdd::documentDateParts(halves[1], QLatin1Char(':'));
        if (!hms)
            return std::nullopt;
        // The slash form has the day first and is turned round for documentDateTime(), which wants
        // the year first: {6, 5, 2024} becomes {2024, 5, 6}.
        if (const auto dmy = sdd::documentDateParts(halves[0], QLatin1Char('/')))
            return sdd::documentDateTime({(*dmy)[2], (*dmy)[1], (*dmy)[0]}, *hms);
        if (const auto ymd = sdd::documentDateParts(halves[0], QLatin1Char('-')))
            return sdd::documentDateTime(*ymd, *hms);
        return std::nullopt;
    }
    // The form a reopened document shows its stored delivery date in.
    if (halves.size() == 1)
        if (const auto ymd = sdd::documentDateParts(halves[0], QLatin1Char('-')))
            return sdd::documentDateTime(*ymd, {0, 0, 0});
    return std::nullopt;
}

// The record and the list of lines come in by value, so the coroutine owns them through its waits
// even if the screen that asked is closed. The lines themselves are shared pointers and still lead
// to the same line objects.
QCoro::Task<> showStockDocument(ScreenContext context, SupplierDocumentKind kind, SupplierOrderFields record,
                                std::vector<std::shared_ptr<SupplierOrderLine>> lines) {
    // Everything the preparation reads is taken before the wait: the screen may go meanwhile.
    const std::shared_ptr<const DocumentListSources> sources = stockDocumentSources(context.registry);
    // The viewer belongs to this coroutine and lasts until the chosen document has been shown, so
    // it must not be tied to the screen.
    PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
    // Each document is prepared into a local first: g++ 12 mishandles a co_await inside another's
    // arguments.
    switch (kind) {
    case SupplierDocumentKind::Order: {
        const auto documentStores = sources->stores();
        SupplierOrderDTO data =
            co_await prepareSupplierOrderData(std::move(record), std::move(lines), documentStores);
        co_await viewSupplierOrderPdf(viewer, std::move(data));
        break;
    }
    case SupplierDocumentKind::Receipt: {
        const auto documentStores = sources->stores();
        StockReceiptDTO data =
            co_await prepareStockReceiptData(std::move(record), std::move(lines), documentStores);
        co_await viewStockReceiptPdf(viewer, std::move(data));
        break;
    }
    case SupplierDocumentKind::Return: {
        const auto documentStores = sources->stores();
        SupplierReturnDTO data =
            co_await prepareSupplierReturnData(std::move(record), std::move(lines), documentStores);
        co_await viewSupplierReturnPdf(viewer, std::move(data));
        break;
    }
    case SupplierDocumentKind::Transfer: {
        const auto documentStores = sources->stores();
        StockTransferDTO data =
            co_await prepareStockTransferData(std::move(record), std::move(lines), documentStores);
        co_await viewStockTransferPdf(viewer, std::move(data));
        break;
    }
    }
}

// Takes the sites, communities and products as the stores hold them at the call. A PDF prepared
// from these lists doesn't see records added afterwards.
std::unique_ptr<DocumentListSources> stockDocumentSources(StoreRegistry &registry) {
    DocumentListSources::Lists lists;
    lists.records.sites = registry.get<SiteBloc>().siteBox().values();
    lists.records.communities = registry.get<CommunityBloc>().communityBox().values();
    lists.records.products = registry.get<ProductBloc>().productBox().values();
    return std::make_unique<DocumentListSources>(std::move(lists));
}

// The document needs both flags, but a line is asked only for isUploaded, the same flag the lines
// step in sendStockDocument() goes by. A line with only isSynced unset would have nothing to send,
// so it doesn't make the document unsent.
bool stockDocumentUnsent(StoreRegistry &registry, const SupplierOrder &document) {
    if (!document.isUploaded || !document.isSynced)
        return true;
    for (const auto &line : registry.get<SupplierOrderBloc>().linesOf(document))
        if (!line->isUploaded)
            return true;
    return false;
}

QString stockRefusalReason(const LocalConfigBloc::Refusal &refusal) {
    QString reason = refusal.reason.trimmed();
    // Callers add their own full stop, so the ones at the end go: "Closed..." becomes "Closed". A
    // reason made only of stops or spaces ends as "No reason given".
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason.isEmpty() ? QStringLiteral("No reason given") : reason;
}

std::optional<LocalConfigBloc::Refusal> stockDocumentRefusal(StoreRegistry &registry,
                                                             const SupplierOrder &document,
                                                             const QDateTime &since) {
    const LocalConfigBloc &config = registry.get<LocalConfigBloc>();
    std::optional<LocalConfigBloc::Refusal> latest;
    const auto consider = [&](const QString &path, const std::optional<QString> &guid) {
        if (!guid || guid->isEmpty())
            return;
        std::optional<LocalConfigBloc::Refusal> found = config.refusalOf(path, *guid);
        // With a valid `since`, older refusals are left out, and so is one without a valid time,
        // because it can't be placed in this try. An invalid `since` lets refusals of any age
        // through.
        if (!found || (since.isValid() && (!found->at.isValid() || found->at < since)))
            return;
        // Only a strictly later refusal replaces the one held, so on equal times the first one
        // considered stays: process before header, header before lines.
        if (!latest || found->at > latest->at)
            latest = std::move(found);
    };
    consider(sdd::kProcessPath, document.guid);
    consider(sdd::kHeaderPath, document.guid);
    for (const auto &line : registry.get<SupplierOrderBloc>().linesOf(document))
        consider(sdd::kLinesPath, line->guid);
    return latest;
}

// Returns true once each step has been accepted, now or in an earlier try, or the document is
// settled as booked. Refusals and exceptions both return false. Progress is saved after each
// accepted write, so a repeat goes on from there: if the third of three lines fails, the next call
// skips the first two and starts with the third.
QCoro::Task<bool> sendStockDocument(StoreRegistry &registry, std::shared_ptr<SupplierOrder> document,
                                    std::vector<StockDocumentSend> steps, bool again,
                                    ProcessAgainCheck mayProcessAgain) {
    SupplierOrderBloc &store = registry.get<SupplierOrderBloc>();
    try {
        const bool processes =
            std::find(steps.begin(), steps.end(), StockDocumentSend::process) != steps.end();
        // Nothing is processed while a removed line may still be booked with it.
        if (processes && !store.pendingLineRemovals(*document).empty()) {
            // A removal that isn't taken ends the send before a line or the header has gone, so
            // the document's flags are unchanged and it can be tried again as it is.
            const bool removed = co_await store.sendPendingRemovals(document);
            if (!removed)
                co_return false;
        }
        // A process request may have been carried out with its answer lost: the back end's lines
        // tell, before anything goes a second time, when they show it booked. Nothing says that a
        // back end marks its booked lines, so where they show nothing the user decides.
        if (again && processes && !document->isSynced) {
            const QString guid = document->guid.value_or(QString());
            // A document without lines on the till skips the read at the back end and goes
            // straight on to the refusal test and the question.
            if (!store.linesOf(*document).empty()) {
                // If this read fails it throws, and the catch at the end returns false. That way
                // nothing goes a second time while it is unknown whether the first request was
                // booked.
                const bool processed = co_await sdd::processedAtBackEnd(guid);
                if (processed) {
                    debugLog(QStringLiteral("Order already processed: ") + guid);
                    sdd::markDocumentSent(store, *document);
                    co_return true;
                }
            }
            // A refusal is an answer, heard in this run or kept from an earlier one: nothing was
            // booked, and the request may simply go again.
            const bool refused = store.processRefused(guid) ||
                                 registry.get<LocalConfigBloc>().refusalOf(sdd::kProcessPath, guid);
            // The question is asked only where a process request may really have gone out
            // unanswered. Without an uploaded header the process step returns before sending, so
            // there is nothing to ask about; a known refusal has already given the answer.
            if (document->isUploaded && !refused && mayProcessAgain) {
                const ProcessAgainAnswer answer = co_await mayProcessAgain();
                if (answer == ProcessAgainAnswer::no)
                    co_return false;
                if (answer == ProcessAgainAnswer::booked) {
                    // The user saw it booked in the stock: settled here, nothing goes again.
                    debugLog(QStringLiteral("Order settled as booked by the user: ") + guid);
                    sdd::markDocumentSent(store, *document);
                    co_return true;
                }
            }
        }
        // The steps run in the order the caller gives. processSteps() puts the lines first, then
        // the header, then the process request, and the first one that fails ends the send.
        for (const StockDocumentSend step : steps) {
            switch (step) {
            case StockDocumentSend::lines:
                for (const auto &line : store.linesOf(*document)) {
                    if (line->isUploaded)
                        continue;
                    sdd::forgetRefusal(registry, sdd::kLinesPath, line->guid);
                    const bool accepted = co_await store.insertOrderLineTransporter(line);
                    if (!accepted)
                        co_return false;
                    // Marked and saved line by line rather than after the loop, so that a failure
                    // further on doesn't make the accepted lines go again.
                    line->isUploaded = true;
                    line->isSynced = true;
                    line->save();
                }
                break;
            case StockDocumentSend::header:
                if (!document->isUploaded) {
                    sdd::forgetRefusal(registry, sdd::kHeaderPath, document->guid);
                    const bool accepted = co_await store.insertOrderTransporter(document);
                    if (!accepted)
                        co_return false;
                    // Only isUploaded is set here. isSynced waits for the process step, and until
                    // then stockDocumentUnsent() still reports the document.
                    document->isUploaded = true;
                    document->save();
                }
                break;
            case StockDocumentSend::process:
                if (!document->isUploaded)
                    co_return false; // never processed without its header
                if (!document->isSynced) {
                    debugLog(QStringLiteral("Processing order"));
                    const QString guid = document->guid.value_or(QString());
                    // Noted before the wait. If the answer is lost, the exception skips both the
                    // refusal note and isSynced, so a later Send Again finds the document still
                    // unsynced and looks at the back end first.
                    store.noteProcessSent(guid);
                    // A refusal left over from an earlier try would make `refused` true next time
                    // and skip the user's question, although this request may have been booked
                    // with its answer lost.
                    sdd::forgetRefusal(registry, sdd::kProcessPath, guid);
                    const bool accepted = co_await store.processOrderTransporter(document);
                    if (!accepted) {
                        store.noteProcessRefused(guid); // answered: nothing was booked
                        co_return false;
                    }
                    debugLog(QStringLiteral("Processed order"));
                    document->isSynced = true;
                    document->save();
                }
                break;
            }
        }
    } catch (...) {
        // The caller gets the same false as for a refusal. To tell the user which it was,
        // runProcess() and runSendAgain() look for a stored refusal with stockDocumentRefusal().
        debugLog(QStringLiteral("Error sending stock document: ") + errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

StockDocumentFrame::StockDocumentFrame(const ScreenContext &context, std::shared_ptr<SupplierOrder> document,
                                       StockDocumentTexts texts, std::function<void()> onToggleSidebar,
                                       std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_document(std::move(document))
    , m_texts(std::move(texts))
    , m_onBack(std::move(onBack))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    auto *layout = new QVBoxLayout(this);
    // No margin under the form: its own space under the last section (build) gives way first, so
    // that a form a little taller than the window shows whole rather than under a scroll bar.
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(16);
    m_keys = new QWidget(this);
    m_keys->setObjectName(m_texts.name + QStringLiteral("Keys"));
    m_keys->setFocusPolicy(Qt::StrongFocus);
    // Out of the layout: it only holds the focus for the scanner.
    m_keys->setGeometry(0, 0, 1, 1);
    // The keys of every widget pass here (the key target's among them): a wedge scanner types
    // wherever the focus is, and its speed tells it apart from a person.
    m_keyClock.start();
    qApp->installEventFilter(this);
    // Only the header is made here. The general grid, lines and totals don't exist until build()
    // has run, which is why applyWidth() tests m_generalGrid and rebuild() tests m_built.
    layout->addWidget(buildHeader(std::move(onToggleSidebar)));
}

StockDocumentFrame::~StockDocumentFrame() {
    // Before the children go: the filter looks at them.
    qApp->removeEventFilter(this);
}

QWidget *StockDocumentFrame::buildHeader(std::function<void()> onToggleSidebar) {
    const QString &n = m_texts.name;
    // The title stands in the row of buttons; in a narrow window (see applyWidth) on a line of its
    // own under them, where it has the width to be read.
    auto *outer = new QWidget(this);
    m_headerLines = new QVBoxLayout(outer);
    m_headerLines->setContentsMargins(0, 0, 0, 0);
    m_headerLines->setSpacing(4);
    auto *header = new QWidget(outer);
    m_headerLines->addWidget(header);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_headerRow = row;
    m_menuButton = new VBackIcon(std::move(onToggleSidebar), header);
    m_menuButton->setObjectName(n + QStringLiteral("Menu"));
    m_menuButton->setIconName(icons::menu);
    row->addWidget(m_menuButton);
    auto *backButton = new VBackIcon([this] { back(); }, header);
    backButton->setObjectName(n + QStringLiteral("Back"));
    row->addWidget(backButton);
    m_title = manageLabel(QString(), 22, QFont::DemiBold, header);
    m_title->setObjectName(n + QStringLiteral("Title"));
    // Ignored lets the title become narrower than its text, so a long one doesn't force the header
    // wider. It also keeps the text from influencing the width, so showTitle() can change the text
    // on a resize without causing another.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this); // elided again whenever its width changes
    row->addWidget(m_title, 1);
    m_loadingIndicator = newBusyIndicator(header);
    m_loadingIndicator->setObjectName(n + QStringLiteral("Loading"));
    m_loadingIndicator->setFixedSize(20, 20);
    row->addWidget(m_loadingIndicator);

    // Cancel and Process exist twice, as worded buttons here and as icons in m_compactActions.
    // applyWidth() shows at most one of the two sets, and neither while the document is read-only
    // or being processed.
    m_wideActions = new QWidget(header);
    auto *wide = new QHBoxLayout(m_wideActions);
    wide->setContentsMargins(0, 0, 0, 0);
    wide->setSpacing(8);
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"), [this] { askToDiscard(); }, m_wideActions);
    cancel->setObjectName(n + QStringLiteral("Cancel"));
    wide->addWidget(cancel);
    auto *processButton = new VPrimaryButton(
        QStringLiteral("Process"), [this] { process(); }, m_wideActions);
    processButton->setObjectName(n + QStringLiteral("Process"));
    processButton->setIconName(icons::plus);
    wide->addWidget(processButton);
    row->addWidget(m_wideActions);

    m_compactActions = new QWidget(header);
    auto *compact = new QHBoxLayout(m_compactActions);
    compact->setContentsMargins(0, 0, 0, 0);
    compact->setSpacing(4);
    auto *cross = new VButtonIcon(
        icons::close, [this] { askToDiscard(); }, m_compactActions);
    cross->setObjectName(n + QStringLiteral("CancelIcon"));
    compact->addWidget(cross);
    auto *tick = new VButtonIcon(
        icons::tick, [this] { process(); }, m_compactActions);
    tick->setObjectName(n + QStringLiteral("ProcessIcon"));
    tick->setBackgroundColor(QColor(kBrandGreen));
    tick->setForegroundColor(Qt::white);
    compact->addWidget(tick);
    row->addWidget(m_compactActions);

    m_sendAgainButton = new VSecondaryButton(
        QStringLiteral("Send Again"), [this] { sendAgain(); }, header);
    m_sendAgainButton->setObjectName(n + QStringLiteral("SendAgain"));
    row->addWidget(m_sendAgainButton);
    m_printButton = new VPrimaryButton(
        QStringLiteral("Print"), [this] { print(); }, header);
    m_printButton->setObjectName(n + QStringLiteral("Print"));
    row->addWidget(m_printButton);
    m_processingIndicator = newBusyIndicator(header);
    m_processingIndicator->setObjectName(n + QStringLiteral("Processing"));
    row->addWidget(m_processingIndicator);
    return outer;
}

// The order counts. The grid has to be in the form before addGeneralField() is called, and the
// fields are filled before m_built is set, because rebuild() returns at once until then. The first
// drawing comes next, and the lines are fetched last, when there is a form to show them in.
void StockDocumentFrame::build() {
    const QString &n = m_texts.name;
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    // A tap beside the fields hands the keys back to the scanner.
    body->setFocusPolicy(Qt::ClickFocus);
    // The body hands the focus it gets from a click to m_keys, where eventFilter() collects the
    // scanner's keys.
    body->setFocusProxy(m_keys);
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);

    form->addWidget(manageLabel(QStringLiteral("General"), 16, QFont::DemiBold, body));
    m_generalGrid = new QGridLayout;
    m_generalGrid->setHorizontalSpacing(20);
    m_generalGrid->setVerticalSpacing(12);
    form->addLayout(m_generalGrid);
    addLeadingGeneralFields();
    // The date can be seen but not typed in. It still counts as input: runProcess() requires the
    // text and parses it into the document's date.
    m_dateField = new VDateTimePickerField(QStringLiteral("Choose a Date..."));
    m_dateField->setObjectName(n + QStringLiteral("Date"));
    m_dateField->setEnabledFlag(false);
    m_dateField->setReadOnly(true);
    addGeneralField(QStringLiteral("Date *"), m_dateField);
    m_referenceField = new VTextField;
    m_referenceField->setObjectName(n + QStringLiteral("Reference"));
    m_referenceField->setPlaceholderText(QStringLiteral("Enter..."));
    watchField(m_referenceField);
    addGeneralField(QStringLiteral("Reference *"), m_referenceField);
    addGeneralFields();
    m_noteField = new VTextField;
    m_noteField->setObjectName(n + QStringLiteral("Note"));
    m_noteField->setPlaceholderText(QStringLiteral("Enter..."));
    watchField(m_noteField);
    addGeneralField(QStringLiteral("Add a note"), m_noteField);

    form->addWidget(sdd::documentDivider(body));
    buildProducts(form);
    if (m_texts.delivery) {
        form->addWidget(sdd::documentDivider(body));
        buildDelivery(form);
    }
    // The space under the last section: 20 while the window has it, none before the form scrolls.
    form->addItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scroll->setWidget(body);
    layout()->addWidget(scroll);

    // Filled from the document; nothing here listens to the fields, the steps read them.
    const SupplierOrder &doc = *m_document;
    m_referenceField->setText(doc.docNumber.value_or(QString()));
    m_noteField->setText(doc.note.value_or(QString()));
    // For a new document this is the time the form was built. runProcess() reads the same text
    // back, so the document is dated by its opening and not by the moment Process is pressed.
    const QDateTime shownDate = doc.createdAt ? *doc.createdAt : QDateTime::currentDateTime();
    m_dateField->setText(shownDate.toString(sdd::kDateForm));
    if (m_texts.delivery) {
        const std::array<std::optional<QString>, 7> address{
            doc.address1, doc.address2, doc.address3, doc.city, doc.state, doc.zip, doc.countryCode};
        for (size_t i = 0; i < address.size(); ++i)
            m_addressFields[i]->setText(address[i].value_or(QString()));
        // Kept so that an untouched field can be told from a typed one. The field shows only the
        // day, and reading it back would turn a stored 14:30 into midnight; deliveryDate()
        // compares with this text to avoid that.
        m_openedDeliveryText =
            doc.deliveryDate ? doc.deliveryDate->toString(QStringLiteral("yyyy-MM-dd")) : QString();
        m_deliveryField->setText(m_openedDeliveryText);
    }

    StoreRegistry &registry = m_context.registry;
    // A change in one of these four stores redraws the whole frame. Text being typed survives it,
    // since rebuild() doesn't set the text of the reference, note, address or delivery fields.
    // Using the frame as the receiver ends the connections when it is destroyed.
    for (Bloc *store :
         std::initializer_list<Bloc *>{&registry.get<SupplierOrderBloc>(), &registry.get<ProductBloc>(),
                                       &registry.get<CommunityBloc>(), &registry.get<SiteBloc>()})
        connect(store, &Bloc::changed, this, [this] { rebuild(); });
    connect(&registry.get<SocketMobileBloc>(), &SocketMobileBloc::changed, this, [this] { onScannerData(); });
    m_built = true;
    rebuild();
    fireAndForget(fetchData());
}

// The grid must already be in the form, because the form's widget becomes the field's parent.
// Adding to the list makes its size differ from the grid's count, and that difference is what
// makes applyWidth() lay the fields out again.
void StockDocumentFrame::addGeneralField(const QString &caption, QWidget *field) {
    m_generalFields.push_back(sdd::documentCaptioned(caption, field, m_generalGrid->parentWidget()));
    applyWidth();
}

// Places the button just before the worded actions, and so before the icons and the Send Again and
// Print buttons that follow them.
void StockDocumentFrame::addHeaderButton(QWidget *button) {
    button->setParent(m_headerRow->parentWidget());
    m_headerRow->insertWidget(m_headerRow->indexOf(m_wideActions), button);
}

// Enter in a field ends the typing: the focus goes back to m_keys, so the next scan is collected
// there and not written into the field.
void StockDocumentFrame::watchField(QLineEdit *field) {
    connect(field, &QLineEdit::returnPressed, this, [this] { giveKeysBack(); });
}

void StockDocumentFrame::giveKeysBack() {
    // Connected after the field's own Enter handling (its trim), so that has run.
    m_keys->setFocus(Qt::OtherFocusReason);
}

void StockDocumentFrame::buildProducts(QVBoxLayout *form) {
    const QString &n = m_texts.name;
    QWidget *body = form->parentWidget();
    m_productsHeading = manageLabel(QString(), 16, QFont::DemiBold, body);
    m_productsHeading->setObjectName(n + QStringLiteral("ProductsHeading"));
    form->addWidget(m_productsHeading);

    StoreRegistry *registry = &m_context.registry;
    RecordLoader<Product> products = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<Product>>> {
        std::vector<std::shared_ptr<Product>> offered;
        for (auto &product : registry->get<ProductBloc>().productBox().values())
            if (product && sdd::pickable(*product))
                offered.push_back(std::move(product));
        co_return offered;
    };
    m_picker =
        new VDropdownProductCost(*registry, std::move(products), [this](const std::optional<QString> &guid) {
            // A cleared choice adds nothing, but the keys go back to the scanner either way.
            if (guid && !guid->isEmpty())
                addProduct(*guid);
            giveKeysBack();
        });
    // However the picker closes, the keys go back to the scanner.
    connect(&m_picker->dropdown(), &SearchableDropdown::popupClosed, this, [this] { giveKeysBack(); });
    m_pickerBox = sdd::documentCaptioned(QStringLiteral("Choose Products *"), m_picker, body);
    form->addWidget(m_pickerBox);

    m_emptyPanel = new QWidget(body);
    m_emptyPanel->setObjectName(n + QStringLiteral("Empty"));
    auto *empty = new QVBoxLayout(m_emptyPanel);
    empty->setContentsMargins(0, 24, 0, 24);
    empty->setSpacing(8);
    m_emptyIcon = new QLabel(m_emptyPanel);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyIcon);
    m_emptySpinner = newBusyIndicator(m_emptyPanel);
    empty->addWidget(m_emptySpinner, 0, Qt::AlignHCenter);
    m_emptyText = manageLabel(QString(), 14, QFont::Medium, m_emptyPanel);
    m_emptyText->setObjectName(n + QStringLiteral("EmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyText);
    form->addWidget(m_emptyPanel);

    m_linesSpinner = newBusyIndicator(body);
    form->addWidget(m_linesSpinner, 0, Qt::AlignHCenter);
    m_linesBox = new QWidget(body);
    m_linesLayout = new QVBoxLayout(m_linesBox);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(0);
    form->addWidget(m_linesBox);

    m_totals = new QWidget(body);
    auto *totals = new QVBoxLayout(m_totals);
    totals->setContentsMargins(0, 8, 0, 0);
    totals->setSpacing(6);
    m_applyVatBox = new QCheckBox(QStringLiteral("Apply VAT"), m_totals);
    m_applyVatBox->setObjectName(n + QStringLiteral("ApplyVat"));
    // Ticked before the connection below is made, so this first tick doesn't run the handler; only
    // later changes set m_applyVat and redraw.
    m_applyVatBox->setChecked(true);
    // Without this a click on the box would take the focus from m_keys, and the next scan would be
    // typed at the checkbox instead of the key target.
    m_applyVatBox->setFocusPolicy(Qt::NoFocus);
    connect(m_applyVatBox, &QCheckBox::toggled, this, [this](bool on) {
        m_applyVat = on;
        rebuild();
    });
    totals->addWidget(m_applyVatBox);
    // These two labels keep their text and colour, so their pointers are dropped once the rows are
    // made. The VAT label is kept in a member because rebuild() greys it when VAT is off.
    QLabel *exclusiveLabel = nullptr;
    QLabel *inclusiveLabel = nullptr;
    totals->addWidget(sdd::documentTotalRow(QStringLiteral("Cost exclusive"), exclusiveLabel,
                                            m_exclusiveAmount, n + QStringLiteral("Exclusive"), false,
                                            m_totals));
    totals->addWidget(sdd::documentTotalRow(QStringLiteral("VAT"), m_vatLabel, m_vatAmount,
                                            n + QStringLiteral("Vat"), false, m_totals));
    totals->addWidget(sdd::documentTotalRow(QStringLiteral("Cost inclusive"), inclusiveLabel,
                                            m_inclusiveAmount, n + QStringLiteral("Inclusive"), true,
                                            m_totals));
    form->addWidget(m_totals);
}

void StockDocumentFrame::buildDelivery(QVBoxLayout *form) {
    const QString &n = m_texts.name;
    QWidget *body = form->parentWidget();
    form->addWidget(manageLabel(QStringLiteral("Delivery Information"), 16, QFont::DemiBold, body));
    form->addWidget(manageLabel(QStringLiteral("Physical Address"), 13, QFont::Medium, body));
    // The order is relied on by position: build() fills the fields and writeHeader() reads them as
    // 0 to 2 street, 3 city, 4 state, 5 ZIP and 6 country. Moving an entry here would store its
    // text under another name.
    const std::array<std::pair<const char *, const char *>, 7> fields{{{"Street1", "Street"},
                                                                       {"Street2", "Street"},
                                                                       {"Street3", "Street"},
                                                                       {"City", "City"},
                                                                       {"State", "Province / State"},
                                                                       {"Zip", "ZIP"},
                                                                       {"Country", "Country"}}};
    for (const auto &[suffix, hint] : fields) {
        auto *field = new VTextField(body);
        field->setObjectName(n + QLatin1String(suffix));
        field->setPlaceholderText(QLatin1String(hint));
        watchField(field);
        m_addressFields.push_back(field);
    }
    // The first four fields each get a row, 4 and 5 share one, and 6 follows on its own.
    for (int i = 0; i < 4; ++i)
        form->addWidget(m_addressFields[size_t(i)]);
    m_zipRow = new QWidget(body);
    auto *zipRow = new QHBoxLayout(m_zipRow);
    zipRow->setContentsMargins(0, 0, 0, 0);
    zipRow->setSpacing(12);
    m_addressFields[4]->setParent(m_zipRow);
    m_addressFields[5]->setParent(m_zipRow);
    m_addressFields[5]->setFixedWidth(120);
    zipRow->addWidget(m_addressFields[4], 1);
    zipRow->addWidget(m_addressFields[5]);
    form->addWidget(m_zipRow);
    form->addWidget(m_addressFields[6]);
    m_deliveryField = new VDateTimePickerField(QStringLiteral("Enter..."));
    m_deliveryField->setObjectName(n + QStringLiteral("DeliveryDate"));
    m_deliveryField->setPickers(DatePickers::dialogs());
    watchField(m_deliveryField);
    form->addWidget(sdd::documentCaptioned(QStringLiteral("Delivery Date"), m_deliveryField, body));
}

// Returns null for an index out of range. That includes every index when the document has no
// delivery section, as the list is then empty.
VTextField *StockDocumentFrame::addressField(int index) const {
    return index >= 0 && size_t(index) < m_addressFields.size() ? m_addressFields[size_t(index)] : nullptr;
}

// A missing creation date is the whole test. The draft path hands writeHeader() no date and the
// Process path hands it one; the status plays no part here.
bool StockDocumentFrame::isEditableDocument(const SupplierOrder &document) const {
    return !document.createdAt.has_value();
}

bool StockDocumentFrame::isEditable() const {
    return isEditableDocument(*m_document);
}

std::vector<std::shared_ptr<SupplierOrderLine>> StockDocumentFrame::lines() const {
    // Asked from the store at each call and not cached, so the totals, the checks and the rows
    // follow what the store holds at that moment.
    return m_context.registry.get<SupplierOrderBloc>().linesOf(*m_document);
}

double StockDocumentFrame::exclusiveTotal() const {
    double total = 0.0;
    for (const auto &line : lines())
        total += line->cost.value_or(0.0);
    return total;
}

double StockDocumentFrame::vatTotal() const {
    double total = 0.0;
    for (const auto &line : lines())
        total += line->vat.value_or(0.0);
    return total;
}

// With amounts of 100 and VAT of 15 this gives 115 while VAT is applied and 100 otherwise.
// vatTotal() itself ignores the tick, so the VAT row keeps showing 15, only greyed.
double StockDocumentFrame::inclusiveTotal() const {
    return m_applyVat ? exclusiveTotal() + vatTotal() : exclusiveTotal();
}

// The process request comes last because sendStockDocument() won't process a document whose header
// hasn't been accepted, and the lines should be there by the time it is booked.
std::vector<StockDocumentSend> StockDocumentFrame::processSteps() const {
    return {StockDocumentSend::lines, StockDocumentSend::header, StockDocumentSend::process};
}

std::optional<QDateTime> StockDocumentFrame::deliveryDate() const {
    // A document without a delivery section has no such field and so no delivery date.
    if (!m_deliveryField)
        return std::nullopt;
    const QString text = m_deliveryField->text();
    // Unchanged since the opening: the stored date as it is, time of day included.
    if (!text.isEmpty() && text == m_openedDeliveryText && m_document->deliveryDate)
        return m_document->deliveryDate;
    return readDeliveryDate(text);
}

// Status, date and VAT are the caller's decision: a draft goes in without a date and with the full
// VAT, a processed document with its date and with 0 when VAT is not applied. All fields are read
// before the only wait, so no widget is touched after it.
QCoro::Task<> StockDocumentFrame::writeHeader(qint64 status, std::optional<QDateTime> date, double vat) {
    SupplierOrderHeader header;
    header.note = m_noteField->text();
    header.reference = m_referenceField->text();
    header.status = status;
    header.excl = exclusiveTotal();
    header.vat = vat;
    header.date = std::move(date);
    if (m_texts.delivery) {
        header.deliveryDate = deliveryDate();
        header.address1 = m_addressFields[0]->text();
        header.address2 = m_addressFields[1]->text();
        header.address3 = m_addressFields[2]->text();
        header.city = m_addressFields[3]->text();
        header.state = m_addressFields[4]->text();
        header.zip = m_addressFields[5]->text();
        header.country = m_addressFields[6]->text();
    }
    // Both locations start empty and fillHeader() comes after everything else, so what it sets for
    // the kind of document is not overwritten by the common values.
    header.sendingLocationGuid = QString();
    header.receivingLocationGuid = QString();
    fillHeader(header);
    co_await m_context.registry.get<SupplierOrderBloc>().updateSupplierOrder(m_document, std::move(header));
}

// ---- Drawing ----

void StockDocumentFrame::rebuild() {
    // Before build() has finished, the widgets used below may not exist yet.
    if (!m_built)
        return;
    const bool editable = isEditable();
    const SupplierOrder &doc = *m_document;
    if (editable) {
        m_titleText = m_texts.newTitle;
    } else {
        // A stored title of "Order" and a name of "12" show as "Order (12)". Without a name the
        // fallback stands in the brackets, and without a fallback the title itself does: "Order
        // (Order)".
        const QString fallback =
            m_texts.storedFallback.isEmpty() ? m_texts.storedTitle : m_texts.storedFallback;
        const QString name = doc.name && !doc.name->isEmpty() ? *doc.name : fallback;
        m_titleText = m_texts.storedTitle + QStringLiteral(" (") + name + QLatin1Char(')');
    }
    showTitle();
    m_productsHeading->setText(editable ? m_texts.addHeading : m_texts.shownHeading);
    m_pickerBox->setVisible(editable);
    // Read-only: the fields take the read-only look of the theme, and the captioned ones no hint
    // that invites typing (the address lines keep theirs: they have no caption).
    const QString enterHint = editable ? QStringLiteral("Enter...") : QString();
    m_referenceField->setEnabled(editable);
    m_referenceField->setPlaceholderText(enterHint);
    m_noteField->setEnabled(editable);
    m_noteField->setPlaceholderText(enterHint);
    for (VTextField *field : m_addressFields)
        field->setEnabled(editable);
    if (m_deliveryField) {
        m_deliveryField->setEnabledFlag(editable);
        m_deliveryField->setPlaceholderText(enterHint);
    }
    // Comes after the common fields have been switched, so the mode of a particular kind has the
    // last word on them.
    applyKindMode(editable);

    const auto shown = lines();
    const bool none = shown.empty();
    m_emptyPanel->setVisible(none);
    const Theme &theme = ThemeService::current();
    if (none) {
        // While lines are being read the panel shows the spinner in place of its icon, so an empty
        // list isn't taken for the final result.
        const bool spinner = m_loading;
        m_emptySpinner->setVisible(spinner);
        m_emptyIcon->setVisible(!spinner);
        if (editable) {
            m_emptyIcon->setPixmap(iconPixmap(icons::plus, theme.primary, 40, devicePixelRatioF()));
            m_emptyText->setText(QStringLiteral("Add Products"));
        } else {
            m_emptyIcon->setPixmap(
                iconPixmap(icons::warningTriangle, QColor(0xFF, 0x98, 0x00), 40, devicePixelRatioF()));
            m_emptyText->setText(m_loading ? QStringLiteral("Loading") : QStringLiteral("No Data Found"));
        }
    }
    // With lines present, either the spinner or the rows and totals are shown. The rows are only
    // hidden during a read and stay built. Without lines all three are hidden and the empty panel
    // stands in for them.
    m_linesSpinner->setVisible(!none && m_loading);
    m_linesBox->setVisible(!none && !m_loading);
    m_totals->setVisible(!none && !m_loading);
    placeRows(shown, editable);
    m_applyVatBox->setVisible(editable);
    m_exclusiveAmount->setText(QString::number(exclusiveTotal(), 'f', 2));
    m_vatAmount->setText(QString::number(vatTotal(), 'f', 2));
    m_inclusiveAmount->setText(QString::number(inclusiveTotal(), 'f', 2));
    const QColor vatColour = m_applyVat ? theme.onSurface : theme.inputHint;
    sdd::documentTextColour(m_vatLabel, vatColour);
    sdd::documentTextColour(m_vatAmount, vatColour);
    applyWidth();
}

void StockDocumentFrame::placeRows(const std::vector<std::shared_ptr<SupplierOrderLine>> &shown,
                                   bool editable) {
    // The guids in display order are the layout's fingerprint: placeRows() compares them with
    // those of the last layout to see whether rows must be moved, added or dropped.
    QStringList order;
    order.reserve(qsizetype(shown.size()));
    for (const auto &line : shown)
        order << line->guid.value_or(QString());
    // A changed quantity or price leaves the order alone and goes straight to the refresh loop at
    // the end. The row widgets then stay where they are, and a field that is being typed in keeps
    // its focus.
    if (order != m_rowOrder) {
        // Take everything out, keep the rows of lines still there, and put them back in box order.
        while (QLayoutItem *item = m_linesLayout->takeAt(0)) {
            if (QWidget *widget = item->widget(); widget && !qobject_cast<OrderLine *>(widget))
                widget->deleteLater(); // a divider
            // Deleting a layout item doesn't delete its widget, so the order rows live on in
            // m_rows and can be placed again, while the dividers above are deleted and made anew.
            delete item;
        }
        QHash<QString, OrderLine *> kept;
        for (size_t i = 0; i < shown.size(); ++i) {
            const QString &guid = order[qsizetype(i)];
            // take() removes the row from m_rows, so whatever is still there after this loop
            // belongs to lines that are gone and is cleared up below.
            OrderLine *row = m_rows.take(guid);
            // A row is bound to its line object. When the store holds another object under the
            // same guid, the old row would show and change the wrong one, so a new row is made.
            if (!row || row->line() != shown[i]) {
                if (row)
                    row->deleteLater();
                row = new OrderLine(m_context.registry, m_document, shown[i], editable, m_linesBox);
                connect(row, &OrderLine::fieldFinished, this, [this] { giveKeysBack(); });
            }
            if (i > 0)
                m_linesLayout->addWidget(sdd::documentDivider(m_linesBox));
            m_linesLayout->addWidget(row);
            row->show();
            kept.insert(guid, row);
        }
        for (OrderLine *gone : std::as_const(m_rows)) {
            gone->hide();
            gone->deleteLater(); // it may be running its own removal
        }
        m_rows = std::move(kept);
        m_rowOrder = std::move(order);
    }
    for (OrderLine *row : std::as_const(m_rows)) {
        // Runs on each call, also when no row has moved, so that changed amounts and a switch to
        // read-only reach the rows that were kept.
        row->setEditable(editable);
        row->refresh();
    }
}

// Fits the header and the general fields to the width of the window, not of the frame. Below 580
// the actions are icons and the title has its own line; from 769 the fields stand in two columns;
// up to 1200 the menu button shows. A width of 700 therefore gives worded buttons, one column and
// the menu button.
void StockDocumentFrame::applyWidth() {
    const QWidget *top = window();
    const int width = top ? top->width() : this->width();
    const bool editable = m_document && isEditable();
    const bool compact = width < 580;
    const bool titleInRow = m_headerRow->indexOf(m_title) >= 0;
    // The two being equal means the title is in the wrong place: still in the row of a narrow
    // window, or under it in a wide one. Otherwise nothing is moved.
    if (compact == titleInRow) {
        if (compact) {
            m_headerRow->removeWidget(m_title);
            m_title->setParent(m_headerLines->parentWidget());
            m_headerLines->addWidget(m_title);
        } else {
            m_headerLines->removeWidget(m_title);
            m_title->setParent(m_headerRow->parentWidget());
            m_headerRow->insertWidget(m_headerRow->indexOf(m_loadingIndicator), m_title, 1);
        }
        // Qt hides a widget when its parent is changed, so the title has to be shown again after
        // the move.
        m_title->show();
    }
    m_menuButton->setVisible(width <= 1200);
    m_loadingIndicator->setVisible(m_loading);
    m_wideActions->setVisible(editable && !m_processing && !compact);
    m_compactActions->setVisible(editable && !m_processing && compact);
    // The permission is asked only for a read-only document, as the test stops at the first half
    // for one that can still be edited.
    const bool mayPrint =
        !editable && checkPermissionUpdateLive(m_context.registry, QStringLiteral("Allow Reprint"), this,
                                               [this] { rebuild(); });
    m_printButton->setVisible(mayPrint && !m_processing);
    // While its own send runs, Send Again stays where it was, switched off: gone, it would let the
    // header's next button slide under a second click of a double click.
    m_sendAgainButton->setVisible(
        !editable && m_built && !m_loading &&
        (m_sendingAgain || (!m_processing && stockDocumentUnsent(m_context.registry, *m_document))));
    m_sendAgainButton->setEnabled(!m_processing);
    m_processingIndicator->setVisible(m_processing);

    // The constructor and early resize or show events can bring control here before build() has
    // made the grid.
    if (!m_generalGrid)
        return;
    const bool two = width >= 769;
    // The fields are laid out again only when the number of columns changes or a field was added,
    // not on each step of a window being resized.
    if (two != m_twoColumns || m_generalGrid->count() != int(m_generalFields.size())) {
        m_twoColumns = two;
        const int columns = two ? 2 : 1;
        for (QWidget *field : m_generalFields)
            m_generalGrid->removeWidget(field);
        // Filled row by row: with two columns the field at index 3 goes to row 1, column 1; with
        // one column it goes to row 3, column 0.
        for (size_t i = 0; i < m_generalFields.size(); ++i)
            m_generalGrid->addWidget(m_generalFields[i], int(i) / columns, int(i) % columns);
        // The second column must lose its stretch in the one-column layout, or it would keep half
        // the width with nothing in it.
        for (int c = 0; c < 2; ++c)
            m_generalGrid->setColumnStretch(c, c < columns ? 1 : 0);
    }
}

void StockDocumentFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void StockDocumentFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
    // Once the first frame is shown, the keys go to the scanner.
    QTimer::singleShot(0, m_keys, [keys = QPointer<QWidget>(m_keys)] {
        // The focus is taken only if no widget has it, so a field the user reached in the meantime
        // keeps its keys.
        if (keys && !QApplication::focusWidget())
            keys->setFocus(Qt::OtherFocusReason);
    });
}

// The flag does more than change the buttons: process(), sendAgain(), print(), back() and
// askToDiscard() all return at once while it is set, so two of these can't run over the same
// document during a send.
void StockDocumentFrame::setProcessing(bool processing) {
    m_processing = processing;
    applyWidth();
}

// ---- Opening ----

QCoro::Task<> StockDocumentFrame::fetchData() {
    const QPointer<StockDocumentFrame> self = this;
    StoreRegistry &registry = m_context.registry;
    // Held by the coroutine, so the read can finish after the frame has gone. The registry
    // reference and the guid are also taken before the first wait, because m_context and
    // m_document go with the frame.
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    const QString guid = m_document->guid.value_or(QString());
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks));
    if (!self)
        co_return;
    m_loading = true;
    rebuild();
    bool linesRead = false;
    try {
        SyncContext sync(registry, this);
        sync.noteFailures();
        co_await retrieval->fetchUpsertOrderLines(sync, guid);
        // A failure during the sync can be counted without being thrown, so reaching this line
        // doesn't yet prove the read worked. Only a count of zero does.
        linesRead = sync.failureCount() == 0;
    } catch (...) {
        debugLog(QStringLiteral("Error fetching order lines: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // A completed document whose lines the back end holds booked was processed there (by an
    // earlier build, another till, or a request whose answer was lost): nothing of it is sent again.
    // The lines of a document still to be sent keep what the till holds through the read, so the
    // back end's own lines tell.
    SupplierOrderBloc &store = registry.get<SupplierOrderBloc>();
    // The back end is asked a second time only for a completed document that still counts as
    // unsent. After a failed first read it isn't asked at all.
    if (linesRead && !isEditable() && stockDocumentUnsent(registry, *m_document)) {
        bool processed = false;
        try {
            processed = co_await sdd::processedAtBackEnd(guid);
        } catch (...) {
            debugLog(QStringLiteral("Error fetching order lines: ") + errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        if (processed) {
            // If saving the flags fails it is only logged, and the loading state still ends below.
            try {
                sdd::markDocumentSent(store, *m_document);
            } catch (...) {
                debugLog(QStringLiteral("Error saving stock document: ") +
                         errorText(std::current_exception()));
            }
        }
    }
    // Both failed reads are caught above and arrive here too, so the spinner stops whether or not
    // the lines came.
    m_loading = false;
    rebuild();
}

// ---- Scans and picks ----

void StockDocumentFrame::showTitle() {
    // A long number on a narrow window ends in an ellipsis rather than cut off.
    const QString shown = m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, m_title->width());
    // Before the first layout the width can be 0. The full title is set then, and the resize that
    // follows shortens it to fit. m_titleText keeps the full text, so a title that was cut grows
    // back when there is room.
    m_title->setText(m_title->width() > 0 ? shown : m_titleText);
    m_title->setToolTip(shown == m_titleText ? QString() : m_titleText);
}

bool StockDocumentFrame::inScanReach(QObject *watched) const {
    // The filter sits on the application, and a key the focused widget ignores is offered to its
    // parents next. Accepting only the focused widget keeps such a key from being counted twice.
    // m_keys is left out because it has its own handling in eventFilter().
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget == m_keys || widget != QApplication::focusWidget())
        return false;
    if (isAncestorOf(widget))
        return true;
    // The picker's popup may be a window outside this frame's children, so it is asked separately;
    // a scan typed into its search field then counts as well.
    const DropdownPopup *popup = m_picker ? m_picker->dropdown().popup() : nullptr;
    return popup && popup->isAncestorOf(widget);
}

// Tells a scanner from a person by the pace of the keys. Characters still go to the field, while a
// copy grows in m_runText; only an Enter close behind the last character takes them back. With
// "12" in the field, a fast 600 and Enter first shows "12600", then the field is set back to "12"
// and "600" is handled as a scan. Returning true swallows the key.
bool StockDocumentFrame::fieldKey(QWidget *field, QKeyEvent *key) {
    const qint64 now = m_keyClock.elapsed();
    // An empty run or a change of field is not quick, so a lone Enter stays an ordinary Enter for
    // the field.
    const bool quick = m_runField == field && !m_runText.isEmpty() &&
                       now - m_runLastKeyAt <= scaledMs(durations().scanKeyGapMs);
    auto *edit = qobject_cast<QLineEdit *>(field);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QString code = m_runText;
        m_runText.clear();
        m_runField = nullptr;
        if (!quick)
            return false; // a person's Enter: the field has it
        // A scanner typed into the field: its keys come out again and the code is a scan.
        if (edit) {
            edit->setText(m_runBefore);
            edit->setCursorPosition(m_runCursor);
        }
        handleScan(code);
        return true;
    }
    QString text = key->text();
    // Control characters are dropped, so Backspace or a Ctrl combination leaves no text and
    // doesn't become part of a code.
    text.removeIf([](QChar c) { return !c.isPrint(); });
    if (text.isEmpty()) {
        const int pressed = key->key();
        // A modifier alone doesn't end the run, because Shift is pressed in the middle of a code
        // to type a capital letter.
        if (pressed != Qt::Key_Shift && pressed != Qt::Key_Control && pressed != Qt::Key_Alt &&
            pressed != Qt::Key_Meta)
            m_runText.clear(); // Backspace, arrows and the like end a run
        return false;
    }
    // A slow key starts a new run. The filter sees the key before the field does, so the text and
    // cursor saved here are those from just before the run's first character.
    if (!quick) {
        m_runField = field;
        m_runText.clear();
        m_runBefore = edit ? edit->text() : QString();
        m_runCursor = edit ? edit->cursorPosition() : 0;
    }
    m_runText += text;
    m_runLastKeyAt = now;
    return false;
}

// Sees the keys of the whole application and sorts them by target. Keys in a field of this frame
// or in the picker's popup go through fieldKey(), which lets typing pass; keys at m_keys are
// collected in m_scanBuffer up to Enter; the rest goes on untouched.
bool StockDocumentFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_title && event->type() == QEvent::Resize)
        showTitle();
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    if (watched != m_keys && m_built && inScanReach(watched) && isEditable()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Repeats of a held key are not counted towards a run, as their quick pace would look like
        // a scanner's; the field still gets them.
        if (!key->isAutoRepeat() && fieldKey(static_cast<QWidget *>(watched), key))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_keys)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Repeats are swallowed here, so a key held down doesn't fill the buffer with copies of
    // itself.
    if (key->isAutoRepeat())
        return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // No pace is measured at the key target: whatever was typed there up to Enter is the code.
        // The buffer is emptied before the scan is handled, so the next code starts clean.
        const QString code = m_scanBuffer;
        m_scanBuffer.clear();
        handleScan(code);
        return true;
    }
    QString text = key->text();
    text.removeIf([](QChar c) { return !c.isPrint(); });
    if (text.isEmpty())
        return QWidget::eventFilter(watched, event); // Tab and the like move the focus as usual
    m_scanBuffer += text;
    return true;
}

void StockDocumentFrame::handleScan(const QString &code) {
    debugLog(QStringLiteral("Scanned barcode: ") + code);
    // Enter at the key target with nothing typed before it arrives as an empty code, and the
    // Bluetooth scanner can deliver while a read-only document is open; neither may add a line.
    if (code.isEmpty() || !isEditable())
        return;
    const ScannedProductResult found = getProductFromBarcode(m_context.registry, code);
    // A code that finds no product is dropped without a message; only the log line above shows it.
    if (!found.product || !found.product->guid)
        return;
    fireAndForget(raiseOrCreate(*found.product->guid));
}

void StockDocumentFrame::onScannerData() {
    auto &scanner = m_context.registry.get<SocketMobileBloc>();
    // The store can report a change without holding a scan, and constLast() must not be called on
    // an empty list.
    if (!scanner.hasScannedData())
        return;
    // The newest scan counts as one typed by a wedge scanner.
    handleScan(scanner.scannedData().constLast().data);
}

void StockDocumentFrame::addProduct(const QString &productGuid) {
    if (!isEditable())
        return;
    fireAndForget(raiseOrCreate(productGuid));
}

// Keeps to one line per product: the first line with this product gets one more, 2 becoming 3 and
// an unset quantity becoming 1, and only without such a line is a new one made. The guid is taken
// by value because fireAndForget() lets this run on after the caller's string has gone.
QCoro::Task<> StockDocumentFrame::raiseOrCreate(QString productGuid) {
    StoreRegistry &registry = m_context.registry;
    SupplierOrderBloc &store = registry.get<SupplierOrderBloc>();
    const std::shared_ptr<SupplierOrder> document = m_document;
    for (const auto &line : store.linesOf(*document)) {
        if (line->productGuid != productGuid)
            continue;
        const std::shared_ptr<const Product> product = registry.get<ProductBloc>().productByGuid(productGuid);
        const auto qty = line->qty.value_or(0.0) + 1.0;
        co_await store.updateSupplierOrderLine(line, std::nullopt, qty, std::nullopt, product);
        debugLog(QStringLiteral("Updated existing order line for product: ") + productGuid);
        co_return;
    }
    co_await store.createStockOrderLine(document, productGuid);
    debugLog(QStringLiteral("Created new order line for product: ") + productGuid);
}

// ---- Process, Send Again, Print, leaving ----

QCoro::Task<> StockDocumentFrame::discardStep(DeleteChoice choice, StoreRegistry &registry,
                                              std::shared_ptr<SupplierOrder> document, double vat) {
    const QPointer<StockDocumentFrame> self = this;
    // Carries out the dialog's answer: remove deletes the document, saveDraft writes it as a
    // draft, and a dismissed dialog matches neither branch, so the document stays as it is.
    if (choice == DeleteChoice::remove) {
        if (self)
            co_await discardDocument();
        else
            co_await registry.get<SupplierOrderBloc>().deleteSupplierOrder(document);
    } else if (choice == DeleteChoice::saveDraft && self) {
        // No date is handed over for a draft. The VAT is the figure taken when the dialog opened,
        // whatever the Apply VAT tick says.
        co_await writeHeader(kSupplierOrderDraft, std::nullopt, vat);
        if (self)
            co_await draftSaved();
    }
}

QCoro::Task<> StockDocumentFrame::discardDocument() {
    co_await m_context.registry.get<SupplierOrderBloc>().deleteSupplierOrder(m_document);
}

void StockDocumentFrame::process() {
    // Both the worded button and the icon come here, so this test is what stops a second click
    // while the first is still at work.
    if (m_processing || !isEditable())
        return;
    fireAndForget(runProcess());
}

QCoro::Task<> StockDocumentFrame::runProcess() {
    // Set before the first wait, so a second click already finds it. Each early return below that
    // still has a frame must clear it again, or the editor would stay locked.
    setProcessing(true);
    const QPointer<StockDocumentFrame> self = this;
    // Copied so that the registry and the toasts can still be reached after the frame has gone;
    // the result of the send is reported even then.
    const ScreenContext context = m_context;
    ToastPresenter &toasts = context.toasts;
    if (m_dateField->text().isEmpty() || m_referenceField->text().isEmpty() || !kindFieldsFilled()) {
        VToastError::showToast(toasts,
                               QStringLiteral("Check that all required fields are filled, and try again."),
                               QStringLiteral("Validation Error"));
        setProcessing(false);
        co_return;
    }
    // Checked before anything is written, so a refused line leaves the document an editable draft.
    if (const QString wrong = sdd::wrongLineMessage(context.registry, lines(), m_applyVat); !wrong.isEmpty()) {
        VToastError::showToast(toasts, wrong, QStringLiteral("Check the lines"));
        setProcessing(false);
        co_return;
    }
    const std::optional<QDateTime> date = readDocumentDate(m_dateField->text());
    if (!date) {
        VToastError::showToast(toasts, QStringLiteral("Please try again."),
                               QStringLiteral("Something went wrong"));
        setProcessing(false);
        co_return;
    }
    const std::shared_ptr<SupplierOrder> document = m_document;
    // A line removed here that the back end still holds would be booked with the rest: its removal
    // goes first, and the document stays a draft until the back end has taken it.
    SupplierOrderBloc &store = context.registry.get<SupplierOrderBloc>();
    if (!store.pendingLineRemovals(*document).empty()) {
        const bool removed = co_await store.sendPendingRemovals(document);
        if (!self)
            co_return;
        if (!removed) {
            VToastError::showToast(toasts,
                                   QStringLiteral("A removed line is still on the document at the back end. "
                                                  "Try again when the back end can be reached."),
                                   QStringLiteral("Document not processed"));
            setProcessing(false);
            co_return;
        }
    }
    const bool applyVat = m_applyVat;
    // The steps, the way back and the VAT are read from the frame here, because after the next
    // wait it may no longer exist; from then on the frame is used only through `self`.
    const std::vector<StockDocumentSend> steps = processSteps();
    const std::function<void()> onBack = m_onBack;
    const double vat = applyVat ? vatTotal() : 0.0;
    co_await writeHeader(kSupplierOrderCompleted, date, vat);
    // Everything written here is new to the back end, whatever an earlier fetch had marked.
    document->isUploaded = false;
    document->isSynced = false;
    try {
        document->save();
        // Without VAT each line's own figure is set to 0 as well, so the lines add up to the 0
        // written in the header.
        for (const auto &line : context.registry.get<SupplierOrderBloc>().linesOf(*document)) {
            if (!applyVat)
                line->vat = 0.0;
            line->isUploaded = false;
            line->isSynced = false;
            line->save();
        }
    } catch (...) {
        debugLog(QStringLiteral("Error saving stock document: ") + errorText(std::current_exception()));
    }
    if (self)
        self->rebuild();
    // Marks the start of this try, so the message quotes only a refusal that came from it and not
    // one kept from earlier.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const bool sent = co_await sendStockDocument(context.registry, document, steps);
    if (sent && self)
        co_await self->documentSent();
    if (!sent)
        VToastError::showToast(
            toasts,
            sdd::notSentText(stockDocumentRefusal(context.registry, *document, started),
                             QStringLiteral("It is complete on this till. Open it and press Send Again.")),
            QStringLiteral("Document not sent"));
    // The editor is left whether or not the send worked: the document is already complete on this
    // till, and an unsent one is sent later by opening it and pressing Send Again.
    if (onBack && self)
        onBack();
    // Tested again because going back may have destroyed the frame.
    if (self)
        self->setProcessing(false);
}

void StockDocumentFrame::sendAgain() {
    // Only for a completed document; one that can still be edited goes out through process()
    // instead.
    if (m_processing || isEditable())
        return;
    fireAndForget(runSendAgain());
}

QCoro::Task<> StockDocumentFrame::runSendAgain() {
    // Set before setProcessing(), whose applyWidth() reads it to keep the Send Again button in its
    // place, switched off, while the send runs.
    m_sendingAgain = true;
    setProcessing(true);
    const QPointer<StockDocumentFrame> self = this;
    const ScreenContext context = m_context;
    const std::shared_ptr<SupplierOrder> document = m_document;
    std::vector<StockDocumentSend> steps = processSteps();
    // The back end refused the last try (in this run or before a restart): the user hears why
    // before it goes again.
    if (const auto refusal = stockDocumentRefusal(context.registry, *document)) {
        // The delete dialog serves as a plain question here: its remove choice means "send again",
        // and the step does nothing because the answer is used below.
        DeleteDialogTexts texts{QStringLiteral("Send Again?"),
                                QStringLiteral("The back end refused the last try: ") +
                                    stockRefusalReason(*refusal) + QStringLiteral(". Send it again?"),
                                false};
        texts.removeLabel = QStringLiteral("Send Again");
        texts.removeInRed = false;
        DeleteStep step = [](DeleteChoice) { return sdd::nothingToDo(); };
        QWidget *host = this;
        const DeleteChoice choice = co_await askToDelete(host, std::move(texts), std::move(step));
        if (choice == DeleteChoice::dismissed) {
            VToastError::showToast(context.toasts,
                                   QStringLiteral("Nothing was sent. It stays not yet sent until it is sent "
                                                  "again."),
                                   QStringLiteral("Document not sent"));
            if (self) {
                // Both flags are cleared before the redraw in setProcessing(), so the button comes
                // back ready for use.
                self->m_sendingAgain = false;
                self->setProcessing(false);
            }
            co_return;
        }
    }
    // sendStockDocument() answers only true or false. These two flags carry the user's reply out
    // of the question asked in the middle of it, so that the right message can be chosen
    // afterwards.
    const auto declined = std::make_shared<bool>(false);
    const auto booked = std::make_shared<bool>(false);
    ProcessAgainCheck ask = [self, declined, booked]() -> QCoro::Task<ProcessAgainAnswer> {
        // With the screen gone nobody can be asked, and processing again unasked could book the
        // stock twice, so this counts as a no.
        if (!self) {
            *declined = true;
            co_return ProcessAgainAnswer::no;
        }
        DeleteDialogTexts texts{
            QStringLiteral("Process Again?"),
            QStringLiteral(
                "The last processing got no answer and may already be booked; check the stock first"),
            true};
        texts.removeLabel = QStringLiteral("Process Again");
        texts.removeInRed = false;
        // The dialog's draft choice is relabelled to carry the third answer, so saveDraft here
        // means "it was booked" and no draft is saved.
        texts.saveDraftLabel = QStringLiteral("It Was Booked");
        texts.saveDraftName = QStringLiteral("processAgainBooked");
        DeleteStep step = [](DeleteChoice) { return sdd::nothingToDo(); };
        QWidget *host = self.data();
        const DeleteChoice choice = co_await askToDelete(host, std::move(texts), std::move(step));
        *declined = choice == DeleteChoice::dismissed;
        *booked = choice == DeleteChoice::saveDraft;
        co_return *declined ? ProcessAgainAnswer::no
                            : (*booked ? ProcessAgainAnswer::booked : ProcessAgainAnswer::processAgain);
    };
    // Taken after the first question has been answered, so the refusal that was just shown is
    // older than this and isn't reported again as the outcome of the new try.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // The true switches on the look at the back end and the question, which runProcess() leaves
    // off for a first send.
    const bool sent =
        co_await sendStockDocument(context.registry, document, std::move(steps), true, std::move(ask));
    if (sent && self)
        co_await self->documentSent();
    // A document settled by the user also counts as sent, so this case has to be tested before the
    // plain success. In the same way a declined question is told apart from a failed send.
    if (sent && *booked)
        VToastError::showSuccessToast(
            context.toasts, QStringLiteral("Marked as booked at the back end; nothing was sent again."),
            QStringLiteral("Document settled"));
    else if (sent)
        VToastError::showSuccessToast(context.toasts, QStringLiteral("The document reached the back end."),
                                      QStringLiteral("Document sent"));
    else if (*declined)
        VToastError::showToast(context.toasts,
                               QStringLiteral("Nothing was sent. It stays not yet sent until it is processed "
                                              "again or marked as booked."),
                               QStringLiteral("Document not sent"));
    else
        VToastError::showToast(
            context.toasts,
            sdd::notSentText(stockDocumentRefusal(context.registry, *document, started),
                             QStringLiteral("It is complete on this till. Press Send Again later.")),
            QStringLiteral("Document not sent"));
    // Runs after success, refusal and a declined question alike, so the buttons come back in each
    // case.
    if (self) {
        self->m_sendingAgain = false;
        self->setProcessing(false);
    }
}

void StockDocumentFrame::print() {
    // Only a completed document is printed, and not while a send is changing it.
    if (isEditable() || m_processing)
        return;
    fireAndForget(runPrint());
}

QCoro::Task<> StockDocumentFrame::runPrint() {
    // Taken before the wait: the frame may be gone by the time the catch runs, and the message
    // uses only this reference and the error's text.
    ToastPresenter &toasts = m_context.toasts;
    try {
        // showStockDocument() takes the fields by value, so they are copied at the call, and a
        // later change to the document's own fields doesn't reach the PDF being prepared.
        const SupplierOrderFields &supplierOrderFields = *m_document;
        auto documentLines = lines();
        co_await showStockDocument(m_context, m_texts.document, supplierOrderFields,
                                   std::move(documentLines));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        debugLog(QStringLiteral("Error showing stock document: ") + text);
        VToastError::showToast(toasts, QStringLiteral("The document could not be shown: ") + text,
                               QStringLiteral("Document Not Shown"));
    }
}

void StockDocumentFrame::back() {
    // Leaving is held back while the document is being sent; runProcess() goes back by itself when
    // it has finished.
    if (m_processing)
        return;
    // A read-only document has nothing to lose and is left at once, while one that can be edited
    // asks first.
    if (!isEditable()) {
        if (m_onBack)
            m_onBack();
        return;
    }
    askToDiscard();
}

void StockDocumentFrame::askToDiscard() {
    if (m_processing || !isEditable())
        return;
    fireAndForget(runDiscard());
}

QCoro::Task<> StockDocumentFrame::runDiscard() {
    // The dialog can outlive the frame, so the callbacks below go through this pointer and test it
    // when they are called, not when they are made.
    const QPointer<StockDocumentFrame> self = this;
    // The amounts as shown when the dialog opened; the draft keeps the full VAT.
    const double vat = vatTotal();
    StoreRegistry &registry = m_context.registry;
    // A copy, because going back may destroy the frame, and with it the member function object,
    // while the call is still running.
    const std::function<void()> onBack = m_onBack;
    DeleteDialogTexts texts{m_texts.discardTitle, m_texts.discardText, true};
    // Asked through mayDiscard(), so the kind of document can hold back a removal.
    texts.confirmRemove = [self] { return self ? self->mayDiscard() : sdd::answerYes(); };
    // A named step: g++ 12 destroys a converted temporary of a co_await expression twice.
    StoreRegistry *stores = &registry;
    DeleteStep step = [self, stores, vat](DeleteChoice choice) {
        return self ? self->discardStep(choice, *stores, self->m_document, vat) : sdd::nothingToDo();
    };
    const DeleteChoice choice = co_await askToDelete(this, std::move(texts), std::move(step));
    // Removing and saving a draft both leave the editor; only a dismissed dialog stays in it.
    if (choice != DeleteChoice::dismissed && self && onBack)
        onBack();
}

} // namespace vantro
