/*
 * Stores receipt lines in the box and exchanges them with the back end. A new line is completed
 * and stored locally first and sent by a separate call, so it exists on the till whether or not
 * the request gets through. The transporters first ask whether the device is known to be offline
 * and then send nothing; only an accepted creation goes on to updateSync. Deletion runs the other
 * way round, with the back end asked first and the box changed after it agrees.
 */
#include "blocs/receipt_line_bloc.h"

#include "blocs/local_config_bloc.h"
#include "platform/log.h"

namespace vantro {

namespace {
// Absent values are left out; an empty text is still sent.
const FormTable<ReceiptLine> &receiptLineForm() {
    // The updatedAt stamp set by createReceiptLine is not in this table, so it does not travel. A
    // new line without a createdAt goes out without created_at, as missing values are dropped.
    static const FormTable<ReceiptLine> form{WhenEmpty::leaveOutMissing(),
                                             {
                                                 {QStringLiteral("guid"), &ReceiptLine::guid},
                                                 {QStringLiteral("cguid"), &ReceiptLine::cguid},
                                                 {QStringLiteral("sguid"), &ReceiptLine::sguid},
                                                 {QStringLiteral("top"), &ReceiptLine::top},
                                                 {QStringLiteral("content"), &ReceiptLine::content},
                                                 {QStringLiteral("created_at"), &ReceiptLine::createdAt},
                                             }};
    return form;
}

const QString kReceiptLinesPath = QStringLiteral("/receiptlines");
} // namespace

ReceiptLineBloc::ReceiptLineBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_receiptLineBox(lookUpBox<ReceiptLine>(QStringLiteral("receiptLineBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox"))) {}

QCoro::Task<> ReceiptLineBloc::createReceiptLine(std::shared_ptr<ReceiptLine> line, qint64 top) {
    try {
        // The fields are set on the caller's object one by one before the add, so the stored
        // record is complete at once. If finding the site fails, the line is not stored but
        // already carries its new guid and company.
        line->guid = newGuid();
        line->cguid = currentCompanyGuid(m_companyBox);
        line->sguid = currentSiteGuid(m_siteBox);
        line->top = top;
        line->updatedAt = storeNow();
        m_receiptLineBox.add(line);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating receiptLine: "), std::current_exception());
    }
    co_return;
}

bool ReceiptLineBloc::backEndKnownAway() const {
    StoreRegistry *registry = services().registry;
    // Only certain knowledge of being offline holds a request back. Without a registry nothing is
    // known, so the answer is false and the request is tried; the null test must come first.
    if (!registry || !registry->get<LocalConfigBloc>().knownOffline())
        return false;
    debugLog(QStringLiteral("Device offline: the receipt line is stored and goes with the next upload"));
    return true;
}

QCoro::Task<> ReceiptLineBloc::insertReceiptLineTransporter(std::shared_ptr<ReceiptLine> line) {
    if (backEndKnownAway())
        co_return;
    auto fields = receiptLineForm().fields(*line);
    const BackEndAnswer answer =
        co_await sendCreate(kReceiptLinesPath, std::move(fields), AnswerLog::statusLine);
    // A refusal is only logged and the line keeps its missing createdAt. The task has no result,
    // so the caller cannot tell this from a success.
    if (!answer.success) {
        debugLog(QStringLiteral("Error inserting receipt line in db"));
        co_return;
    }
    co_await updateSync(line);
}

QCoro::Task<> ReceiptLineBloc::updateReceiptLineTransporter(std::shared_ptr<ReceiptLine> line) {
    if (backEndKnownAway())
        co_return;
    auto fields = receiptLineForm().fields(*line);
    // The answer is not looked at: accepted or refused, the local line stays as it is.
    co_await sendUpdate(kReceiptLinesPath, std::move(fields), AnswerLog::statusLine);
}

QCoro::Task<bool> ReceiptLineBloc::deleteReceiptLineTransporter(std::shared_ptr<ReceiptLine> line) {
    if (backEndKnownAway())
        co_return false;
    auto formBuilder = FormBuilder().add(QStringLiteral("guid"), line->guid);
    // Only 200 counts as success here, so a 404 also gives false and the line stays in the box.
    const BackEndAnswer answer =
        co_await sendDelete(kReceiptLinesPath, std::move(formBuilder), DeleteSuccess::only200,
                            DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success) {
        debugLog(QStringLiteral("Error deleting receipt line in db"));
        co_return false;
    }
    try {
        // Checked after the request because the line may have left the box while the answer was
        // awaited. Listeners are told in both cases.
        if (line->isInBox())
            line->remove();
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error removing receipt line: "), std::current_exception());
    }
    // The result speaks for the back end: a failure of the local removal is logged above and still
    // ends in true.
    co_return true;
}

QCoro::Task<> ReceiptLineBloc::updateSync(std::shared_ptr<ReceiptLine> line) {
    const QString prefix = QStringLiteral("Error updating receipt line after cloud sync: ");
    co_await markSynced<SyncMarking::firstCreatedAt>(line, prefix);
}

QCoro::Task<> ReceiptLineBloc::createReceiptLineFromDB(std::shared_ptr<ReceiptLine> line) {
    try {
        // Unlike createReceiptLine, this keeps the guid, company and site the line came with, so
        // it still names the same line on the back end.
        m_receiptLineBox.add(std::move(line));
    } catch (...) {
        logFailure(QStringLiteral("Error creating reciept line from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<>
ReceiptLineBloc::updateReceiptLineFromDB(std::optional<QString> cguid, std::optional<QString> content,
                                         std::optional<QString> guid, std::shared_ptr<ReceiptLine> line,
                                         std::optional<QString> sguid, std::optional<qint64> top) {
    try {
        // Absent values overwrite too, so a missing content clears the old one. The first three
        // parameters share one type: swapped arguments would compile and land in the wrong fields.
        line->guid = std::move(guid);
        line->cguid = std::move(cguid);
        line->sguid = std::move(sguid);
        line->content = std::move(content);
        line->top = top;
        startSave(line);
    } catch (...) {
        logFailure(QStringLiteral("Error updating receipt line from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
