#include "shell/search_filters.h"

#include "blocs/barcode_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_tag_join_bloc.h"
#include "blocs/store_registry.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "platform/shares.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantro {

namespace search_filters_detail {

QString lowered(const std::optional<QString> &text) {
    return text ? text->toLower() : QString();
}

// Stands between the fields of a product's joined search text, so that no match runs from one
// field into the next (or into the next product's text). A text holding it is matched field by
// field instead.
constexpr QChar kFieldBreak = QChar(0xFFFF);
constexpr quint32 kNoEntry = std::numeric_limits<quint32>::max();

// One product with everything it is found by, in lower case.
struct IndexedProduct {
    // What a search reads of each entry it lists comes first, in one cache line: the search walks
    // the entries in name order, which is no order in memory.
    std::shared_ptr<Product> product; // null once its record left the box
    std::optional<qint64> type;       // as it was when indexed
    bool listed = false;              // not deleted when it was indexed
    db::Key key;
    std::optional<QString> guid; // as it was when indexed
    QString sortName;            // the name it is ordered by, as it was when indexed
    QString rawSku;              // the sku as it was when indexed
    QString name, sku, category, brand;
    std::vector<QString> tags;
    qint64 textAt = 0; // its joined fields in ProductIndex::text, in UTF-8
    qint64 textLength = 0;
};

using KeyedTexts = std::map<db::Key, std::pair<QString, QString>, db::KeyLess>;

// The product lookup tables, kept beside the product store. A write of products, barcodes or
// tag links updates the entries of the records it wrote; a write of categories, brands or tags
// (whose names many products share) makes their small name tables again and rewrites the texts
// of the products that hold a changed name.
class ProductIndex : public QObject {
public:
    explicit ProductIndex(QObject *parent)
        : QObject(parent) {}
    ~ProductIndex() override;

    std::array<quint64, 6> counts{};
    bool built = false;
    // All the tables, or only the entries, their order and idOfGuid: all that an empty search of
    // stock-take lines reads, so that the first opening of a count does not make the rest.
    bool whole = false;
    std::vector<IndexedProduct> entries; // by id; an id stays with its box key until a rebuild
    std::vector<quint32> order;          // the listed ids by sortName, then box key
    // By id, the type of a listed entry as typeCode() packs it, so that a listing filters the order
    // by type without visiting the entries.
    std::vector<qint8> typeCodes;
    // The listings made from the tables that may still read them.
    std::vector<std::weak_ptr<ProductListing::State>> listings;
    QHash<QString, quint32> idOfGuid;    // of listed entries; a guid listed twice: the later in order
    // The entries up to keyedEntries are in box-key order, as the rebuild made them, and a catch-up
    // finds them by their key there; idOfKey holds the keys of those added after.
    size_t keyedEntries = 0;
    std::map<db::Key, quint32, db::KeyLess> idOfKey;
    QHash<QString, int> listedWithGuid; // the number of listed entries of each guid
    QHash<QString, QString> categoryNames, brandNames, tagNames; // guid -> lower-case name
    KeyedTexts tagLinkOfKey;                                     // link key -> product guid, tag guid
    QHash<QString, std::vector<db::Key>> tagLinksOfProduct;      // product guid -> link keys in box order
    KeyedTexts barcodeOfKey;                                // barcode key -> lower-case code, product guid
    QHash<QString, std::vector<db::Key>> barcodeKeysOfCode; // lower-case code -> barcode keys
    // Every entry's joined fields, one after another, each starting with a field break; segStart
    // and segId say where each piece starts and whose it is (kNoEntry: replaced since).
    QByteArray text;
    std::vector<qint64> segStart;
    std::vector<quint32> segId;
    qint64 deadBytes = 0;
    // The last texts looked for, newest first, each with the ids whose own fields hold it. A text
    // that holds one of them can only match among its ids, so typing narrows the last list and a
    // backspace finds its text again, instead of starting over. A list is right as of
    // changed[seen]: the entries logged after that are looked at again when it is next used.
    struct Found {
        QString text;
        std::vector<quint32> ids;
        size_t seen = 0;
    };
    std::vector<Found> recent;
    // The entries whose texts changed, or that were listed or taken out, since the oldest of the
    // recent lists was made (an entry may repeat); when they grow past what a look at each is worth,
    // the lists are dropped instead.
    std::vector<quint32> changed;
    // By id, the place of a listed entry's lower-case name among those of all listed entries (equal
    // names share one); made when first asked for after the tables changed, empty until then.
    std::vector<quint32> nameRank;
    int builds = 0;
    // Product writes are caught up as they are made, all but the order: the entries they moved (or
    // listed or took out) are put in place at the next search. `movedMark` marks them by id.
    std::vector<quint32> moved;
    std::vector<char> movedMark;
    // A catch-up's marks by id (how it left each entry), all clear between catch-ups, and the ids
    // it marked.
    std::vector<char> marks;
    std::vector<quint32> marked;
    // The product box whose writes are caught up as they are made.
    std::weak_ptr<db::BoxBase> watchedBox;
    quint64 watch = 0;
};

constexpr char kIndexName[] = "vantroSearchIndex";

// A type from 0 to 126 as itself; any other, or none, as 127 (no listing leaves those out).
constexpr qint8 kOtherType = 127;
qint8 typeCode(const std::optional<qint64> &type) {
    return type && *type >= 0 && *type < kOtherType ? qint8(*type) : kOtherType;
}

void noteType(ProductIndex &index, quint32 id) {
    if (index.typeCodes.size() <= id)
        index.typeCodes.resize(std::max<size_t>(size_t(id) + 1, index.entries.size()), kOtherType);
    index.typeCodes[id] = typeCode(index.entries[id].type);
}

} // namespace search_filters_detail

// The ids a listing shows, read through the tables while they hold the records it was made with.
struct ProductListing::State {
    std::vector<quint32> ids;
    QPointer<search_filters_detail::ProductIndex> index;
    // The records of its ids that the tables replaced since, as they were; `holds` marks its ids,
    // made at the first replacement.
    QHash<quint32, std::shared_ptr<Product>> kept;
    std::vector<char> holds;
    // Every record, once the tables were made again or went.
    std::vector<std::shared_ptr<Product>> whole;
    bool keptWhole = false;
};

