#include "till/sales_history_index.h"

#include "db/local_time.h"
#include "net/text_form.h"
#include "platform/shares.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <string.h>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>

namespace vantro {

// What the conditions read of a basket, taken when the index meets it, so that a filter run does
// not visit the records.
struct SalesHistoryIndex::Slot {
    qint64 when = 0; // msecs since the epoch; a basket without updatedAt: the epoch's start, local time
    qint64 status = 0;
    bool hasStatus = false;
    bool hasWhen = false;
    bool hasCashier = false;
    bool hasSite = false;
    bool hasCustomer = false;
    bool live = false; // a finished basket, not written again or deleted since
};

// The searchable texts of the numbers [0, made), lower-cased UTF-8, in chunks as the shares made
// them: in a chunk, number first + i's document number, date and total, each closed by a
// separator, start at starts[i]. The cashier and customer of each number are kept as ids of their
// lower-cased guids.
struct SalesHistoryIndex::Search {
    struct Chunk {
        size_t first = 0;
        std::string texts;
        std::vector<qint64> starts{0}; // one more than the chunk's numbers
    };
    std::vector<Chunk> chunks;
    size_t madeCount = 0;
    std::vector<quint32> cashier; // 0: none
    std::vector<quint32> customer;
    std::vector<QString> guids{QString()}; // by id, lower-cased
    QHash<QString, quint32> ids;
    size_t made() const { return madeCount; }
    std::string_view textsOf(quint32 number) const {
        const auto next = std::upper_bound(chunks.begin(), chunks.end(), size_t(number),
                                           [](size_t n, const Chunk &chunk) { return n < chunk.first; });
        const Chunk &chunk = *(next - 1);
        const size_t i = number - chunk.first;
        return std::string_view(chunk.texts).substr(size_t(chunk.starts[i]), size_t(chunk.starts[i + 1] - chunk.starts[i]));
    }

    // The previous filter run, for a search that extends it.
    std::optional<SalesHistoryFilter> lastFilter;
    std::string lastSearch;
    Order lastMatches;
    quint64 lastGeneration = 0;
};

namespace sales_history_index_detail {

// Closes each searchable text in the buffer; a search never contains it.
constexpr char kTextEnd = '\x1f';
// More keys written than this since the index was last current: the box is read again. A key
// caught up costs about as much as 32 baskets of a reading, and at least 512 are always caught
// up, so that an index made at the start keeps up with a day's sales.
constexpr size_t kLeastKeysCaughtUp = 512;
constexpr size_t kBasketsReadPerKeyCaughtUp = 32;
// More baskets than this forgotten or taken at once: the order is mended in one pass over it
// rather than a move of its tail for each.
constexpr size_t kMostMovesInOrder = 8;
constexpr size_t kBasketsPerShare = 32768;
constexpr size_t kMostShares = 4;

// Sorts (time, number) pairs latest first, those of the same time in the order they come (the
// numbers' order): a stable radix sort by the time's distance from the latest, 16 bits a pass, as
// many passes as the times' range needs. A million baskets take a few passes over the pairs rather
// than a comparison sort's twenty.
void sortLatestFirst(std::vector<std::pair<qint64, quint32>> &times) {
    if (times.size() < 2)
        return;
    qint64 latest = times.front().first;
    qint64 earliest = latest;
    for (const auto &[when, number] : times) {
        latest = std::max(latest, when);
        earliest = std::min(earliest, when);
    }
    const auto distance = [latest](qint64 when) { return quint64(latest) - quint64(when); };
    const quint64 range = distance(earliest);
    std::vector<std::pair<qint64, quint32>> other(times.size());
    std::vector<size_t> counts(size_t(1) << 16);
    for (int shift = 0; shift < 64 && (range >> shift) != 0; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const auto &pair : times)
            ++counts[(distance(pair.first) >> shift) & 0xFFFF];
        size_t at = 0;
        for (size_t &count : counts)
            at += std::exchange(count, at);
        for (const auto &pair : times)
            other[counts[(distance(pair.first) >> shift) & 0xFFFF]++] = pair;
        times.swap(other);
    }
}

size_t sharesFor(size_t count) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(count / kBasketsPerShare, 1, std::min(cores, kMostShares));
}

