/*
 * Searches the stored stock documents by text through an index that hangs on the document store as
 * a child object. Both public functions first call supplierOrderIndex, which returns the index as
 * it is while the change counts of the three boxes are the same and rebuilds it otherwise. A
 * rebuild reads the supplier and site names first, then makes the texts of the documents from
 * them, sorts, and records positions. The filter walks the sorted entries, so its result needs no
 * sorting, and the text look-up goes by the record's address.
 */
#include "shell/supplier_order_search.h"

#include "blocs/community_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "models/community.h"
#include "models/site.h"
#include "models/supplier_order.h"

#include <QHash>
#include <QObject>
#include <algorithm>
#include <array>
#include <cstring>

namespace vantro {

namespace supplier_order_search_detail {

// Stands between the fields of a document's joined search text, so that no match runs from one
// field into the next; it cannot be typed.
constexpr QChar kDocumentFieldBreak = QChar(0xFFFF);

// One stock document with what it is found by and shown with.
struct IndexedDocument {
    std::shared_ptr<SupplierOrder> document;
    SupplierOrderTexts texts;
    QByteArray joined;     // name, reference, note, date text and supplier, each after a field break
    QByteArray siteJoined; // the sending and the receiving site's names, the same way
};

// The stock documents' search texts, kept beside the document store and made again when the
// document, supplier or site box changes.
class SupplierOrderIndex : public QObject {
public:
    explicit SupplierOrderIndex(QObject *parent)
        : QObject(parent) {}

