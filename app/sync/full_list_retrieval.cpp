// The whole-list routines of RetrievalUtility (retrieval_utility.h).
#include "blocs/barcode_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/permission_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/promotion_product_bloc.h"
#include "blocs/receipt_line_bloc.h"
#include "blocs/role_bloc.h"
#include "blocs/role_built_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "blocs/v_image_bloc.h"
#include "cardterminal/advise_sync.h"
#include "cardterminal/nueft_saf_block.h"
#include "db/box_database.h"
#include "models/advise.h"
#include "models/barcode.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "sync/http_utility.h"
#include "sync/retrieval_steps.h"
#include "sync/retrieval_utility.h"
#include "sync/unsent_records.h"

#include <QSet>
#include <functional>

namespace vantro {

namespace full_list_retrieval_detail {

// What differs between the whole-list kinds.
template <class R> struct ListKind {
    // Prefix handed to the tally that upsertReceived keeps of added records. The kinds end it with
    // a colon and a blank, because the text that follows is appended to it.
    const char *addedLabel = "";
    // Handed to logFetchError when the fetch throws, so the log tells which list failed.
    const char *errorText = "";
    // Logged for each stored record removed because the back end marks it deleted; none: the
    // kind keeps its stored records and takes the stamp over (sites), or its records are the
    // till's own (users, card-terminal advices).
    const char *deletionText = nullptr;
    // Plain function pointers, here and below, so a kind holds no store and captures nothing. The
    // registry comes in with each call, which lets one static kind serve every fetch.
    db::Box<R> (*box)(StoreRegistry &) = nullptr;
    // What a received record is matched to a stored one by. A record whose key is nullopt matches
    // nothing and takes the path of a new one. A kind replaces the default when its identity is a
    // pair of guids rather than one field.
    std::optional<QString> (*key)(const R &) = retrieval_steps::defaultKey<R>();
    // Used for one record at a time: when the kind has no createAll, or when the caller passed an
    // AfterUpsert that needs each record stored before it runs.
    QCoro::Task<> (*create)(StoreRegistry &, std::shared_ptr<R>) = nullptr;
    // The store's create for many records in one write, where a kind comes in bulk.
    QCoro::Task<> (*createAll)(StoreRegistry &, std::vector<std::shared_ptr<R>>) = nullptr;
    // The stored record comes first and the received one second. Both have the same type, so
    // swapping them compiles and would write the old values back over the new ones.
    QCoro::Task<> (*update)(StoreRegistry &, std::shared_ptr<R>, std::shared_ptr<R>) = nullptr;
    // A stored record whose change on the till the back end has not got yet: neither updated nor
    // deleted from what was received (none: every stored record takes what came). See
    // retrieval_steps::ChangedElsewhere.
    bool (*keptAsStored)(const R &) = nullptr;
    // What the user knows a kept record by (none: retrieval_steps::shownName).
    QString (*shownName)(const R &) = nullptr;
    // Gives a received record the stored values of the fields whose received values were refused
    // (none: retrieval_steps::keepRefusedFields).
    void (*keepRefused)(R &received, const R &stored) = nullptr;
};

// Called after each received record was added or updated, with the record now stored.
template <class R> using AfterUpsert = std::function<QCoro::Task<>(std::shared_ptr<R>)>;

// Adds what is new, updates what is stored (matched against an index taken once, before any
// change), then deletes the stored records that the back end marks deleted. A long list is stored
// in slices; it stops there once the caller's screen has gone.
template <class R>
QCoro::Task<> upsertReceived(const ListKind<R> &kind, SyncContext context, const RecordList<R> &received,
                             AfterUpsert<R> afterUpsert = {}) {
    // The registry, the box and the index are read before the first co_await. The index is not
    // refreshed afterwards: a record added by this run is not found through it.
    StoreRegistry &stores = context.stores();
    const db::Box<R> box = kind.box(stores);
    const auto index = retrieval_steps::indexByKey(box, kind.key);
    // Runs parallel to received: matches[i] is the stored record that received[i] met in the
    // index, or null for a new one. The deletion pass reads it again, so it removes what was
    // stored before this run and leaves out what the run has just added.
    std::vector<std::shared_ptr<R>> matches(received.size());
    // Which stored records are kept as stored, decided before anything changes.
    std::vector<char> kept(received.size(), 0);
    // New records go in batches where the kind allows it; nothing looks at them meanwhile.
    const bool batched = kind.createAll && !afterUpsert;
    // New records waiting for one shared write, in the order received. If kAddedPerWrite were 3,
    // seven new records would be written as 3 and 3 inside the loop and the last 1 after it.
    std::vector<std::shared_ptr<R>> batch;
    retrieval_steps::ChangedElsewhere changedElsewhere(context);
    retrieval_steps::AddedTally tally(kind.addedLabel);
    retrieval_steps::WriteSlices slices;
    for (std::size_t i = 0; i < received.size(); ++i) {
        // Gives way between records once the current slice is used up. A false answer ends the
        // whole routine, so neither the records still waiting in batch nor the deletion pass below
        // are dealt with in this run.
        if (slices.due()) {
            const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
            if (!goesOn)
                co_return;
        }
        const std::shared_ptr<R> &record = received[i];
        // A missing key must be tested before the lookup. For a key that is not in the index,
        // value() gives a null pointer, so "no key" and "unknown key" both end up as a new record.
        const std::optional<QString> key = kind.key(*record);
        matches[i] = key ? index.value(*key) : nullptr;
        std::shared_ptr<R> stored = matches[i];
        if (!stored) {
            // Refused records are passed over completely: they are not created, not counted and
            // not shown to afterUpsert. Their matches[i] is null, so the deletion pass passes over
            // them too.
            if (!retrieval_steps::addedWhenReceived(*record))
                continue;
            // Batched records skip the afterUpsert call at the end of the loop body. That is sound
            // because batched is true only when there is no afterUpsert.
            if (batched) {
                batch.push_back(record);
                if (batch.size() == retrieval_steps::kAddedPerWrite) {
                    // The full batch is taken out and an empty one put in its place before the
                    // write is awaited, so the next push_back starts a new batch and no record is
                    // handed over twice.
                    auto full = std::exchange(batch, {});
                    co_await retrieval_steps::addBatch(kind.createAll, stores, std::move(full), tally);
                    // A write of a whole batch is a slice of its own.
                    const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
                    if (!goesOn)
                        co_return;
                }
                continue;
            }
            // The received object itself becomes the stored one, which is why stored is set to it
            // below: afterUpsert must get the record that is in the box. matches[i] stays null on
            // purpose, so the deletion pass does not take this record for an older stored one.
            co_await kind.create(stores, record);
            tally.count(*record);
            stored = record;
        } else if (kind.keptAsStored && kind.keptAsStored(*stored)) {
            // Remembered for the deletion pass, which would otherwise remove a record with unsent
            // changes if the back end marks it deleted. The decision is not taken a second time
            // there, since the unsent state may have changed while this routine was suspended.
            kept[i] = 1;
            changedElsewhere.kept(*stored, *record, kind.shownName);
            continue;
        } else {
            // Must come before the update. The update copies from the received record, so a field
            // whose value was refused has to hold the stored value by then. This changes the
            // received record, not the stored one.
            if (kind.keepRefused)
                kind.keepRefused(*record, *stored);
            else
                retrieval_steps::keepRefusedFields(*record, *stored);
            co_await kind.update(stores, stored, record);
        }
        // Gets the stored record, not the received one, for updates as well as for additions.
        // Records that were kept or passed over have already left the loop body by continue.
        if (afterUpsert)
            co_await afterUpsert(stored);
    }
    // The remainder that did not fill a batch. Without this write a list shorter than
    // kAddedPerWrite would add nothing.
    if (!batch.empty())
        co_await retrieval_steps::addBatch(kind.createAll, stores, std::move(batch), tally);
    // The screen is asked about once more, because the last write may have suspended. Kinds
    // without a deletion text end here, and a record marked deleted has then been treated by the
    // loop like the others.
    if (!kind.deletionText || !context.mounted())
        co_return;
    // A key listed live beside a deleted record of the same key (a link withdrawn and made again)
    // is still wanted.
    QSet<QString> listedLive;
    // Collected over the whole list before the first removal, so the order of the answer does not
    // matter. If the list holds u1_p1 marked deleted and u1_p1 again live, the key is in
    // listedLive and the stored u1_p1 stays, whichever of the two comes first.
    for (const auto &record : received)
        if (!retrieval_steps::isMarkedDeleted(*record))
            if (const std::optional<QString> key = kind.key(*record))
                listedLive.insert(*key);
    // Removes a stored record when four things hold: the received one is marked deleted, it had a
    // match before this run, that match is still in the box, and it was not kept for its unsent
    // changes. The box test covers a record that left the box while this routine was suspended.
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (!retrieval_steps::isMarkedDeleted(*received[i]) || !matches[i] || !matches[i]->isInBox() ||
            kept[i])
            continue;
        if (const std::optional<QString> key = kind.key(*received[i]); key && listedLive.contains(*key))
            continue;
        // The call is not awaited. The stored record is still held by matches[i], so its guid can
        // be read for the log line that follows.
        retrieval_steps::startRemovingFromBox(matches[i]);
        debugLog(QString::fromLatin1(kind.deletionText) + retrieval_steps::guidText(*matches[i]));
    }
}

// Makes a missing text and an empty one the same. It is used where a store takes a plain text, and
// where keys or guids are compared and a missing one must not be dereferenced.
QString textOrEmpty(const std::optional<QString> &text) {
    return text.value_or(QString());
}

// ---- The kinds ----------------------------------------------------------------------------------

const ListKind<User> &userKind() {
    // Built on the first call and kept until the program ends. That lifetime matters:
    // fetchAndUpsert and upsertReceived take the kind by reference and read it again after they
    // have been suspended. A local kind would be gone by then. The other kinds below follow the
    // same pattern.
    static const ListKind<User> kind = [] {
        ListKind<User> k;
        k.addedLabel = "User in box: ";
        k.errorText = "Error fetching user data: ";
        k.box = [](StoreRegistry &s) { return s.get<UserBloc>().userBox(); };
        // The store hashes a received PIN and drops any password.
        k.create = [](StoreRegistry &s, std::shared_ptr<User> user) -> QCoro::Task<> {
            co_await s.get<UserBloc>().createUser(std::move(user));
        };
        // The change stamp tells whether the stored PIN hash still stands for the received PIN:
        // one that could not be read is no stamp at all, never the stored one.
        k.keepRefused = [](User &received, const User &stored) {
            // Worked out before keepRefusedFields runs, because that call puts the stored stamp
            // into the received record, and a refused stamp would then look like a good one.
            bool stampRefused = false;
            const auto table = User::table();
            // A field's row in the table is also its bit in refusedFields. If updatedAt stood in
            // row 5, the test would read (refusedFields >> 5) & 1. The bound of 64 keeps the shift
            // within a 64-bit mask should the table grow longer.
            for (std::size_t row = 0; row < table.size() && row < 64; ++row)
                if (qstrcmp(table[row].name, "updatedAt") == 0)
                    stampRefused = (received.refusedFields >> row) & 1;
            retrieval_steps::keepRefusedFields(received, stored);
            // Undoes what keepRefusedFields did for this one field. With the stored stamp left in
            // place, the store would see an unchanged stamp and could take the old PIN hash as
            // matching the received PIN.
            if (stampRefused)
                received.updatedAt.reset();
        };
        // Missing texts are empty and a missing live is false; an empty PIN leaves the user
        // without one. isSignedIn, technician, cguid and imagePath stay as stored; updatedAt
        // becomes the received one together with the PIN (UserPins::startTakingPin).
        k.update = [](StoreRegistry &s, std::shared_ptr<User> stored,
                      std::shared_ptr<User> f) -> QCoro::Task<> {
            // Takes the PIN out of the received record, so that the clear text does not stay in an
            // object that the received list goes on holding until the fetch ends.
            std::optional<QString> pin = std::exchange(f->receivedPin, std::nullopt);
            const QString email = textOrEmpty(f->email);
            const QString firstName = textOrEmpty(f->fname);
            const QString surname = textOrEmpty(f->sname);
            const bool live = f->live.value_or(false);
            const QString pinText = pin.value_or(QString());
            // The texts are named locals, so they live in this coroutine's frame until the awaited
            // update is done.
            co_await s.get<UserBloc>().updateUserFromDB(std::move(stored), email, firstName, surname, live,
                                                        pinText, f->updatedAt);
        };
        return k;
    }();
    return kind;
}

// Has no deletion text, so upsertReceived removes no site. The deletion stamp goes to the store as
// an ordinary value instead, and a site marked deleted stays in the box with its deletedAt set.
const ListKind<Site> &siteKind() {
    static const ListKind<Site> kind = [] {
        ListKind<Site> k;
        k.addedLabel = "Site in box: ";
        k.errorText = "Error fetching site data: ";
        k.box = [](StoreRegistry &s) { return s.get<SiteBloc>().siteBox(); };
        k.create = [](StoreRegistry &s, std::shared_ptr<Site> site) -> QCoro::Task<> {
            co_await s.get<SiteBloc>().createSite(std::move(site));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Site> stored,
                      std::shared_ptr<Site> f) -> QCoro::Task<> {
            // Values that are missing from the answer become an empty text or 0 here, so they
            // overwrite the stored ones instead of leaving them.
            FetchedSite values;
            values.name = textOrEmpty(f->name);
            values.live = f->live.value_or(0);
            // Assigns just the address part that FetchedSite inherits from AddressValues. The name
            // and live set above are not touched by it.
            static_cast<AddressValues &>(values) = addressOrEmpty(*f);
            values.deletedAt = f->deletedAt;
            co_await s.get<SiteBloc>().updateSiteFromDB(std::move(stored), std::move(values));
        };
        return k;
    }();
    return kind;
}

// Covers the types the answer lists, including those it marks deleted. Types the answer no longer
// mentions are dealt with by fetchTenderTypes after the upsert.
const ListKind<TenderType> &tenderTypeKind() {
    static const ListKind<TenderType> kind = [] {
        ListKind<TenderType> k;
        k.deletionText = "Deleted tender type: ";
        k.addedLabel = "Tender type in box: ";
        k.errorText = "Error fetching tender types data: ";
        k.box = [](StoreRegistry &s) { return s.get<TenderTypeBloc>().tenderTypeBox(); };
        k.create = [](StoreRegistry &s, std::shared_ptr<TenderType> type) -> QCoro::Task<> {
            co_await s.get<TenderTypeBloc>().createTenderType(std::move(type));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<TenderType> stored,
                      std::shared_ptr<TenderType> f) -> QCoro::Task<> {
            // A missing category or index counts as 0 and a missing name as empty. The store takes
            // the values first and the stored record last, unlike most of the other updates here.
            const auto category = f->category.value_or(0);
            const auto index = f->index.value_or(0);
            const QString name = textOrEmpty(f->name);
            co_await s.get<TenderTypeBloc>().updateTenderType(category, index, name, std::move(stored));
        };
        return k;
    }();
    return kind;
}

// A link is known by its user and its permission, not by its own guid, so a link made on the till
// and the same link from the back end meet in one record. User u1 with permission p7 gives
// "u1_p7". A missing guid counts as empty, so the result always has a value, and
// fetchUpsertUserPermissions relies on that when it dereferences it.
std::optional<QString> userPermissionKey(const UserPermission &link) {
    return textOrEmpty(link.userGuid) + QLatin1Char('_') + textOrEmpty(link.permissionGuid);
}

const ListKind<UserPermission> &userPermissionKind() {
    static const ListKind<UserPermission> kind = [] {
        ListKind<UserPermission> k;
        k.deletionText = "Deleted user permission: ";
        k.addedLabel = "UserPermission in box: ";
        k.errorText = "Error fetching user permission data: ";
        k.box = [](StoreRegistry &s) { return s.get<UserPermissionBloc>().userPermissionBox(); };
        k.key = &userPermissionKey;
        k.create = [](StoreRegistry &s, std::shared_ptr<UserPermission> link) -> QCoro::Task<> {
            co_await s.get<UserPermissionBloc>().createUserPermission(std::move(link));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<UserPermission> stored,
                      std::shared_ptr<UserPermission> f) -> QCoro::Task<> {
            // The received guid is not handed over: the pair is what matched the two records.
            co_await s.get<UserPermissionBloc>().updateUserPermissionFromDB(
                std::move(stored), f->userGuid, f->permissionGuid, f->createdAt, f->updatedAt);
        };
        return k;
    }();
    return kind;
}

const ListKind<Permission> &permissionKind() {
    static const ListKind<Permission> kind = [] {
        ListKind<Permission> k;
        k.deletionText = "Deleted permission: ";
        k.addedLabel = "Permission in box: ";
        k.errorText = "Error fetching permission data: ";
        k.box = [](StoreRegistry &s) { return s.get<PermissionBloc>().permissionBox(); };
        k.create = [](StoreRegistry &s, std::shared_ptr<Permission> permission) -> QCoro::Task<> {
            co_await s.get<PermissionBloc>().createPermission(std::move(permission));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Permission> stored,
                      std::shared_ptr<Permission> f) -> QCoro::Task<> {
            // The optional values go to the store as they came, so a missing name or live arrives
            // there as missing and not as empty or false. The role kinds below do the same.
            co_await s.get<PermissionBloc>().updatePermissionFromDB(std::move(stored), f->name, f->live,
                                                                    f->createdAt, f->updatedAt);
        };
        return k;
    }();
    return kind;
}

const ListKind<Role> &roleKind() {
    static const ListKind<Role> kind = [] {
        ListKind<Role> k;
        k.addedLabel = "Role in box: ";
        k.errorText = "Error fetching role data: ";
        k.deletionText = "Deleted role: ";
        k.box = [](StoreRegistry &s) { return s.get<RoleBloc>().roleBox(); };
        k.create = [](StoreRegistry &s, std::shared_ptr<Role> role) -> QCoro::Task<> {
            co_await s.get<RoleBloc>().createRole(std::move(role));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Role> stored,
                      std::shared_ptr<Role> f) -> QCoro::Task<> {
            co_await s.get<RoleBloc>().updateRoleFromDB(std::move(stored), f->sguid, f->name, f->live,
                                                        f->createdAt, f->updatedAt);
        };
        return k;
    }();
    return kind;
}

const ListKind<RoleBuilt> &roleBuiltKind() {
    static const ListKind<RoleBuilt> kind = [] {
        ListKind<RoleBuilt> k;
        k.addedLabel = "RoleBuilt in box: ";
        k.errorText = "Error fetching role built data: ";
        k.deletionText = "Deleted roleBuilt: ";
        k.box = [](StoreRegistry &s) { return s.get<RoleBuiltBloc>().roleBuiltBox(); };
        k.create = [](StoreRegistry &s, std::shared_ptr<RoleBuilt> link) -> QCoro::Task<> {
            co_await s.get<RoleBuiltBloc>().createRoleBuilt(std::move(link));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<RoleBuilt> stored,
                      std::shared_ptr<RoleBuilt> f) -> QCoro::Task<> {
            // The arguments are matched by position, and several are guids of the same form. A
            // change of their order here must follow the store's own order.
            co_await s.get<RoleBuiltBloc>().updateRoleBuiltFromDB(std::move(stored), f->name,
                                                                  f->permissionGuid, f->roleGuid, f->sguid,
                                                                  f->live, f->createdAt, f->updatedAt);
        };
        return k;
    }();
    return kind;
}

const ListKind<Composite> &compositeKind() {
    static const ListKind<Composite> kind = [] {
        ListKind<Composite> k;
        k.deletionText = "Deleted composite product: ";
        k.addedLabel = "Composite product in box: ";
        k.errorText = "Error fetching composite data: ";
        k.box = [](StoreRegistry &s) { return s.get<ProductBloc>().compositeBox(); };
        // A stored row with changes that are not sent yet is neither overwritten nor removed by
        // the answer, which may have been written before those changes were made.
        k.keptAsStored = &hasUnsentChanges<Composite>;
        k.create = [](StoreRegistry &s, std::shared_ptr<Composite> row) -> QCoro::Task<> {
            co_await s.get<ProductBloc>().createCompositeFromDB(std::move(row));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Composite> stored,
                      std::shared_ptr<Composite> f) -> QCoro::Task<> {
            // Hands over the whole received record, so which fields are copied is the store's
            // decision, not this kind's.
            co_await s.get<ProductBloc>().updateCompositeFromDB(std::move(stored), std::move(f));
        };
        return k;
    }();
    return kind;
}

const ListKind<VImage> &imageKind() {
    static const ListKind<VImage> kind = [] {
        ListKind<VImage> k;
        k.addedLabel = "VImage in box: ";
        k.errorText = "Error fetching image data: ";
        k.deletionText = "Deleted image: ";
        k.box = [](StoreRegistry &s) { return s.get<VImageBloc>().imageBox(); };
        k.create = [](StoreRegistry &s, std::shared_ptr<VImage> image) -> QCoro::Task<> {
            co_await s.get<VImageBloc>().createVImage(std::move(image));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<VImage> stored,
                      std::shared_ptr<VImage> f) -> QCoro::Task<> {
            // Runs before the image's url is passed on to its owner: ImageOwners::give is called
            // by upsertReceived with the stored image after this update has finished.
            co_await s.get<VImageBloc>().updateVImageFromDB(std::move(stored), f->live, f->size, f->type,
                                                            f->url);
        };
        return k;
    }();
    return kind;
}

const ListKind<BasketLine> &basketLineKind() {
    static const ListKind<BasketLine> kind = [] {
        ListKind<BasketLine> k;
        k.addedLabel = "Basket line in box: ";
        k.errorText = "Error fetching basket line data: ";
        k.deletionText = "Deleted basket line: ";
        k.box = [](StoreRegistry &s) { return s.get<BasketBloc>().basketLineBox(); };
        // A line changed or removed here and not sent yet: the till's is the newer.
        k.keptAsStored = [](const BasketLine &line) { return BasketBloc::hasUnsentChanges(line); };
        k.create = [](StoreRegistry &s, std::shared_ptr<BasketLine> line) -> QCoro::Task<> {
            co_await s.get<BasketBloc>().createBasketLineFromDB(std::move(line));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<BasketLine> stored,
                      std::shared_ptr<BasketLine> f) -> QCoro::Task<> {
            // Passes a reference into the received record. The parameter f holds the record in
            // this coroutine's frame until the awaited update has ended, so the reference stays
            // good.
            co_await s.get<BasketBloc>().updateBasketLineFromDB(std::move(stored), *f);
        };
        return k;
    }();
    return kind;
}

const ListKind<SupplierOrderLine> &orderLineKind() {
    static const ListKind<SupplierOrderLine> kind = [] {
        ListKind<SupplierOrderLine> k;
        k.addedLabel = "Order line in box: ";
        k.errorText = "Error fetching order line data: ";
        k.deletionText = "Deleted order line: ";
        k.box = [](StoreRegistry &s) { return s.get<SupplierOrderBloc>().supplierOrderLineBox(); };
        // Two separate reasons to keep a line: a change that is not sent, or a removal that is
        // still pending. With the first test alone, an answer that still lists a line removed on
        // the till could write over it before the removal has gone out.
        k.keptAsStored = [](const SupplierOrderLine &line) {
            return hasUnsentChanges(line) || SupplierOrderBloc::isRemovalPending(line);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<SupplierOrderLine> line) -> QCoro::Task<> {
            co_await s.get<SupplierOrderBloc>().createOrderLineFromDB(std::move(line));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<SupplierOrderLine> local,
                      std::shared_ptr<SupplierOrderLine> f) -> QCoro::Task<> {
            co_await s.get<SupplierOrderBloc>().updateOrderLineFromDB(std::move(local), std::move(f));
        };
        return k;
    }();
    return kind;
}

const ListKind<CashUpLine> &cashupLineKind() {
    static const ListKind<CashUpLine> kind = [] {
        ListKind<CashUpLine> k;
        k.addedLabel = "Cashup line in box: ";
        k.errorText = "Error fetching cashup line data: ";
        k.deletionText = "Deleted cashup line: ";
        k.box = [](StoreRegistry &s) { return s.get<CashUpBloc>().cashUpLineBox(); };
        // Keeps amounts declared on the till that the back end has not taken yet from being
        // replaced by the older ones in the answer.
        k.keptAsStored = &hasUnsentChanges<CashUpLine>;
        k.create = [](StoreRegistry &s, std::shared_ptr<CashUpLine> line) -> QCoro::Task<> {
            co_await s.get<CashUpBloc>().createCashUpLineFromDB(std::move(line));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<CashUpLine> stored,
                      std::shared_ptr<CashUpLine> f) -> QCoro::Task<> {
            // The stored line is matched by the default key, and its cash-up guid is among the
            // copied fields, so a line can be moved to another cash-up by what was received.
            co_await s.get<CashUpBloc>().updateCashupLineFromDB(std::move(stored), f->cashupGuid,
                                                                f->tenderTypeGuid, f->tenderName, f->declared,
                                                                f->calculated, f->index);
        };
        return k;
    }();
    return kind;
}

const ListKind<StockTakeLine> &stocktakeLineKind() {
    static const ListKind<StockTakeLine> kind = [] {
        ListKind<StockTakeLine> k;
        k.addedLabel = "Stocktake line in box: ";
        k.errorText = "Error fetching stocktake line data: ";
        k.deletionText = "Deleted stock take line: ";
        k.box = [](StoreRegistry &s) { return s.get<StockTakeBloc>().stockTakeLineBox(); };
        // A count entered here and not sent yet wins over the received one. The line takes the
        // back end's values again once it has no unsent changes.
        k.keptAsStored = &hasUnsentChanges<StockTakeLine>;
        k.create = [](StoreRegistry &s, std::shared_ptr<StockTakeLine> line) -> QCoro::Task<> {
            co_await s.get<StockTakeBloc>().createStocktakeLineFromDB(std::move(line));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<StockTakeLine> local,
                      std::shared_ptr<StockTakeLine> f) -> QCoro::Task<> {
            co_await s.get<StockTakeBloc>().updateStocktakeLineFromDB(std::move(local), std::move(f));
        };
        return k;
    }();
    return kind;
}

const ListKind<SupplierOrder> &receivedOrderKind() {
    static const ListKind<SupplierOrder> kind = [] {
        ListKind<SupplierOrder> k;
        k.addedLabel = "Order in box: ";
        k.errorText = "Error fetching order data: ";
        k.deletionText = "Deleted order: ";
        k.box = [](StoreRegistry &s) { return s.get<SupplierOrderBloc>().supplierOrderBox(); };
        // Create, update and this test are shared functions of retrieval_steps, not lambdas of
        // this kind. A change to one of them reaches every other user of these functions.
        k.keptAsStored = &retrieval_steps::orderUnsent;
        k.create = &retrieval_steps::createOrder;
        k.update = &retrieval_steps::updateOrder;
        return k;
    }();
    return kind;
}

const ListKind<Barcode> &barcodeKind() {
    static const ListKind<Barcode> kind = [] {
        ListKind<Barcode> k;
        k.addedLabel = "Barcode in box: ";
        k.errorText = "Error fetching barcode data: ";
        k.deletionText = "Deleted barcode: ";
        k.box = [](StoreRegistry &s) { return s.get<BarcodeBloc>().barcodeBox(); };
        // A code typed here whose write the back end has not taken: the product editor sends it.
        k.keptAsStored = &hasUnsentChanges<Barcode>;
        // Shows the code itself, which a user can recognise. A barcode record with a missing or
        // empty code falls back to its guid, so that the text is not blank.
        k.shownName = [](const Barcode &barcode) {
            return barcode.barcode && !barcode.barcode->isEmpty() ? *barcode.barcode
                                                                  : retrieval_steps::guidText(barcode);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Barcode> barcode) -> QCoro::Task<> {
            co_await s.get<BarcodeBloc>().createBarcodeFromDB(std::move(barcode));
        };
        // Being set, this makes upsertReceived write new barcodes in batches, as
        // fetchUpsertBarcodes passes no afterUpsert. It is the one kind here that has it. The
        // single create above must still store a record in the same way.
        k.createAll = [](StoreRegistry &s, std::vector<std::shared_ptr<Barcode>> barcodes) -> QCoro::Task<> {
            co_await s.get<BarcodeBloc>().createBarcodesFromDB(std::move(barcodes));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Barcode> local,
                      std::shared_ptr<Barcode> f) -> QCoro::Task<> {
            // The values stand in the order of the store's parameters, not in that of the record,
            // and four of the five are guids. The stored record's guid is overwritten as well.
            co_await s.get<BarcodeBloc>().updateBarcodeFromDB(std::move(local), f->barcode, f->cguid, f->guid,
                                                              f->productGuid, f->sguid);
        };
        return k;
    }();
    return kind;
}

const ListKind<ReceiptLine> &receiptLineKind() {
    static const ListKind<ReceiptLine> kind = [] {
        ListKind<ReceiptLine> k;
        k.addedLabel = "Receipt line in box: ";
        k.errorText = "Error fetching receipt line data: ";
        k.deletionText = "Deleted receipt line: ";
        k.box = [](StoreRegistry &s) { return s.get<ReceiptLineBloc>().receiptLineBox(); };
        // A line without flags: its create or its removal that the back end has not taken.
        k.keptAsStored = [](const ReceiptLine &line) {
            // Either work still due is enough to keep the line. Without the second test a line
            // removed on the till, but still listed by the back end, would be updated as if it
            // were wanted.
            return unsent_rule::receiptLineCreateDue(line) || unsent_rule::receiptLineRemovalDue(line);
        };
        k.shownName = [](const ReceiptLine &line) {
            return line.content && !line.content->isEmpty() ? *line.content : retrieval_steps::guidText(line);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<ReceiptLine> line) -> QCoro::Task<> {
            co_await s.get<ReceiptLineBloc>().createReceiptLineFromDB(std::move(line));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<ReceiptLine> stored,
                      std::shared_ptr<ReceiptLine> f) -> QCoro::Task<> {
            // The stored line stands in the middle of the arguments, between the received guid and
            // sguid. Keep that place when a field is added.
            co_await s.get<ReceiptLineBloc>().updateReceiptLineFromDB(f->cguid, f->content, f->guid,
                                                                      std::move(stored), f->sguid, f->top);
        };
        return k;
    }();
    return kind;
}

const ListKind<GeneralSetting> &generalSettingKind() {
    static const ListKind<GeneralSetting> kind = [] {
        ListKind<GeneralSetting> k;
        k.addedLabel = "General Setting in box: ";
        k.errorText = "Error fetching general settings data: ";
        k.deletionText = "Deleted general setting: ";
        k.box = [](StoreRegistry &s) { return s.get<GeneralSettingBloc>().generalSettingBox(); };
        // A setting changed here that the back end has not taken yet is newer than what it sent.
        k.keptAsStored = [](const GeneralSetting &stored) { return GeneralSettingBloc::isUnsent(stored); };
        // The setting's key is what is shown, with the guid as the substitute when the key is
        // missing or empty.
        k.shownName = [](const GeneralSetting &setting) {
            return setting.setting && !setting.setting->isEmpty() ? *setting.setting
                                                                  : retrieval_steps::guidText(setting);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<GeneralSetting> setting) -> QCoro::Task<> {
            co_await s.get<GeneralSettingBloc>().createGeneralSettingFromDB(std::move(setting));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<GeneralSetting> stored,
                      std::shared_ptr<GeneralSetting> f) -> QCoro::Task<> {
            // Takes over the identifying guids too, not just the value, so a setting matched by
            // its key ends up with the back end's guid, cguid and sguid.
            co_await s.get<GeneralSettingBloc>().updateGeneralSettingFromDB(
                std::move(stored), f->guid, f->cguid, f->sguid, f->setting, f->value);
        };
        return k;
    }();
    return kind;
}

// Assigns a field of the received record from the stored one; the key is the answer's.
template <class R> using FieldCopy = void (*)(const QString &key, const R &from, R &to);

// For each key of the received record that held a value the till could not read: the stored
// record's value of that field (none for a new record), and a log line with the unread text.
template <class R> void keepUnreadFields(const R *stored, R &received, FieldCopy<R> copyField) {
    // Each entry pairs the answer's key with the text that could not be read. If start_date was
    // unreadable, the stored startDate is copied into the received record, and the update that
    // follows writes the same date again instead of a blank. With no stored record the text is
    // just logged and the field stays as received.
    for (const auto &[key, text] : received.unreadTexts) {
        debugLog(QStringLiteral("Unreadable %1 of %2 kept as stored: %3")
                     .arg(key, retrieval_steps::guidText(received), text));
        if (stored)
            copyField(key, *stored, received);
    }
}

// Translates the answer's key into the member it fills, and the two can differ: "sites" fills
// sguids and "customers" fills internalLinks. A key without a branch changes nothing, so a further
// field that can be unreadable needs its own branch here or its stored value is lost in the
// update.
void promotionFieldOfKey(const QString &key, const Promotion &from, Promotion &to) {
    if (key == QLatin1String("start_date"))
        to.startDate = from.startDate;
    else if (key == QLatin1String("end_date"))
        to.endDate = from.endDate;
    else if (key == QLatin1String("sites"))
        to.sguids = from.sguids;
    else if (key == QLatin1String("customers"))
        to.internalLinks = from.internalLinks;
}

// The same translation for the entries of a promotion: just the two time stamps are restored from
// the stored entry.
void promotionProductFieldOfKey(const QString &key, const PromotionProduct &from, PromotionProduct &to) {
    if (key == QLatin1String("created_at"))
        to.createdAt = from.createdAt;
    else if (key == QLatin1String("updated_at"))
        to.updatedAt = from.updatedAt;
}

const ListKind<Promotion> &promotionKind() {
    static const ListKind<Promotion> kind = [] {
        ListKind<Promotion> k;
        k.deletionText = "Deleted promotion: ";
        k.addedLabel = "Promotion in box: ";
        k.errorText = "Error fetching promotion data: ";
        k.box = [](StoreRegistry &s) { return s.get<PromotionBloc>().promotionBox(); };
        k.keptAsStored = &hasUnsentChanges<Promotion>;
        k.create = [](StoreRegistry &s, std::shared_ptr<Promotion> promotion) -> QCoro::Task<> {
            // There is no stored promotion to copy from, hence the null. The call is made for its
            // log lines.
            keepUnreadFields<Promotion>(nullptr, *promotion, promotionFieldOfKey);
            co_await s.get<PromotionBloc>().createPromotionFromDB(std::move(promotion));
        };
        // The store sets active to 1, whatever was received. A value the answer holds in a form
        // the till cannot read does not blank the stored one.
        k.update = [](StoreRegistry &s, std::shared_ptr<Promotion> stored,
                      std::shared_ptr<Promotion> f) -> QCoro::Task<> {
            // Must run before the store's update, which reads the fields of f, and before stored
            // is moved away in that call.
            keepUnreadFields<Promotion>(stored.get(), *f, promotionFieldOfKey);
            co_await s.get<PromotionBloc>().updatePromotionFromDB(
                std::move(stored), f->cguid, f->name, f->type, f->sguids, f->internalLinks, f->discountValue,
                f->startDate, f->endDate, f->priority, f->stackable, f->couponCode);
        };
        return k;
    }();
    return kind;
}

// A rule is the pair of its promotion and its product: two promotions may rule one product.
std::optional<QString> promotionProductKey(const PromotionProduct &entry) {
    // Unlike the key of a user permission, an entry lacking either guid has no key at all. It then
    // matches no stored entry, so two incomplete entries are not mistaken for each other.
    // Promotion a with product x gives "a_x", and promotion b with the same product gives "b_x".
    if (!entry.promotionGuid || !entry.productGuid)
        return std::nullopt;
    return *entry.promotionGuid + QLatin1Char('_') + *entry.productGuid;
}

const ListKind<PromotionProduct> &promotionProductKind() {
    static const ListKind<PromotionProduct> kind = [] {
        ListKind<PromotionProduct> k;
        k.addedLabel = "Promotion product in box: ";
        k.errorText = "Error fetching product promotion data: ";
        k.box = [](StoreRegistry &s) { return s.get<PromotionProductBloc>().promotionProductBox(); };
        k.keptAsStored = &hasUnsentChanges<PromotionProduct>;
        // One entry per promotion and product: a received entry replaces the stored entry of the
        // same pair only.
        k.key = &promotionProductKey;
        k.create = [](StoreRegistry &s, std::shared_ptr<PromotionProduct> entry) -> QCoro::Task<> {
            keepUnreadFields<PromotionProduct>(nullptr, *entry, promotionProductFieldOfKey);
            co_await s.get<PromotionProductBloc>().createPromotionProductFromDB(std::move(entry));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<PromotionProduct> stored,
                      std::shared_ptr<PromotionProduct> f) -> QCoro::Task<> {
            // Restores the stamps before the update copies them, in the same order of steps as for
            // promotions.
            keepUnreadFields<PromotionProduct>(stored.get(), *f, promotionProductFieldOfKey);
            co_await s.get<PromotionProductBloc>().updatePromotionProductFromDB(
                std::move(stored), f->promotionGuid, f->productGuid, f->discountPercentage, f->discountValue,
                f->createdAt, f->updatedAt);
        };
        return k;
    }();
    return kind;
}

const ListKind<Advise> &adviseKind() {
    static const ListKind<Advise> kind = [] {
        ListKind<Advise> k;
        k.addedLabel = "Advise in box: ";
        k.errorText = "Error fetching advise data: ";
        k.box = [](StoreRegistry &s) { return s.get<NUEFTSafBlock>().adviseBox(); };
        k.create = [](StoreRegistry &s, std::shared_ptr<Advise> advise) -> QCoro::Task<> {
            co_await s.get<NUEFTSafBlock>().createAdviseFromDB(std::move(advise));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Advise> local,
                      std::shared_ptr<Advise> f) -> QCoro::Task<> {
            // Copies the four values by position. The received list has already been narrowed to
            // this till's merchant and terminal by fetchUpsertAdvises.
            co_await s.get<NUEFTSafBlock>().updateAdviseFromDB(std::move(local), f->mid, f->status, f->tid,
                                                               f->xml);
        };
        return k;
    }();
    return kind;
}

// Reads the list with `read` and upserts it; any failure is logged with the kind's text.
template <class R>
QCoro::Task<> fetchAndUpsert(const ListKind<R> &kind, SyncContext context,
                             std::function<QCoro::Task<RecordList<R>>(HttpUtility &, StoreRegistry &)> read) {
    // Everything runs inside the try, including the reading of guids from the stores, so a failure
    // ends here and the caller's task completes normally. The kind is taken by reference and must
    // be one of the static ones. The read function is taken by value, so its captures live in this
    // coroutine's frame while the request is on its way.
    try {
        StoreRegistry &stores = context.stores();
        HttpUtility http = retrieval_steps::readerFor(context);
        // The whole list is in hand before anything is stored. A request that fails leaves the box
        // as it was.
        const RecordList<R> received = co_await read(http, stores);
        co_await upsertReceived(kind, context, received);
    } catch (...) {
        // Runs inside the handler, where the exception is still current. A co_await is not allowed
        // in a handler, so this has to be a plain call.
        retrieval_steps::logFetchError(context, kind.errorText);
    }
}

// ---- Images and their owners --------------------------------------------------------------------

// The stored records an image may belong to, indexed by guid at first use.
class ImageOwners {
public:
    // Made for one fetch. It keeps a reference to the registry and so must not outlive it.
    explicit ImageOwners(StoreRegistry &stores)
        : m_stores(stores) {}

