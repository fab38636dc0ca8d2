// The stock-document lists' search over real boxes: the types and deletions it leaves out, the
// order, the texts it finds documents by and shows, and those texts made afresh after a change.
#include "blocs/catalogue_store_fixture.h"
#include "models/community.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "shell/supplier_order_search.h"

using namespace vantro;

namespace {

// Runs the stock-document search against stored records and compares the guids it returns, in
// order. document() stores a record with a predictable name and date, and find() runs one search
// and hands back the guids. The single test builds on one set of stores from top to bottom: the
// table of searches comes first, then a site is renamed, then a document is added. The later steps
// count on the earlier searches having run, since they check that texts already made are replaced.
class SupplierOrderSearchTest : public test::CatalogueStoreTest {
protected:
    // The base sets up `database`, so it goes first; these boxes must be open before document() or
    // the search uses them.
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        database->openBox<Community>("communityBox");
        database->openBox<SupplierOrder>("supplierOrderBox");
        database->openBox<SupplierOrderLine>("supplierOrderLineBox");
    }

    // The day in May 2024 is what sets the order between documents, as the time is 13:45:10 for
    // all. `more` runs last, so it can override any default, as "o3" does when it clears its date.
    std::shared_ptr<SupplierOrder> document(const char *guid, qint64 type, int day,
                                            const std::function<void(SupplierOrder &)> &more = {}) {
        return stored<SupplierOrder>("supplierOrderBox", [&](SupplierOrder &d) {
            d.guid = QString::fromLatin1(guid);
            d.type = type;
            d.name = QStringLiteral("DOC-") + QString::fromLatin1(guid);
            d.updatedAt = QDateTime(QDate(2024, 5, day), QTime(13, 45, 10));
            if (more)
                more(d);
        });
    }
    // Guids come back in the order the search lists them, with "?" for a document without one.
    // `sites` says whether site names are searched too.
    QStringList find(const std::vector<qint64> &types, const char *text, bool sites = false) {
        QStringList found;
        int calls = 0;
        // The callback writes to locals of find(), so it must run before find() returns. The check
        // for exactly one call also catches a search that would answer later.
        filterStoredSupplierOrders(
            *registry,
            [&](std::vector<std::shared_ptr<SupplierOrder>> list) {
                ++calls;
                for (const auto &d : list)
                    found << d->guid.value_or(QStringLiteral("?"));
            },
            types, QString::fromLatin1(text), sites);
        EXPECT_EQ(calls, 1);
        return found;
    }
};

TEST_F(SupplierOrderSearchTest, StoredDocumentsAreFoundByTypeTextAndSiteFromTextsKeptUntilAStoreChanges) {
    stored<Community>("communityBox", [](Community &c) {
        c.guid = QStringLiteral("sup-1");
        c.type = QStringLiteral("1");
        c.name = QStringLiteral("Acme Supplies");
    });
    stored<Site>("siteBox", [](Site &s) {
        s.guid = QStringLiteral("s1");
        s.name = QStringLiteral("Harbour");
    });
    const auto order = document("o1", 1, 1, [](SupplierOrder &d) { d.supplierGuid = QStringLiteral("sup-1"); });
    // Day 3 would put this one ahead of "o1" among the type 1 documents, so its absence from the
    // first row is due to the deletion.
    document("o2", 1, 3, [](SupplierOrder &d) { d.deletedAt = QDateTime::currentDateTime(); });
    document("o3", 1, 2, [](SupplierOrder &d) { d.updatedAt.reset(); });
    document("r1", 2, 4);
    document("i1", 5, 5, [](SupplierOrder &d) { d.supplierGuid = QStringLiteral("null"); });
    const auto transfer =
        document("t1", 4, 6, [](SupplierOrder &d) { d.receivingLocationGuid = QStringLiteral("s1"); });

    // Documents come newest first: in the fourth row "t1" is day 6, "i1" day 5, "r1" day 4 and
    // "o1" day 1, while "o3" has no date text to match. Case is ignored, so "ACME" finds "Acme
    // Supplies". "harb" finds the transfer only with the site flag on. For "o12024", the name
    // "DOC-o1" and the date "2024-05-01" would match if they were joined without a break.
    const std::vector<std::tuple<std::vector<qint64>, const char *, bool, QStringList>> table{
        {{1}, "", false, {"o1", "o3"}}, // not deleted; undated last
        {{2, 5}, "", false, {"i1", "r1"}},
        {{1}, "ACME", false, {"o1"}},
        {{1, 2, 4, 5}, " at 13:45", false, {"t1", "i1", "r1", "o1"}},
        {{4}, "harb", false, {}},
        {{4}, "harb", true, {"t1"}},
        {{1}, "o12024", false, {}}, // no match runs from one field into the next
        {{5}, "null", false, {}}, // a supplier guid "null" names no supplier
    };
    for (const auto &[types, text, sites, expected] : table)
        EXPECT_EQ(find(types, text, sites), expected) << text;

    // The transfer names a receiving site but no sending one, so the sending name is empty.
    const SupplierOrderTexts texts = supplierOrderTexts(*registry, *transfer);
    EXPECT_EQ(texts.dateText, "2024-05-06 at 13:45:10");
    EXPECT_EQ(texts.receivingSiteName, "Harbour");
    EXPECT_EQ(texts.sendingSiteName, "");
    EXPECT_EQ(supplierOrderTexts(*registry, *order).supplierName, "Acme Supplies");
    // A renamed site is found and shown by its new name once it is saved.
    auto site = box<Site>("siteBox").values()[0];
    site->name = QStringLiteral("Quay");
    site->save();
    // The table's searches already used this transfer's texts under "Harbour", so a match on
    // "quay" shows they were made again after the save.
    EXPECT_EQ(find({4}, "quay", true), QStringList{"t1"});
    EXPECT_EQ(supplierOrderTexts(*registry, *transfer).receivingSiteName, "Quay");
    // A new document is listed at once.
    document("t2", 4, 7);
    EXPECT_EQ(find({4}, ""), (QStringList{"t2", "t1"}));
}

} // namespace