namespace search_filters_detail {

using ListingState = ProductListing::State;

void keepWhole(ListingState &listing, const ProductIndex &index) {
    if (listing.keptWhole)
        return;
    listing.whole.reserve(listing.ids.size());
    for (const quint32 id : listing.ids) {
        const auto kept = listing.kept.constFind(id);
        listing.whole.push_back(kept != listing.kept.constEnd() ? *kept : index.entries[id].product);
    }
    listing.keptWhole = true;
    listing.ids = {};
    listing.holds = {};
    listing.kept.clear();
}

// Before the tables are made again or go: every listing takes its records.
void keepListingsWhole(ProductIndex &index) {
    for (const auto &weak : index.listings)
        if (const auto listing = weak.lock())
            keepWhole(*listing, index);
    index.listings.clear();
}

// Before the record of entry `id` is replaced by `record`: the listings that show it keep the one
// they were made with.
void keepForListings(ProductIndex &index, quint32 id, const std::shared_ptr<Product> &record) {
    if (index.listings.empty() || index.entries[id].product == record)
        return;
    std::erase_if(index.listings, [&](const std::weak_ptr<ListingState> &weak) {
        const auto listing = weak.lock();
        if (!listing)
            return true;
        if (listing->holds.empty()) {
            listing->holds.assign(index.entries.size(), 0);
            for (const quint32 held : listing->ids)
                listing->holds[held] = 1;
        }
        if (id < listing->holds.size() && listing->holds[id] && !listing->kept.contains(id))
            listing->kept.insert(id, index.entries[id].product);
        return false;
    });
}

ProductIndex::~ProductIndex() {
    keepListingsWhole(*this);
    if (const auto box = watchedBox.lock())
        box->unwatchWrites(watch);
}

bool orderedBefore(const IndexedProduct &a, const IndexedProduct &b) {
    const int byName = QString::compare(a.sortName, b.sortName, Qt::CaseSensitive);
    return byName != 0 ? byName < 0 : db::compareKeys(a.key, b.key) < 0;
}

// Appends `text` to `out` in UTF-8: the same bytes as toUtf8(), without a text of its own in between.
void appendUtf8(QByteArray &out, QStringView text) {
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *to = out.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            out.resize(at + i);
            out.append(text.mid(i).toUtf8());
            return;
        }
        to[i] = char(c);
    }
}

void appendField(QByteArray &out, QStringView field) {
    out.append("\xEF\xBF\xBF", 3); // kFieldBreak in UTF-8
    appendUtf8(out, field);
}

// Appends the entry's joined fields to `text`, noting where they are in it.
void appendTextTo(QByteArray &text, IndexedProduct &entry) {
    // Each field is encoded on its own: a field break can never pair with a surrogate beside it,
    // so the bytes are those of the whole joined text.
    entry.textAt = text.size();
    appendField(text, entry.name);
    appendField(text, entry.sku);
    appendField(text, entry.category);
    appendField(text, entry.brand);
    for (const auto &tag : entry.tags)
        appendField(text, tag);
    entry.textLength = text.size() - entry.textAt;
}

void appendText(ProductIndex &index, quint32 id) {
    IndexedProduct &entry = index.entries[id];
    appendTextTo(index.text, entry);
    index.segStart.push_back(entry.textAt);
    index.segId.push_back(id);
}

// Fills the entry's fields from its record, as the product, category, brand and tag tables now say.
void describeTexts(const ProductIndex &index, IndexedProduct &entry) {
    const Product &p = *entry.product;
    entry.name = lowered(p.name);
    entry.rawSku = p.sku.value_or(QString());
    entry.sku = entry.rawSku.toLower();
    entry.category = p.categoryGuid ? index.categoryNames.value(*p.categoryGuid) : QString();
    entry.brand = p.brandGuid ? index.brandNames.value(*p.brandGuid) : QString();
    entry.tags.clear();
    const auto links = index.tagLinksOfProduct.constFind(p.guid.value_or(QString()));
    if (links != index.tagLinksOfProduct.constEnd())
        for (const db::Key &link : *links)
            entry.tags.push_back(index.tagNames.value(index.tagLinkOfKey.at(link).second));
}

// Fills only what the order, idOfGuid and the name ranks read.
void describeNames(IndexedProduct &entry) {
    const Product &p = *entry.product;
    entry.guid = p.guid;
    entry.type = p.type;
    entry.sortName = p.name.value_or(QString());
    entry.name = lowered(p.name);
}

void describe(const ProductIndex &index, IndexedProduct &entry) {
    const Product &p = *entry.product;
    entry.guid = p.guid;
    entry.type = p.type;
    entry.sortName = p.name.value_or(QString());
    describeTexts(index, entry);
}

// Guid -> lower-case name of the records of a names box (a guid stored twice: the later one).
template <class R> QHash<QString, QString> lowerNamesByGuid(const db::Box<R> &box) {
    QHash<QString, QString> names;
    for (const auto &record : box.values())
        if (record && record->guid)
            names.insert(*record->guid, lowered(record->name));
    return names;
}

// The first four UTF-16 units of `text` from `from`, in one number that orders as they do.
quint64 packedUnits(const QString &text, qsizetype from) {
    quint64 packed = 0;
    for (qsizetype i = from; i < from + 4; ++i)
        packed = (packed << 16) | (i < text.size() ? text[i].unicode() : 0u);
    return packed;
}

// Orders `ids` by their names (nameOf(id)), then by id. The units that every name begins with
// decide nothing; most pairs differ in the eight units after them, which are compared as two
// numbers held beside the id; only the rest compare the texts.
template <class NameOf> void sortIdsByName(std::vector<quint32> &ids, const NameOf &nameOf) {
    struct Sorted {
        quint64 head, next;
        quint32 id;
    };
    // A catalogue whose names all start alike ("Product 0...") would otherwise compare texts
    // for nearly every pair.
    qsizetype shared = 0;
    if (!ids.empty()) {
        const QString &first = nameOf(ids.front());
        shared = first.size();
        for (const quint32 id : ids) {
            const QString &name = nameOf(id);
            const qsizetype most = std::min(shared, name.size());
            qsizetype i = 0;
            while (i < most && name[i] == first[i])
                ++i;
            shared = i;
            if (shared == 0)
                break;
        }
    }
    std::vector<Sorted> sorted;
    sorted.reserve(ids.size());
    for (const quint32 id : ids) {
        const QString &name = nameOf(id);
        sorted.push_back({packedUnits(name, shared), packedUnits(name, shared + 4), id});
    }
    std::sort(sorted.begin(), sorted.end(), [&nameOf, shared](const Sorted &a, const Sorted &b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.next != b.next)
            return a.next < b.next;
        // Their first units up to eight after the shared ones are equal: the rest decides, unit
        // by unit, then the length.
        const QString &x = nameOf(a.id);
        const QString &y = nameOf(b.id);
        const QChar *p = x.constData(), *q = y.constData();
        const qsizetype common = std::min(x.size(), y.size());
        for (qsizetype i = shared + 8; i < common; ++i)
            if (p[i] != q[i])
                return p[i] < q[i];
        return x.size() != y.size() ? x.size() < y.size() : a.id < b.id;
    });
    for (size_t i = 0; i < sorted.size(); ++i)
        ids[i] = sorted[i].id;
}

// Orders the listed ids by sortName, then by id (ids follow the box order).
void sortByName(ProductIndex &index) {
    sortIdsByName(index.order,
                  [&index](quint32 id) -> const QString & { return index.entries[id].sortName; });
}

constexpr size_t kProductsPerShare = 8192;
constexpr size_t kMostShares = 4;