    // Gives the image's url to its owner; "No images" when it has none on the till.
    QCoro::Task<> give(std::shared_ptr<VImage> image) {
        // The image's guid is the guid of its owner: it is looked up directly among the users,
        // communities, products or sites, and the type decides which.
        const QString type = textOrEmpty(image->type);
        const QString guid = textOrEmpty(image->guid);
        const QString url = textOrEmpty(image->url);
        // Just these two spellings are recognised for each type. "USER" would match no branch and
        // end at the log line below, as does a known type whose owner is not stored here.
        if (type == QLatin1String("User") || type == QLatin1String("user")) {
            if (std::shared_ptr<User> user = find(m_users, m_stores.get<UserBloc>().userBox(), guid)) {
                co_await m_stores.get<UserBloc>().updateUserImage(url, std::move(user));
                co_return;
            }
        } else if (type == QLatin1String("Community") || type == QLatin1String("community")) {
            if (auto community = find(m_communities, m_stores.get<CommunityBloc>().communityBox(), guid)) {
                co_await m_stores.get<CommunityBloc>().updateCommunityImage(std::move(community), url);
                co_return;
            }
        } else if (type == QLatin1String("Product") || type == QLatin1String("product")) {
            // Asks the product store directly by guid, so no index of products is built here.
            if (std::shared_ptr<Product> product = m_stores.get<ProductBloc>().productByGuid(guid)) {
                co_await m_stores.get<ProductBloc>().updateProductImage(url, std::move(product));
                co_return;
            }
        } else if (type == QLatin1String("Site") || type == QLatin1String("site")) {
            if (std::shared_ptr<Site> site = find(m_sites, m_stores.get<SiteBloc>().siteBox(), guid)) {
                co_await m_stores.get<SiteBloc>().updateSiteLogoImage(url, std::move(site));
                co_return;
            }
        }
        debugLog(QStringLiteral("No images"));
    }

private:
    template <class T>
    static std::shared_ptr<T> find(std::optional<QHash<QString, std::shared_ptr<T>>> &index,
                                   const db::Box<T> &box, const QString &guid) {
        // Indexing on first use keeps a fetch of one image type from reading the other boxes. The
        // index then serves the rest of the list: 200 user images walk through the user box once,
        // not 200 times. An owner stored after that moment is not found by this object.
        if (!index)
            index = retrieval_steps::indexByKey(box, &retrieval_steps::guidKey<T>);
        // Gives a null pointer for an unknown guid, which the callers test before they use it.
        return index->value(guid);
    }