void putDigits(char *out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// A text of the record, lower-cased, then the separator (one inside the text becomes a blank, so
// that no two texts join for the search).
void appendText(std::string &texts, const QString &text) {
    const qsizetype at = qsizetype(texts.size());
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        texts.resize(texts.size() + size_t(text.size()));
        char *out = texts.data() + at;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            *out++ = char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
        }
    } else {
        texts += text.toLower().toStdString();
    }
    std::replace(texts.begin() + at, texts.end(), kTextEnd, ' ');
    texts += kTextEnd;
}

void appendSearchDate(std::string &texts, const QDateTime &dateTime) {
    if (dateTime.timeSpec() == Qt::LocalTime) {
        const QDate date = dateTime.date();
        const QTime time = dateTime.time();
        if (date.year() >= 0 && date.year() <= 9999) {
            // "yyyy-MM-dd atHH:mm:ss", digit by digit: this runs for every basket of the box.
            char out[21];
            putDigits(out, date.year(), 4);
            out[4] = '-';
            putDigits(out + 5, date.month(), 2);
            out[7] = '-';
            putDigits(out + 8, date.day(), 2);
            out[10] = ' ';
            out[11] = 'a';
            out[12] = 't';
            putDigits(out + 13, time.hour(), 2);
            out[15] = ':';
            putDigits(out + 16, time.minute(), 2);
            out[18] = ':';
            putDigits(out + 19, time.second(), 2);
            texts.append(out, sizeof out);
            texts += kTextEnd;
            return;
        }
    }
    appendText(texts, SalesHistoryIndex::searchDate(dateTime));
}

void appendTotal(std::string &texts, double total) {
    char text[kMaxDoubleTextForm];
    const int length = writeTextForm(total, text);
    for (int i = 0; i < length; ++i)
        texts += char(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + ('a' - 'A') : text[i]);
    texts += kTextEnd;
}

// How far ahead the records' lines are asked for.
constexpr size_t kAhead = 12;

void prefetchFields(const Basket *basket) {
    __builtin_prefetch(basket);
    __builtin_prefetch(&basket->status);
    __builtin_prefetch(&basket->communityGuid);
    __builtin_prefetch(&basket->updatedAt);
}

// Far ahead the record's first line (its kind), nearer its fields once the kind is known.
void prefetchRecord(const db::Value &value, bool fields) {
    const db::RecordPtr *record = value.getIf<db::RecordPtr>();
    if (!record || !*record)
        return;
    const db::Record *object = record->get();
    if (!fields)
        __builtin_prefetch(object);
    else if (typeid(*object) == typeid(Basket))
        prefetchFields(static_cast<const Basket *>(object));
}

// The id of a guid, by the guid's own text first: the box shares one text among the records that
// repeat it, so most look-ups end there.
class GuidIds {
public:
    quint32 idOf(const std::optional<QString> &guid) {
        if (!guid)
            return 0;
        Slot &slot = m_slots[(quintptr(guid->constData()) >> 4) & (kSlots - 1)];
        if (slot.data == guid->constData() && slot.size == guid->size())
            return slot.id;
        auto found = m_ids.constFind(*guid);
        if (found == m_ids.constEnd()) {
            guids.push_back(*guid);
            found = m_ids.insert(*guid, quint32(guids.size() - 1));
        }
        slot = Slot{guid->constData(), guid->size(), *found};
        return *found;
    }
    std::vector<QString> guids{QString()}; // by id, from 1
private:
    struct Slot {
        const QChar *data = nullptr;
        qsizetype size = -1;
        quint32 id = 0;
    };
    static constexpr size_t kSlots = 4096;
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
    QHash<QString, quint32> m_ids;
};

bool containsBytes(std::string_view text, const std::string &search) {
    return search.empty() ||
           ::memmem(text.data(), text.size(), search.data(), search.size()) != nullptr;
}

} // namespace sales_history_index_detail

// ---- Listing ----

