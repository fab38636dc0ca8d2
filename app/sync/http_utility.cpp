#include "sync/http_utility.h"

#include "models/advise.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/check_sum.h"
#include "models/community.h"
#include "models/composite.h"
#include "models/general_setting.h"
#include "models/json_read.h"
#include "models/onhand.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_variant_attribute_join.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/receipt_line.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/site.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "models/user_pins.h"
#include "models/v_category.h"
#include "models/v_image.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "net/log_redaction.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "platform/json_list.h"
#include "platform/log.h"
#include "platform/shares.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>
#include <qcoro/qcorofuture.h>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vantro {

namespace {

enum class ReadKind {
    companyCheckSum,
    siteCheckSum,
    productTags,
    tenders,
    orders,
    stocktakes,
    cashups,
    baskets,
    brands,
    categories,
    variantJoins,
    attributeLines,
    attributes,
    products,
    communities,
    onhand,
    tenderTypes,
    users,
    sites,
    roles,
    permissions,
    userPermissions,
    rolesBuilt,
    compositeProducts,
    images,
    basketLines,
    advises,
    orderLines,
    ordersReceived,
    promotions,
    promotionProducts,
    generalSettings,
    receiptLines,
    barcodes,
    cashupLines,
    stocktakeLines,
};

// One row per read: where it goes, which arguments become which query keys (in this order; a delta
// read adds updated_at), where the answer keeps its list and what a failure says.
struct ReadRow {
    ReadKind kind;
    const char *path;
    std::array<const char *, 2> keys; // nullptr past the last
    const char *listKey;
    const char *failure;
    const char *deltaFailure; // nullptr: the kind has no delta read
    bool logsFailure;
};

// clang-format off
constexpr ReadRow kReadRows[] = {
    {ReadKind::companyCheckSum,   "/checksums",                {"cguid"},            "CheckSum",           "Failed to load company checksum",   nullptr, true},
    {ReadKind::siteCheckSum,      "/checksums",                {"sguid"},            "CheckSum",           "Failed to load site checksum",      nullptr, true},
    {ReadKind::productTags,       "/tags",                     {"cguid"},            "tags",               "Failed to load product tags",       "Failed to load checksum product tags", true},
    {ReadKind::tenders,           "/tenders",                  {"sguid"},            "tenders",            "Failed to load tenders",            "Failed to load checksum tenders", true},
    {ReadKind::orders,            "/supplierorder",            {"sguid"},            "supplierorders",     "Failed to load orders",             "Failed to load checksum orders", true},
    {ReadKind::stocktakes,        "/stocktake",                {"sguid"},            "stocktake",          "Failed to load stocktakes",         "Failed to load checksum stocktakes", true},
    {ReadKind::cashups,           "/cashups",                  {"sguid"},            "cashups",            "Failed to load cashups",            "Failed to load checksum cashups", true},
    {ReadKind::baskets,           "/baskets",                  {"sguid"},            "baskets",            "Failed to load baskets",            "Failed to load checksum baskets", true},
    {ReadKind::brands,            "/brands",                   {"cguid"},            "brands",             "Failed to load brands",             "Failed to load checksum brands", true},
    {ReadKind::categories,        "/categories",               {"cguid"},            "categories",         "Failed to load categories",         "Failed to load checksum categories", true},
    {ReadKind::variantJoins,      "/variants",                 {"cguid"},            "variants",           "Failed to load variant joins",      "Failed to load checksum variant joins", true},
    // Attribute lines come back under the attributes' key.
    {ReadKind::attributeLines,    "/attributelines",           {"cguid"},            "attributes",         "Failed to load attribute lines",    "Failed to load checksum attribute lines", true},
    {ReadKind::attributes,        "/attributes",               {"cguid"},            "attributes",         "Failed to load attributes",         "Failed to load checksum attributes", true},
    {ReadKind::products,          "/products",                 {"cguid", "sguid"},   "products",           "Failed to load products",           "Failed to load checksum products", true},
    {ReadKind::communities,       "/communities",              {"cguid"},            "communities",        "Failed to load communities",        "Failed to load checksum communities", true},
    {ReadKind::onhand,            "/onhand",                   {"sguid"},            "onhand",             "Failed to load onhand",             "Failed to load onhand", true},
    {ReadKind::tenderTypes,       "/tender_types",             {"cguid"},            "tender_types",       "Failed to load tender types",       nullptr, true},
    {ReadKind::users,             "/users",                    {"cguid"},            "users",              "Failed to load users",              nullptr, true},
    {ReadKind::sites,             "/sites",                    {"cguid"},            "sites",              "Failed to load sites",              nullptr, true},
    {ReadKind::roles,             "/roles",                    {"sguid"},            "roles",              "Failed to load roles",              nullptr, true},
    {ReadKind::permissions,       "/permissions",              {},                   "permissions",        "Failed to load permissions",        nullptr, true},
    {ReadKind::userPermissions,   "/userpermissions",          {"uguid"},            "user_permissions",   "Failed to load user permissions",   nullptr, true},
    {ReadKind::rolesBuilt,        "/rolesbuilt",               {"rguid"},            "rolesbuilt",         "Failed to load roles built",        nullptr, true},
    // A product without composite rows is asked for routinely; its failures stay out of the log.
    {ReadKind::compositeProducts, "/composite_products",       {"main_product_id"},  "composite_products", "Failed to load composite products", nullptr, false},
    {ReadKind::images,            "/images",                   {"cguid", "type"},    "images",             "Failed to load images",             nullptr, true},
    {ReadKind::basketLines,       "/basketlines",              {"basket_guid"},      "basketlines",        "Failed to load basket lines",       nullptr, true},
    {ReadKind::advises,           "/advises",                  {"mid", "tid"},       "advises",            "Failed to load advises",            nullptr, true},
    {ReadKind::orderLines,        "/supplierorderlines",       {"order_guid"},       "supplierorderlines", "Failed to load order lines",        nullptr, true},
    {ReadKind::ordersReceived,    "/receiving-supplier-order", {"sguid"},            "supplierorders",     "Failed to load orders",             nullptr, true},
    {ReadKind::promotions,        "/promotions",               {"cguid"},            "promotions",         "Failed to load promotions",         nullptr, true},
    {ReadKind::promotionProducts, "/product_promotions",       {"sguid"},            "product_promotions", "Failed to load promotion products", nullptr, true},
    {ReadKind::generalSettings,   "/settings",                 {"cguid", "sguid"},   "settings",           "Failed to load general settings",   nullptr, true},
    {ReadKind::receiptLines,      "/receiptlines",             {"sguid"},            "receiptlines",       "Failed to load receipt lines",      nullptr, true},
    {ReadKind::barcodes,          "/barcodes",                 {"cguid"},            "barcodes",           "Failed to load barcodes",           nullptr, true},
    {ReadKind::cashupLines,       "/cashuplines",              {"cashup_guid"},      "cashuplines",        "Failed to load cashup lines",       nullptr, true},
    {ReadKind::stocktakeLines,    "/stocktakelines",           {"stocktakeguid"},    "stocktakelines",     "Failed to load stocktake lines",    nullptr, true},
};
// clang-format on

// The size of answer a read may take: the lists a catalogue fills (a million products, their
// barcodes, their stock on hand, a stocktake of them all) and a busy site's sales run far past
// the rest.
AnswerKind answerKindOf(ReadKind kind) {
    switch (kind) {
    case ReadKind::products:
    case ReadKind::barcodes:
    case ReadKind::onhand:
    case ReadKind::variantJoins:
    case ReadKind::attributeLines:
    case ReadKind::promotionProducts:
    case ReadKind::stocktakeLines:
    case ReadKind::baskets:
        return AnswerKind::catalogue;
    default:
        return AnswerKind::list;
    }
}

consteval bool readRowsInKindOrder() {
    for (std::size_t i = 0; i < std::size(kReadRows); ++i)
        if (std::size_t(kReadRows[i].kind) != i)
            return false;
    return std::size(kReadRows) == std::size_t(ReadKind::stocktakeLines) + 1;
}
static_assert(readRowsInKindOrder());

const ReadRow &readRow(ReadKind kind) {
    return kReadRows[std::size_t(kind)];
}

// What a list read does with an element that is no readable record.
enum class UnreadableElement { failsTheList, comesAsNull };

// A large list is turned into records on several threads, a share each: a first load of a big
// catalogue spends most of its time there. Shorter lists are read on one thread.
constexpr std::size_t kElementsPerThread = 4096;
constexpr unsigned kMostReadingThreads = 4;

// An answer this long or longer is read away from the thread that asked for it, so that the UI
// thread goes on painting and answering while a large list is parsed; a shorter one is read in
// place, where a hand-over would cost more than the reading.
constexpr qsizetype kReadAsideBytes = 64 * 1024;

// The threads that read large answers run below the priority of the UI thread (a nice value this
// much higher): a long parse takes what the cores have to spare, never the window's own turn, even
// on a till with two cores.
constexpr int kReaderNiceness = 5;

// Whether this thread reads answers away from the UI thread (a thread of listReaders(), or one of
// its helpers), and runs at the readers' priority.
thread_local bool tReadsAside = false;

void readAsideFromHere() {
    if (std::exchange(tReadsAside, true))
        return;
#ifdef Q_OS_LINUX
    // On Linux the nice value is each thread's own.
    const id_t self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, self, std::min(nice + kReaderNiceness, 19));
#endif
}