    StoreRegistry &m_stores;
    // Nullopt means that the box has not been read yet. An index that was built from an empty box
    // is present but empty, so it is not built again for each image.
    std::optional<QHash<QString, std::shared_ptr<User>>> m_users;
    std::optional<QHash<QString, std::shared_ptr<Community>>> m_communities;
    std::optional<QHash<QString, std::shared_ptr<Site>>> m_sites;
};

// ---- Card-terminal advices ----------------------------------------------------------------------

std::shared_ptr<GeneralSetting> firstSetting(StoreRegistry &stores, const QString &key) {
    // Takes the first match in the order of the box, whatever its company or site. A setting
    // without a key equals no text and is passed over. The result is null when there is none, so
    // callers must test it.
    for (const auto &setting : stores.get<GeneralSettingBloc>().generalSettingBox().values())
        if (setting && setting->setting == key)
            return setting;
    return nullptr;
}

// The terminal's merchant id, padded with blanks to the 15 characters the back end keys it by.
QString paddedMerchantId(StoreRegistry &stores) {
    // A missing setting or value throws before any request is sent, and fetchAndUpsert logs it. A
    // setting that is present but empty does not throw and gives 15 blanks.
    const std::shared_ptr<GeneralSetting> merchant = firstSetting(stores, QStringLiteral("merchant_id"));
    if (!merchant || !merchant->value)
        throw NoElementError(QStringLiteral("No merchant_id setting with a value"));
    // The id "12345" gets ten blanks after it. An id of 15 characters or more is returned
    // unchanged, as leftJustified does not cut unless told to.
    return merchant->value->leftJustified(15, QLatin1Char(' '));
}

QString terminalIdText(StoreRegistry &stores) {
    // Does not throw, unlike the merchant id: without a setting or a value the literal word "null"
    // stands in for the id in the request and in the filter after it.
    const std::shared_ptr<GeneralSetting> terminal = firstSetting(stores, QStringLiteral("terminal_id"));
    return terminal && terminal->value ? *terminal->value : QStringLiteral("null");
}

} // namespace full_list_retrieval_detail