SalesHistoryIndex::Baskets SalesHistoryIndex::Listing::slice(size_t from, size_t count) const {
    from = std::min(from, m_size);
    const size_t to = from + std::min(count, m_size - from);
    Baskets out;
    if (from == to)
        return out;
    const Order *numbers = &m_head;
    if (to > m_head.size())
        numbers = m_order ? m_order.get() : m_sorting.get().get();
    out.reserve(to - from);
    for (size_t i = from; i < to; ++i)
        out.push_back((*m_records)[(*numbers)[i]]);
    return out;
}

// ---- The index ----

SalesHistoryIndex::SalesHistoryIndex(db::Box<Basket> box)
    : m_box(std::move(box))
    , m_records(std::make_shared<Records>())
    , m_order(std::make_shared<Order>())
    , m_search(std::make_unique<Search>()) {}

SalesHistoryIndex::~SalesHistoryIndex() = default;

namespace sales_history_index_detail {

constexpr char kKeptName[] = "vantroSalesHistoryIndex";

class KeptIndex : public QObject {
public:
    explicit KeptIndex(QObject *store)
        : QObject(store) {
        setObjectName(QLatin1String(kKeptName));
    }
    std::shared_ptr<SalesHistoryIndex> index;
    const db::BoxBase *box = nullptr;
};

} // namespace sales_history_index_detail

std::shared_ptr<SalesHistoryIndex> SalesHistoryIndex::keptBeside(QObject &store, const db::Box<Basket> &box) {
    namespace detail = sales_history_index_detail;
    auto *kept = dynamic_cast<detail::KeptIndex *>(
        store.findChild<QObject *>(QLatin1String(detail::kKeptName), Qt::FindDirectChildrenOnly));
    if (!kept)
        kept = new detail::KeptIndex(&store);
    if (!kept->index || kept->box != &box.base()) {
        kept->index = std::make_shared<SalesHistoryIndex>(box);
        kept->box = &box.base();
    }
    return kept->index;
}

QString SalesHistoryIndex::searchDate(const QDateTime &dateTime) {
    const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(19).replace(u' ', QStringLiteral(" at"));
}

// Reads every basket of the box: the time, status and presence of the fields the conditions need,
// in shares side by side (the records stay as they are meanwhile: this thread waits for the shares).
// The order is then sorted on a thread of its own.
void SalesHistoryIndex::rebuild() {
    namespace detail = sales_history_index_detail;
    // Current only once the reading has succeeded: a failed one is made again by the next call.
    m_seen.reset();
    const quint64 seen = m_box.changeCount();
    ++m_generation;
    ++m_builds;
    // Each entry of the box gets the number of its position; those that are no finished basket
    // are never live.
    const size_t count = size_t(m_box.length());
    std::vector<const db::Value *> values;
    values.reserve(count);
    // Room for the baskets caught up later: the first of them would move every one.
    const size_t room = count + count / 16 + 64;
    m_keys.clear();
    m_keys.reserve(room);
    m_box.base().forEach([this, &values](const db::Key &key, const db::Value &value) {
        m_keys.push_back(key);
        values.push_back(&value);
    });
    m_laterKeys.clear();
    m_search = std::make_unique<Search>();
    m_records = std::make_shared<Records>();
    m_records->reserve(room);
    m_records->resize(count);
    m_slots.clear();
    m_slots.reserve(room);
    m_slots.resize(count);
    const size_t shares = detail::sharesFor(count);
    std::vector<size_t> live(shares, 0);
    const QString &boxName = m_box.name();
    const qint64 epochStart = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    Records &records = *m_records;
    runShares(shares, [&](size_t share) {
        db::InstantReader instants;
        const size_t from = count * share / shares;
        const size_t to = count * (share + 1) / shares;
        for (size_t i = from; i < to; ++i) {
            // The records lie all over the heap: the lines read of a basket a few ahead are asked
            // for early, so that their loads overlap.
            if (i + 2 * detail::kAhead < to)
                detail::prefetchRecord(*values[i + 2 * detail::kAhead], false);
            if (i + detail::kAhead < to)
                detail::prefetchRecord(*values[i + detail::kAhead], true);
            auto basket = db::detail::recordOf<Basket>(*values[i], boxName);
            if (!basket || basket->status == 1 || basket->status == 2)
                continue;
            Slot &slot = m_slots[i];
            slot.live = true;
            slot.hasStatus = basket->status.has_value();
            slot.status = basket->status.value_or(0);
            slot.hasWhen = basket->updatedAt.has_value() && basket->updatedAt->isValid();
            slot.when = slot.hasWhen ? instants.msecsSinceEpoch(*basket->updatedAt) : epochStart;
            slot.hasCashier = basket->cashierGuid.has_value();
            slot.hasSite = basket->sguid.has_value();
            slot.hasCustomer = basket->communityGuid.has_value();
            records[i] = std::move(basket);
            ++live[share];
        }
    });
    m_inKeyOrder = count;
    m_live = 0;
    for (const size_t n : live)
        m_live += n;
    const size_t total = m_live;
    m_seen = seen;

    // Latest first; baskets of the same time keep their box order, which is the numbers' order.
    auto times = std::make_shared<std::vector<std::pair<qint64, quint32>>>();
    times->reserve(total);
    for (size_t number = 0; number < count; ++number)
        if (m_slots[number].live)
            times->emplace_back(m_slots[number].when, quint32(number));
    const auto sort = [times]() -> std::shared_ptr<const Order> {
        // The times are listed in the numbers' order, which the sort keeps for equal times.
        detail::sortLatestFirst(*times);
        auto order = std::make_shared<Order>();
        order->reserve(times->size());
        for (const auto &[when, number] : *times)
            order->push_back(number);
        times->clear();
        times->shrink_to_fit();
        return order;
    };
    m_order.reset();
    m_sorting = {};
    if (total < detail::kBasketsPerShare) {
        m_order = std::const_pointer_cast<Order>(sort());
        return;
    }
    try {
        m_sorting = std::async(std::launch::async, sort).share();
    } catch (const std::system_error &) {
        m_order = std::const_pointer_cast<Order>(sort()); // no thread to be had: sorted here
    }
}

