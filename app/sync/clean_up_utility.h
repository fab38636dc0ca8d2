// Removes local records left unfinished or incomplete, so that they are neither shown, nor sold
// from, nor uploaded. Deletions are local only: the back end is told nothing, and a record it holds
// comes back with the next full fetch of its kind when it still qualifies.
//
// Each routine selects, in box order, the records of its box that meet its rule and deletes them
// one after the other. A large box is read a slice at a time, the event loop having its turns in
// between; the records chosen are judged again, as they stand then, when they are deleted, in one
// turn: one that a write between the slices finished, or that an editor opened meanwhile, stays.
// A routine whose caller's screen goes while it reads deletes nothing. A box that is not open fails
// the routine towards its caller; a deletion that fails is reported as uncaught and leaves its record
// in place.
//
// While a copy of a damaged basket box waits under recovery/ unread (BoxDatabase::hasKeptCopy: the
// opening could not read it back), the baskets, their lines and their tenders are left as they
// are: a cut may have dropped a sale's later frames, leaving it open or without its basket. Once
// it has been read back, a sale whose basket record was lost but whose tenders were kept comes
// back as an unfinished payment (SaleLedger::restoreSalesWithoutBasket) before anything is
// cleaned.
//
// A basket that holds money but is not finished (an unfinished payment: SaleLedger) is never
// cleaned up: it stays, with its lines and tenders, for the cashier to complete with its tenders or
// to give up, which reverses them. A tender whose removal the back end has still to take stays too.
//
// Deletions here take effect at once. The loading screen runs cleanAll and then
// cleanInvalidTenders, and the tenders of the open baskets that cleanAll removes must go as well:
// cleanAll therefore removes those tenders itself, just before the open baskets. The end result of
// the two calls is the same: no tender of an open or parked basket is left but an unfinished
// payment's.
#pragma once

#include "sync/sync_context.h"

#include <qcoro/qcorotask.h>

namespace vantro {

class CleanUpUtility {
public:
    // In this order, each awaited, stopping after any step once the caller's screen has gone:
    // baskets (with the tenders of the open baskets and the lines left without basket), products,
    // composites, attribute lines, attributes, barcodes, brands, categories, communities, receipt
    // lines, sites, product tags, users. The caller's progress moves as the boxes are read, each
    // step along a like share.
    QCoro::Task<> cleanAll(SyncContext context);

    // Baskets in status 0 or 1 (open sales) but unfinished payments, and the basket lines whose
    // basket is not stored then (theirs was open, or never stored).
    QCoro::Task<> cleanBaskets(SyncContext context);
    // Never-synced products (neither flag set) without a name or sku, or standard ones without
    // cost or sell, with their never-synced variants, variant links and components. Products open
    // in an editor, and their variants, stay. The products unfinished by their fields are kept
    // beside the product store once the whole box has been read (that reading goes on to its end
    // when the caller's screen goes, deleting nothing), and followed from then on by the keys
    // written since and the products closed in an editor since: a later call judges those alone.
    QCoro::Task<> cleanProducts(SyncContext context);
    // Component rows without cost or without sell that the back end never accepted: no createdAt
    // and both sync flags clear.
    QCoro::Task<> cleanComposites(SyncContext context);
    // Records without a name (or with an empty one) that the back end never accepted: no
    // createdAt and both sync flags clear.
    QCoro::Task<> cleanAttributeLines(SyncContext context);
    QCoro::Task<> cleanAttributes(SyncContext context);
    QCoro::Task<> cleanBrands(SyncContext context);
    QCoro::Task<> cleanCategories(SyncContext context);
    QCoro::Task<> cleanCommunities(SyncContext context);
    // Product tags without a name (or with an empty one).
    QCoro::Task<> cleanProductTags(SyncContext context);
    // Barcodes without a code, receipt lines without content.
    QCoro::Task<> cleanBarcodes(SyncContext context);
    QCoro::Task<> cleanReceiptLines(SyncContext context);
    // Sites without a name (an empty name stays).
    QCoro::Task<> cleanSites(SyncContext context);
    // Users without a first name or without an e-mail (missing or empty).
    QCoro::Task<> cleanUsers(SyncContext context);
    // Tenders of the stored baskets in status 0, 1 or 2 (open or parked sales) but unfinished
    // payments. A tender whose basket is not stored stays.
    QCoro::Task<> cleanInvalidTenders(SyncContext context);
};

} // namespace vantro