namespace full_lists = full_list_retrieval_detail;

QCoro::Task<> RetrievalUtility::fetchUsers(SyncContext context) {
    // This function is no coroutine: it passes on the task of fetchAndUpsert. The company guid is
    // therefore looked up within the read function, inside the try there. Looked up out here, a
    // failure would be thrown at the caller instead of being logged.
    return full_lists::fetchAndUpsert<User>(full_lists::userKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
        return http.getUsers(retrieval_steps::signedInCompanyGuid(stores));
    });
}

QCoro::Task<> RetrievalUtility::fetchSites(SyncContext context) {
    // Has the steps of fetchAndUpsert written out, because it logs how the received sites match
    // the stored ones before the upsert changes anything.
    try {
        StoreRegistry &stores = context.stores();
        const db::Box<Site> box = stores.get<SiteBloc>().siteBox();
        HttpUtility http = retrieval_steps::readerFor(context);
        auto signedInCompanyGuid = retrieval_steps::signedInCompanyGuid(stores);
        const RecordList<Site> received = co_await http.getSites(std::move(signedInCompanyGuid));
        // Serves the log lines alone. upsertReceived builds its own index from the same box.
        const auto index = retrieval_steps::indexByKey(box, &retrieval_steps::guidKey<Site>);
        for (const auto &site : received) {
            const std::shared_ptr<Site> stored = site->guid ? index.value(*site->guid) : nullptr;
            // One line per received site: its guid and the matching stored guid, or "null" when
            // the site is new here.
            debugLog(full_lists::textOrEmpty(site->guid) + QLatin1Char(' ') +
                     (stored ? full_lists::textOrEmpty(stored->guid) : QStringLiteral("null")));
        }
        const auto &kind = full_lists::siteKind();
        co_await full_lists::upsertReceived(kind, context, received);
        debugLog(QString::number(box.length()));
        debugLog(QString::number(received.size()));
    } catch (...) {
        retrieval_steps::logFetchError(context, full_lists::siteKind().errorText);
    }
}