// Makes every table again from the boxes, or (not `whole`) only the entries with their names, the
// order and idOfGuid. The tables are read and written here only, on this thread, which waits while
// the shares run: the boxes cannot change meanwhile. The products are described in shares side by
// side, beside the barcodes and the old tables' release.
void rebuild(ProductIndex &index, StoreRegistry &registry, bool whole) {
    // The ids are given anew: a listing made before reads them no longer.
    keepListingsWhole(index);
    struct Old {
        std::vector<IndexedProduct> entries;
        std::map<db::Key, quint32, db::KeyLess> idOfKey;
        QHash<QString, quint32> idOfGuid;
        QHash<QString, int> listedWithGuid;
        KeyedTexts tagLinkOfKey, barcodeOfKey;
        QHash<QString, std::vector<db::Key>> tagLinksOfProduct, barcodeKeysOfCode;
        QByteArray text;
    };
    auto old = std::make_unique<Old>(
        Old{std::move(index.entries), std::move(index.idOfKey), std::move(index.idOfGuid),
            std::move(index.listedWithGuid), std::move(index.tagLinkOfKey), std::move(index.barcodeOfKey),
            std::move(index.tagLinksOfProduct), std::move(index.barcodeKeysOfCode), std::move(index.text)});
    index.entries.clear();
    index.order.clear();
    index.typeCodes.clear();
    index.idOfKey.clear();
    index.idOfGuid.clear();
    index.listedWithGuid.clear();
    index.tagLinkOfKey.clear();
    index.tagLinksOfProduct.clear();
    index.barcodeOfKey.clear();
    index.barcodeKeysOfCode.clear();
    index.text.clear();
    index.segStart.clear();
    index.segId.clear();
    index.deadBytes = 0;
    index.whole = whole;
    index.moved.clear();
    index.movedMark.clear();
    index.marks.clear();
    index.marked.clear();
    index.recent.clear();
    index.changed.clear();
    ++index.builds;

    index.categoryNames.clear();
    index.brandNames.clear();
    index.tagNames.clear();
    if (whole) {
        index.categoryNames = lowerNamesByGuid(registry.get<CategoryBloc>().categoryBox());
        index.brandNames = lowerNamesByGuid(registry.get<BrandBloc>().brandBox());
        index.tagNames = lowerNamesByGuid(registry.get<ProductTagBloc>().productTagBox());
        const auto joinBox = registry.get<ProductTagJoinBloc>().productTagJoinBox();
        joinBox.base().forEach([&](const db::Key &key, const db::Value &value) {
            const auto j = db::detail::recordOf<ProductTagJoin>(value, joinBox.name());
            if (!j)
                return;
            const QString product = j->productGuid.value_or(QString());
            index.tagLinkOfKey.emplace(key, std::make_pair(product, j->tagGuid.value_or(QString())));
            index.tagLinksOfProduct[product].push_back(key);
        });
    }

    const auto productBox = registry.get<ProductBloc>().productBox();
    index.entries.reserve(size_t(productBox.length()));
    productBox.base().forEach([&](const db::Key &key, const db::Value &value) {
        auto p = db::detail::recordOf<Product>(value, productBox.name());
        if (!p)
            return;
        IndexedProduct &entry = index.entries.emplace_back();
        entry.listed = !p->deletedAt;
        entry.product = std::move(p);
        entry.key = key;
    });

    const size_t count = index.entries.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t describers =
        std::clamp<size_t>(count / kProductsPerShare, 1, std::min<size_t>(cores, kMostShares));
    std::vector<QByteArray> texts(describers);
    const auto bounds = [count, describers](size_t share) { return count * share / describers; };
    const auto barcodeBox = registry.get<BarcodeBloc>().barcodeBox();
    // Shares past the describers: the barcodes and the release of the old tables.
    runShares(describers + 2, [&](size_t share) {
        if (share < describers) {
            QByteArray &text = texts[share];
            for (size_t id = bounds(share); id < bounds(share + 1); ++id) {
                IndexedProduct &entry = index.entries[id];
                if (!entry.listed)
                    continue;
                if (!whole) {
                    describeNames(entry);
                    continue;
                }
                describe(index, entry);
                appendTextTo(text, entry);
            }
        } else if (share == describers) {
            if (!whole)
                return;
            barcodeBox.base().forEach([&](const db::Key &key, const db::Value &value) {
                const auto code = db::detail::recordOf<Barcode>(value, barcodeBox.name());
                if (!code || !code->barcode || !code->productGuid)
                    return;
                const QString lower = code->barcode->toLower();
                index.barcodeOfKey.emplace(key, std::make_pair(lower, *code->productGuid));
                index.barcodeKeysOfCode[lower].push_back(key);
            });
        } else {
            old.reset();
        }
    });

    // The shares' texts one after another, as if written in box order.
    qsizetype total = 0;
    for (const QByteArray &text : texts)
        total += text.size();
    // Room for the catch-ups' texts: appended there, they touch only the memory they fill.
    index.text.reserve(total + total / 2);
    index.typeCodes.assign(count, kOtherType);
    for (size_t share = 0; share < describers; ++share) {
        const qint64 offset = index.text.size();
        index.text.append(texts[share]);
        texts[share] = QByteArray();
        for (size_t id = bounds(share); id < bounds(share + 1); ++id) {
            IndexedProduct &entry = index.entries[id];
            if (!entry.listed)
                continue;
            if (whole) {
                entry.textAt += offset;
                index.segStart.push_back(entry.textAt);
                index.segId.push_back(quint32(id));
            }
            index.typeCodes[id] = typeCode(entry.type);
            index.order.push_back(quint32(id));
        }
    }
    sortByName(index);
    // The guid tables side by side: idOfGuid for the searches, the counts for the catch-ups.
    runShares(2, [&index](size_t share) {
        if (share == 0) {
            index.idOfGuid.reserve(qsizetype(index.order.size()));
            for (const quint32 id : index.order)
                if (const auto &guid = index.entries[id].guid)
                    index.idOfGuid.insert(*guid, id);
        } else {
            index.listedWithGuid.reserve(qsizetype(index.order.size()));
            for (const quint32 id : index.order)
                if (const auto &guid = index.entries[id].guid)
                    ++index.listedWithGuid[*guid];
        }
    });
    index.keyedEntries = index.entries.size();
}

// The entry of a box key, or kNoEntry.
quint32 idOfKey(const ProductIndex &index, const db::Key &key) {
    const auto end = index.entries.begin() + qsizetype(index.keyedEntries);
    const auto at = std::lower_bound(index.entries.begin(), end, key,
                                     [](const IndexedProduct &entry, const db::Key &k) {
                                         return db::compareKeys(entry.key, k) < 0;
                                     });
    if (at != end && db::compareKeys(at->key, key) == 0)
        return quint32(at - index.entries.begin());
    const auto found = index.idOfKey.find(key);
    return found == index.idOfKey.end() ? kNoEntry : found->second;
}

// Takes a listed entry out of every table but the order, which the caller puts right afterwards.
void unlist(ProductIndex &index, quint32 id) {
    IndexedProduct &entry = index.entries[id];
    if (!entry.listed)
        return;
    const auto seg = std::lower_bound(index.segStart.begin(), index.segStart.end(), entry.textAt);
    index.segId[size_t(seg - index.segStart.begin())] = kNoEntry;
    index.deadBytes += entry.textLength;
    if (const auto &guid = entry.guid) {
        if (index.idOfGuid.value(*guid, kNoEntry) == id)
            index.idOfGuid.remove(*guid);
        if (--index.listedWithGuid[*guid] == 0)
            index.listedWithGuid.remove(*guid);
    }
    entry.listed = false;
}

// Lists the entry in every table but the order, as for unlist.
void list(ProductIndex &index, quint32 id) {
    IndexedProduct &entry = index.entries[id];
    describe(index, entry);
    noteType(index, id);
    appendText(index, id);
    if (const auto &guid = entry.guid) {
        index.idOfGuid.insert(*guid, id);
        ++index.listedWithGuid[*guid];
    }
    entry.listed = true;
}

