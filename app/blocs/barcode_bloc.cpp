/*
 * Keeps the extra barcodes, indexed by code and by product, and sends them. Single local edits
 * write the box, report the write to the index with the change count read before it, and notify.
 * Creates and updates pass through sendBarcode, which takes a claim on the record, posts or
 * patches the form and, on success, hands over to updateSync for the marking. isUnsent tells which
 * records still need sending and sendUnsent picks the kind of send. Fetched records are written
 * without notifying, and an unchanged one is not written.
 */
#include "blocs/barcode_bloc.h"

#include "blocs/product_bloc.h"
#include "blocs/send_claim.h"
#include "platform/log.h"

namespace vantro {

namespace barcode_bloc_detail {
const QString kBarcodesPath = QStringLiteral("/barcodes");

// The values are positions in the list of key functions given to m_barcodes in the constructor, so
// both have to be kept in the same order.
enum BarcodeKey : std::size_t { barcodeCodeKey, barcodeProductKey };

const FormTable<Barcode> &barcodeForm() {
    // For a barcode made here, created_at is left out until the back end has accepted it once, as
    // createdAt is empty until then.
    static const FormTable<Barcode> form{WhenEmpty::leaveOut(),
                                         {
                                             {QStringLiteral("guid"), &Barcode::guid},
                                             {QStringLiteral("cguid"), &Barcode::cguid},
                                             {QStringLiteral("sguid"), &Barcode::sguid},
                                             {QStringLiteral("pguid"), &Barcode::productGuid},
                                             {QStringLiteral("barcode"), &Barcode::barcode},
                                             {QStringLiteral("created_at"), &Barcode::createdAt},
                                         }};
    return form;
}
} // namespace barcode_bloc_detail

BarcodeBloc::BarcodeBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_barcodeBox(lookUpBox<Barcode>(QStringLiteral("barcodeBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_barcodes(m_barcodeBox, {[](const Barcode &b) { return b.barcode; },
                                [](const Barcode &b) { return b.productGuid; }}) {
    notifyListeners();
}

std::vector<std::shared_ptr<Barcode>> BarcodeBloc::barcodesWithCode(const QString &code) const {
    return m_barcodes.find(barcode_bloc_detail::barcodeCodeKey, code);
}

std::vector<std::shared_ptr<Barcode>> BarcodeBloc::barcodesOfProduct(const QString &productGuid) const {
    return m_barcodes.find(barcode_bloc_detail::barcodeProductKey, productGuid);
}

std::shared_ptr<Product> BarcodeBloc::productForCode(const QString &code) const {
    // The first match in box order decides: if it names no product, later barcodes with the same
    // code are not tried.
    const auto barcode = m_barcodes.first(barcode_bloc_detail::barcodeCodeKey, code);
    if (!barcode || !barcode->productGuid)
        return nullptr;
    return store<ProductBloc>().productByGuid(*barcode->productGuid);
}

bool BarcodeBloc::prepareForScanning() const {
    // The table by product is not asked for here, as scanning looks barcodes up by code.
    return m_barcodes.prepareStep({barcode_bloc_detail::barcodeCodeKey});
}

QCoro::Task<std::shared_ptr<Barcode>> BarcodeBloc::createBarcode(QString productGuid) {
    auto barcode = std::make_shared<Barcode>();
    barcode->guid = newGuid();
    // Company and site are asked for before the add, so a failure in either leaves the box as it
    // was.
    barcode->cguid = currentCompanyGuid(m_companyBox);
    barcode->sguid = currentSiteGuid(m_siteBox);
    barcode->productGuid = std::move(productGuid);
    barcode->updatedAt = storeNow();
    const quint64 before = m_barcodes.changeCount();
    m_barcodeBox.add(barcode);
    m_barcodes.noteWritten(barcode, before);
    notifyListeners();
    co_return barcode;
}

QCoro::Task<> BarcodeBloc::updateBarcode(std::shared_ptr<Barcode> barcode, QString value) {
    try {
        barcode->barcode = std::move(value);
        barcode->isSynced = false;
        barcode->updatedAt = storeNow();
        // The save runs up to its write at once, so the index can take it from here.
        const quint64 before = m_barcodes.changeCount();
        startSave(barcode);
        m_barcodes.noteWritten(barcode, before);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating barcode: "), std::current_exception());
    }
    co_return;
}

void BarcodeBloc::removeBarcode(const std::shared_ptr<Barcode> &barcode) {
    // remove() acts on the box the record sits in, hence the test that it is this store's box. A
    // null or already removed record ends here without notifying.
    if (!barcode || !barcode->isInBox() || barcode->box() != &m_barcodeBox.base())
        return;
    const quint64 before = m_barcodes.changeCount();
    barcode->remove();
    m_barcodes.noteRemoved(barcode.get(), before);
    notifyListeners();
}

QCoro::Task<> BarcodeBloc::sendBarcode(bool create, std::shared_ptr<Barcode> barcode) {
    // A row whose code was never typed is no barcode: sent, it would come back with every fetch
    // only for the loading clean-up to drop it again.
    if (!barcode->barcode || barcode->barcode->isEmpty())
        co_return;
    // One send of a barcode at a time, the editor's save and the upload pass alike.
    StoreRegistry *registry = services().registry;
    // The claim taken below under this box name is held until the coroutine returns, marking
    // included. Without a claim nothing is sent.
    const QString boxName = QStringLiteral("barcodeBox");
    const SendOf kind = create ? SendOf::create : SendOf::update;
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_barcodeBox, barcode, kind);
    if (!claim)
        co_return;
    // Built after the wait for the claim, so that it carries a code typed in the meantime.
    const FormFields form = barcode_bloc_detail::barcodeForm().fields(*barcode);
    BackEndAnswer answer;
    if (create)
        answer = co_await sendCreate(barcode_bloc_detail::kBarcodesPath, form, AnswerLog::statusLine);
    else
        answer = co_await sendUpdate(barcode_bloc_detail::kBarcodesPath, form, AnswerLog::statusLine);
    if (!answer.success) {
        debugLog(create ? QStringLiteral("Error inserting barcode in db")
                        : QStringLiteral("Error updating barcode in db"));
        co_return;
    }
    co_await updateSync(barcode);
}

bool BarcodeBloc::isUnsent(const Barcode &barcode) {
    if (!barcode.barcode || barcode.barcode->isEmpty() || barcode.deletedAt)
        return false;
    const bool created = barcode.createdAt && barcode.createdAt->isValid();
    // createdAt decides which flag counts. Never accepted: unsent while isUploaded is clear.
    // Accepted and then retyped: updateBarcode cleared isSynced but kept isUploaded, so isSynced
    // is the one that shows the change.
    return created ? !barcode.isSynced : !barcode.isUploaded;
}

QCoro::Task<> BarcodeBloc::sendUnsent(std::shared_ptr<Barcode> barcode) {
    // Worked out before the pointer is moved into the call below.
    const bool create = !(barcode->createdAt && barcode->createdAt->isValid());
    co_await sendBarcode(create, std::move(barcode));
}

QCoro::Task<> BarcodeBloc::insertBarcodeTransporter(std::shared_ptr<Barcode> barcode) {
    co_await sendBarcode(true, std::move(barcode));
}

QCoro::Task<> BarcodeBloc::updateBarcodeTransporter(std::shared_ptr<Barcode> barcode) {
    co_await sendBarcode(false, std::move(barcode));
}

QCoro::Task<> BarcodeBloc::updateSync(std::shared_ptr<Barcode> barcode) {
    const QString prefix = QStringLiteral("Error updating barcode after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndFirstCreatedAt>(barcode, prefix);
}

QCoro::Task<> BarcodeBloc::deleteBarcodeTransporter(std::shared_ptr<Barcode> barcode) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), barcode->guid);
    const FormFields &fields = form.fields();
    const BackEndAnswer answer =
        co_await sendDelete(barcode_bloc_detail::kBarcodesPath, fields, DeleteSuccess::only200,
                            DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success)
        debugLog(QStringLiteral("Error deleting barcode"));
}