QCoro::Task<> RetrievalUtility::fetchTenderTypes(SyncContext context) {
    try {
        StoreRegistry &stores = context.stores();
        HttpUtility http = retrieval_steps::readerFor(context);
        auto signedInCompanyGuid = retrieval_steps::signedInCompanyGuid(stores);
        const RecordList<TenderType> received = co_await http.getTenderTypes(std::move(signedInCompanyGuid));
        const auto &kind = full_lists::tenderTypeKind();
        // Must be finished before the sweep below, so that types the back end marks deleted are
        // handled by the usual rules first.
        co_await full_lists::upsertReceived(kind, context, received);
        // The back end's list is the whole truth about the tender types it had: one it no longer
        // lists goes. A type made here whose create the back end has not taken stays (a sale's
        // tenders may name it).
        QSet<QString> listed;
        // Filled from the answer and not from the box, so it is complete even if the upsert
        // stopped early. It also holds the guids of types marked deleted, which leaves those to
        // the upsert.
        for (const auto &type : received)
            if (type->guid)
                listed.insert(*type->guid);
        for (const auto &stored : stores.get<TenderTypeBloc>().tenderTypeBox().values()) {
            if (!stored)
                continue;
            debugLog(stored->guid.value_or(QStringLiteral("null")));
            // With a, b and c stored and a and b listed, c goes, unless it has unsent changes. A
            // stored type without a guid cannot be compared with the list and stays.
            if (stored->guid && !listed.contains(*stored->guid) && !hasUnsentChanges(*stored))
                retrieval_steps::startRemovingFromBox(stored);
        }
    } catch (...) {
        retrieval_steps::logFetchError(context, full_lists::tenderTypeKind().errorText);
    }
}

