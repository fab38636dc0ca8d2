// The count of unsent records over real boxes: read a slice at a time, then kept in step by the
// boxes' writes, and right whenever it is asked.
#include "retrieval_fixture.h"
#include "sync/unsent_records.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

class UnsentCountTest : public test::RetrievalFixture {
protected:
    // Products stored as the back end sent them, but every `unsentEvery`-th, which waits to go.
    void storeProducts(int count, int unsentEvery) {
        std::vector<std::shared_ptr<Product>> products;
        for (int i = 0; i < count; ++i)
            products.push_back(product(QStringLiteral("p-%1").arg(m_next++), i % unsentEvery == 0));
        productBox().addAll(products);
    }

    static std::shared_ptr<Product> product(const QString &guid, bool unsent) {
        auto p = std::make_shared<Product>();
        p->guid = guid;
        p->name = QStringLiteral("Tea");
        p->live = QStringLiteral("1");
        p->isSynced = !unsent;
        p->isUploaded = !unsent;
        return p;
    }

    db::Box<Product> productBox() { return box<Product>("productBox"); }

    // The unsent products, counted from the box itself.
    qsizetype unsentInBox() {
        qsizetype n = 0;
        for (const auto &p : productBox().values())
            n += !p->isSynced && !p->isUploaded && p->live == QStringLiteral("1") && !p->deletedAt;
        return n;
    }

    // A write of every kind that moves the records along or changes what is unsent: records sent
    // and made unsent on both sides of where a look stands, some deleted, some added.
    void writeAround(int step) {
        db::Box<Product> products = productBox();
        const qsizetype length = products.length();
        const auto flip = [&](qsizetype position) {
            auto p = products.valueAt(position);
            p->isSynced = !p->isSynced;
            p->isUploaded = p->isSynced;
            p->save();
        };
        flip((step * 37) % length);
        flip(length - 1 - (step * 53) % length);
        products.deleteAll({products.keyAt((step * 11) % length), products.keyAt(length / 2)});
        products.add(product(QStringLiteral("added-%1").arg(step), step % 2 == 0));
    }

    int m_next = 0;
};

// However the writes fall between the slices of the first look, the count it ends with is the
// box's; so is a count that comes while the look is under way, which reads the rest at once.
TEST_F(UnsentCountTest, WritesDuringTheFirstLookAreCounted) {
    storeProducts(3000, 7);
    for (const int countAfter : {1, 5, 20, -1}) {
        SCOPED_TRACE(countAfter);
        UnsentCount unsent(*registry);
        int slices = 0;
        while (unsent.lookAhead(0)) {
            writeAround(slices++);
            if (slices == countAfter)
                break;
        }
        // Broken off while the look was under way, or after it read the whole box in many slices.
        ASSERT_EQ(slices, countAfter < 0 ? slices : countAfter);
        ASSERT_GT(slices, countAfter < 0 ? 5 : 0);
        EXPECT_EQ(unsent.count(), unsentInBox());
        writeAround(slices);
        EXPECT_EQ(unsent.count(), unsentInBox());
        EXPECT_FALSE(unsent.lookAhead(0));
    }
}

// A re-fetch stores more records than the box remembers the keys of, in writes of 500 or in one;
// a clear and a refill tell the count nothing: it stays right after each.
TEST_F(UnsentCountTest, ARefetchAndAClearLeaveTheCountRight) {
    storeProducts(6000, 5);
    UnsentCount unsent(*registry);
    ASSERT_EQ(unsent.count(), 1200);

    db::Box<Product> products = productBox();
    ASSERT_GT(products.length(), products.base().rememberedKeys());
    db::Box<Product>::Entries batch;
    for (qsizetype i = 0; i < products.length(); ++i) {
        auto p = products.valueAt(i);
        p->isSynced = p->isUploaded = i % 3 != 0;
        batch.emplace_back(products.keyAt(i), p);
        if (batch.size() == 500) {
            products.putAll(batch);
            batch.clear();
        }
    }
    products.putAll(batch);
    EXPECT_EQ(unsent.count(), 2000);
    EXPECT_EQ(unsent.count(), unsentInBox());

    // All in one write, more than the box remembers.
    db::Box<Product>::Entries all;
    for (qsizetype i = 0; i < products.length(); ++i) {
        auto p = products.valueAt(i);
        p->isSynced = p->isUploaded = i % 4 != 0;
        all.emplace_back(products.keyAt(i), p);
    }
    products.putAll(all);
    EXPECT_EQ(unsent.count(), 1500);

    products.clear();
    EXPECT_EQ(unsent.count(), 0);
    storeProducts(10, 2);
    EXPECT_EQ(unsent.count(), 5);
    EXPECT_EQ(unsent.count(), unsentInBox());
}

} // namespace
} // namespace vantro