    // Change counts of the document, supplier and site boxes, in that order, as they were at the
    // last build.
    std::array<quint64, 3> counts{};
    bool built = false;
    std::vector<IndexedDocument> newestFirst;           // every stored document, undated ones last
    // The raw pointers stay valid because newestFirst shares ownership of the same records.
    QHash<const SupplierOrder *, qsizetype> positionOf; // the record -> index in newestFirst
    QHash<QString, QString> supplierNames, siteNames;   // the first record of each guid
};

constexpr char kDocumentIndexName[] = "vantroDocumentSearchIndex";

// Gives one lower-case UTF-8 string. The fields "AB" and "c" become break, "ab", break, "c", so a
// search for "bc" finds nothing. The needle has to be lower-cased and encoded the same way.
QByteArray joinedFields(std::initializer_list<QString> fields) {
    QString joined;
    for (const QString &field : fields)
        joined += kDocumentFieldBreak + field.toLower();
    return joined.toUtf8();
}

// Reads the names from the index, so its name tables must be filled before this is called.
SupplierOrderTexts documentTexts(const SupplierOrderIndex &index, const SupplierOrder &d) {
    SupplierOrderTexts texts;
    if (d.updatedAt)
        texts.dateText = d.updatedAt->toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss"));
    const QString supplier = d.supplierGuid.value_or(QString());
    if (!supplier.isEmpty() && supplier != QLatin1String("null"))
        texts.supplierName = index.supplierNames.value(supplier);
    texts.sendingSiteName = index.siteNames.value(d.sendingLocationGuid.value_or(QString()));
    texts.receivingSiteName = index.siteNames.value(d.receivingLocationGuid.value_or(QString()));
    return texts;
}

IndexedDocument indexedDocument(const SupplierOrderIndex &index, std::shared_ptr<SupplierOrder> document) {
    const SupplierOrder &d = *document;
    // Made before the pointer is moved away below; `d` stays good after the move, as it refers to
    // the record and not to the pointer.
    SupplierOrderTexts texts = documentTexts(index, d);
    IndexedDocument entry{std::move(document), texts, {}, {}};
    entry.joined = joinedFields({d.name.value_or(QString()), d.docNumber.value_or(QString()),
                                 d.note.value_or(QString()), texts.dateText, texts.supplierName});
    entry.siteJoined = joinedFields({texts.sendingSiteName, texts.receivingSiteName});
    return entry;
}

// The stores are asked for their counts on each call, so a change to any of the three boxes shows
// up at the next search without a signal.
SupplierOrderIndex &supplierOrderIndex(StoreRegistry &registry) {
    auto &documents = registry.get<SupplierOrderBloc>();
    const auto documentBox = documents.supplierOrderBox();
    const auto communityBox = registry.get<CommunityBloc>().communityBox();
    const auto siteBox = registry.get<SiteBloc>().siteBox();
    const std::array<quint64, 3> counts{documentBox.changeCount(), communityBox.changeCount(),
                                        siteBox.changeCount()};
    auto *index = dynamic_cast<SupplierOrderIndex *>(
        documents.findChild<QObject *>(QLatin1String(kDocumentIndexName), Qt::FindDirectChildrenOnly));
    if (!index) {
        // The document store becomes the parent, so the index is deleted together with it and
        // there is one index per store.
        index = new SupplierOrderIndex(&documents);
        index->setObjectName(QLatin1String(kDocumentIndexName));
    }
    if (index->built && index->counts == counts)
        return *index;

    // Names come before documents, because indexedDocument copies them into the search texts.
    // Where a guid occurs twice, the first record wins.
    index->supplierNames.clear();
    for (const auto &c : communityBox.values())
        if (c && c->guid && !index->supplierNames.contains(*c->guid))
            index->supplierNames.insert(*c->guid, c->name.value_or(QString()));
    index->siteNames.clear();
    for (const auto &site : siteBox.values())
        if (site && site->guid && !index->siteNames.contains(*site->guid))
            index->siteNames.insert(*site->guid, site->name.value_or(QString()));
    index->newestFirst.clear();
    // A document whose removal is pending gets no entry, so the search does not find it. One with
    // deletedAt does get an entry and is skipped later by the filter.
    for (auto &d : documentBox.values())
        if (d && !SupplierOrderBloc::isRemovalPending(*d))
            index->newestFirst.push_back(indexedDocument(*index, std::move(d)));
    // A dated document goes before an undated one, and two undated ones count as equal. The stable
    // sort leaves equals in the order of the box.
    std::stable_sort(index->newestFirst.begin(), index->newestFirst.end(), [](const auto &a, const auto &b) {
        const auto &x = a.document->updatedAt;
        const auto &y = b.document->updatedAt;
        if (!x || !y)
            return x.has_value() && !y.has_value();
        return *x > *y;
    });
    // Positions are taken after the sort, since sorting moves the entries.
    index->positionOf.clear();
    for (qsizetype i = 0; i < qsizetype(index->newestFirst.size()); ++i)
        index->positionOf.insert(index->newestFirst[size_t(i)].document.get(), i);
    // Set last, so that a rebuild broken off by an exception still has the old counts and is done
    // again on the next call.
    index->counts = counts;
    index->built = true;
    return *index;
}

// An empty needle matches everything, so an empty search text lists all documents of the wanted
// types.
bool joinedHolds(const QByteArray &joined, const QByteArray &needle) {
    return needle.isEmpty() ||
           memmem(joined.constData(), size_t(joined.size()), needle.constData(), size_t(needle.size()));
}

} // namespace supplier_order_search_detail

void filterStoredSupplierOrders(StoreRegistry &registry, const Receiver<SupplierOrder> &receiver,
                                const std::vector<qint64> &types, const QString &text, bool bySiteNames) {
    using namespace supplier_order_search_detail;
    const SupplierOrderIndex &index = supplierOrderIndex(registry);
    const QString needle = text.toLower();
    const QByteArray utf8 = needle.toUtf8();
    // A text holding the field break matches nothing rather than two fields.
    const bool searchable = !needle.contains(kDocumentFieldBreak);
    std::vector<std::shared_ptr<SupplierOrder>> result;
    for (const IndexedDocument &entry : index.newestFirst) {
        const SupplierOrder &d = *entry.document;
        // A document without a type counts as -1 and is thus passed over unless -1 is among the
        // types.
        if (d.deletedAt || std::find(types.begin(), types.end(), d.type.value_or(-1)) == types.end())
            continue;
        if (searchable &&
            (joinedHolds(entry.joined, utf8) || (bySiteNames && joinedHolds(entry.siteJoined, utf8))))
            result.push_back(entry.document);
    }
    // Called once per search, also with an empty result. The list shares the stored records
    // instead of copying them.
    receiver(std::move(result));
}

SupplierOrderTexts supplierOrderTexts(StoreRegistry &registry, const SupplierOrder &document) {
    using namespace supplier_order_search_detail;
    const SupplierOrderIndex &index = supplierOrderIndex(registry);
    // Found by address and not by guid: a copy of a stored record, or one that is not in the
    // index, has its texts made afresh below.
    const auto at = index.positionOf.constFind(&document);
    if (at != index.positionOf.constEnd())
        return index.newestFirst[size_t(*at)].texts;
    return documentTexts(index, document);
}

} // namespace vantro