QCoro::Task<> RetrievalUtility::fetchUpsertUserPermissions(SyncContext context, QString userGuid) {
    try {
        StoreRegistry &stores = context.stores();
        // Links made while the request is on its way (a tick in the permissions editor) are newer
        // than the answer: only those stored before it was sent can have been withdrawn.
        std::vector<std::shared_ptr<UserPermission>> before;
        // Taken before the request and limited to this user, since the answer speaks of no one
        // else's links. If p1 and p2 were stored and the answer lists p1, then p2 goes. A p3
        // ticked during the request is not in this snapshot and stays.
        for (const auto &stored : stores.get<UserPermissionBloc>().userPermissionBox().values())
            if (stored && stored->userGuid == userGuid)
                before.push_back(stored);
        HttpUtility http = retrieval_steps::readerFor(context);
        const RecordList<UserPermission> received = co_await http.getUserPermissions(userGuid);
        const auto &kind = full_lists::userPermissionKind();
        co_await full_lists::upsertReceived(kind, context, received);
        // A right the back end withdrew must stop working on the till.
        QSet<QString> listed;
        // Every received link counts as listed, even one marked deleted, since the upsert above
        // has already decided about that one. The key can be dereferenced without a test because
        // it always has a value.
        for (const auto &link : received)
            listed.insert(*full_lists::userPermissionKey(*link));
        for (const auto &stored : before) {
            // The snapshot is old by now: the upsert may have removed a link, or a change during
            // the request may have given it to another user. Both are tested again before the link
            // is removed.
            if (!stored->isInBox() || stored->userGuid != userGuid ||
                listed.contains(*full_lists::userPermissionKey(*stored)))
                continue;
            retrieval_steps::startRemovingFromBox(stored);
            debugLog(QStringLiteral("Deleted user permission: ") + full_lists::textOrEmpty(stored->guid));
        }
    } catch (...) {
        retrieval_steps::logFetchError(context, full_lists::userPermissionKind().errorText);
    }
}