// How far the reading of a list aside has come: its elements read of all it has (none known yet:
// 0), counted by the reading threads and looked at from the thread that asked for it.
struct ReadCount {
    std::atomic<qsizetype> done{0};
    std::atomic<qsizetype> total{0};
};

// The count of the list this reading thread reads, when the asker watches it.
thread_local ReadCount *tReadCount = nullptr;

// The pool of the reading threads: of their own, since their priority stays lowered.
QThreadPool &listReaders() {
    static QThreadPool pool;
    return pool;
}

// What reading a list came to: the records, the notes on the elements that came as none (in list
// order, logged by the thread that asked for the list) and the failure that ends the list.
template <class R> struct ListRead {
    RecordList<R> records;
    QStringList unreadableNotes;
    std::exception_ptr failure;
};

// A record of a kind that is kept by its guid, read without one.
class RecordWithoutGuid : public TypeError {
public:
    using TypeError::TypeError;
};

// A record of a kind that is kept by its guid is no record without one: stored, it could never be
// found again, matched with its next fetch or sent.
template <class R> std::shared_ptr<R> readKeyedRecord(const Json &element, const char *listKey) {
    std::shared_ptr<R> record = R::fromJson(element);
    if constexpr (requires { record->guid->isEmpty(); }) {
        if (record && (!record->guid || record->guid->isEmpty()))
            throw RecordWithoutGuid(QStringLiteral("A %1 record without its guid").arg(QLatin1String(listKey)));
    }
    return record;
}

