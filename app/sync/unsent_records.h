// What the till wrote that the back end has not accepted: one rule for every kind the upload pass
// sends, which the pass selects its records by and the till's retry counts by.
//
// A record of a kind with sync flags is unsent while neither flag says that the back end has it
// (what the pass sends), as far as its own fields let it go now: products and their parts while
// live and not deleted, sales once finished or parked (neither open nor status 1), cash-ups once
// counted (step 3). Settings go by GeneralSettingBloc::isUnsent. A receipt line (no flags) is
// unsent while the back end never stamped it and it is not removed, or while it is removed after
// the back end had it (its DELETE). Removals of tenders, basket lines and stock documents that the
// back end has not taken count too. Stock documents themselves are sent by their editor (a
// process request is the manager's to repeat), so only their removals count here.
//
// Whether a record may go now may also depend on another (a line on its sale, a tender on its sale
// being at the back end, a product on its editor): that is asked of the few unsent records only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class StoreRegistry;
struct ReceiptLine;

namespace unsent_rule {

// Neither flag says that the back end has the record.
template <class R> bool flagsUnsent(const R &record) {
    return !record.isUploaded && !record.isSynced;
}

bool liveAndNotDeleted(const std::optional<QString> &live, const std::optional<QDateTime> &deletedAt);

// A sale goes with its lines and tenders unless it is open (0) or set aside (1).
bool sentWithItsSale(const std::optional<qint64> &status);

// A receipt line the back end has not created yet, or whose removal it has not taken yet.
bool receiptLineCreateDue(const ReceiptLine &line);
bool receiptLineRemovalDue(const ReceiptLine &line);

} // namespace unsent_rule

// The count of unsent records of one registry. Each box is read in full once; after that a call
// reads again only the records that were written since (Box::keysWrittenSince), so a call over a
// million stored sales costs what was written since the last one.
class UnsentCount {
public:
    explicit UnsentCount(StoreRegistry &registry);
    ~UnsentCount();
    UnsentCount(const UnsentCount &) = delete;
    UnsentCount &operator=(const UnsentCount &) = delete;

    // The records the upload pass would send now. Throws when a box cannot be read.
    qsizetype count();

    struct Tracked;

private:
    StoreRegistry &m_registry;
    std::vector<std::unique_ptr<Tracked>> m_tracked;
};

} // namespace vantro
