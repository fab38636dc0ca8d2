// What the till still owes the back end, by the groups of the pending-uploads dialog. The counts go
// by the rule the till's own retry counts by (sync/unsent_records.h): the records the upload pass
// would send now, so soft-deleted and not-live records, open sales, records of a product open in an
// editor and records whose refusal by the back end is still waiting are not counted. A refused
// record is listed apart, with the back end's reason. Processed stock documents that did not get
// through are counted in their own group: they wait for Send Again, not for the upload.
#pragma once

#include <QString>
#include <array>
#include <vector>

namespace vantro {

class StoreRegistry;
class UnsentCount;

enum class UploadGroup {
    products,
    attributes,
    categories,
    brands,
    productTags,
    baskets,
    tenders,
    cashUps,
    community,
    advices,
    stockDocuments,
};
inline constexpr int kUploadGroupCount = 11;

struct PendingGroup {
    qsizetype count = 0;
    // Nothing of the group waiting to reach the back end (count 0).
    bool done = true;
};

// A record whose last write the back end refused, as the dialog lists it.
struct RefusedRecord {
    QString path;
    QString guid;
    QString kind;   // "Sale", "Product" ...
    QString name;   // the record's name, document or sale number where known, else its guid
    QString reason; // the back end's
    int status = 0;
};

struct PendingUploads {
    std::array<PendingGroup, kUploadGroupCount> groups{};
    // Card-terminal advices still queued for the terminal (deletedAt empty).
    qsizetype queuedAdvices = 0;
    // Processed stock documents that wait for Send Again (within the stock documents' count).
    qsizetype awaitingSendAgain = 0;
    std::vector<RefusedRecord> refused;

    const PendingGroup &operator[](UploadGroup group) const { return groups[std::size_t(group)]; }
};

// The counts from `unsent`, which reads again only what was written since its last count, and the
// refusals the till keeps. Throws when a box cannot be read.
PendingUploads countPendingUploads(StoreRegistry &registry, UnsentCount &unsent);

QString uploadGroupLabel(UploadGroup group);
// The kind of record a write to the path is, as the refused records are listed ("/baskets": "Sale").
QString refusedKindLabel(const QString &path);

} // namespace vantro