QCoro::Task<> RetrievalUtility::fetchUpsertPermissions(SyncContext context) {
    // The one list read without a company, site or owner guid, so the registry parameter stays
    // unnamed.
    return full_lists::fetchAndUpsert<Permission>(full_lists::permissionKind(), context, [](HttpUtility &http, StoreRegistry &) {
        return http.getPermissions();
    });
}

QCoro::Task<> RetrievalUtility::fetchUpsertRoles(SyncContext context) {
    return full_lists::fetchAndUpsert<Role>(full_lists::roleKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
        return http.getRoles(retrieval_steps::signedInSiteGuid(stores));
    });
}

QCoro::Task<> RetrievalUtility::fetchUpsertRolesBuilt(SyncContext context, QString roleGuid) {
    // The guid is captured by value. This function returns as soon as the task is made, and its
    // parameter ends with it, while the lambda is still used later. A capture by reference would
    // dangle. The same holds for the other fetches that take a guid.
    return full_lists::fetchAndUpsert<RoleBuilt>(
        full_lists::roleBuiltKind(), context,
        [roleGuid](HttpUtility &http, StoreRegistry &) { return http.getRolesBuilt(roleGuid); });
}

QCoro::Task<> RetrievalUtility::fetchUpsertCompositeProducts(SyncContext context, QString parentGuid) {
    return full_lists::fetchAndUpsert<Composite>(
        full_lists::compositeKind(), context,
        [parentGuid](HttpUtility &http, StoreRegistry &) { return http.getCompositeProducts(parentGuid); });
}