// Leaves an entry's joined text behind as dead bytes, for the packing to take back.
void dropText(ProductIndex &index, const IndexedProduct &entry) {
    const auto seg = std::lower_bound(index.segStart.begin(), index.segStart.end(), entry.textAt);
    index.segId[size_t(seg - index.segStart.begin())] = kNoEntry;
    index.deadBytes += entry.textLength;
}

// Writes a listed entry's joined fields again, as the name tables now say; its place in the
// order stays.
void retext(ProductIndex &index, quint32 id) {
    IndexedProduct &entry = index.entries[id];
    dropText(index, entry);
    describeTexts(index, entry);
    appendText(index, id);
    index.changed.push_back(id);
}

// Describes a listed entry again from its record, which is listed under the same guid: the guid
// tables stay as they are.
void relist(ProductIndex &index, quint32 id) {
    IndexedProduct &entry = index.entries[id];
    dropText(index, entry);
    describe(index, entry);
    noteType(index, id);
    appendText(index, id);
}

// How a catch-up left an entry: untouched, listed again under the name it had in the order, or
// to be placed in the order again.
enum : char { kUntouched = 0, kInPlace = 1, kMoved = 2 };

// Puts the order right after the entries in `index.moved` were taken out, listed again under
// another name, or added: the others keep their places, and the moved ones that are listed are
// merged in.
void putInOrder(ProductIndex &index) {
    if (index.moved.empty())
        return;
    std::vector<quint32> fresh;
    for (const quint32 id : index.moved)
        if (index.entries[id].listed)
            fresh.push_back(id);
    const std::vector<char> &mark = index.movedMark;
    std::erase_if(index.order, [&mark](quint32 id) { return id < mark.size() && mark[id]; });
    index.moved.clear();
    index.movedMark.clear();
    const auto before = [&index](quint32 a, quint32 b) {
        return orderedBefore(index.entries[a], index.entries[b]);
    };
    std::sort(fresh.begin(), fresh.end(), before);
    // Each is placed by a search that gallops on from the last one's place, then halves: a few
    // writes compare a few names only, and thousands spread over the catalogue compare about as
    // many as lie between two of them.
    std::vector<quint32> merged;
    merged.reserve(index.order.size() + fresh.size());
    auto from = index.order.cbegin();
    const auto end = index.order.cend();
    for (const quint32 id : fresh) {
        auto low = from;
        auto high = from;
        for (qsizetype step = 1; high != end && !before(id, *high); step *= 2) {
            low = high + 1;
            high = end - low > step ? low + step : end;
        }
        const auto at = std::upper_bound(low, high, id, before);
        merged.insert(merged.end(), from, at);
        merged.push_back(id);
        from = at;
    }
    merged.insert(merged.end(), from, index.order.cend());
    index.order = std::move(merged);
}

// Puts `fresh` in the place of `names` and returns the guids whose name came, went or changed.
QSet<QString> replaceNames(QHash<QString, QString> &names, QHash<QString, QString> fresh) {
    QSet<QString> changed;
    for (auto it = fresh.constBegin(); it != fresh.constEnd(); ++it) {
        const auto old = names.constFind(it.key());
        if (old == names.constEnd() || *old != it.value())
            changed.insert(it.key());
    }
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        if (!fresh.contains(it.key()))
            changed.insert(it.key());
    names = std::move(fresh);
    return changed;
}

// Makes room in the joined texts for `entries` more entries of about the present length, so that
// appending thousands of them to a text of megabytes does not move it again and again.
void reserveTexts(ProductIndex &index, size_t entries) {
    const size_t listed = std::max<size_t>(1, index.segStart.size());
    const qsizetype each = qsizetype(size_t(index.text.size()) / listed) + 16;
    const qsizetype wanted = index.text.size() + each * qsizetype(entries);
    if (index.text.capacity() < wanted)
        index.text.reserve(std::max(wanted, index.text.size() + index.text.size() / 2));
}

// Moves the pieces of the listed entries down over the replaced ones, in place: the text keeps
// its memory, so that no megabytes are newly touched.
void compactText(ProductIndex &index) {
    char *data = index.text.data();
    qint64 to = 0;
    size_t kept = 0;
    for (size_t seg = 0; seg < index.segStart.size(); ++seg) {
        const quint32 id = index.segId[seg];
        if (id == kNoEntry)
            continue;
        IndexedProduct &entry = index.entries[id];
        if (entry.textAt != to)
            std::memmove(data + to, data + entry.textAt, size_t(entry.textLength));
        entry.textAt = to;
        index.segStart[kept] = to;
        index.segId[kept] = id;
        ++kept;
        to += entry.textLength;
    }
    index.segStart.resize(kept);
    index.segId.resize(kept);
    index.text.resize(to);
    index.deadBytes = 0;
}

std::vector<db::Key> distinctKeys(std::vector<db::Key> keys) {
    std::sort(keys.begin(), keys.end(), db::KeyLess());
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const db::Key &a, const db::Key &b) { return db::compareKeys(a, b) == 0; }),
               keys.end());
    return keys;
}

void insertInKeyOrder(std::vector<db::Key> &keys, const db::Key &key) {
    keys.insert(std::upper_bound(keys.begin(), keys.end(), key, db::KeyLess()), key);
}

// Whether a listed entry's record, written again, is found by the very texts and under the guid
// the entry holds, so that it needs no new texts. A product whose tag links were written is not.
bool keepsItsTexts(const ProductIndex &index, const IndexedProduct &entry, const std::shared_ptr<Product> &record,
                   const QSet<QString> &retagged) {
    if (!record || record->deletedAt || record->guid != entry.guid || record->type != entry.type)
        return false;
    const Product &p = *record;
    if (p.name.value_or(QString()) != entry.sortName || p.sku.value_or(QString()) != entry.rawSku)
        return false;
    const QString category = p.categoryGuid ? index.categoryNames.value(*p.categoryGuid) : QString();
    const QString brand = p.brandGuid ? index.brandNames.value(*p.brandGuid) : QString();
    if (category != entry.category || brand != entry.brand)
        return false;
    return !entry.guid || !retagged.contains(*entry.guid);
}

enum class CaughtUp { textsKept, textsChanged };

// Notes the entries that `marks` says were moved for putInOrder, and clears the marks.
void takeMarks(ProductIndex &index) {
    for (const quint32 id : index.marked) {
        if (index.marks[id] == kMoved) {
            if (id >= index.movedMark.size())
                index.movedMark.resize(std::max<size_t>(size_t(id) + 1, index.entries.size()), 0);
            if (!index.movedMark[id]) {
                index.movedMark[id] = 1;
                index.moved.push_back(id);
            }
        }
        index.marks[id] = kUntouched;
    }
    index.marked.clear();
}

