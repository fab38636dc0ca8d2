// What the till still owes the back end, by the groups of the pending-uploads dialog. Every record
// whose isUploaded is false counts, soft-deleted and not-live ones too, which the upload routines
// do not send; such records keep their group above zero after an upload.
#pragma once

#include <QString>
#include <array>

namespace vantro {

class StoreRegistry;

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
};
inline constexpr int kUploadGroupCount = 10;

struct PendingGroup {
    qsizetype count = 0;
    // The group's status test: nothing left that its upload would send (for products, tag links
    // do not count; for baskets, open and status-0 baskets do not count).
    bool done = true;
};

struct PendingUploads {
    std::array<PendingGroup, kUploadGroupCount> groups{};
    // Card-terminal advices still queued for the terminal (deletedAt empty).
    qsizetype queuedAdvices = 0;

    const PendingGroup &operator[](UploadGroup group) const { return groups[std::size_t(group)]; }
};

// One pass over each box (basket lines are matched through a set of the pending sale guids), so a
// recompute is linear in the number of stored records.
PendingUploads countPendingUploads(StoreRegistry &registry);

QString uploadGroupLabel(UploadGroup group);

} // namespace vantro
