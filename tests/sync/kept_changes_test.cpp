// What a read from the back end may not undo: a record changed on the till whose change the back end
// has not taken yet keeps its fields and its flags through every fetch of its kind (change list,
// whole list, upsert list), whether the back end's copy is older, newer or deleted, and stays
// counted for the upload pass; a newer copy is told once. On-hand figures never undo a product's
// own newer change. Over HTTP on 127.0.0.1 against the stand-in back end, with real boxes.
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "retrieval_fixture.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"
#include "sync/unsent_records.h"

#include <functional>

namespace vantro {
namespace {

using test::runTask;

using Fetch = std::function<QCoro::Task<>(RetrievalUtility &, SyncContext)>;

// The till's change, in its own clock, and the back end's stamps either side of it (the till reads
// a back end's stamp as the same digits in its own clock).
const QDateTime kTillChange(QDate(2024, 5, 1), QTime(9, 0));
// The two stamps lie an hour either side of the till's 09:00. Moving kTillChange to 10:00 or
// beyond, or to 08:00 or before, would make "later" or "earlier" untrue and the expected notices
// wrong.
const char *const kBackEndLater = "Wed, 01 May 2024 10:00:00 GMT";
const char *const kBackEndEarlier = "Wed, 01 May 2024 08:00:00 GMT";

// The tests compare the whole text for equality, so a change of wording in the notice has to be
// made here as well.
QString noticeOf(const QString &name) {
    return name + QStringLiteral(": changed at the back end while this till's change waited to be sent. This "
                                 "till's change was kept and will be sent.");
}

// Declared ahead because the functions held in KeptCase take the fixture by reference, while the
// fixture itself is defined further down.
class KeptChangesTest;

// One kind: the till's unsent record, the back end's copy of it, and the fetch that reads it.
struct KeptCase {
    // keptCase fills this struct by position, so the order of the fields is part of its use. A
    // field added in the middle shifts each value after it.
    const char *kind;
    const char *collection;
    const char *guid;
    // Holds only the fields that belong to the kind. keptCase adds the guid and the test adds the
    // stamps, as these differ from round to round.
    Json fetched; // the back end's copy, without its stamps
    Fetch fetch;
    bool counted;      // whether the upload pass counts the kind (UnsentCount)
    // This is the till's own value where the two copies differ: the barcode is named 600111 and
    // not the fetched 600999. A record with nothing better to show is named by its guid, as the
    // composite row r-1 is.
    const char *shown; // what the notice names the record by
    std::function<void(KeptChangesTest &)> storeLocal;
    std::function<void(KeptChangesTest &)> forget; // empties the kind's box
    // Expects the box to hold the till's record exactly as stored, fields and flags.
    std::function<void(KeptChangesTest &)> expectKept;
};

// The helpers below that touch boxes are public because the lambdas built in keptCase, a free
// function outside the class, call them through a reference to the fixture.
class KeptChangesTest : public test::RetrievalFixture {
protected:
    void SetUp() override {
        RetrievalFixture::SetUp();
        signIn();
        backend.addWriteEndpoints();
        // The first test expects a notice for a deleted copy too, so the till has to learn of the
        // deletion from the lists it reads.
        backend.data().setListsDeleted(true);
        store<VLocalConfig>("localConfigBox", [](VLocalConfig &) {});
    }

    qsizetype unsentCount() {
        // A new counter is made for each call, so two calls around a step can be compared without
        // the first one's figure being carried over.
        UnsentCount count(*registry);
        return count.count();
    }

    QList<QPair<QString, QString>> notices() const {
        QList<QPair<QString, QString>> found;
        // Toasts with another title are left out, so a test that uses this list judges only the
        // notices about kept changes. Order and repeats are preserved, which lets a comparison
        // catch a notice told twice.
        for (const auto &toast : toasts.shown)
            if (toast.first == QLatin1String("Changed Elsewhere Too"))
                found.append(toast);
        return found;
    }

    // One object serves all the fetches of a test, so the rounds of the first test run on the same
    // utility one after another.
    RetrievalUtility retrieval;

public:
    // The record of the box with the guid, as its file holds it.
    template <class T> std::shared_ptr<T> reopenedRecord(const QString &boxName, const QString &guid) {
        // Reading the box again from its file shows what was saved, where the record in memory
        // could be right while the file is not. The first match is returned, so this does not
        // notice a second record with the same guid; the whole list test counts records for that.
        for (const auto &record : reopened<T>(boxName))
            if (record->guid == guid)
                return record;
        // A missing record gives null, which the caller has to check before it reads a field.
        return nullptr;
    }