// Brings the tables up to date by the products, barcodes and tag links written since they were
// built; false when that cannot be done record by record and the caller must rebuild. `caughtUp`
// says whether any entry was found by other texts (or in another order) since. With
// `orderLater`, the entries moved in the order stay noted in `index.moved` for putInOrder.
bool catchUp(ProductIndex &index, StoreRegistry &registry, const std::array<quint64, 6> &counts,
             CaughtUp &caughtUp, bool orderLater = false) {
    if (!index.built || !index.whole)
        return false;
    // Categories, brands and tags are few: their tables are made again, and the products whose
    // texts hold a name that came, went or changed are written again below.
    QSet<QString> renamedCategories, renamedBrands, renamedTags;
    if (counts[1] != index.counts[1])
        renamedCategories =
            replaceNames(index.categoryNames, lowerNamesByGuid(registry.get<CategoryBloc>().categoryBox()));
    if (counts[2] != index.counts[2])
        renamedBrands =
            replaceNames(index.brandNames, lowerNamesByGuid(registry.get<BrandBloc>().brandBox()));
    if (counts[3] != index.counts[3])
        renamedTags =
            replaceNames(index.tagNames, lowerNamesByGuid(registry.get<ProductTagBloc>().productTagBox()));
    const auto productBox = registry.get<ProductBloc>().productBox();
    const auto joinBox = registry.get<ProductTagJoinBloc>().productTagJoinBox();
    const auto barcodeBox = registry.get<BarcodeBloc>().barcodeBox();
    const auto written = [&](const db::BoxBase &box, size_t which) -> std::optional<std::vector<db::Key>> {
        if (counts[which] == index.counts[which])
            return std::vector<db::Key>{};
        auto keys = box.keysWrittenSince(index.counts[which]);
        if (!keys || qsizetype(keys->size()) > std::max<qsizetype>(64, box.length() / 2))
            return std::nullopt;
        return distinctKeys(std::move(*keys));
    };
    const auto products = written(productBox.base(), 0);
    const auto links = written(joinBox.base(), 4);
    const auto codes = written(barcodeBox.base(), 5);
    if (!products || !links || !codes)
        return false;

    // A guid that two listed products share decides by their order which one a barcode finds:
    // such a catalogue is rebuilt rather than patched.
    const auto shared = [&index](const std::optional<QString> &guid) {
        return guid && index.listedWithGuid.value(*guid) > 1;
    };

    for (const db::Key &key : *codes) {
        if (const auto old = index.barcodeOfKey.find(key); old != index.barcodeOfKey.end()) {
            auto &keys = index.barcodeKeysOfCode[old->second.first];
            std::erase_if(keys, [&key](const db::Key &k) { return db::compareKeys(k, key) == 0; });
            if (keys.empty())
                index.barcodeKeysOfCode.remove(old->second.first);
            index.barcodeOfKey.erase(old);
        }
        const auto code = barcodeBox.get(key);
        if (code && code->barcode && code->productGuid) {
            const QString lower = code->barcode->toLower();
            index.barcodeOfKey.emplace(key, std::make_pair(lower, *code->productGuid));
            insertInKeyOrder(index.barcodeKeysOfCode[lower], key);
        }
    }

    QSet<QString> retagged;
    for (const db::Key &key : *links) {
        if (const auto old = index.tagLinkOfKey.find(key); old != index.tagLinkOfKey.end()) {
            auto &keys = index.tagLinksOfProduct[old->second.first];
            std::erase_if(keys, [&key](const db::Key &k) { return db::compareKeys(k, key) == 0; });
            if (keys.empty())
                index.tagLinksOfProduct.remove(old->second.first);
            retagged.insert(old->second.first);
            index.tagLinkOfKey.erase(old);
        }
        if (const auto j = joinBox.get(key)) {
            const QString product = j->productGuid.value_or(QString());
            index.tagLinkOfKey.emplace(key, std::make_pair(product, j->tagGuid.value_or(QString())));
            insertInKeyOrder(index.tagLinksOfProduct[product], key);
            retagged.insert(product);
        }
    }

    // The entries taken out and listed again, marked in `done`; the order is put right once, after
    // them all. One listed again under the name it was ordered by keeps its place (a save that
    // changed its price).
    std::vector<char> &done = index.marks;
    if (done.size() < index.entries.size())
        done.resize(index.entries.size(), kUntouched);
    std::vector<quint32> &touched = index.marked;
    reserveTexts(index, products->size() + retagged.size());
    bool textsChanged = false;
    // With a name of a category, brand or tag changed, every product holding it is written again
    // below: none keeps its texts then.
    const bool namesKept = renamedCategories.isEmpty() && renamedBrands.isEmpty() && renamedTags.isEmpty();
    const auto touch = [&](quint32 id, bool wasListed, const QString &wasNamed) {
        if (id >= done.size())
            done.resize(size_t(id) + 1, kUntouched);
        const IndexedProduct &entry = index.entries[id];
        if (!done[id])
            touched.push_back(id);
        done[id] = wasListed && entry.listed && entry.sortName == wasNamed ? kInPlace : kMoved;
        index.changed.push_back(id);
    };
    for (const db::Key &key : *products) {
        auto record = productBox.get(key);
        const quint32 found = idOfKey(index, key);
        if (found != kNoEntry) {
            IndexedProduct &entry = index.entries[found];
            if (entry.listed && shared(entry.guid))
                return false;
            // Most writes (a price, stock or sync change) leave every text a product is found by
            // as it was: the entry keeps its texts and its place.
            if (namesKept && entry.listed && keepsItsTexts(index, entry, record, retagged)) {
                keepForListings(index, found, record);
                entry.product = std::move(record);
                if (!done[found]) {
                    done[found] = kInPlace;
                    touched.push_back(found);
                }
                continue;
            }
        }
        textsChanged = true;
        if (record && !record->deletedAt && shared(record->guid))
            return false;
        if (record && !record->deletedAt && record->guid && index.idOfGuid.contains(*record->guid) &&
            (found == kNoEntry || index.idOfGuid.value(*record->guid) != found))
            return false; // a second listed product under this guid
        if (found != kNoEntry && index.entries[found].listed && record && !record->deletedAt &&
            record->guid == index.entries[found].guid) {
            const QString wasNamed = index.entries[found].sortName;
            keepForListings(index, found, record);
            index.entries[found].product = std::move(record);
            relist(index, found);
            touch(found, true, wasNamed);
            continue;
        }
        quint32 id;
        bool wasListed = false;
        QString wasNamed;
        if (found != kNoEntry) {
            id = found;
            wasListed = index.entries[id].listed;
            wasNamed = index.entries[id].sortName;
            keepForListings(index, id, record);
            unlist(index, id);
        } else if (record) {
            id = quint32(index.entries.size());
            index.entries.push_back(IndexedProduct{});
            index.entries.back().key = key;
            index.idOfKey.emplace(key, id);
        } else {
            continue;
        }
        index.entries[id].product = record;
        if (record && !record->deletedAt)
            list(index, id);
        else if (!record && id >= index.keyedEntries)
            index.idOfKey.erase(key);
        touch(id, wasListed, wasNamed);
    }
    for (const QString &guid : retagged) {
        const quint32 id = index.idOfGuid.value(guid, kNoEntry);
        if (id == kNoEntry || done[id])
            continue;
        const QString wasNamed = index.entries[id].sortName;
        relist(index, id);
        touch(id, true, wasNamed);
        textsChanged = true;
    }
    // The texts of names that changed are written again below over the whole order, which must be
    // in place for that.
    const bool namesChanged = !namesKept;
    std::vector<char> doneHere;
    if (namesChanged)
        doneHere = done;
    takeMarks(index);
    if (!orderLater || namesChanged)
        putInOrder(index);
    if (namesChanged) {
        const std::vector<char> &done = doneHere;
        textsChanged = true;
        const auto holds = [](const QSet<QString> &guids, const std::optional<QString> &guid) {
            return guid && guids.contains(*guid);
        };
        const auto tagged = [&](const Product &p) {
            const auto links = index.tagLinksOfProduct.constFind(p.guid.value_or(QString()));
            if (links == index.tagLinksOfProduct.constEnd())
                return false;
            return std::any_of(links->begin(), links->end(), [&](const db::Key &link) {
                return renamedTags.contains(index.tagLinkOfKey.at(link).second);
            });
        };
        const std::vector<quint32> listed = index.order;
        for (const quint32 id : listed) {
            if (done[id])
                continue;
            const Product &p = *index.entries[id].product;
            if (holds(renamedCategories, p.categoryGuid) || holds(renamedBrands, p.brandGuid) ||
                (!renamedTags.isEmpty() && tagged(p)))
                retext(index, id);
        }
    }
    if (index.deadBytes > std::max<qint64>(1 << 16, index.text.size() / 2))
        compactText(index);
    caughtUp = textsChanged ? CaughtUp::textsChanged : CaughtUp::textsKept;
    return true;
}

