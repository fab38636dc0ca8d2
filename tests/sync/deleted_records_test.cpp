// Records the back end marks deleted never come (back) to the till, by any read: the whole lists,
// the first fill of an empty box and the change lists alike. The stand-in lists its deleted
// records with their deleted_at here, as a back end may.
#include "blocs/general_setting_bloc.h"
#include "retrieval_fixture.h"
#include "sync/retrieval_utility.h"

#include <functional>

namespace vantro {
namespace {

using test::runTask;

using Fetch = std::function<QCoro::Task<>(RetrievalUtility &, SyncContext)>;

class DeletedRecordsTest : public test::RetrievalFixture {
protected:
    // The base class goes first, as the back end and the sign-in used here belong to it. Listing
    // deleted records is switched on for all tests of the class; without it the back end would
    // leave them out itself and the tests would show nothing.
    void SetUp() override {
        RetrievalFixture::SetUp();
        signIn();
        backend.data().setListsDeleted(true);
    }

    // Puts the record at the back end and marks it deleted there. A record that brings its own
    // dates (a kind whose dates the back end writes otherwise) is deleted in their format.
    void deletedAtBackEnd(const QString &collection, Json record) {
        // Read before the record is moved from below. A record without a text guid makes get()
        // throw, so the callers set it first.
        const QString guid = QString::fromStdString(record["guid"].get<std::string>());
        if (record.contains("created_at")) {
            // Copying created_at gives deleted_at the same format as the record's other dates. The
            // image case comes this way; the other kinds go through remove() below.
            record["deleted_at"] = record["created_at"];
            backend.data().put(collection, std::move(record));
            return;
        }
        // The record has to be there before it can be removed. A failed ASSERT leaves only this
        // helper, not the test that called it, though the test is still marked as failed.
        backend.data().put(collection, std::move(record));
        ASSERT_TRUE(backend.data().remove(collection, guid));
    }

public:
    // Public, like storeWithGuid(), because the lambdas made in listCase() call it from outside
    // the class. A record without a guid shows up as "-", so it spoils the comparison instead of
    // going unnoticed.
    template <class T> QStringList guidsIn(const QString &boxName) {
        QStringList guids;
        for (const auto &record : box<T>(boxName).values())
            guids.append(record->guid.value_or(QStringLiteral("-")));
        return guids;
    }