QCoro::Task<> BarcodeBloc::createBarcodeFromDB(std::shared_ptr<Barcode> barcode) {
    try {
        const quint64 before = m_barcodes.changeCount();
        // Passed as a copy, since the record is still needed for the report to the index.
        m_barcodeBox.add(barcode);
        m_barcodes.noteWritten(barcode, before);
    } catch (...) {
        logFailure(QStringLiteral("Error creating barcode from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> BarcodeBloc::createBarcodesFromDB(std::vector<std::shared_ptr<Barcode>> barcodes) {
    try {
        // One write for the lot, without a report to the index; the single add above makes one.
        m_barcodeBox.addAll(barcodes);
    } catch (...) {
        logFailure(QStringLiteral("Error creating barcode from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> BarcodeBloc::updateBarcodeFromDB(std::shared_ptr<Barcode> barcode, std::optional<QString> code,
                                               std::optional<QString> cguid, std::optional<QString> guid,
                                               std::optional<QString> productGuid,
                                               std::optional<QString> sguid) {
    try {
        // A copy of the field part before the assignments. The record is compared with it
        // afterwards, and when nothing differs neither save nor index report takes place.
        const Barcode::Fields unchanged = *barcode;
        barcode->barcode = std::move(code);
        barcode->cguid = std::move(cguid);
        barcode->guid = std::move(guid);
        barcode->productGuid = std::move(productGuid);
        barcode->sguid = std::move(sguid);
        if (static_cast<const Barcode::Fields &>(*barcode) == unchanged)
            co_return;
        const quint64 before = m_barcodes.changeCount();
        // The save and its report follow each other without an await, so no other coroutine on
        // this thread runs between the count and the report.
        startSave(barcode);
        m_barcodes.noteWritten(barcode, before);
    } catch (...) {
        logFailure(QStringLiteral("Error updating barcode from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