// The tables kept beside the product store, if any were made.
ProductIndex *existingIndex(const ProductBloc &products) {
    return dynamic_cast<ProductIndex *>(
        products.findChild<QObject *>(QLatin1String(kIndexName), Qt::FindDirectChildrenOnly));
}

std::array<quint64, 6> changeCounts(StoreRegistry &registry) {
    return {registry.get<ProductBloc>().productBox().changeCount(),
            registry.get<CategoryBloc>().categoryBox().changeCount(),
            registry.get<BrandBloc>().brandBox().changeCount(),
            registry.get<ProductTagBloc>().productTagBox().changeCount(),
            registry.get<ProductTagJoinBloc>().productTagJoinBox().changeCount(),
            registry.get<BarcodeBloc>().barcodeBox().changeCount()};
}

// Writes that left every text, name and guid as they were leave the name ranks right. The last
// searches' lists are brought up to date by the changed entries when next used, unless these are
// so many that looking at each would cost more than looking at all.
void caughtUpTo(ProductIndex &index, const std::array<quint64, 6> &counts, CaughtUp caughtUp) {
    index.counts = counts;
    if (caughtUp == CaughtUp::textsChanged)
        index.nameRank.clear();
    if (index.recent.empty() || index.changed.size() > std::max<size_t>(1024, index.order.size() / 4)) {
        index.recent.clear();
        index.changed.clear();
    }
}

// A product write, caught up as it is made while the tables are whole, so that the next search
// finds them current but for the order. One that would need the tables made again leaves them to
// be made by the next search.
void catchUpAtWrite(ProductIndex &index, StoreRegistry &registry) {
    if (!index.built || !index.whole)
        return;
    try {
        const auto counts = changeCounts(registry);
        CaughtUp caughtUp = CaughtUp::textsChanged;
        if (catchUp(index, registry, counts, caughtUp, true))
            caughtUpTo(index, counts, caughtUp);
        else
            index.built = false;
    } catch (...) {
        // The next search makes the tables again, and meets what went wrong itself.
        index.built = false;
    }
}

// The tables as the boxes now are: all of them, or (`namesWillDo`) at least those an empty search of
// stock-take lines reads.
ProductIndex &productIndex(StoreRegistry &registry, bool namesWillDo = false) {
    auto &products = registry.get<ProductBloc>();
    const std::array<quint64, 6> counts = changeCounts(registry);

    ProductIndex *index = existingIndex(products);
    if (!index) {
        index = new ProductIndex(&products);
        index->setObjectName(QLatin1String(kIndexName));
        const std::shared_ptr<db::BoxBase> box = products.productBox().base().shared_from_this();
        index->watchedBox = box;
        index->watch = box->watchWrites([index, &registry] { catchUpAtWrite(*index, registry); });
    }
    if (index->built && index->counts == counts && (index->whole || namesWillDo)) {
        putInOrder(*index);
        return *index;
    }
    CaughtUp caughtUp = CaughtUp::textsChanged;
    try {
        if (!catchUp(*index, registry, counts, caughtUp))
            rebuild(*index, registry, !namesWillDo);
    } catch (...) {
        // Tables left part caught up, part not, are made again by the next search.
        index->built = false;
        throw;
    }
    caughtUpTo(*index, counts, caughtUp);
    index->built = true;
    return *index;
}

// The name ranks of the listed entries, so that ordering many products by name compares numbers.
const std::vector<quint32> &nameRanks(ProductIndex &index) {
    if (!index.nameRank.empty() || index.order.empty())
        return index.nameRank;
    std::vector<quint32> ids = index.order;
    sortIdsByName(ids, [&index](quint32 id) -> const QString & { return index.entries[id].name; });
    index.nameRank.assign(index.entries.size(), kNoEntry);
    quint32 rank = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0 && index.entries[ids[i - 1]].name != index.entries[ids[i]].name)
            ++rank;
        index.nameRank[ids[i]] = rank;
    }
    return index.nameRank;
}

bool matchesOwnFields(const IndexedProduct &p, const QString &text) {
    if (p.name.contains(text) || p.sku.contains(text) || p.category.contains(text) || p.brand.contains(text))
        return true;
    return std::any_of(p.tags.begin(), p.tags.end(), [&](const QString &tag) { return tag.contains(text); });
}

constexpr size_t kRecentSearches = 16;

// The first place of `needle` in `text`, or nullptr: as memmem, but a needle of a few bytes (the
// first letters typed) is looked for by its first and last bytes sixteen places at a time, the
// places where both stand compared whole.
const char *findBytes(const char *text, size_t size, const char *needle, size_t length) {
    if (length == 0)
        return text;
    if (length > size)
        return nullptr;
    if (length == 1)
        return static_cast<const char *>(std::memchr(text, needle[0], size));
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    const size_t starts = size - length + 1;
    size_t at = 0;
    for (; at + 16 <= starts; at += 16) {
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
        const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at + length - 1));
        const __m128i ends = _mm_and_si128(_mm_cmpeq_epi8(from, first), _mm_cmpeq_epi8(to, last));
        auto both = unsigned(_mm_movemask_epi8(ends));
        while (both != 0) {
            const size_t start = at + size_t(__builtin_ctz(both));
            if (std::memcmp(text + start + 1, needle + 1, length - 2) == 0)
                return text + start;
            both &= both - 1;
        }
    }
    if (at == starts)
        return nullptr;
    return static_cast<const char *>(memmem(text + at, size - at, needle, length));
#else
    return static_cast<const char *>(memmem(text, size, needle, length));
#endif
}

// Whether a listed entry's own fields hold `text` (`needle` in UTF-8).
bool ownFieldsHold(const ProductIndex &index, const IndexedProduct &entry, const QString &text,
                   const QByteArray &needle) {
    if (needle.isEmpty())
        return true;
    if (text.contains(kFieldBreak))
        return matchesOwnFields(entry, text);
    return memmem(index.text.constData() + entry.textAt, size_t(entry.textLength), needle.constData(),
                  size_t(needle.size())) != nullptr;
}