    template <class T> void storeRecord(const QString &boxName, const std::shared_ptr<T> &record) {
        box<T>(boxName).add(record);
    }

    template <class T> void clearBox(const QString &boxName) { box<T>(boxName).clear(); }
};

// The till's record as `set` makes it, changed at kTillChange; `changed` names the field the till
// changed, for the failure message.
template <class T>
KeptCase keptCase(const char *kind, const char *collection, const char *boxName, const char *guid,
                  Json fetched, Fetch fetch, bool counted, const char *shown, std::function<void(T &)> set,
                  std::function<QString(const T &)> changed) {
    // Each call builds a separate record. The stored record and the expected one must not be the
    // same object, or a fetch that altered the stored one in place would alter the expectation
    // with it and the comparison would still pass.
    const auto made = [set, guid] {
        auto record = std::make_shared<T>();
        // The guid pointer is captured as it is, without a copy of its text, so callers must pass
        // a string that outlives the case. The string literals in keptCases do.
        record->guid = QString::fromLatin1(guid);
        set(*record);
        // Stamped after `set` has run, so no case can end up with a different time of change by
        // accident.
        record->updatedAt = kTillChange;
        return record;
    };
    // The guid goes in before the copy is moved into the case below, since `fetched` must not be
    // relied on afterwards. It ties the back end's copy to the till's record.
    fetched["guid"] = guid;
    // The three empty braces stand for storeLocal, forget and expectKept, which are assigned next
    // because they need the type T. This is where the type is hidden, so that cases of different
    // record types fit in one vector.
    KeptCase c{kind, collection, guid, std::move(fetched), std::move(fetch), counted, shown, {}, {}, {}};
    const QString name = QString::fromLatin1(boxName);
    // The lambdas capture by value, as they run long after this function has returned and its
    // locals are gone.
    c.storeLocal = [name, made](KeptChangesTest &t) { t.storeRecord<T>(name, made()); };
    c.forget = [name](KeptChangesTest &t) { t.clearBox<T>(name); };
    c.expectKept = [name, made, guid, changed](KeptChangesTest &t) {
        // The expectation is built anew from the same recipe as the stored record, so there is no
        // second list of values to keep in step.
        const auto expected = made();
        const auto held = t.reopenedRecord<T>(name, QString::fromLatin1(guid));
        // Stops a null record from being read below. It leaves only this lambda: the test records
        // the failure and goes on with the next round.
        ASSERT_TRUE(held);
        // Compared first on its own so that a failure prints the two values of the field that
        // matters. The comparison of all fields that follows can only say true or false.
        EXPECT_EQ(changed(*held), changed(*expected));
        EXPECT_TRUE(sameFields(*held, *expected));
    };
    return c;
}

// Unsent as the till's editors leave a record: both flags cleared.
template <class T> void unsent(T &record) {
    // Cases that do not call this set their flags by hand, since an unsent record may still have
    // isUploaded set, as the barcode and the supplier orders do.
    record.isSynced = false;
    record.isUploaded = false;
}

// Each case gives the till and the back end different values in the field that `changed` reads. A
// new case must do the same, or a fetch that overwrote the record could go unseen there.
std::vector<KeptCase> keptCases() {
    // An absent number becomes -1, which no case uses as a real value, so a field that a fetch
    // emptied differs from the till's 3 or 5.
    const auto number = [](const std::optional<double> &value) {
        return QString::number(value.value_or(-1));
    };
    // An absent text shows as a dash in the failure message, and is unlike each value the cases
    // store.
    const auto text = [](const std::optional<QString> &value) { return value.value_or(QStringLiteral("-")); };
    return {
        keptCase<Product>(
            "product", "products", "productBox", "p-1",
            Json{{"cguid", "c-1"},
                 {"name", "Tea"},
                 {"description", "Back office"},
                 {"live", 1},
                 {"sell", "33.00"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("product"), c); },
            true, "Tea",
            [](Product &p) {
                unsent(p);
                p.cguid = QStringLiteral("c-1");
                p.name = QStringLiteral("Tea");
                p.description = QStringLiteral("Till's");
                p.live = QStringLiteral("1");
                // The price differs as well, 28 here against 33.00 in the copy. It is caught by
                // sameFields, as `changed` looks only at the description.
                p.sell = 28;
            },
            [text](const Product &p) { return text(p.description); }),
        keptCase<Community>(
            "customer", "communities", "communityBox", "m-1",
            Json{{"cguid", "c-1"},
                 {"name", "Ann"},
                 {"number", "0110000000"},
                 {"current_balance", "99.00"},
                 {"type", 0},
                 {"live", 1}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("community"), c); },
            true, "Ann",
            [](Community &m) {
                unsent(m);
                m.cguid = QStringLiteral("c-1");
                m.name = QStringLiteral("Ann");
                m.number = QStringLiteral("0821234567");
                // The balance must stay at 5 although the copy says 99.00: an unsent customer is
                // kept whole, not field by field.
                m.currentBalance = 5;
            },
            [text](const Community &m) { return text(m.number); }),
        keptCase<Barcode>(
            "barcode", "barcodes", "barcodeBox", "bc-1",
            Json{{"cguid", "c-1"}, {"pguid", "p-1"}, {"barcode", "600999"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertBarcodes(c); }, false, "600111",
            [](Barcode &b) {
                // A code typed in: isSynced cleared, isUploaded kept.
                b.isUploaded = true;
                b.cguid = QStringLiteral("c-1");
                b.productGuid = QStringLiteral("p-1");
                // The notice is expected to name the barcode by this code, the till's, and not by
                // the one just read.
                b.barcode = QStringLiteral("600111");
            },
            [text](const Barcode &b) { return text(b.barcode); }),
        keptCase<Composite>(
            "composite row", "composite_products", "compositeBox", "r-1",
            Json{{"main_product_id", "p-combo"}, {"product_id", "p-1"}, {"qty", 1}, {"live", 1}},
            [](RetrievalUtility &r, SyncContext c) {
                // This fetch reads the rows of one parent. The guid given here, main_product_id in
                // the copy and parentGuid in the record have to agree for the case to test one and
                // the same row.
                return r.fetchUpsertCompositeProducts(c, QStringLiteral("p-combo"));
            },
            true, "r-1",
            [](Composite &row) {
                unsent(row);
                row.parentGuid = QStringLiteral("p-combo");
                row.productGuid = QStringLiteral("p-1");
                // The till holds 3 and the copy 1, so a result of 1 would mean the fetch replaced
                // the row.
                row.qty = 3;
                row.live = QStringLiteral("1");
            },
            [number](const Composite &row) { return number(row.qty); }),
        keptCase<SupplierOrder>(
            "received stock", "supplierorder", "supplierOrderBox", "so-r",
            Json{{"sguid", "s-1"},
                 {"receiving_location_guid", "s-1"},
                 {"type", 2},
                 {"status", 0},
                 {"name", "IN-1"},
                 {"note", "Old note"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertOrdersReceived(c); }, true, "IN-1",
            [](SupplierOrder &o) {
                // A draft the back end holds, saved here while its update was refused.
                o.isUploaded = true;
                o.sguid = QStringLiteral("s-1");
                o.receivingLocationGuid = QStringLiteral("s-1");
                // This case and the next share a box and a back end collection and are told apart
                // by type, 2 here and 1 there. They also differ in whether the upload pass counts
                // them.
                o.type = 2;
                o.status = 0;
                o.name = QStringLiteral("IN-1");
                o.note = QStringLiteral("Till's note");
            },
            [text](const SupplierOrder &o) { return text(o.note); }),
        keptCase<SupplierOrder>(
            "supplier order", "supplierorder", "supplierOrderBox", "so-o",
            Json{{"sguid", "s-1"}, {"type", 1}, {"status", 0}, {"name", "SO-1"}, {"note", "Old note"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("order"), c); }, false,
            "SO-1",
            [](SupplierOrder &o) {
                // Completed here; its process request has not been taken.
                o.isUploaded = true;
                o.sguid = QStringLiteral("s-1");
                o.type = 1;
                // The till is a step ahead of the copy, which still has status 0. Taking the copy
                // would reopen an order that was completed here.
                o.status = 1;
                o.name = QStringLiteral("SO-1");
                o.note = QStringLiteral("Till's note");
            },
            [text](const SupplierOrder &o) { return text(o.note); }),
        keptCase<SupplierOrderLine>(
            "stock document line", "supplierorderlines", "supplierOrderLineBox", "ol-1",
            Json{{"order_guid", "so-l"}, {"product_guid", "p-1"}, {"qty", "2"}},
            [](RetrievalUtility &r, SyncContext c) {
                // As with composite rows, the order's guid must be the same in the fetch, in the
                // copy and in the record.
                return r.fetchUpsertOrderLines(c, QStringLiteral("so-l"));
            },
            false, "ol-1",
            [](SupplierOrderLine &l) {
                unsent(l);
                l.orderGuid = QStringLiteral("so-l");
                l.productGuid = QStringLiteral("p-1");
                l.qty = 5;
            },
            [number](const SupplierOrderLine &l) { return number(l.qty); }),
        keptCase<GeneralSetting>(
            "general setting", "settings", "generalSettingBox", "gs-1",
            Json{{"cguid", "c-1"},
                 {"sguid", "s-1"},
                 {"setting", "doc_no_prefix"},
                 {"value", "S"},
                 {"active", 1}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertGeneralSettings(c); }, true,
            "doc_no_prefix",
            [](GeneralSetting &s) {
                // Only isUploaded is set; isSynced is left as a new record has it. The setting's
                // name is the same on both sides and its value differs, T here and S in the copy.
                s.isUploaded = true;
                s.cguid = QStringLiteral("c-1");
                s.sguid = QStringLiteral("s-1");
                s.setting = QStringLiteral("doc_no_prefix");
                s.value = QStringLiteral("T");
                s.active = 1;
            },
            [text](const GeneralSetting &s) { return text(s.value); }),
        keptCase<Promotion>(
            "promotion", "promotions", "promotionBox", "pr-1",
            Json{{"cguid", "c-1"}, {"name", "Winter sale"}, {"discount_value", "15"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertPromotions(c); }, false, "Winter",
            [](Promotion &p) {
                unsent(p);
                p.cguid = QStringLiteral("c-1");
                // Here the changed field is also the name that the notice shows, so the expected
                // text has "Winter" and not the fetched "Winter sale".
                p.name = QStringLiteral("Winter");
                p.discountValue = 10;
            },
            [text](const Promotion &p) { return text(p.name); }),
        keptCase<PromotionProduct>(
            "promotion product", "product_promotions", "promotionProductBox", "e-1",
            Json{{"promotion_id", "pr-rule"}, {"product_id", "p-1"}, {"discount_percentage", "7"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertPromotionProducts(c); }, false,
            "e-1",
            [](PromotionProduct &e) {
                unsent(e);
                // Points to the promotion that the test puts at the back end before its loop.
                // Renaming one guid means renaming both.
                e.promotionGuid = QStringLiteral("pr-rule");
                e.productGuid = QStringLiteral("p-1");
                e.discountPercentage = 5;
            },
            [number](const PromotionProduct &e) { return number(e.discountPercentage); }),
        keptCase<ReceiptLine>(
            "receipt line", "receiptlines", "receiptLineBox", "rl-1",
            Json{{"sguid", "s-1"}, {"content", "Thank you"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertReceiptLine(c); }, true, "Thanks!",
            [](ReceiptLine &l) {
                // Made here: the back end never stamped it.
                l.sguid = QStringLiteral("s-1");
                // The content serves both as the changed field and as the name in the notice.
                // Neither flag is touched in this case, so it covers a record with the flags it
                // was made with.
                l.content = QStringLiteral("Thanks!");
            },
            [text](const ReceiptLine &l) { return text(l.content); }),
        keptCase<VCategory>(
            "category", "categories", "categoryBox", "k-1",
            Json{{"cguid", "c-1"}, {"name", "Drinks"}, {"color", "00ff00"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("category"), c); },
            true, "Drinks",
            [](VCategory &k) {
                unsent(k);
                k.cguid = QStringLiteral("c-1");
                k.name = QStringLiteral("Drinks");
                // Only the colour differs; the name is Drinks on both sides.
                k.color = QStringLiteral("ff0000");
            },
            [text](const VCategory &k) { return text(k.color); }),
        keptCase<Brand>(
            "brand", "brands", "brandBox", "br-1", Json{{"cguid", "c-1"}, {"name", "Acme Ltd"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("brand"), c); }, true,
            "Acme",
            [](Brand &b) {
                unsent(b);
                b.cguid = QStringLiteral("c-1");
                b.name = QStringLiteral("Acme");
            },
            [text](const Brand &b) { return text(b.name); }),
        keptCase<ProductTag>(
            "product tag", "tags", "productTagBox", "t-1", Json{{"cguid", "c-1"}, {"name", "Stale"}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("productTag"), c); },
            true, "Fresh",
            [](ProductTag &t) {
                unsent(t);
                t.cguid = QStringLiteral("c-1");
                // Both the field under test and the name in the notice: "Fresh" is expected, the
                // copy brings "Stale".
                t.name = QStringLiteral("Fresh");
            },
            [text](const ProductTag &t) { return text(t.name); }),
        keptCase<Attribute>(
            "attribute", "attributes", "attributeBox", "a-1",
            Json{{"cguid", "c-1"}, {"name", "Sizes"}, {"live", 1}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("attribute"), c); },
            true, "Size",
            [](Attribute &a) {
                unsent(a);
                a.cguid = QStringLiteral("c-1");
                a.name = QStringLiteral("Size");
                a.live = QStringLiteral("1");
            },
            [text](const Attribute &a) { return text(a.name); }),
        keptCase<AttributeLine>(
            "attribute line", "attributelines", "attributeLineBox", "al-1",
            Json{{"cguid", "c-1"}, {"attribute_guid", "a-1"}, {"name", "L"}, {"live", 1}},
            [](RetrievalUtility &r, SyncContext c) {
                // The fetch takes all attribute lines, unlike the order lines and composite rows,
                // which are asked for by their parent.
                return r.fetchData(QStringLiteral("attributeLine"), c);
            },
            true, "Large",
            [](AttributeLine &l) {
                unsent(l);
                l.cguid = QStringLiteral("c-1");
                l.attributeGuid = QStringLiteral("a-1");
                l.name = QStringLiteral("Large");
                l.live = QStringLiteral("1");
            },
            [text](const AttributeLine &l) { return text(l.name); }),
        keptCase<ProductVariantAttributeJoin>(
            "variant join", "variants", "productVariantAttributeJoinBox", "j-1",
            Json{{"cguid", "c-1"},
                 {"product_guid", "v-1"},
                 {"attribute_guid", "a-1"},
                 {"attribute_line_guid", "al-1"},
                 {"live", 0}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchData(QStringLiteral("variantJoin"), c); },
            true, "j-1",
            [](ProductVariantAttributeJoin &j) {
                unsent(j);
                j.cguid = QStringLiteral("c-1");
                // The copy calls this field product_guid. The link has no name, so the notice is
                // expected to use the link's own guid, j-1.
                j.variantProductGuid = QStringLiteral("v-1");
                j.attributeGuid = QStringLiteral("a-1");
                j.attributeLineGuid = QStringLiteral("al-1");
                // The till says the link is live and the copy says 0, so overwriting it would
                // quietly switch the link off.
                j.live = QStringLiteral("1");
            },
            [text](const ProductVariantAttributeJoin &j) { return text(j.live); }),
    };
}

// Each round sets the back end's copy, empties the till's box, stores the unsent record, runs one
// fetch and then checks the count, the notice, the log and the saved record. A round starts from
// the same till state, so the rounds of a kind differ only in the copy.
TEST_F(KeptChangesTest, AFetchedCopyNeverUndoesAChangeThatWaitsToBeSent) {
    // A promotion that runs everywhere, for the promotion products to belong to.
    backend.data().put(QStringLiteral("promotions"),
                       Json{{"guid", "pr-rule"}, {"cguid", "c-1"}, {"name", "Rule"}});
    enum class Copy { later, earlier, deleted };
    for (const KeptCase &each : keptCases()) {
        // The deleted round has to come last: it removes the copy that the rounds before it put at
        // the back end, and nothing is there to remove if it runs first.
        for (const Copy copy : {Copy::later, Copy::earlier, Copy::deleted}) {
            SCOPED_TRACE(each.kind);
            SCOPED_TRACE(copy == Copy::later     ? "changed later"
                         : copy == Copy::earlier ? "changed earlier"
                                                 : "deleted");
            const QString collection = QString::fromLatin1(each.collection);
            if (copy == Copy::deleted) {
                // A failure here ends the whole test, because without a copy to delete the round
                // would prove nothing.
                ASSERT_TRUE(backend.data().remove(collection, QString::fromLatin1(each.guid)));
            } else {
                // A copy is stamped, as the case is const and its fetched fields serve the later
                // and the earlier round alike.
                Json fetched = each.fetched;
                const char *stamp = copy == Copy::later ? kBackEndLater : kBackEndEarlier;
                fetched["created_at"] = stamp;
                fetched["updated_at"] = stamp;
                // States outright that this copy is not deleted, so that only the stamp decides
                // how the round should end.
                fetched["deleted_at"] = nullptr;
                backend.data().put(collection, fetched);
            }
            // The till as it stands with its change: nothing else of the kind, every change asked
            // for.
            each.forget(*this);
            // Emptied together with the kind's box, before the database is opened again, so that
            // nothing remembered from the round before lets the fetch ask for less.
            box<CheckSum>("checkSumBox").clear();
            openDatabase();
            storeStamps();
            // Taken before the record is stored, so the difference below comes from that record
            // alone, whatever else the fixture holds that counts.
            const qsizetype before = unsentCount();
            each.storeLocal(*this);
            const qsizetype withChange = unsentCount();
            // A kind the upload pass counts raises the figure by exactly one, the others by
            // nothing. This also fails if a kind starts or stops being counted without its case
            // being changed.
            EXPECT_EQ(withChange - before, each.counted ? 1 : 0);
            // The fixture lives through all the rounds, so a notice or log line left from an
            // earlier one would spoil the exact comparisons below.
            toasts.shown.clear();
            log.clear();

            runTask(each.fetch(retrieval, context()));
            // Work still queued in the event loop is run before the toasts and the log are read.
            test::drainEvents();

            // A fetch that failed would leave the till's record untouched and so pass the check
            // that it was kept. This check makes sure the copy was really read; on failure the
            // whole log is printed.
            EXPECT_FALSE(log.contains(QStringLiteral("Error fetching")))
                << log.lines().join('\n').toStdString();
            // Holds for the kinds that are not counted too: there the figure simply stays what it
            // was before the record was stored.
            EXPECT_EQ(unsentCount(), withChange);
            const QString shown = QString::fromLatin1(each.shown);
            if (copy == Copy::earlier) {
                // An older copy holds nothing the user has yet to hear of, so the record is kept
                // in silence.
                EXPECT_TRUE(notices().isEmpty());
            } else {
                // Equality with a list of one entry means the notice appears once, neither missing
                // nor repeated. A deletion is told in the same words as a newer change.
                EXPECT_EQ(notices(), (QList<QPair<QString, QString>>{
                                         {QStringLiteral("Changed Elsewhere Too"), noticeOf(shown)}}));
                // The log line adds the guid to the name, for instance "Tea [p-1]", so that
                // records with the same name can be told apart.
                EXPECT_TRUE(log.contains(
                    QStringLiteral("Kept the unsent change of %1 [%2]: the back end changed it too")
                        .arg(shown, QString::fromLatin1(each.guid))));
            }
            each.expectKept(*this);
        }
    }
    // Checked once after all the rounds, so an exception that escaped in any of them fails the
    // test.
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}

// A box emptied at a sign-out keeps what the till had not sent, and is then filled by a whole list:
// the list neither replaces a kept record nor stores a second one beside it, a link made on the till
// without a guid included.
TEST_F(KeptChangesTest, AWholeListIntoABoxThatHoldsUnsentRecordsNeitherReplacesNorDuplicatesThem) {
    store<Product>("productBox", [](Product &p) {
        // Both flags are cleared, which is what should make the product survive the list that is
        // read below.
        unsent(p);
        p.guid = QStringLiteral("p-1");
        p.cguid = QStringLiteral("c-1");
        p.name = QStringLiteral("Tea");
        p.description = QStringLiteral("Till's");
        p.live = QStringLiteral("1");
        p.updatedAt = kTillChange;
    });
    store<ProductVariantAttributeJoin>("productVariantAttributeJoinBox", [](ProductVariantAttributeJoin &j) {
        // No guid is set on purpose. The link can be matched to the back end's j-9 only by what it
        // joins, variant v-1 and attribute line al-1.
        unsent(j);
        j.variantProductGuid = QStringLiteral("v-1");
        j.attributeLineGuid = QStringLiteral("al-1");
        j.live = QStringLiteral("1");
        j.updatedAt = kTillChange;
    });
    // Marks the boxes as emptied although they still hold the unsent records. The next read must
    // then ask for the whole list and not only for what changed.
    noteBoxesEmptied(*registry,
                     {QStringLiteral("productBox"), QStringLiteral("productVariantAttributeJoinBox")});
    backend.data().put(QStringLiteral("products"), Json{{"guid", "p-1"},
                                                        {"cguid", "c-1"},
                                                        {"name", "Tea"},
                                                        {"description", "Back office"},
                                                        {"updated_at", kBackEndLater}});
    // A product the till does not hold. Its arrival proves that the list was stored and that
    // keeping p-1 did not stop the rest.
    backend.data().put(QStringLiteral("products"),
                       Json{{"guid", "p-2"}, {"cguid", "c-1"}, {"name", "Coffee"}});
    // The same link under the back end's guid, with the opposite value of live. Stored as a new
    // record it would leave the variant with two links that contradict each other.
    backend.data().put(QStringLiteral("variants"), Json{{"guid", "j-9"},
                                                        {"cguid", "c-1"},
                                                        {"product_guid", "v-1"},
                                                        {"attribute_line_guid", "al-1"},
                                                        {"live", 0}});
    storeStamps();

    runTask(retrieval.fetchData(QStringLiteral("product"), context()));
    runTask(retrieval.fetchData(QStringLiteral("variantJoin"), context()));

    // Guards the index on the next line and shows that one request was enough for the list.
    ASSERT_EQ(reads("/products").size(), 1u);
    EXPECT_TRUE(reads("/products")[0].queryValue(QStringLiteral("updated_at")).isNull()); // the whole list
    const auto products = reopened<Product>(QStringLiteral("productBox"));
    // Two products, the kept p-1 and the new p-2. A third would mean that p-1 had been stored
    // again beside the till's record.
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0]->description, QStringLiteral("Till's"));
    // Keeping the text is not enough: if either flag were set by the read, the change could be
    // taken for one already sent.
    EXPECT_FALSE(products[0]->isSynced || products[0]->isUploaded);
    EXPECT_EQ(products[1]->guid, QStringLiteral("p-2"));
    const auto joins = box<ProductVariantAttributeJoin>("productVariantAttributeJoinBox").values();
    // One link means the fetched j-9 was recognised as the till's own and not added beside it.
    ASSERT_EQ(joins.size(), 1u);
    // The kept link does not take over the back end's guid either; it stays as the till made it.
    EXPECT_FALSE(joins[0]->guid);
    EXPECT_EQ(joins[0]->live, QStringLiteral("1"));
    // The link has neither name nor guid of its own here: it is named by the back end's guid.
    EXPECT_EQ(toasts.shown, (QList<QPair<QString, QString>>{
                                {QStringLiteral("Changed Elsewhere Too"), noticeOf(QStringLiteral("Tea"))},
                                {QStringLiteral("Changed Elsewhere Too"), noticeOf(QStringLiteral("j-9"))}}));
}

// The on-hand copy gives a product the stock the back end counts, and its prices only when they are
// no older than the product's own change.
TEST_F(KeptChangesTest, OnhandFiguresNeverUndoANewerChangeOfTheProduct) {
    // Each case gives the state of the product, the stamp of the on-hand row and the figures the
    // product should end with.
    struct Case {
        const char *name;
        bool productUnsent;
        const char *rowChanged;
        // The product starts with 1, 28 and 10 and the row carries 7, 31 and 12, so each expected
        // figure shows which side it came from.
        double qty, sell, cost; // the product's afterwards
    };
    // An unsent product takes nothing, not even the stock, and stays at 1, 28, 10. With an older
    // row a sent product takes the stock alone: 7, 28, 10. With a newer row it takes all three: 7,
    // 31, 12.
    const Case cases[] = {
        {"the product's change waits to be sent", true, kBackEndLater, 1, 28, 10},
        {"the row is older than the product's change", false, kBackEndEarlier, 7, 28, 10},
        {"the row is newer", false, kBackEndLater, 7, 31, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both boxes are emptied for each case, or the figures and the row of the case before
        // would remain and the counts below would be wrong.
        box<Product>("productBox").clear();
        box<Onhand>("onhandBox").clear();
        openDatabase();
        store<Product>("productBox", [&](Product &p) {
            // asRead comes first so that unsent can clear the flags again. The other way round,
            // the first case would hold a product that counts as sent.
            asRead(p);
            if (c.productUnsent)
                unsent(p);
            p.guid = QStringLiteral("p-1");
            p.live = QStringLiteral("1");
            p.qty = 1;
            p.sell = 28;
            p.cost = 10;
            p.updatedAt = kTillChange;
        });
        // The three cases write the same row, product p-1 at site s-1, and vary only its stamp.
        backend.data().put(QStringLiteral("onhand"), Json{{"sguid", "s-1"},
                                                          {"pguid", "p-1"},
                                                          {"onhand", "7"},
                                                          {"sell", "31.00"},
                                                          {"cost", "12.00"},
                                                          {"updated_at", c.rowChanged}});

        runTask(retrieval.fetchData(QStringLiteral("onhand"), context()));

        // The row is stored in its own box in each case, including those where the product takes
        // none or only part of its figures.
        EXPECT_EQ(box<Onhand>("onhandBox").length(), 1);
        const auto product = reopened<Product>(QStringLiteral("productBox")).front();
        EXPECT_EQ(product->qty, c.qty);
        EXPECT_EQ(product->sell, c.sell);
        EXPECT_EQ(product->cost, c.cost);
        // Reading on-hand figures must not change whether the product waits to be sent: an unsent
        // one stays unsent and a sent one does not become a new upload.
        EXPECT_EQ(product->isSynced, !c.productUnsent);
    }
}

// A price the back end accepted is its on-hand row's price too: the row read after a sale moved the
// stock carries the new price, and the product keeps it.
TEST_F(KeptChangesTest, AnAcceptedPriceChangeSurvivesTheNextOnhandRead) {
    backend.data().put(
        QStringLiteral("products"),
        Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}, {"sell", "28.00"}, {"cost", "10.00"}});
    backend.data().put(
        QStringLiteral("onhand"),
        Json{{"sguid", "s-1"}, {"pguid", "p-1"}, {"onhand", "5"}, {"sell", "28.00"}, {"cost", "10.00"}});
    // A second site with its own stock of 3. It shows below that an accepted price reaches the
    // rows of both sites, while the till's product follows the stock of s-1.
    backend.data().put(
        QStringLiteral("onhand"),
        Json{{"sguid", "s-2"}, {"pguid", "p-1"}, {"onhand", "3"}, {"sell", "28.00"}, {"cost", "10.00"}});
    storeStamps();
    // The product is read before the on-hand rows, so that it is already in its box when the
    // figures arrive.
    runTask(retrieval.fetchData(QStringLiteral("product"), context()));
    runTask(retrieval.fetchData(QStringLiteral("onhand"), context()));
    const auto product = registry->get<ProductBloc>().productByGuid(QStringLiteral("p-1"));
    ASSERT_TRUE(product);
    // Fixes the starting price, so that 31 at the end can come only from the change made here.
    ASSERT_EQ(product->sell, 28.0);