// Reads one element into `record`. A record that cannot be kept for what it holds (a field of the
// wrong JSON kind, such as a number where a text belongs or an object anywhere a plain value
// does; a number that is no finite number where one is needed; no guid) comes as none with a
// note, whatever the list: it costs that record alone. Any other element that is no readable
// record (no object at all, an overlong text) fails the list (its reader's error is thrown), or
// comes as none with a note.
template <class R>
void readElement(const Json &element, const char *listKey, UnreadableElement unreadable, std::shared_ptr<R> &record,
                 QStringList &notes) {
    QString why;
    try {
        record = readKeyedRecord<R>(element, listKey);
        return;
    } catch (const NumberFormatError &error) {
        why = error.message();
    } catch (const RecordWithoutGuid &error) {
        why = error.message();
    } catch (const TypeError &error) {
        // An object's field of the wrong kind; an element that is no object is the list's fault.
        if (unreadable == UnreadableElement::failsTheList && !element.is_object())
            throw;
        why = error.message();
    } catch (const Error &error) {
        if (unreadable == UnreadableElement::failsTheList)
            throw;
        why = error.message();
    } catch (const Json::type_error &error) {
        if (unreadable == UnreadableElement::failsTheList && !element.is_object())
            throw;
        why = QString::fromUtf8(error.what());
    } catch (const Json::exception &error) {
        if (unreadable == UnreadableElement::failsTheList)
            throw;
        why = QString::fromUtf8(error.what());
    }
    record = nullptr;
    const Json guid = element.is_object() ? element.value("guid", Json()) : Json();
    // A guid of the wrong kind is shown as it came, so that the record can still be told.
    const QString shownGuid = guid.is_string() ? QString::fromStdString(guid.get<std::string>())
                              : guid.is_null() ? QString()
                                               : jsonValueText(guid);
    notes.append(QStringLiteral("Unreadable %1 record [%2]: %3").arg(QLatin1String(listKey), shownGuid, why));
}

// How many shares a list of `count` elements is read in.
std::size_t readingShares(std::size_t count) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / kElementsPerThread, 1, std::min(cores, kMostReadingThreads));
}

// Reads `count` elements in shares side by side; readOne(i, record, notes) reads element i. The
// notes and the failure come out as if the list were read in one go: notes up to the first
// failure, then that failure.
template <class R, class ReadOne> ListRead<R> readInShares(std::size_t count, const ReadOne &readOne) {
    struct Share {
        QStringList notes;
        std::exception_ptr failure;
    };
    ListRead<R> read;
    read.records.resize(count);
    const std::size_t shares = readingShares(count);
    std::vector<Share> results(shares);
    const bool aside = tReadsAside;
    ReadCount *const counted = tReadCount;
    if (counted) {
        counted->done.store(0, std::memory_order_relaxed);
        counted->total.store(qsizetype(count), std::memory_order_relaxed);
    }
    runShares(shares, [&](std::size_t share) {
        if (aside)
            readAsideFromHere();
        // A long list repeats its short texts (the company's guid, flags, units) in every record.
        const SharedReadTexts sharedTexts;
        Share &result = results[share];
        constexpr std::size_t kCountedEvery = 1024;
        std::size_t uncounted = 0;
        for (std::size_t i = count * share / shares, to = count * (share + 1) / shares; i < to; ++i) {
            try {
                readOne(i, read.records[i], result.notes);
            } catch (...) {
                result.failure = std::current_exception();
                return;
            }
            if (counted && ++uncounted == kCountedEvery) {
                counted->done.fetch_add(qsizetype(uncounted), std::memory_order_relaxed);
                uncounted = 0;
            }
        }
    });
    for (Share &share : results) {
        read.unreadableNotes.append(share.notes);
        if (share.failure) {
            read.failure = share.failure;
            break;
        }
    }
    return read;
}

// The list of a whole document.
template <class R> ListRead<R> readDocumentList(const Json &document, ReadKind kind, UnreadableElement unreadable) {
    const char *listKey = readRow(kind).listKey;
    if (!document.is_object())
        throw TypeError(QStringLiteral("Expected a JSON object"));
    const auto list = document.find(listKey);
    if (list == document.end())
        throw TypeError(QStringLiteral("Missing list key \"%1\"").arg(QLatin1String(listKey)));
    if (!list->is_array())
        throw TypeError(QStringLiteral("Expected a JSON array under \"%1\"").arg(QLatin1String(listKey)));
    return readInShares<R>(list->size(), [&](std::size_t i, std::shared_ptr<R> &record, QStringList &notes) {
        readElement<R>((*list)[i], listKey, unreadable, record, notes);
    });
}