QCoro::Task<> RetrievalUtility::fetchUpsertImages(SyncContext context, QString companyGuid, QString type) {
    // Written out instead of calling fetchAndUpsert, which has no way to pass an AfterUpsert on.
    try {
        StoreRegistry &stores = context.stores();
        HttpUtility http = retrieval_steps::readerFor(context);
        const RecordList<VImage> received = co_await http.getImages(companyGuid, type);
        // Lives in this coroutine's frame. The action below refers to it, which holds because the
        // upsert is awaited before the frame ends.
        full_lists::ImageOwners owners(stores);
        const auto &kind = full_lists::imageKind();
        const auto action = [&owners](std::shared_ptr<VImage> image) {
            return owners.give(std::move(image));
        };
        // The record type is spelled out because the compiler cannot deduce it from a lambda given
        // for a std::function. Passing the action also means that each image is stored on its own
        // before its owner gets the url.
        co_await full_lists::upsertReceived<VImage>(kind, context, received, action);
    } catch (...) {
        retrieval_steps::logFetchError(context, full_lists::imageKind().errorText);
    }
}

QCoro::Task<> RetrievalUtility::fetchUpsertBasketLines(SyncContext context, QString basketGuid) {
    // A line that is merely absent from the answer stays in the box: the upsert removes just those
    // marked deleted. This applies to the order, cash-up and stocktake lines below as well.
    return full_lists::fetchAndUpsert<BasketLine>(
        full_lists::basketLineKind(), context,
        [basketGuid](HttpUtility &http, StoreRegistry &) { return http.getBasketLines(basketGuid); });
}

QCoro::Task<> RetrievalUtility::fetchUpsertOrderLines(SyncContext context, QString orderGuid) {
    return full_lists::fetchAndUpsert<SupplierOrderLine>(
        full_lists::orderLineKind(), context,
        [orderGuid](HttpUtility &http, StoreRegistry &) { return http.getOrderLines(orderGuid); });
}

QCoro::Task<> RetrievalUtility::fetchUpsertCashupLines(SyncContext context, QString cashupGuid) {
    return full_lists::fetchAndUpsert<CashUpLine>(
        full_lists::cashupLineKind(), context,
        [cashupGuid](HttpUtility &http, StoreRegistry &) { return http.getCashupLines(cashupGuid); });
}

QCoro::Task<> RetrievalUtility::fetchUpsertStocktakeLines(SyncContext context, QString stocktakeGuid) {
    return full_lists::fetchAndUpsert<StockTakeLine>(
        full_lists::stocktakeLineKind(), context,
        [stocktakeGuid](HttpUtility &http, StoreRegistry &) { return http.getStocktakeLines(stocktakeGuid); });
}

QCoro::Task<> RetrievalUtility::fetchUpsertOrdersReceived(SyncContext context) {
    return full_lists::fetchAndUpsert<SupplierOrder>(
        full_lists::receivedOrderKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
            return http.getOrdersReceived(retrieval_steps::signedInSiteGuid(stores));
        });
}

QCoro::Task<> RetrievalUtility::fetchUpsertBarcodes(SyncContext context) {
    // With the batched create of this kind and no AfterUpsert, a first fetch of a long list is
    // written in groups and not record by record.
    return full_lists::fetchAndUpsert<Barcode>(full_lists::barcodeKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
        return http.getBarcodes(retrieval_steps::signedInCompanyGuid(stores));
    });
}

QCoro::Task<> RetrievalUtility::fetchUpsertReceiptLine(SyncContext context) {
    return full_lists::fetchAndUpsert<ReceiptLine>(
        full_lists::receiptLineKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
            return http.getReceiptLine(retrieval_steps::signedInSiteGuid(stores));
        });
}

QCoro::Task<> RetrievalUtility::fetchUpsertGeneralSettings(SyncContext context) {
    return full_lists::fetchAndUpsert<GeneralSetting>(
        full_lists::generalSettingKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
            // The company guid goes first and the site guid second. Both are looked up at the time
            // of the read, as in the other lists.
            return http.getGeneralSettings(retrieval_steps::signedInCompanyGuid(stores),
                                                    retrieval_steps::signedInSiteGuid(stores));
        });
}

QCoro::Task<> RetrievalUtility::fetchUpsertPromotions(SyncContext context) {
    return full_lists::fetchAndUpsert<Promotion>(
        full_lists::promotionKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
            return http.getPromotions(retrieval_steps::signedInCompanyGuid(stores));
        });
}

QCoro::Task<> RetrievalUtility::fetchUpsertPromotionProducts(SyncContext context) {
    return full_lists::fetchAndUpsert<PromotionProduct>(
        full_lists::promotionProductKind(), context, [](HttpUtility &http, StoreRegistry &stores) {
            return http.getPromotionProducts(retrieval_steps::signedInSiteGuid(stores));
        });
}

QCoro::Task<> RetrievalUtility::fetchUpsertAdvises(SyncContext context) {
    return full_lists::fetchAndUpsert<Advise>(
        full_lists::adviseKind(), context, [](HttpUtility &http, StoreRegistry &stores) -> QCoro::Task<RecordList<Advise>> {
            const QString mid = full_lists::paddedMerchantId(stores);
            const QString tid = full_lists::terminalIdText(stores);
            // The request and the filter below get the same two texts, padding included, so both
            // speak of the same terminal.
            const RecordList<Advise> received = co_await http.getAdvises(mid, tid);
            // Only this till's own advices may reach its terminal.
            co_return thisTerminalsAdvises(received, mid, tid);
        });
}

QCoro::Task<> RetrievalUtility::fetchUpsertManagerActions(SyncContext context) {
    try {
        StoreRegistry &stores = context.stores();
        UserPermissionBloc &links = stores.get<UserPermissionBloc>();
        QString managerActions;
        // Stops at the first permission of that name. Its guid decides below which stored links
        // are replaced.
        for (const auto &permission : stores.get<PermissionBloc>().permissionBox().values())
            if (permission && permission->name == QLatin1String("Manager Actions")) {
                managerActions = full_lists::textOrEmpty(permission->guid);
                break;
            }
        // Called on the spot to find the signed-in site. When there is none it throws, which ends
        // the routine before the request and before any link is removed.
        const std::shared_ptr<Site> site = [&] {
            for (const auto &candidate : stores.get<SiteBloc>().siteBox().values())
                if (candidate && candidate->isSignedIn.value_or(false))
                    return candidate;
            throw NoElementError(QString::fromLatin1(kNoElementText));
        }();
        // A missing company guid and an empty one are treated alike, and both send "0000".
        const QString cguid = site->cguid && !site->cguid->isEmpty() ? *site->cguid : QStringLiteral("0000");

        // Read (and check) the whole list before the stored links go: a failed read must not lock
        // every manager out while the till is offline. The PINs are not needed here.
        HttpUtility http = retrieval_steps::readerFor(context);
        const std::vector<ManagerPinEntry> entries = co_await http.getManagerActionsUserPermissions(cguid);

        // Removes the links of this one permission for all users, then makes them anew from the
        // answer. Links of other permissions are not touched.
        for (const auto &link : links.userPermissionBox().values()) {
            if (!link || full_lists::textOrEmpty(link->permissionGuid) != managerActions)
                continue;
            retrieval_steps::startRemovingFromBox(link);
            debugLog(QStringLiteral("Deleted manager actions user permission"));
        }
        // Created one after another, each awaited before the next. The user and permission guids
        // come from the answer, not from the permission found above.
        for (const ManagerPinEntry &entry : entries)
            co_await links.createUserPermissionEditor(entry.userGuid, entry.permissionGuid);
    } catch (...) {
        retrieval_steps::logFetchError(context, "Error fetching manager actions user permission data: ");
    }
}

} // namespace vantro