    // The price goes up on the till and the back end takes it.
    product->sell = 31;
    product->cost = 11;
    // Leaves the record as an editor on the till does: changed and waiting to be sent.
    product->isSynced = product->isUploaded = false;
    // The new time of change must be later than the stamps read so far, since prices are weighed
    // by which side changed last.
    product->updatedAt = QDateTime::currentDateTime();
    // Saved before it is sent, so the change is in the box whatever the request brings.
    product->save();
    runTask(registry->get<ProductBloc>().updateProductTransporter(product));
    // Read from the same object that was sent. If the back end had refused the price, the checks
    // that follow would be about a change it does not have.
    ASSERT_TRUE(product->isSynced);
    for (const char *site : {"s-1", "s-2"}) {
        SCOPED_TRACE(site);
        const Json *row =
            backend.data().findMatch(QStringLiteral("onhand"), Json{{"sguid", site}, {"pguid", "p-1"}});
        ASSERT_TRUE(row);
        // Compared as numbers, so 31 and 31.00 are equal whichever way the back end writes the
        // price. A row without the field gives an empty value and fails here.
        EXPECT_EQ(test::valueText(row->value("sell", Json())).toDouble(), 31.0);
        EXPECT_EQ(test::valueText(row->value("cost", Json())).toDouble(), 11.0);
    }

    // A sale takes one off the stock at the back end; the next read brings the row.
    backend.data().put(QStringLiteral("onhand"), Json{{"sguid", "s-1"}, {"pguid", "p-1"}, {"onhand", "4"}});
    // The row put just above names only the stock, so the price this read brings is the one the
    // row had before: 31 if the accepted change reached it, 28 if it did not.
    runTask(retrieval.fetchData(QStringLiteral("onhand"), context()));

    const auto after = reopened<Product>(QStringLiteral("productBox")).front();
    // The stock went from 5 to 4 at s-1. The 3 at the other site is neither taken nor added.
    EXPECT_EQ(after->qty, 4.0);
    // A return to 28 would mean that the row had kept the old price and undone the accepted
    // change.
    EXPECT_EQ(after->sell, 31.0);
    EXPECT_EQ(after->cost, 11.0);
}

} // namespace
} // namespace vantro