// Brings a recent list up to date by the entries changed since it was made or last brought up:
// those are taken out and put back if they are listed and hold its text. Once every list has
// seen every change, the log starts again.
void bringUp(ProductIndex &index, ProductIndex::Found &found) {
    const size_t end = index.changed.size();
    if (found.seen < end) {
        std::vector<char> again(index.entries.size(), 0);
        for (size_t i = found.seen; i < end; ++i)
            again[index.changed[i]] = 1;
        std::erase_if(found.ids, [&again](quint32 id) { return again[id] != 0; });
        const QByteArray needle = found.text.toUtf8();
        for (size_t i = found.seen; i < end; ++i) {
            const quint32 id = index.changed[i];
            if (!again[id])
                continue; // looked at already
            again[id] = 0;
            const IndexedProduct &entry = index.entries[id];
            if (entry.listed && ownFieldsHold(index, entry, found.text, needle))
                found.ids.push_back(id);
        }
        found.seen = end;
    }
    if (std::all_of(index.recent.begin(), index.recent.end(), [end](const auto &f) { return f.seen == end; })) {
        index.changed.clear();
        for (auto &f : index.recent)
            f.seen = 0;
    }
}

// The listed ids whose own fields hold `text`. UTF-8 is searched as bytes: a valid UTF-8 text
// occurs in another exactly where its characters do.
std::vector<quint32> ownMatches(ProductIndex &index, const QString &text) {
    for (size_t i = 0; i < index.recent.size(); ++i)
        if (index.recent[i].text == text) {
            std::rotate(index.recent.begin(), index.recent.begin() + qsizetype(i),
                        index.recent.begin() + qsizetype(i) + 1);
            bringUp(index, index.recent.front());
            return index.recent.front().ids;
        }
    // Every product that holds `text` holds an earlier text inside it, so the narrowest such list
    // is all that needs looking at; when it is most of the catalogue, one pass over all the texts
    // is quicker than one look per product.
    ProductIndex::Found *narrowest = nullptr;
    for (auto &found : index.recent)
        if (text.contains(found.text) && (!narrowest || found.ids.size() < narrowest->ids.size()))
            narrowest = &found;
    if (narrowest && narrowest->ids.size() > index.order.size() / 8)
        narrowest = nullptr;
    if (narrowest)
        bringUp(index, *narrowest);

    const QByteArray needle = text.toUtf8();
    const bool joinedWorks = !text.contains(kFieldBreak);
    std::vector<quint32> own;
    if (!joinedWorks || needle.isEmpty()) {
        const auto test = [&](quint32 id) {
            return needle.isEmpty() || matchesOwnFields(index.entries[id], text);
        };
        if (narrowest) {
            for (const quint32 id : narrowest->ids)
                if (test(id))
                    own.push_back(id);
        } else {
            for (const quint32 id : index.order)
                if (test(id))
                    own.push_back(id);
        }
    } else if (narrowest) {
        for (const quint32 id : narrowest->ids) {
            const IndexedProduct &p = index.entries[id];
            if (memmem(index.text.constData() + p.textAt, size_t(p.textLength), needle.constData(),
                       size_t(needle.size())))
                own.push_back(id);
        }
    } else {
        // One pass over every text; after a hit the search goes on at the next product's text.
        // Hits only move forward, so the piece that holds one is found by walking on from the
        // last: short texts hit most products, and then the next piece is the one.
        own.reserve(index.order.size());
        const char *base = index.text.constData();
        const qint64 size = index.text.size();
        const size_t pieces = index.segStart.size();
        size_t seg = 0;
        qint64 from = 0;
        while (from < size) {
            const char *hit =
                findBytes(base + from, size_t(size - from), needle.constData(), size_t(needle.size()));
            if (!hit)
                break;
            const qint64 at = hit - base;
            while (seg + 1 < pieces && index.segStart[seg + 1] <= at)
                ++seg;
            if (index.segId[seg] != kNoEntry)
                own.push_back(index.segId[seg]);
            from = seg + 1 < pieces ? index.segStart[seg + 1] : size;
        }
    }
    if (index.recent.size() == kRecentSearches)
        index.recent.pop_back();
    index.recent.insert(index.recent.begin(), ProductIndex::Found{text, own, index.changed.size()});
    return own;
}

// The listed products whose extra barcode is `code` (lower case, whole).
std::vector<quint32> idsOfBarcode(const ProductIndex &index, const QString &code) {
    std::vector<quint32> ids;
    const auto keys = index.barcodeKeysOfCode.constFind(code);
    if (keys == index.barcodeKeysOfCode.constEnd())
        return ids;
    for (const db::Key &key : *keys) {
        const quint32 id = index.idOfGuid.value(index.barcodeOfKey.at(key).second, kNoEntry);
        if (id != kNoEntry)
            ids.push_back(id);
    }
    return ids;
}

// Marks, by id, the listed products that match `text`.
std::vector<char> matchingIds(ProductIndex &index, const QString &text) {
    std::vector<char> matched(index.entries.size(), 0);
    for (const quint32 id : ownMatches(index, text))
        matched[id] = 1;
    for (const quint32 id : idsOfBarcode(index, text))
        matched[id] = 1;
    return matched;
}