std::optional<quint32> SalesHistoryIndex::numberOf(const db::Key &key) const {
    if (const auto later = m_laterKeys.find(key); later != m_laterKeys.end())
        return later->second;
    const auto end = m_keys.begin() + qsizetype(m_inKeyOrder);
    const auto found = std::lower_bound(m_keys.begin(), end, key, db::KeyLess());
    if (found == end || db::compareKeys(*found, key) != 0)
        return std::nullopt;
    return quint32(found - m_keys.begin());
}

// The order of the list: the later update first, then the key.
bool SalesHistoryIndex::before(quint32 a, quint32 b) const {
    if (m_slots[a].when != m_slots[b].when)
        return m_slots[a].when > m_slots[b].when;
    return db::compareKeys(m_keys[a], m_keys[b]) < 0;
}

SalesHistoryIndex::Order &SalesHistoryIndex::ownOrder() {
    if (!m_order) {
        m_order = std::const_pointer_cast<Order>(m_sorting.get());
        m_sorting = {};
    }
    // A listing still reads this order: it keeps it, the index goes on with a copy.
    if (m_order.use_count() > 1)
        m_order = std::make_shared<Order>(*m_order);
    return *m_order;
}

void SalesHistoryIndex::forget(quint32 number) {
    Slot &slot = m_slots[number];
    if (!slot.live)
        return;
    Order &order = ownOrder();
    auto at = std::lower_bound(order.begin(), order.end(), number,
                               [this](quint32 a, quint32 b) { return before(a, b); });
    if (at == order.end() || *at != number)
        at = std::find(order.begin(), order.end(), number);
    if (at != order.end())
        order.erase(at);
    slot.live = false;
    --m_live;
}

quint32 SalesHistoryIndex::take(const db::Key &key, std::shared_ptr<Basket> basket) {
    Slot slot;
    slot.live = true;
    slot.hasStatus = basket->status.has_value();
    slot.status = basket->status.value_or(0);
    slot.hasWhen = basket->updatedAt.has_value() && basket->updatedAt->isValid();
    slot.when = slot.hasWhen ? basket->updatedAt->toMSecsSinceEpoch()
                             : QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    slot.hasCashier = basket->cashierGuid.has_value();
    slot.hasSite = basket->sguid.has_value();
    slot.hasCustomer = basket->communityGuid.has_value();
    const auto number = quint32(m_slots.size());
    m_slots.push_back(slot);
    m_keys.push_back(key);
    m_laterKeys[key] = number;
    m_records->push_back(std::move(basket));
    ++m_live;
    return number;
}

