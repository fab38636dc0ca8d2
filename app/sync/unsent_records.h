// What the till wrote that the back end has not accepted: one rule for every kind the upload pass
// sends, which the pass selects its records by, the till's retry counts by and the pending-uploads
// dialog shows.
//
// A record of a kind with sync flags is unsent while neither flag says that the back end has it
// (what the pass sends), as far as its own fields let it go now: products and their parts while
// live and not deleted, sales once finished or parked (neither open nor status 1), cash-ups once
// counted (step 3). Settings go by GeneralSettingBloc::isUnsent, barcodes by BarcodeBloc::isUnsent.
// A receipt line (no flags) is unsent while the back end never stamped it and it is not removed, or
// while it is removed after the back end had it (its DELETE). Removals of tenders, basket lines and
// stock documents that the back end has not taken count too. A draft stock document the back end
// holds counts with each change it has not taken (SupplierOrderBloc::isHeldDraft); a processed one
// that did not get through is the manager's to send again (Send Again), so it is not counted here
// but apart (awaitingSendAgain).
//
// Whether a record may go now may also depend on more than its own fields: a line on its sale, a
// tender on its sale being at the back end, a barcode on its product being there, every record of
// a product on the product not being open in an editor, and a create or update on its last write
// not having been refused by the back end less than the slow interval ago (LocalConfigBloc::
// refusalWaits, under the path its write goes to). That is asked of the few unsent records only.
//
// The retry counts what may go now. The pending-uploads dialog counts by the same rule what is
// waiting: a record that waits out its refusal, or a tender whose finished sale the back end has not
// taken yet, is still waiting there (and the refusal is shown beside it).
#pragma once

#include <QDateTime>
#include <QHash>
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

// The path a kind's creates and updates go to, by its box ("productBox": "/products"): the path the
// back end's refusals are noted under. Empty for a box whose records are not sent that way.
QString writePathOf(const QString &boxName);

// The record's last create or update was refused by the back end less than the slow interval ago:
// it waits, whatever else is sent or answered meanwhile.
bool refusalWaits(StoreRegistry &registry, const QString &path, const std::optional<QString> &guid);

// A record of the product `owner` (its own guid, its parent, the product a part belongs to) while
// that product is open in an editor: the editor's save sends it, once the user is done.
bool heldByEditor(StoreRegistry &registry, const std::optional<QString> &owner);

// The back end holds the product (accepted once, or read from it): its barcodes may go.
bool productAtBackEnd(StoreRegistry &registry, const std::optional<QString> &productGuid);

} // namespace unsent_rule

// The count of unsent records of one registry. Each box is read in full once, and its writes are
// taken up as they are made from then on, so a call over a million stored sales reads only the
// unsent ones, however much was written since the last one. The registry's own count reads the boxes a slice a
// turn from when it is made (lookAhead), so that its first call finds them read; a call that comes
// before reads the rest at once, and is right whenever it is made.
class UnsentCount {
public:
    explicit UnsentCount(StoreRegistry &registry);
    ~UnsentCount();
    // The registry's own count, made at the first call and kept with its stores, so that the retry
    // and the pending-uploads dialog read only what was written since either last asked.
    static UnsentCount &of(StoreRegistry &registry);
    UnsentCount(const UnsentCount &) = delete;
    UnsentCount &operator=(const UnsentCount &) = delete;

    // The records the upload pass would send now. Throws when a box cannot be read.
    qsizetype count();
    // What is waiting to reach the back end, by box name (boxes with none are left out): the same,
    // and also the records that wait out a refusal and the tenders of finished sales the back end
    // has not taken yet.
    QHash<QString, qsizetype> waitingByBox();
    // Processed stock documents that did not wholly reach the back end: they wait for Send Again.
    qsizetype awaitingSendAgain();
    // Reads on in the boxes not read yet for about budgetMs (a few records of a box at least). False
    // once every open box is read.
    bool lookAhead(int budgetMs);

    struct Tracked;

private:
    StoreRegistry &m_registry;
    std::vector<std::unique_ptr<Tracked>> m_tracked;
    std::unique_ptr<Tracked> m_sendAgain;
};

} // namespace vantro