// What an empty search lists, read from the box: the undeleted products but those of
// `excludedType`, by name, then box order.
std::vector<std::shared_ptr<Product>> listedByName(StoreRegistry &registry, qint64 excludedType) {
    const auto productBox = registry.get<ProductBloc>().productBox();
    std::vector<std::shared_ptr<Product>> listed;
    std::vector<QString> names;
    listed.reserve(size_t(productBox.length()));
    names.reserve(size_t(productBox.length()));
    productBox.base().forEach([&](const db::Key &, const db::Value &value) {
        auto p = db::detail::recordOf<Product>(value, productBox.name());
        if (!p || p->deletedAt || p->type == excludedType)
            return;
        names.push_back(p->name.value_or(QString()));
        listed.push_back(std::move(p));
    });
    std::vector<quint32> ids(listed.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = quint32(i);
    sortIdsByName(ids, [&names](quint32 id) -> const QString & { return names[id]; });
    std::vector<std::shared_ptr<Product>> result;
    result.reserve(listed.size());
    for (const quint32 id : ids)
        result.push_back(std::move(listed[id]));
    return result;
}

bool productIndexBuilt(StoreRegistry &registry) {
    const ProductIndex *index = existingIndex(registry.get<ProductBloc>());
    return index && index->built && index->whole;
}

// The listed products that match `text` (all of them when it is empty), but those of
// `excludedType`, in the order of the tables.
ProductListing listingOf(StoreRegistry &registry, const QString &text, qint64 excludedType) {
    ProductIndex &index = productIndex(registry);
    auto listing = std::make_shared<ListingState>();
    listing->index = &index;
    std::vector<quint32> &ids = listing->ids;
    const std::vector<qint8> &types = index.typeCodes;
    const bool byCode = excludedType >= 0 && excludedType < kOtherType;
    const qint8 excluded = byCode ? qint8(excludedType) : kOtherType;
    const auto kept = [&](quint32 id) {
        return byCode ? types[id] != excluded : index.entries[id].type != excludedType;
    };
    if (text.isEmpty()) {
        ids.reserve(index.order.size());
        for (const quint32 id : index.order)
            if (kept(id))
                ids.push_back(id);
    } else {
        const auto matched = matchingIds(index, text.toLower());
        ids.reserve(size_t(std::count(matched.begin(), matched.end(), 1)));
        for (const quint32 id : index.order)
            if (matched[id] && kept(id))
                ids.push_back(id);
    }
    std::erase_if(index.listings, [](const std::weak_ptr<ListingState> &weak) { return weak.expired(); });
    index.listings.push_back(listing);
    return ProductListing(std::move(listing));
}

void filterProductsExcluding(StoreRegistry &registry, const Receiver<Product> &receiver, const QString &text,
                             qint64 excludedType) {
    // An empty search needs no tables: until the first real search makes them, it reads the box.
    if (text.isEmpty() && !productIndexBuilt(registry)) {
        receiver(listedByName(registry, excludedType));
        return;
    }
    receiver(listingOf(registry, text, excludedType).all());
}

void filterCommunity(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text,
                     bool suppliers) {
    const QString needle = text.toLower();
    std::vector<std::shared_ptr<Community>> result;
    for (const auto &c : registry.get<CommunityBloc>().communityBox().values()) {
        if (!c || c->deletedAt)
            continue;
        const QString type = c->type.value_or(QString());
        const bool wanted = suppliers ? type == QLatin1String("1")
                                      : (type == QLatin1String("0") || type == QLatin1String("2"));
        if (!wanted)
            continue;
        if (lowered(c->name).contains(needle) || lowered(c->fname).contains(needle) ||
            lowered(c->sname).contains(needle) || lowered(c->email).contains(needle) ||
            lowered(c->number).contains(needle))
            result.push_back(c);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
        return a->name.value_or(QString()) < b->name.value_or(QString());
    });
    receiver(std::move(result));
}

} // namespace search_filters_detail

size_t ProductListing::size() const {
    if (!m_state)
        return 0;
    return m_state->keptWhole ? m_state->whole.size() : m_state->ids.size();
}

std::vector<std::shared_ptr<Product>> ProductListing::slice(size_t from, size_t to) const {
    std::vector<std::shared_ptr<Product>> out;
    to = std::min(to, size());
    if (from >= to)
        return out;
    const State &state = *m_state;
    if (state.keptWhole)
        return {state.whole.begin() + qsizetype(from), state.whole.begin() + qsizetype(to)};
    // The tables hold the records until they are made again or go, when the listing takes them.
    const auto &entries = state.index->entries;
    out.reserve(to - from);
    for (size_t at = from; at < to; ++at) {
        const quint32 id = state.ids[at];
        const auto kept = state.kept.constFind(id);
        out.push_back(kept != state.kept.constEnd() ? *kept : entries[id].product);
    }
    return out;
}

ProductListing listProducts(StoreRegistry &registry, const QString &text) {
    return search_filters_detail::listingOf(registry, text, 4);
}

bool productOrderKept(StoreRegistry &registry) {
    return search_filters_detail::productIndexBuilt(registry);
}

int productSearchBuilds(StoreRegistry &registry) {
    return search_filters_detail::productIndex(registry).builds;
}

void prepareProductSearch(StoreRegistry &registry) {
    search_filters_detail::productIndex(registry);
}

void forgetRecentProductSearches(StoreRegistry &registry) {
    auto &index = search_filters_detail::productIndex(registry);
    index.recent.clear();
    index.changed.clear();
}

void filterProducts(StoreRegistry &registry, const Receiver<Product> &receiver, const QString &text) {
    search_filters_detail::filterProductsExcluding(registry, receiver, text, 4);
}

void filterProductsWithVariants(StoreRegistry &registry, const Receiver<Product> &receiver,
                                const QString &text) {
    search_filters_detail::filterProductsExcluding(registry, receiver, text, 3);
}

void filterStockTakeLines(StoreRegistry &registry, const Receiver<StockTakeLine> &receiver,
                          const QString &text, const std::vector<std::shared_ptr<StockTakeLine>> &lines) {
    using namespace search_filters_detail;
    const QString needle = text.toLower();
    ProductIndex &index = productIndex(registry, needle.isEmpty());
    // An empty text is in every name; any other may still be one of the barcodes.
    const std::vector<quint32> coded =
        needle.isEmpty() ? std::vector<quint32>{} : idsOfBarcode(index, needle);
    const std::vector<quint32> &ranks = nameRanks(index);
    // Each kept line as its product's name rank over its place in `lines`: ordering these numbers
    // orders the lines by name, lines of equal names in their given order.
    std::vector<quint64> kept;
    kept.reserve(lines.size());
    for (size_t at = 0; at < lines.size(); ++at) {
        const auto &line = lines[at];
        if (!line || !line->productGuid)
            continue;
        const quint32 id = index.idOfGuid.value(*line->productGuid, kNoEntry);
        if (id == kNoEntry)
            continue; // not stored, or deleted
        const IndexedProduct &p = index.entries[id];
        if (p.product->live == QLatin1String("0"))
            continue;
        const bool matches =
            matchesOwnFields(p, needle) || std::find(coded.begin(), coded.end(), id) != coded.end();
        if (matches)
            kept.push_back(quint64(ranks[id]) << 32 | quint64(at));
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::shared_ptr<StockTakeLine>> result;
    result.reserve(kept.size());
    for (const quint64 entry : kept)
        result.push_back(lines[size_t(entry & 0xFFFFFFFFu)]);
    receiver(std::move(result));
}

void filterCustomers(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text) {
    search_filters_detail::filterCommunity(registry, receiver, text, false);
}

void filterSuppliers(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text) {
    search_filters_detail::filterCommunity(registry, receiver, text, true);
}

void filterSupplierOrders(StoreRegistry &registry, const Receiver<SupplierOrder> &receiver,
                          const std::vector<std::shared_ptr<SupplierOrder>> &documents, const QString &text) {
    using namespace search_filters_detail;
    const QString needle = text.toLower();
    const auto communities = registry.get<CommunityBloc>().communityBox().values();
    QHash<QString, QString> supplierNames; // the first record of each guid
    for (const auto &c : communities)
        if (c && c->guid && !supplierNames.contains(*c->guid))
            supplierNames.insert(*c->guid, lowered(c->name));
    std::vector<std::shared_ptr<SupplierOrder>> result;
    for (const auto &d : documents) {
        if (!d)
            continue;
        const QString date =
            d->updatedAt ? d->updatedAt->toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss")) : QString();
        bool keep = lowered(d->name).contains(needle) || lowered(d->docNumber).contains(needle) ||
                    lowered(d->note).contains(needle) || date.contains(needle);
        if (!keep && d->supplierGuid) {
            const auto supplier = supplierNames.constFind(*d->supplierGuid);
            keep = supplier != supplierNames.constEnd() && supplier->contains(needle);
        }
        if (keep)
            result.push_back(d);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
        if (!a->updatedAt || !b->updatedAt)
            return a->updatedAt.has_value() && !b->updatedAt.has_value();
        return *a->updatedAt > *b->updatedAt;
    });
    receiver(std::move(result));
}

} // namespace vantro