    // A record as read from the back end before: nothing of it waits to be sent.
    template <class T> void storeWithGuid(const QString &boxName, const QString &guid) {
        store<T>(boxName, [&](T &record) {
            record.guid = guid;
            // Not all kinds have these flags. The requires check leaves the assignment out for a
            // type without the field, so one helper compiles for all of them.
            if constexpr (requires { record.isSynced = true; })
                record.isSynced = true;
            if constexpr (requires { record.isUploaded = true; })
                record.isUploaded = true;
        });
    }

protected:
    RetrievalUtility retrieval;
};

// One whole-list kind: its collection and the fields a record needs to be listed for the till.
struct ListCase {
    // Names the case in the trace of a failure, and also picks out the users, whose known record
    // is not stored.
    const char *name;
    const char *collection;
    Json owner; // the fields that put the record in the till's list
    Fetch fetch;
    // Stores a record with the guid as the till holds it; the box's guids after the fetch.
    std::function<void(DeletedRecordsTest &, const QString &guid)> storeKnown;
    std::function<QStringList(DeletedRecordsTest &)> stored;
};

// Hides the record type T in two functions, so that cases of different types fit into one vector.
// They keep the boxName pointer itself, so it must be a string literal or live as long as the
// case.
template <class T> ListCase listCase(const char *name, const char *collection, const char *boxName, Json owner,
                                     Fetch fetch) {
    ListCase c{name, collection, std::move(owner), std::move(fetch), {}, {}};
    c.storeKnown = [boxName](DeletedRecordsTest &t, const QString &guid) {
        t.storeWithGuid<T>(QString::fromLatin1(boxName), guid);
    };
    c.stored = [boxName](DeletedRecordsTest &t) { return t.guidsIn<T>(QString::fromLatin1(boxName)); };
    return c;
}

TEST_F(DeletedRecordsTest, WholeListsNeitherAddNorKeepWhatTheBackEndDeleted) {
    // Each owner holds the fields by which its fetch finds the record. Most name the company or
    // site; received stock has another sguid and is found by its receiving_location_guid, s-1.
    const std::vector<ListCase> cases = {
        listCase<Barcode>("barcodes", "barcodes", "barcodeBox", Json{{"cguid", "c-1"}, {"barcode", "600"}},
                          [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertBarcodes(c); }),
        listCase<GeneralSetting>(
            "settings", "settings", "generalSettingBox",
            Json{{"cguid", "c-1"}, {"sguid", "s-1"}, {"setting", "auto_print_receipts"}, {"value", "1"},
                 {"active", 1}},
            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertGeneralSettings(c); }),
        listCase<ReceiptLine>("receipt lines", "receiptlines", "receiptLineBox",
                              Json{{"sguid", "s-1"}, {"content", "Thank you"}},
                              [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertReceiptLine(c); }),
        listCase<CashUpLine>("cash-up lines", "cashuplines", "cashUpLineBox", Json{{"cashup_guid", "cu-1"}},
                             [](RetrievalUtility &r, SyncContext c) {
                                 // The argument must match the owner's cashup_guid, or the list
                                 // would come back without the live record. The same goes for the
                                 // other fetches below that take a guid.
                                 return r.fetchUpsertCashupLines(c, QStringLiteral("cu-1"));
                             }),
        listCase<StockTakeLine>("stock-take lines", "stocktakelines", "stockTakeLineBox",
                                Json{{"stocktakeguid", "st-1"}}, [](RetrievalUtility &r, SyncContext c) {
                                    return r.fetchUpsertStocktakeLines(c, QStringLiteral("st-1"));
                                }),
        listCase<SupplierOrderLine>("supplier document lines", "supplierorderlines", "supplierOrderLineBox",
                                    Json{{"order_guid", "so-1"}}, [](RetrievalUtility &r, SyncContext c) {
                                        return r.fetchUpsertOrderLines(c, QStringLiteral("so-1"));
                                    }),
        listCase<SupplierOrder>("received stock", "supplierorder", "supplierOrderBox",
                                Json{{"sguid", "s-2"}, {"receiving_location_guid", "s-1"}, {"type", 2}},
                                [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertOrdersReceived(c); }),
        listCase<VImage>("images", "images", "imageBox", Json{{"cguid", "c-1"}, {"type", "Product"},
                              {"created_at", "2026-12-01T10:00:00.000Z"}, {"updated_at", "2026-12-01T10:00:00.000Z"}},
                         [](RetrievalUtility &r, SyncContext c) {
                             // Both the company and the type are asked for, so the owner carries
                             // both. It also brings its own dates, which deletedAtBackEnd() then
                             // uses for deleted_at.
                             return r.fetchUpsertImages(c, QStringLiteral("c-1"), QStringLiteral("Product"));
                         }),
        listCase<Composite>("composite rows", "composite_products", "compositeBox",
                            Json{{"main_product_id", "p-1"}, {"product_guid", "p-2"}},
                            [](RetrievalUtility &r, SyncContext c) {
                                return r.fetchUpsertCompositeProducts(c, QStringLiteral("p-1"));
                            }),
        listCase<Promotion>("promotions", "promotions", "promotionBox", Json{{"cguid", "c-1"}, {"name", "Half"}},
                            [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertPromotions(c); }),
        listCase<Role>("roles", "roles", "roleBox", Json{{"sguid", "s-1"}, {"name", "Cashier"}},
                       [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertRoles(c); }),
        listCase<RoleBuilt>("role permissions", "rolesbuilt", "roleBuiltBox", Json{{"rguid", "r-1"}},
                            [](RetrievalUtility &r, SyncContext c) {
                                return r.fetchUpsertRolesBuilt(c, QStringLiteral("r-1"));
                            }),
        listCase<TenderType>("tender types", "tender_types", "tenderTypeBox", Json{{"cguid", "c-1"}, {"name", "Cash"}},
                             [](RetrievalUtility &r, SyncContext c) { return r.fetchTenderTypes(c); }),
        listCase<Permission>("permissions", "permissions", "permissionBox", Json{{"name", "Allow Sale"}},
                             [](RetrievalUtility &r, SyncContext c) { return r.fetchUpsertPermissions(c); }),
        listCase<User>("users", "users", "userBox", Json{{"cguid", "c-1"}, {"fname", "Gone"}},
                       [](RetrievalUtility &r, SyncContext c) { return r.fetchUsers(c); }),
    };
    for (const ListCase &each : cases) {
        SCOPED_TRACE(each.name);
        const QString collection = QString::fromLatin1(each.collection);
        // For barcodes the three guids are known-barcodes, new-barcodes and live-barcodes: deleted
        // but still on the till, deleted and not on the till, and not deleted.
        const QString known = QStringLiteral("known-") + QString::fromLatin1(each.collection);
        const QString fresh = QStringLiteral("new-") + QString::fromLatin1(each.collection);
        const QString live = QStringLiteral("live-") + QString::fromLatin1(each.collection);
        for (const QString &guid : {known, fresh}) {
            Json record = each.owner;
            record["guid"] = guid.toStdString();
            deletedAtBackEnd(collection, record);
        }
        Json listed = each.owner;
        listed["guid"] = live.toStdString();
        backend.data().put(collection, listed);
        // For users the test shows only that a deleted one is not added. The name is made a
        // std::string because comparing two char pointers would compare addresses, not text.
        if (std::string(each.name) != "users") // the till keeps its users, see below
            each.storeKnown(*this, known);

        runTask(each.fetch(retrieval, context()));

        // One comparison checks three things: the known record was removed, the new one was not
        // added and the live one arrived. Each case has a box of its own, so records of earlier
        // cases cannot get in.
        EXPECT_EQ(each.stored(*this), QStringList{live});
    }
    // Errors caught outside the fetches are collected in this list, so they are looked at once
    // after all kinds.
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DeletedRecordsTest, ADeletedSettingNoLongerSwitchesItsFlagOn) {
    // Both the value "1" and active 1 are set, so the flag is on before the deletion and the
    // deletion is the one thing that changes.
    const Json setting{{"guid", "gs-1"}, {"cguid", "c-1"},   {"sguid", "s-1"},
                       {"setting", "blind_cashup"}, {"value", "1"}, {"active", 1}};
    backend.data().put(QStringLiteral("settings"), setting);
    runTask(retrieval.fetchUpsertGeneralSettings(context()));
    // Makes sure that the setting really was on; without this the check for false at the end would
    // also pass if the setting had not been read at all.
    ASSERT_TRUE(registry->get<GeneralSettingBloc>().isSettingEnabled(QStringLiteral("blind_cashup")));

    ASSERT_TRUE(backend.data().remove(QStringLiteral("settings"), QStringLiteral("gs-1")));
    runTask(retrieval.fetchUpsertGeneralSettings(context()));

    EXPECT_FALSE(registry->get<GeneralSettingBloc>().isSettingEnabled(QStringLiteral("blind_cashup")));
    // The flag could answer false with the record still stored, so the box is checked too.
    EXPECT_TRUE(reopened<GeneralSetting>(QStringLiteral("generalSettingBox")).empty());
}

TEST_F(DeletedRecordsTest, AGrantedAgainLinkIsNotTakenAwayByItsDeletedPredecessor) {
    // A permission withdrawn and granted again: the back end lists the old link deleted beside the
    // new one, and both have the same user and permission.
    store<UserPermission>("userPermissionBox", [](UserPermission &l) {
        l.guid = QStringLiteral("old");
        l.userGuid = QStringLiteral("u-1");
        l.permissionGuid = QStringLiteral("allow-sale");
    });
    // The deleted link is put first and the live one after it. Removing by user and permission
    // instead of by link would hit the new one as well.
    deletedAtBackEnd(QStringLiteral("userpermissions"), Json{{"guid", "old"}, {"uguid", "u-1"}, {"pguid", "allow-sale"}});
    backend.data().put(QStringLiteral("userpermissions"),
                       Json{{"guid", "new"}, {"uguid", "u-1"}, {"pguid", "allow-sale"}});

    runTask(retrieval.fetchUpsertUserPermissions(context(), QStringLiteral("u-1")));

    // Two would mean that the old link stayed beside the new one, none that the deletion took the
    // new one along.
    ASSERT_EQ(box<UserPermission>("userPermissionBox").length(), 1);
    // Checks the permission and not the guid, so the test leaves open under which guid the
    // remaining link is stored.
    EXPECT_EQ(box<UserPermission>("userPermissionBox").values().front()->permissionGuid,
              QStringLiteral("allow-sale"));
}

// The first fill of an empty box reads the whole list: what it names deleted stays out.
TEST_F(DeletedRecordsTest, AnEmptyBoxIsFilledWithoutTheDeletedRecords) {
    // Unlike ListCase it needs no function to store a known record, since the boxes start empty.
    // stored takes no argument because its lambdas capture the running test.
    struct FullCase {
        const char *identifier;
        const char *collection;
        Json owner;
        std::function<QStringList()> stored;
    };
    // The identifier is what fetchData() is called with and can differ from the collection's name:
    // "order" reads supplierorder, "stocktake" reads stocktake.
    const std::vector<FullCase> cases = {
        {"tender", "tenders", Json{{"sguid", "s-1"}, {"basket_guid", "b-1"}, {"amount", "10.00"}},
         [&] { return guidsIn<Tender>(QStringLiteral("tenderBox")); }},
        {"basket", "baskets", Json{{"sguid", "s-1"}, {"status", 2}, {"note", "Table 4"}},
         [&] { return guidsIn<Basket>(QStringLiteral("basketBox")); }},
        {"cashup", "cashups", Json{{"sguid", "s-1"}},
         [&] { return guidsIn<CashUp>(QStringLiteral("cashUpBox")); }},
        {"stocktake", "stocktake", Json{{"sguid", "s-1"}},
         [&] { return guidsIn<StockTake>(QStringLiteral("stockTakeBox")); }},
        {"order", "supplierorder", Json{{"sguid", "s-1"}, {"type", 1}},
         [&] { return guidsIn<SupplierOrder>(QStringLiteral("supplierOrderBox")); }},
        {"product", "products", Json{{"cguid", "c-1"}, {"name", "Tea"}},
         [&] { return guidsIn<Product>(QStringLiteral("productBox")); }},
        {"category", "categories", Json{{"cguid", "c-1"}, {"name", "Drinks"}},
         [&] { return guidsIn<VCategory>(QStringLiteral("categoryBox")); }},
        {"brand", "brands", Json{{"cguid", "c-1"}, {"name", "Acme"}},
         [&] { return guidsIn<Brand>(QStringLiteral("brandBox")); }},
    };
    storeStamps();
    for (const FullCase &each : cases) {
        SCOPED_TRACE(each.identifier);
        const QString collection = QString::fromLatin1(each.collection);
        Json deleted = each.owner;
        // Only the prefix tells the two records apart, as in gone-tenders and live-tenders; the
        // other fields are the same, so it must be the deletion that keeps one out.
        deleted["guid"] = std::string("gone-") + each.collection;
        deletedAtBackEnd(collection, deleted);
        Json live = each.owner;
        live["guid"] = std::string("live-") + each.collection;
        backend.data().put(collection, live);

        runTask(retrieval.fetchData(QString::fromLatin1(each.identifier), context()));

        // The exact list is compared, so the test fails both when the deleted record gets in and
        // when the fill brings nothing. Each kind fills its own box, so the order of the cases
        // does not matter here.
        EXPECT_EQ(each.stored(), QStringList{QStringLiteral("live-") + collection});
    }
}

} // namespace
} // namespace vantro