// Follows the box: by the keys written since, each of whose baskets is forgotten and, when it is
// still a finished basket, taken again under a new number; by a new reading when the box no longer
// tells them or they are many.
void SalesHistoryIndex::catchUp() {
    namespace detail = sales_history_index_detail;
    if (m_seen && m_box.changeCount() == *m_seen)
        return;
    std::optional<std::vector<db::Key>> written;
    if (m_seen)
        written = m_box.base().keysWrittenSince(*m_seen);
    const size_t most = std::max(detail::kLeastKeysCaughtUp, m_slots.size() / detail::kBasketsReadPerKeyCaughtUp);
    if (!written || written->size() > most) {
        rebuild();
        return;
    }
    std::sort(written->begin(), written->end(), db::KeyLess());
    written->erase(std::unique(written->begin(), written->end(),
                               [](const db::Key &a, const db::Key &b) { return db::compareKeys(a, b) == 0; }),
                   written->end());
    // The baskets written are forgotten, then those still finished taken again under new numbers;
    // the order loses and gains them in one pass each when they are many.
    std::vector<quint32> forgotten;
    std::vector<std::pair<db::Key, std::shared_ptr<Basket>>> finished;
    for (const db::Key &key : *written) {
        if (const auto number = numberOf(key); number && m_slots[*number].live)
            forgotten.push_back(*number);
        auto basket = m_box.get(key);
        if (basket && basket->status != 1 && basket->status != 2)
            finished.emplace_back(key, std::move(basket));
        else
            m_laterKeys.erase(key);
    }
    if (forgotten.size() <= detail::kMostMovesInOrder) {
        for (const quint32 number : forgotten)
            forget(number);
    } else {
        Order &order = ownOrder();
        for (const quint32 number : forgotten)
            m_slots[number].live = false;
        std::erase_if(order, [this](quint32 number) { return !m_slots[number].live; });
        m_live -= forgotten.size();
    }
    const auto inOrder = [this](quint32 a, quint32 b) { return before(a, b); };
    std::vector<quint32> taken;
    taken.reserve(finished.size());
    for (auto &[key, basket] : finished)
        taken.push_back(take(key, std::move(basket)));
    Order &order = ownOrder();
    if (taken.size() <= detail::kMostMovesInOrder) {
        for (const quint32 number : taken)
            order.insert(std::lower_bound(order.begin(), order.end(), number, inOrder), number);
    } else {
        // Each taken basket's place is searched for beyond the last one's, and the runs between
        // are copied whole: new sales mostly go first, far fewer comparisons than a merge's.
        std::sort(taken.begin(), taken.end(), inOrder);
        Order merged;
        merged.reserve(order.size() + taken.size());
        auto from = order.cbegin();
        for (const quint32 number : taken) {
            const auto at = std::lower_bound(from, order.cend(), number, inOrder);
            merged.insert(merged.end(), from, at);
            merged.push_back(number);
            from = at;
        }
        merged.insert(merged.end(), from, order.cend());
        order.swap(merged);
    }
    m_seen = m_box.changeCount();
    ++m_generation;
}

SalesHistoryIndex::Listing SalesHistoryIndex::listed(size_t head) {
    catchUp();
    Listing out;
    out.m_records = m_records;
    out.m_size = m_live;
    if (m_order) {
        out.m_order = m_order;
        return out;
    }
    // While the order is sorted: the newest `head` picked from the times.
    std::vector<std::pair<qint64, quint32>> newest;
    newest.reserve(head + 1);
    const auto later = [](const auto &a, const auto &b) { return a.first != b.first ? a.first > b.first : a.second < b.second; };
    for (size_t number = 0; number < m_slots.size() && head > 0; ++number) {
        if (!m_slots[number].live)
            continue;
        const std::pair<qint64, quint32> entry{m_slots[number].when, quint32(number)};
        if (newest.size() == head && !later(entry, newest.front()))
            continue;
        newest.push_back(entry);
        std::push_heap(newest.begin(), newest.end(), later);
        if (newest.size() > head) {
            std::pop_heap(newest.begin(), newest.end(), later);
            newest.pop_back();
        }
    }
    std::sort_heap(newest.begin(), newest.end(), later);
    for (const auto &[when, number] : newest)
        out.m_head.push_back(number);
    out.m_sorting = m_sorting;
    return out;
}