// The list read element by element, each parsed on its own and dropped once read, so that the
// whole document is never held. None when the text does not read so, or when any element fails:
// then the whole document decides, so that a malformed text anywhere is a FormatError before any
// element's own error, exactly as when the document is read whole.
template <class R>
std::optional<ListRead<R>> readElementByElement(std::string_view text, ReadKind kind, UnreadableElement unreadable) {
    const char *listKey = readRow(kind).listKey;
    const std::optional<std::vector<JsonSpan>> spans = findJsonListElements(text, listKey);
    if (!spans)
        return std::nullopt;
    ListRead<R> read =
        readInShares<R>(spans->size(), [&](std::size_t i, std::shared_ptr<R> &record, QStringList &notes) {
            const JsonSpan &span = (*spans)[i];
            const char *begin = text.data() + span.offset;
            const Json element = Json::parse(begin, begin + span.length);
            readElement<R>(element, listKey, unreadable, record, notes);
        });
    if (read.failure)
        return std::nullopt;
    return read;
}

Json parseListDocument(std::string_view text) {
    try {
        return Json::parse(text.data(), text.data() + text.size());
    } catch (const Json::exception &error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
}

// A text's list: element by element where it reads so, else from the whole document.
template <class R> ListRead<R> readTextList(std::string_view text, ReadKind kind, UnreadableElement unreadable) {
    if (std::optional<ListRead<R>> read = readElementByElement<R>(text, kind, unreadable))
        return std::move(*read);
    return readDocumentList<R>(parseListDocument(text), kind, unreadable);
}

// What a list's dropped records are counted as: the kind its failure message names.
QString droppedKindName(ReadKind kind) {
    QString name = QString::fromLatin1(readRow(kind).failure);
    name.remove(QStringLiteral("Failed to load "));
    return name;
}

// The records of a list read. In a list that an unreadable element fails, an element that came as
// none (a record dropped for what it holds) is left out and counted to `dropped`; the others keep
// their places. Nothing is looked at again when every element was read.
template <class R>
RecordList<R> recordsOf(ListRead<R> read, ReadKind kind, UnreadableElement unreadable,
                        const HttpUtility::DroppedRecords &dropped) {
    for (const QString &note : read.unreadableNotes)
        debugLog(note);
    if (read.failure)
        std::rethrow_exception(read.failure);
    if (unreadable == UnreadableElement::failsTheList && !read.unreadableNotes.isEmpty()) {
        std::erase(read.records, nullptr);
        if (dropped)
            dropped(droppedKindName(kind), read.unreadableNotes.size());
    }
    return std::move(read.records);
}

template <class R>
RecordList<R> readRecordList(const QString &body, ReadKind kind,
                             UnreadableElement unreadable = UnreadableElement::failsTheList) {
    const std::string text = body.toStdString();
    return recordsOf(readTextList<R>(text, kind, unreadable), kind, unreadable, {});
}

// The list of an answer. One read as UTF-8 is read from its bytes, without the round trip through
// a QString; a body the parser does not take is read as text as before (bytes that are no UTF-8
// become replacement characters), so that its error is the same. The answer's bytes are let go as
// soon as the records are read from them.
template <class R> ListRead<R> readAnswerList(HttpResponse response, ReadKind kind, UnreadableElement unreadable) {
    ListRead<R> read;
    try {
        if (decodesAsUtf8(response.contentType)) {
            const std::string_view bytes(response.bytes.constData(), std::size_t(response.bytes.size()));
            if (std::optional<ListRead<R>> quick = readElementByElement<R>(bytes, kind, unreadable))
                return std::move(*quick);
            std::optional<Json> document;
            try {
                document = Json::parse(bytes.data(), bytes.data() + bytes.size());
            } catch (const Json::exception &) {
            }
            if (document) {
                response.bytes = QByteArray();
                return readDocumentList<R>(*document, kind, unreadable);
            }
        }
        std::string text = response.body().toStdString();
        response.bytes = QByteArray();
        return readTextList<R>(text, kind, unreadable);
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

// Reads the answer's list on a thread of the pool and waits for it without holding this thread;
// a short answer is read here. The records are made on the reading threads and touch no object
// of this one; the caller stores them.
template <class R>
QCoro::Task<RecordList<R>> readAnswerAside(HttpResponse response, ReadKind kind, UnreadableElement unreadable,
                                           HttpUtility::DroppedRecords dropped,
                                           HttpUtility::ReadProgress progress = {}) {
    if (response.bytes.size() < kReadAsideBytes)
        co_return recordsOf(readAnswerList<R>(std::move(response), kind, unreadable), kind, unreadable, dropped);
    // A watched reading is looked at now and then from here while it runs.
    const auto count = std::make_shared<ReadCount>();
    QTimer watch;
    if (progress) {
        watch.callOnTimeout([count, progress] {
            if (const qsizetype total = count->total.load(std::memory_order_relaxed); total > 0)
                progress(std::min(count->done.load(std::memory_order_relaxed), total), total);
        });
        watch.start(scaledMs(durations().listReadWatchMs));
    }
    // The outcome travels beside the future rather than in it, so that the records are moved,
    // never copied, on their way back. The reading thread publishes it with a release that this
    // thread takes up with an acquire once the future is done, so the hand-over is ordered in the
    // program itself and not only inside Qt's future.
    struct Outcome {
        ListRead<R> read;
        std::atomic<bool> ready{false};
    };
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    listReaders().start(
        [outcome, promise, response = std::move(response), kind, unreadable,
         count = progress ? count : nullptr]() mutable {
            readAsideFromHere();
            tReadCount = count.get();
            try {
                outcome->read = readAnswerList<R>(std::move(response), kind, unreadable);
            } catch (...) {
                // Whatever ends the reading ends the list, never an empty list taken for an answer.
                outcome->read.failure = std::current_exception();
            }
            tReadCount = nullptr;
            outcome->ready.store(true, std::memory_order_release);
            promise->finish();
        });
    co_await done;
    if (!outcome->ready.load(std::memory_order_acquire))
        throw std::runtime_error("The list's reading thread ended without an outcome");
    co_return recordsOf(std::move(outcome->read), kind, unreadable, dropped);
}

template <class R>
QCoro::Task<RecordList<R>> readList(HttpUtility::DroppedRecords dropped, ReadKind kind, QStringList values,
                                    std::optional<QString> stamp = {},
                                    UnreadableElement unreadable = UnreadableElement::failsTheList,
                                    HttpUtility::ReadProgress progress = {}) {
    const ReadRow &row = readRow(kind);
    QueryPairs query;
    qsizetype next = 0;
    for (const char *key : row.keys)
        if (key)
            query.append({QString::fromLatin1(key), values.value(next++)});
    if (stamp)
        query.append({QStringLiteral("updated_at"), *stamp});
    QString address = backendAddress(QString::fromLatin1(row.path), query);
    const AnswerKind answerKind = answerKindOf(kind);
    HttpResponse response = co_await sendGetRequest(std::move(address), TimeLimit::request, answerKind);
    if (response.statusCode != 200) {
        if (row.logsFailure) {
            debugLog(QString::number(response.statusCode));
            debugLog(redactedForLog(response.body()));
        }
        throw ReadFailure(QString::fromLatin1(stamp ? row.deltaFailure : row.failure), response.statusCode);
    }
    co_return co_await readAnswerAside<R>(std::move(response), kind, unreadable, std::move(dropped),
                                          std::move(progress));
}

} // namespace

QCoro::Task<RecordList<CheckSum>> HttpUtility::getCompanyCheckSum(QString cguid) {
    return readList<CheckSum>(m_dropped, ReadKind::companyCheckSum, {cguid});
}

QCoro::Task<RecordList<CheckSum>> HttpUtility::getSiteCheckSum(QString sguid) {
    return readList<CheckSum>(m_dropped, ReadKind::siteCheckSum, {sguid});
}

QCoro::Task<RecordList<ProductTag>> HttpUtility::getProductTags(QString cguid) {
    return readList<ProductTag>(m_dropped, ReadKind::productTags, {cguid});
}

QCoro::Task<RecordList<ProductTag>> HttpUtility::getCheckSumProductTags(QString cguid, QString stamp) {
    return readList<ProductTag>(m_dropped, ReadKind::productTags, {cguid}, std::move(stamp));
}

QCoro::Task<RecordList<Tender>> HttpUtility::getTenders(QString sguid) {
    return readList<Tender>(m_dropped, ReadKind::tenders, {sguid});
}

QCoro::Task<RecordList<Tender>> HttpUtility::getCheckSumTenders(QString sguid, QString stamp) {
    return readList<Tender>(m_dropped, ReadKind::tenders, {sguid}, std::move(stamp));
}

QCoro::Task<RecordList<SupplierOrder>> HttpUtility::getOrders(QString sguid) {
    return readList<SupplierOrder>(m_dropped, ReadKind::orders, {sguid});
}

QCoro::Task<RecordList<SupplierOrder>> HttpUtility::getCheckSumOrders(QString sguid, QString stamp) {
    return readList<SupplierOrder>(m_dropped, ReadKind::orders, {sguid}, std::move(stamp));
}

QCoro::Task<RecordList<StockTake>> HttpUtility::getStocktakes(QString sguid) {
    return readList<StockTake>(m_dropped, ReadKind::stocktakes, {sguid});
}

QCoro::Task<RecordList<StockTake>> HttpUtility::getCheckSumStocktakes(QString sguid, QString stamp) {
    return readList<StockTake>(m_dropped, ReadKind::stocktakes, {sguid}, std::move(stamp));
}

QCoro::Task<RecordList<CashUp>> HttpUtility::getCashups(QString sguid) {
    return readList<CashUp>(m_dropped, ReadKind::cashups, {sguid});
}

QCoro::Task<RecordList<CashUp>> HttpUtility::getCheckSumCashups(QString sguid, QString stamp) {
    return readList<CashUp>(m_dropped, ReadKind::cashups, {sguid}, std::move(stamp));
}

QCoro::Task<RecordList<Basket>> HttpUtility::getBaskets(QString sguid) {
    return readList<Basket>(m_dropped, ReadKind::baskets, {sguid});
}

QCoro::Task<RecordList<Basket>> HttpUtility::getCheckSumBaskets(QString sguid, QString stamp) {
    return readList<Basket>(m_dropped, ReadKind::baskets, {sguid}, std::move(stamp));
}

QCoro::Task<RecordList<Brand>> HttpUtility::getBrands(QString cguid) {
    return readList<Brand>(m_dropped, ReadKind::brands, {cguid});
}

QCoro::Task<RecordList<Brand>> HttpUtility::getCheckSumBrands(QString cguid, QString stamp) {
    return readList<Brand>(m_dropped, ReadKind::brands, {cguid}, std::move(stamp));
}

QCoro::Task<RecordList<VCategory>> HttpUtility::getCategories(QString cguid) {
    return readList<VCategory>(m_dropped, ReadKind::categories, {cguid});
}

QCoro::Task<RecordList<VCategory>> HttpUtility::getCheckSumCategories(QString cguid, QString stamp) {
    return readList<VCategory>(m_dropped, ReadKind::categories, {cguid}, std::move(stamp));
}

QCoro::Task<RecordList<ProductVariantAttributeJoin>> HttpUtility::getVariantJoins(QString cguid) {
    return readList<ProductVariantAttributeJoin>(m_dropped, ReadKind::variantJoins, {cguid});
}

QCoro::Task<RecordList<ProductVariantAttributeJoin>> HttpUtility::getCheckSumVariantJoins(QString cguid,
                                                                                          QString stamp) {
    return readList<ProductVariantAttributeJoin>(m_dropped, ReadKind::variantJoins, {cguid}, std::move(stamp));
}

QCoro::Task<RecordList<AttributeLine>> HttpUtility::getAttributeLines(QString cguid) {
    return readList<AttributeLine>(m_dropped, ReadKind::attributeLines, {cguid});
}

QCoro::Task<RecordList<AttributeLine>> HttpUtility::getCheckSumAttributeLines(QString cguid, QString stamp) {
    return readList<AttributeLine>(m_dropped, ReadKind::attributeLines, {cguid}, std::move(stamp));
}

QCoro::Task<RecordList<Attribute>> HttpUtility::getAttributes(QString cguid) {
    return readList<Attribute>(m_dropped, ReadKind::attributes, {cguid});
}

QCoro::Task<RecordList<Attribute>> HttpUtility::getCheckSumAttributes(QString cguid, QString stamp) {
    return readList<Attribute>(m_dropped, ReadKind::attributes, {cguid}, std::move(stamp));
}

QCoro::Task<RecordList<Product>> HttpUtility::getProducts(QString cguid, QString sguid) {
    return readList<Product>(m_dropped, ReadKind::products, {cguid, sguid}, std::nullopt, UnreadableElement::failsTheList,
                             m_readProgress);
}

QCoro::Task<RecordList<Product>> HttpUtility::getCheckSumProducts(QString cguid, QString sguid,
                                                                  QString stamp) {
    return readList<Product>(m_dropped, ReadKind::products, {cguid, sguid}, std::move(stamp));
}

QCoro::Task<RecordList<Community>> HttpUtility::getCommunities(QString cguid) {
    return readList<Community>(m_dropped, ReadKind::communities, {cguid});
}

QCoro::Task<RecordList<Community>> HttpUtility::getCheckSumCommunities(QString cguid, QString stamp) {
    return readList<Community>(m_dropped, ReadKind::communities, {cguid}, std::move(stamp));
}

QCoro::Task<RecordList<Onhand>> HttpUtility::getOnhand(QString sguid) {
    return readList<Onhand>(m_dropped, ReadKind::onhand, {sguid}, std::nullopt, UnreadableElement::failsTheList, m_readProgress);
}

QCoro::Task<RecordList<Onhand>> HttpUtility::getCheckSumOnhand(QString sguid, QString stamp) {
    return readList<Onhand>(m_dropped, ReadKind::onhand, {sguid}, std::move(stamp));
}

QCoro::Task<RecordList<TenderType>> HttpUtility::getTenderTypes(QString cguid) {
    return readList<TenderType>(m_dropped, ReadKind::tenderTypes, {cguid});
}

QCoro::Task<RecordList<User>> HttpUtility::getUsers(QString cguid) {
    return readList<User>(m_dropped, ReadKind::users, {cguid});
}

QCoro::Task<RecordList<Site>> HttpUtility::getSites(QString cguid) {
    return readList<Site>(m_dropped, ReadKind::sites, {cguid});
}

QCoro::Task<RecordList<Role>> HttpUtility::getRoles(QString sguid) {
    return readList<Role>(m_dropped, ReadKind::roles, {sguid});
}

QCoro::Task<RecordList<Permission>> HttpUtility::getPermissions() {
    return readList<Permission>(m_dropped, ReadKind::permissions, {});
}

QCoro::Task<RecordList<UserPermission>> HttpUtility::getUserPermissions(QString uguid) {
    return readList<UserPermission>(m_dropped, ReadKind::userPermissions, {uguid});
}

QCoro::Task<RecordList<RoleBuilt>> HttpUtility::getRolesBuilt(QString rguid) {
    return readList<RoleBuilt>(m_dropped, ReadKind::rolesBuilt, {rguid});
}

QCoro::Task<RecordList<Composite>> HttpUtility::getCompositeProducts(QString mainProductId) {
    return readList<Composite>(m_dropped, ReadKind::compositeProducts, {mainProductId});
}

QCoro::Task<RecordList<VImage>> HttpUtility::getImages(QString cguid, QString type) {
    return readList<VImage>(m_dropped, ReadKind::images, {cguid, type});
}

QCoro::Task<RecordList<BasketLine>> HttpUtility::getBasketLines(QString basketGuid) {
    return readList<BasketLine>(m_dropped, ReadKind::basketLines, {basketGuid});
}

QCoro::Task<RecordList<Advise>> HttpUtility::getAdvises(QString mid, QString tid) {
    // One broken advice at the back end must not keep this till's own advices from its terminal.
    return readList<Advise>(m_dropped, ReadKind::advises, {mid, tid}, std::nullopt, UnreadableElement::comesAsNull);
}

QCoro::Task<RecordList<SupplierOrderLine>> HttpUtility::getOrderLines(QString orderGuid) {
    return readList<SupplierOrderLine>(m_dropped, ReadKind::orderLines, {orderGuid});
}

QCoro::Task<RecordList<SupplierOrder>> HttpUtility::getOrdersReceived(QString sguid) {
    return readList<SupplierOrder>(m_dropped, ReadKind::ordersReceived, {sguid});
}

QCoro::Task<RecordList<Promotion>> HttpUtility::getPromotions(QString cguid) {
    return readList<Promotion>(m_dropped, ReadKind::promotions, {cguid});
}

QCoro::Task<RecordList<PromotionProduct>> HttpUtility::getPromotionProducts(QString sguid) {
    return readList<PromotionProduct>(m_dropped, ReadKind::promotionProducts, {sguid});
}

QCoro::Task<RecordList<GeneralSetting>> HttpUtility::getGeneralSettings(QString cguid, QString sguid) {
    return readList<GeneralSetting>(m_dropped, ReadKind::generalSettings, {cguid, sguid});
}

QCoro::Task<RecordList<ReceiptLine>> HttpUtility::getReceiptLine(QString sguid) {
    return readList<ReceiptLine>(m_dropped, ReadKind::receiptLines, {sguid});
}

QCoro::Task<RecordList<Barcode>> HttpUtility::getBarcodes(QString cguid) {
    return readList<Barcode>(m_dropped, ReadKind::barcodes, {cguid});
}

QCoro::Task<RecordList<CashUpLine>> HttpUtility::getCashupLines(QString cashupGuid) {
    return readList<CashUpLine>(m_dropped, ReadKind::cashupLines, {cashupGuid});
}

QCoro::Task<RecordList<StockTakeLine>> HttpUtility::getStocktakeLines(QString stocktakeGuid) {
    return readList<StockTakeLine>(m_dropped, ReadKind::stocktakeLines, {stocktakeGuid});
}

namespace {

// A manager PIN row's guid: a text, or the read fails.
QString managerPinText(const Json &entry, const char *key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        throw TypeError(QStringLiteral("Manager PIN entry without \"%1\" text").arg(QLatin1String(key)));
    return fromStd(it->get<std::string>());
}

// The PIN of a row as the back end sent it (a text, or a number from an older back end).
std::optional<QString> managerPinOf(const Json &entry) {
    const auto it = entry.find("login_pin");
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return fromStd(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    throw TypeError(QStringLiteral("Manager PIN entry with a \"login_pin\" that is not a text"));
}

} // namespace

QCoro::Task<std::vector<ManagerPinEntry>> HttpUtility::getManagerActionsUserPermissions(QString companyGuid,
                                                                                        UserPins *pins) {
    QueryPairs query;
    query.append({QString::fromLatin1("cguid"), companyGuid});
    const QString address = backendAddress(QString::fromLatin1("/managerpins"), query);
    const HttpResponse response = co_await sendGetRequest(address, TimeLimit::request, AnswerKind::list);
    if (response.statusCode != 200) {
        debugLog(QString::number(response.statusCode));
        debugLog(redactedForLog(response.body()));
        throw ReadFailure(QString::fromLatin1("Failed to load manager actions user permissions"),
                          response.statusCode);
    }
    Json document;
    try {
        document = parseJson(response.body());
    } catch (const Json::exception &error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
    if (!document.is_object())
        throw TypeError(QString::fromLatin1("Expected a JSON object"));
    const auto list = document.find("manager_pins");
    if (list == document.end() || !list->is_array())
        throw TypeError(QString::fromLatin1("Expected a JSON array under \"manager_pins\""));
    std::vector<ManagerPinEntry> entries;
    std::vector<std::optional<QString>> received;
    entries.reserve(list->size());
    for (const Json &element : *list) {
        if (!element.is_object())
            throw TypeError(QString::fromLatin1("Expected a JSON object in \"manager_pins\""));
        ManagerPinEntry entry;
        entry.userGuid = managerPinText(element, "uguid");
        entry.permissionGuid = managerPinText(element, "pguid");
        entries.push_back(std::move(entry));
        received.push_back(pins ? managerPinOf(element) : std::nullopt);
    }
    document = Json();
    if (pins) {
        // Every derivation starts before the first is awaited, so they share the pool's threads.
        std::vector<QCoro::Task<std::optional<QString>>> hashes;
        hashes.reserve(entries.size());
        for (std::optional<QString> &pin : received)
            hashes.push_back(pins->storedFormOf(std::exchange(pin, std::nullopt), std::nullopt));
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i].pinHash = co_await std::move(hashes[i]);
    }
    co_return entries;
}

RecordList<CheckSum> HttpUtility::parseCheckSum(const QString &body) {
    return readRecordList<CheckSum>(body, ReadKind::companyCheckSum);
}

RecordList<ProductTag> HttpUtility::parseProductTags(const QString &body) {
    return readRecordList<ProductTag>(body, ReadKind::productTags);
}

RecordList<Tender> HttpUtility::parseTenders(const QString &body) {
    return readRecordList<Tender>(body, ReadKind::tenders);
}

RecordList<SupplierOrder> HttpUtility::parseOrders(const QString &body) {
    return readRecordList<SupplierOrder>(body, ReadKind::orders);
}

RecordList<StockTake> HttpUtility::parseStocktakes(const QString &body) {
    return readRecordList<StockTake>(body, ReadKind::stocktakes);
}

RecordList<CashUp> HttpUtility::parseCashups(const QString &body) {
    return readRecordList<CashUp>(body, ReadKind::cashups);
}

RecordList<Basket> HttpUtility::parseBaskets(const QString &body) {
    return readRecordList<Basket>(body, ReadKind::baskets);
}

RecordList<Brand> HttpUtility::parseBrands(const QString &body) {
    return readRecordList<Brand>(body, ReadKind::brands);
}

RecordList<VCategory> HttpUtility::parseCategories(const QString &body) {
    return readRecordList<VCategory>(body, ReadKind::categories);
}

RecordList<ProductVariantAttributeJoin> HttpUtility::parseVariantJoins(const QString &body) {
    return readRecordList<ProductVariantAttributeJoin>(body, ReadKind::variantJoins);
}

RecordList<AttributeLine> HttpUtility::parseAttributeLines(const QString &body) {
    return readRecordList<AttributeLine>(body, ReadKind::attributeLines);
}

RecordList<Attribute> HttpUtility::parseAttributes(const QString &body) {
    return readRecordList<Attribute>(body, ReadKind::attributes);
}

RecordList<Product> HttpUtility::parseProducts(const QString &body) {
    return readRecordList<Product>(body, ReadKind::products);
}

RecordList<Community> HttpUtility::parseCommunities(const QString &body) {
    return readRecordList<Community>(body, ReadKind::communities);
}

RecordList<Onhand> HttpUtility::parseOnhand(const QString &body) {
    return readRecordList<Onhand>(body, ReadKind::onhand);
}

RecordList<TenderType> HttpUtility::parseTenderTypes(const QString &body) {
    return readRecordList<TenderType>(body, ReadKind::tenderTypes);
}

RecordList<User> HttpUtility::parseUsers(const QString &body) {
    return readRecordList<User>(body, ReadKind::users);
}

RecordList<Site> HttpUtility::parseSites(const QString &body) {
    return readRecordList<Site>(body, ReadKind::sites);
}

RecordList<Role> HttpUtility::parseRoles(const QString &body) {
    return readRecordList<Role>(body, ReadKind::roles);
}

RecordList<Permission> HttpUtility::parsePermissions(const QString &body) {
    return readRecordList<Permission>(body, ReadKind::permissions);
}

RecordList<UserPermission> HttpUtility::parseUserPermissions(const QString &body) {
    return readRecordList<UserPermission>(body, ReadKind::userPermissions);
}

RecordList<RoleBuilt> HttpUtility::parseRolesBuilt(const QString &body) {
    return readRecordList<RoleBuilt>(body, ReadKind::rolesBuilt);
}

RecordList<Composite> HttpUtility::parseCompositeProducts(const QString &body) {
    return readRecordList<Composite>(body, ReadKind::compositeProducts);
}

RecordList<VImage> HttpUtility::parseImage(const QString &body) {
    return readRecordList<VImage>(body, ReadKind::images);
}

RecordList<BasketLine> HttpUtility::parseBasketLines(const QString &body) {
    return readRecordList<BasketLine>(body, ReadKind::basketLines);
}

RecordList<Advise> HttpUtility::parseAdvises(const QString &body) {
    return readRecordList<Advise>(body, ReadKind::advises);
}

RecordList<SupplierOrderLine> HttpUtility::parseOrderLines(const QString &body) {
    return readRecordList<SupplierOrderLine>(body, ReadKind::orderLines);
}

RecordList<Promotion> HttpUtility::parsePromotions(const QString &body) {
    return readRecordList<Promotion>(body, ReadKind::promotions);
}

RecordList<PromotionProduct> HttpUtility::parsePromotionProducts(const QString &body) {
    return readRecordList<PromotionProduct>(body, ReadKind::promotionProducts);
}

RecordList<GeneralSetting> HttpUtility::parseGeneralSetting(const QString &body) {
    return readRecordList<GeneralSetting>(body, ReadKind::generalSettings);
}

RecordList<ReceiptLine> HttpUtility::parseReceiptLine(const QString &body) {
    return readRecordList<ReceiptLine>(body, ReadKind::receiptLines);
}

RecordList<Barcode> HttpUtility::parseBarcodes(const QString &body) {
    return readRecordList<Barcode>(body, ReadKind::barcodes);
}

RecordList<CashUpLine> HttpUtility::parseCashupLines(const QString &body) {
    return readRecordList<CashUpLine>(body, ReadKind::cashupLines);
}

RecordList<StockTakeLine> HttpUtility::parseStocktakeLines(const QString &body) {
    return readRecordList<StockTakeLine>(body, ReadKind::stocktakeLines);
}

} // namespace vantro