void SalesHistoryIndex::prepareSearch() {
    catchUp();
    prepareUpTo(m_slots.size());
}

bool SalesHistoryIndex::prepareSome(size_t count) {
    catchUp();
    prepareUpTo(std::min(m_slots.size(), m_search->made() + count));
    return m_search->made() == m_slots.size();
}

// Makes the texts of the numbers up to end, in shares side by side; the cashier and customer guids
// are counted by each share and given their ids here.
void SalesHistoryIndex::prepareUpTo(size_t end) {
    namespace detail = sales_history_index_detail;
    Search &search = *m_search;
    const size_t from = search.made();
    if (end <= from)
        return;
    struct Part {
        Search::Chunk chunk;
        std::vector<quint32> cashier;
        std::vector<quint32> customer;
        detail::GuidIds ids; // by the guid as stored
    };
    const size_t count = end - from;
    const size_t shares = detail::sharesFor(count);
    std::vector<Part> parts(shares);
    const Records &records = *m_records;
    runShares(shares, [&](size_t share) {
        Part &part = parts[share];
        const size_t first = from + count * share / shares;
        const size_t last = from + count * (share + 1) / shares;
        std::string &texts = part.chunk.texts;
        part.chunk.first = first;
        texts.reserve((last - first) * 48);
        part.chunk.starts.reserve(last - first + 1);
        for (size_t number = first; number < last; ++number) {
            if (number + detail::kAhead < last) {
                if (const Basket *ahead = records[number + detail::kAhead].get()) {
                    detail::prefetchFields(ahead);
                    __builtin_prefetch(&ahead->incl);
                }
                const Basket *near = records[number + detail::kAhead / 2].get();
                if (near && near->documentNumber)
                    __builtin_prefetch(near->documentNumber->constData());
            }
            if (!records[number]) { // no finished basket: found by nothing
                texts.append(3, detail::kTextEnd);
                part.chunk.starts.push_back(qint64(texts.size()));
                part.cashier.push_back(0);
                part.customer.push_back(0);
                continue;
            }
            const Basket &basket = *records[number];
            static const QString none;
            detail::appendText(texts, basket.documentNumber ? *basket.documentNumber : none);
            if (m_slots[number].hasWhen)
                detail::appendSearchDate(texts, *basket.updatedAt);
            else
                texts += detail::kTextEnd;
            // A basket without incl is not found by its total.
            if (basket.incl)
                detail::appendTotal(texts, *basket.incl);
            else
                texts += detail::kTextEnd;
            part.chunk.starts.push_back(qint64(texts.size()));
            part.cashier.push_back(part.ids.idOf(basket.cashierGuid));
            part.customer.push_back(part.ids.idOf(basket.communityGuid));
        }
    });
    // Room for every number at once; further growth doubles.
    const auto roomFor = [](auto &buffer, size_t size) {
        if (buffer.capacity() < size)
            buffer.reserve(std::max(size, buffer.capacity() * 2));
    };
    const size_t all = std::max(end, m_slots.size());
    roomFor(search.cashier, all);
    roomFor(search.customer, all);
    for (Part &part : parts) {
        const std::vector<QString> &guids = part.ids.guids;
        std::vector<quint32> ids(guids.size(), 0);
        for (size_t local = 1; local < guids.size(); ++local) {
            const QString lowered = guids[local].toLower();
            auto found = search.ids.constFind(lowered);
            if (found == search.ids.constEnd()) {
                search.guids.push_back(lowered);
                found = search.ids.insert(lowered, quint32(search.guids.size() - 1));
            }
            ids[local] = *found;
        }
        search.madeCount += part.chunk.starts.size() - 1;
        if (part.chunk.starts.size() > 1)
            search.chunks.push_back(std::move(part.chunk));
        for (const quint32 id : part.cashier)
            search.cashier.push_back(ids[id]);
        for (const quint32 id : part.customer)
            search.customer.push_back(ids[id]);
    }
}

SalesHistoryIndex::Listing SalesHistoryIndex::filtered(const SalesHistoryFilter &filter) {
    namespace detail = sales_history_index_detail;
    catchUp();
    if (!m_order) {
        m_order = std::const_pointer_cast<Order>(m_sorting.get());
        m_sorting = {};
    }
    const Order &ordered = *m_order;
    const std::string search = filter.search.toLower().toStdString();
    const QString user = filter.userGuid.toLower();
    const QString customer = filter.customerGuid.toLower();
    if (!search.empty() || !user.isEmpty() || !customer.isEmpty())
        prepareUpTo(m_slots.size());
    Search &texts = *m_search;
    const bool ranged = filter.rangeStart && filter.rangeEnd;
    const qint64 after = ranged ? filter.rangeStart->toMSecsSinceEpoch() - 1000 : 0;
    const qint64 before = ranged ? filter.rangeEnd->toMSecsSinceEpoch() + 1000 : 0;
    // Which cashier and customer ids the choices match.
    const auto matching = [&texts](const QString &chosen) {
        std::vector<char> out(texts.guids.size(), 0);
        for (size_t id = 1; id < texts.guids.size(); ++id)
            out[id] = chosen.isEmpty() || texts.guids[id].contains(chosen);
        return out;
    };
    const std::vector<char> users = user.isEmpty() ? std::vector<char>() : matching(user);
    const std::vector<char> customers = customer.isEmpty() ? std::vector<char>() : matching(customer);

    // Every condition but the search.
    const auto keepsOthers = [&](quint32 number) {
        const Slot &slot = m_slots[number];
        if (ranged && slot.hasWhen && !(slot.when > after && slot.when < before))
            return false;
        if (filter.status != 0 && (!slot.hasStatus || slot.status != filter.status))
            return false;
        if (!slot.hasCashier || !(user.isEmpty() || users[texts.cashier[number]]))
            return false;
        if (!slot.hasSite)
            return false;
        return !slot.hasCustomer || customer.isEmpty() || customers[texts.customer[number]];
    };

    SalesHistoryFilter others = filter;
    others.search.clear();
    Order matches;
    if (search.find(detail::kTextEnd) != std::string::npos) {
        // No text holds the separator.
    } else if (texts.lastFilter && *texts.lastFilter == others && texts.lastGeneration == m_generation &&
               search.find(texts.lastSearch) != std::string::npos) {
        // A longer search under the same other conditions can only keep some of the previous matches.
        for (quint32 number : texts.lastMatches)
            if (detail::containsBytes(texts.textsOf(number), search))
                matches.push_back(number);
    } else if (search.empty()) {
        for (quint32 number : ordered)
            if (keepsOthers(number))
                matches.push_back(number);
    } else {
        // One pass over the buffer: each hit names its number, whose remaining texts are skipped;
        // the hits are then listed in the order of the list.
        std::vector<char> hit(m_slots.size(), 0);
        for (const Search::Chunk &chunk : texts.chunks) {
            const char *begin = chunk.texts.data();
            const char *end = begin + chunk.texts.size();
            const char *at = begin;
            while (at < end) {
                const void *found = ::memmem(at, size_t(end - at), search.data(), search.size());
                if (!found)
                    break;
                const qint64 offset = static_cast<const char *>(found) - begin;
                const auto next = std::upper_bound(chunk.starts.begin(), chunk.starts.end(), offset);
                const auto number = quint32(chunk.first + size_t(next - chunk.starts.begin()) - 1);
                if (m_slots[number].live && keepsOthers(number))
                    hit[number] = 1;
                at = begin + *next;
            }
        }
        for (quint32 number : ordered)
            if (hit[number])
                matches.push_back(number);
    }
    Listing out;
    out.m_records = m_records;
    out.m_size = matches.size();
    out.m_order = std::make_shared<const Order>(matches);
    texts.lastFilter = std::move(others);
    texts.lastSearch = search;
    texts.lastMatches = std::move(matches);
    texts.lastGeneration = m_generation;
    return out;
}

} // namespace vantro
