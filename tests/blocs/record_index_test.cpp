// The stores' hash index over a real box: when it rebuilds, and what it hands out after writes of
// its own store, writes of others and changes made in memory.
#include "blocs/record_index.h"
#include "catalogue_store_fixture.h"
#include "platform/errors.h"
#include "support/event_wait.h"

namespace vantro {
namespace {

class RecordIndexTest : public test::CatalogueStoreTest {
protected:
    db::Box<Product> products() { return box<Product>("productBox"); }

    std::shared_ptr<Product> make(const QString &guid, std::optional<QString> sku) {
        return test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.sku = sku;
        });
    }

    void SetUp() override {
        CatalogueStoreTest::SetUp();
        freshIndex();
    }
    void freshIndex() {
        m_index = std::make_unique<RecordIndex<Product>>(
            products(), std::vector<RecordIndex<Product>::KeyOf>{[](const Product &p) { return p.guid; },
                                                                 [](const Product &p) { return p.sku; }});
    }
    void TearDown() override {
        m_index.reset();
        CatalogueStoreTest::TearDown();
    }
    RecordIndex<Product> &index() { return *m_index; }
    std::unique_ptr<RecordIndex<Product>> m_index;

    // More products than one share of a rebuild: g-0 ... g-19999, a hundred skus each 200 times.
    std::vector<std::shared_ptr<Product>> addLarge() {
        std::vector<std::shared_ptr<Product>> made;
        for (int i = 0; i < 20000; ++i)
            made.push_back(make(QStringLiteral("g-%1").arg(i), QStringLiteral("sku-%1").arg(i % 100)));
        products().addAll(made);
        return made;
    }

    static QStringList guids(const std::vector<std::shared_ptr<Product>> &records) {
        QStringList out;
        for (const auto &r : records)
            out.append(r->guid.value_or("none"));
        return out;
    }
};

TEST_F(RecordIndexTest, ReportedWritesKeepTheIndexWithoutRebuilding) {
    for (int i = 0; i < 4; ++i)
        products().add(make(QStringLiteral("g-%1").arg(i), QStringLiteral("sku-%1").arg(i % 2)));
    EXPECT_EQ(guids(index().find(1, "sku-1")), (QStringList{"g-1", "g-3"}));
    EXPECT_EQ(index().builds(), 1);

    // Adds, saves that move a record to another key text, and removes, each reported.
    auto added = make("g-4", QStringLiteral("sku-1"));
    quint64 before = index().changeCount();
    products().add(added);
    index().noteWritten(added, before);

    auto first = index().first(0, "g-0");
    first->sku = QStringLiteral("sku-1");
    before = index().changeCount();
    first->save();
    index().noteWritten(first, before);

    auto third = index().first(0, "g-3");
    before = index().changeCount();
    third->remove();
    index().noteRemoved(third.get(), before);

    EXPECT_EQ(guids(index().find(1, "sku-1")), (QStringList{"g-0", "g-1", "g-4"})); // box order
    EXPECT_EQ(guids(index().find(1, "sku-0")), QStringList{"g-2"});
    EXPECT_FALSE(index().first(0, "g-3"));
    EXPECT_EQ(index().builds(), 1);

    // Writes nobody reported, or two writes reported as one, are caught up by the keys the box
    // wrote since: another store adds, saves a record under a new text, replaces and removes.
    products().add(make("g-5", QStringLiteral("sku-0")));
    EXPECT_EQ(guids(index().find(1, "sku-0")), (QStringList{"g-2", "g-5"}));
    before = index().changeCount();
    auto six = make("g-6", std::nullopt);
    products().add(six);
    products().add(make("g-7", std::nullopt));
    index().noteWritten(six, before);
    EXPECT_TRUE(index().first(0, "g-7"));
    auto two = index().first(0, "g-2");
    two->sku = QStringLiteral("sku-1");
    two->save();
    two->sku = QStringLiteral("sku-0"); // written twice between two look-ups
    two->save();
    two->sku = QStringLiteral("sku-1");
    two->save();
    products().put(*index().first(0, "g-4")->key(), make("g-44", QStringLiteral("sku-0")));
    index().first(0, "g-1")->remove();
    EXPECT_EQ(guids(index().find(1, "sku-1")), (QStringList{"g-0", "g-2"}));
    EXPECT_EQ(guids(index().find(1, "sku-0")), (QStringList{"g-44", "g-5"}));
    EXPECT_FALSE(index().first(0, "g-4"));
    EXPECT_FALSE(index().first(0, "g-1"));
    EXPECT_EQ(index().builds(), 1);

    // More writes than the box remembers, or than are worth relisting one by one: a rebuild.
    std::vector<std::shared_ptr<Product>> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(make(QStringLiteral("m-%1").arg(i), QStringLiteral("sku-m")));
    products().addAll(many);
    EXPECT_EQ(index().find(1, "sku-m").size(), 100u);
    EXPECT_EQ(index().builds(), 2);
}

// A key that lists no record when the index is built (a product's parent, which only variants
// have) holds no texts until writes bring the first ones, reported or caught up; a record changed
// in memory is not found under its old text meanwhile, and a rebuild that finds none again lets go.
TEST_F(RecordIndexTest, AKeyThatListsNoRecordTakesItsFirstTextsFromWrites) {
    for (int i = 0; i < 3; ++i)
        products().add(make(QStringLiteral("g-%1").arg(i), std::nullopt));
    EXPECT_TRUE(index().find(1, "sku-a").empty());
    EXPECT_EQ(guids(index().find(0, "g-1")), QStringList{"g-1"});
    EXPECT_EQ(index().builds(), 1);

    auto one = index().first(0, "g-1");
    one->sku = QStringLiteral("sku-a");
    quint64 before = index().changeCount();
    one->save();
    index().noteWritten(one, before);
    EXPECT_EQ(guids(index().find(1, "sku-a")), QStringList{"g-1"});

    auto added = make("g-3", QStringLiteral("sku-a"));
    before = index().changeCount();
    products().add(added);
    index().noteWritten(added, before);
    EXPECT_EQ(guids(index().find(1, "sku-a")), (QStringList{"g-1", "g-3"}));

    one->sku = QStringLiteral("sku-b"); // changed in memory only
    EXPECT_EQ(guids(index().find(1, "sku-a")), QStringList{"g-3"});
    EXPECT_TRUE(index().find(1, "sku-b").empty());
    before = index().changeCount();
    one->save();
    index().noteWritten(one, before);
    EXPECT_EQ(guids(index().find(1, "sku-b")), QStringList{"g-1"});

    auto zero = index().first(0, "g-0"); // written by another store: caught up
    zero->sku = QStringLiteral("sku-b");
    zero->save();
    before = index().changeCount();
    added->remove();
    index().noteRemoved(added.get(), before);
    EXPECT_EQ(guids(index().find(1, "sku-b")), (QStringList{"g-0", "g-1"}));
    EXPECT_TRUE(index().find(1, "sku-a").empty());
    EXPECT_EQ(guids(index().find(0, "g-2")), QStringList{"g-2"});
    EXPECT_FALSE(index().first(0, "g-3"));
    EXPECT_EQ(index().builds(), 1);

    // Built again over records none of which has a sku: nothing is found under the old texts.
    std::vector<std::shared_ptr<Product>> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(make(QStringLiteral("m-%1").arg(i), std::nullopt));
    products().addAll(many);
    zero->sku.reset();
    zero->save();
    one->sku.reset();
    one->save();
    EXPECT_TRUE(index().find(1, "sku-b").empty());
    EXPECT_EQ(guids(index().find(0, "m-7")), QStringList{"m-7"});
    EXPECT_EQ(index().builds(), 2);
    auto late = make("late", QStringLiteral("sku-c"));
    before = index().changeCount();
    products().add(late);
    index().noteWritten(late, before);
    EXPECT_EQ(guids(index().find(1, "sku-c")), QStringList{"late"});
}

// Thousands of writes by another store, more than a few thousand keys: caught up by them alone.
TEST_F(RecordIndexTest, ManyForeignWritesAreCaughtUpWithoutARebuild) {
    constexpr int kCount = 80000;
    std::vector<std::shared_ptr<Product>> made;
    for (int i = 0; i < kCount; ++i)
        made.push_back(make(QStringLiteral("g-%1").arg(i), QStringLiteral("sku-%1").arg(i % 1000)));
    products().addAll(made);
    ASSERT_EQ(index().first(0, "g-5"), made[5]);
    EXPECT_EQ(index().builds(), 1);

    for (int i = 0; i < 4500; ++i) {
        if (i % 9 == 0) {
            made[size_t(i)]->remove();
            continue;
        }
        made[size_t(i)]->sku = QStringLiteral("moved-%1").arg(i % 3);
        made[size_t(i)]->save();
    }
    products().add(make("g-new", QStringLiteral("moved-0")));
    EXPECT_FALSE(index().first(0, "g-9"));
    EXPECT_EQ(index().first(0, "g-10"), made[10]);
    EXPECT_EQ(index().find(1, "moved-1").size(), 1500u);
    EXPECT_EQ(index().find(1, "moved-0").size(), 1001u); // less those removed, with the one added
    EXPECT_EQ(index().find(1, "moved-0").back()->guid, QStringLiteral("g-new"));
    EXPECT_EQ(index().find(1, "sku-5").size(), 75u); // 80 less the five written
    EXPECT_EQ(index().builds(), 1);
}

TEST_F(RecordIndexTest, RecordsChangedInMemoryOrGoneAreNotHandedOut) {
    auto a = make("g-a", QStringLiteral("A"));
    auto b = make("g-b", QStringLiteral("B"));
    products().add(a);
    products().add(b);
    ASSERT_EQ(index().first(1, "A"), a);

    // Changed in memory, not saved: no longer found under its old text.
    a->sku = QStringLiteral("B");
    EXPECT_FALSE(index().first(1, "A"));
    EXPECT_EQ(index().first(1, "B"), b);
    a->save();
    EXPECT_EQ(guids(index().find(1, "B")), (QStringList{"g-a", "g-b"}));

    // Replaced under its key by another object, or the box cleared.
    auto c = make("g-b", QStringLiteral("C"));
    const quint64 before = index().changeCount();
    products().putAt(1, c);
    index().noteWritten(c, before);
    EXPECT_EQ(index().first(0, "g-b"), c);
    EXPECT_EQ(guids(index().find(1, "B")), QStringList{"g-a"});
    products().clear();
    EXPECT_FALSE(index().first(0, "g-a"));

    // A closed box fails the look-up as a read of it would.
    products().close();
    EXPECT_THROW(index().first(0, "g-a"), DbError);
}

TEST_F(RecordIndexTest, AKeyFirstAskedForAfterWritesListsAsTheWritesLeftIt) {
    for (int i = 0; i < 4; ++i)
        products().add(make(QStringLiteral("g-%1").arg(i), QStringLiteral("sku-%1").arg(i % 2)));
    ASSERT_TRUE(index().first(0, "g-0")); // only the guids asked for so far
    EXPECT_EQ(index().builds(), 1);

    // Before anybody asks by sku: one record changed in memory only, one saved under a new sku,
    // one removed and one added in its place, each reported; one added by another store.
    index().first(0, "g-1")->sku = QStringLiteral("sku-0");
    auto zero = index().first(0, "g-0");
    zero->sku = QStringLiteral("sku-1");
    quint64 before = index().changeCount();
    zero->save();
    index().noteWritten(zero, before);
    auto two = index().first(0, "g-2");
    before = index().changeCount();
    two->remove();
    index().noteRemoved(two.get(), before);
    auto added = make("g-4", QStringLiteral("sku-1")); // listed in the removed record's place
    before = index().changeCount();
    products().add(added);
    index().noteWritten(added, before);
    products().add(make("g-5", QStringLiteral("sku-1")));

    // The sku texts are those the records were listed under, in box order.
    EXPECT_EQ(guids(index().find(1, "sku-1")), (QStringList{"g-0", "g-3", "g-4", "g-5"}));
    EXPECT_TRUE(index().find(1, "sku-0").empty()); // g-1's change is not saved
    EXPECT_FALSE(index().first(0, "g-2"));
    EXPECT_EQ(index().first(0, "g-4"), added);
    EXPECT_EQ(index().builds(), 1);

    // Once saved it is found under its new text; saved back, before the records after it.
    auto one = index().first(0, "g-1");
    before = index().changeCount();
    one->save();
    index().noteWritten(one, before);
    EXPECT_EQ(guids(index().find(1, "sku-0")), QStringList{"g-1"});
    one->sku = QStringLiteral("sku-1");
    before = index().changeCount();
    one->save();
    index().noteWritten(one, before);
    EXPECT_EQ(guids(index().find(1, "sku-1")), (QStringList{"g-0", "g-1", "g-3", "g-4", "g-5"}));
    EXPECT_TRUE(index().find(1, "sku-0").empty());
    EXPECT_EQ(index().builds(), 1);
}


TEST_F(RecordIndexTest, PreparedStepByStepThenWritesAreCaughtUpWithoutARebuild) {
    EXPECT_FALSE(index().prepareStep({0, 1})); // an empty box: nothing to make
    for (int i = 0; i < 6; ++i)
        products().add(make(QStringLiteral("g-%1").arg(i), QStringLiteral("sku-%1").arg(i % 3)));

    // Brought up to date, then a table a step: three steps for two keys, one rebuild.
    EXPECT_TRUE(index().prepareStep({0, 1}));
    EXPECT_EQ(index().builds(), 1);
    EXPECT_TRUE(index().prepareStep({0, 1}));
    EXPECT_FALSE(index().prepareStep({0, 1}));
    EXPECT_FALSE(index().prepareStep({0, 1}));

    // Writes after the preparing, by another store: the first look-ups find them, by either key,
    // with no rebuild.
    auto moved = index().first(0, "g-4");
    moved->sku = QStringLiteral("sku-0");
    moved->save();
    products().add(make("g-new", QStringLiteral("sku-2")));
    EXPECT_EQ(guids(index().find(1, "sku-0")), (QStringList{"g-0", "g-3", "g-4"}));
    EXPECT_EQ(guids(index().find(1, "sku-2")), (QStringList{"g-2", "g-5", "g-new"}));
    EXPECT_EQ(index().first(0, "g-new")->sku, QStringLiteral("sku-2"));
    EXPECT_EQ(index().builds(), 1);

    // Written again since: a step brings it up to date, and nothing is left to make.
    products().add(make("g-7", QStringLiteral("sku-1")));
    EXPECT_FALSE(index().prepareStep({0, 1}));
    EXPECT_EQ(guids(index().find(1, "sku-1")), (QStringList{"g-1", "g-7"}));
    EXPECT_EQ(index().builds(), 1);
}

// A large box: its tables made on threads of their own from a copy of the texts, while writes
// reported by the store, writes by others and a remove and add in another place go on; each write
// is found as it left the records once the tables are taken up, by a step or by a look-up.
TEST_F(RecordIndexTest, TablesMadeOnThreadsTakeUpTheWritesMadeMeanwhile) {
    const std::vector<std::shared_ptr<Product>> made = addLarge();

    for (const bool byLookUp : {false, true}) {
        if (byLookUp) // another index, looked up before its steps are done
            freshIndex();
        ASSERT_TRUE(index().prepareStep({0, 1})); // brought up to date
        const qsizetype builds = index().builds();
        ASSERT_TRUE(index().prepareStep({0, 1})); // the guids' table under way
        ASSERT_TRUE(index().prepareStep({0, 1})); // the skus' table under way

        // A reported save under a new sku, a write by another store, a remove and an add.
        auto saved = made[size_t(byLookUp ? 11 : 10)];
        saved->sku = QStringLiteral("moved");
        quint64 before = index().changeCount();
        saved->save();
        index().noteWritten(saved, before);
        made[20]->sku = QStringLiteral("moved");
        made[20]->save();
        auto gone = made[size_t(byLookUp ? 31 : 30)];
        before = index().changeCount();
        gone->remove();
        index().noteRemoved(gone.get(), before);
        auto added = make(byLookUp ? "g-new-2" : "g-new", QStringLiteral("moved"));
        before = index().changeCount();
        products().add(added);
        index().noteWritten(added, before);

        if (!byLookUp)
            ASSERT_TRUE(test::waitFor([&] { return !index().prepareStep({0, 1}); }, 60000));
        EXPECT_EQ(index().first(0, gone->guid.value()), nullptr);
        EXPECT_EQ(index().first(0, added->guid.value()), added);
        const QStringList moved = guids(index().find(1, "moved"));
        EXPECT_TRUE(moved.contains(saved->guid.value()));
        EXPECT_TRUE(moved.contains(QStringLiteral("g-20")));
        EXPECT_EQ(moved.last(), added->guid.value()); // box order: the add comes last
        EXPECT_FALSE(guids(index().find(1, "sku-10")).contains(QStringLiteral("g-10")));
        EXPECT_EQ(index().find(1, "sku-5").size(), 200u);
        EXPECT_EQ(index().first(0, "g-19999"), made.back());
        EXPECT_FALSE(index().prepareStep({0, 1}));
        EXPECT_EQ(index().builds(), builds);
    }
}

// A large box written by another store after its steps were done: the next step starts the
// look-ups that catching up needs on their thread and leaves the catch-up to a later step, so that
// no step makes them in its turn; the writes are then found as they left the records.
TEST_F(RecordIndexTest, StepsAfterForeignWritesMakeTheCatchUpsLookUpsOnAThread) {
    const std::vector<std::shared_ptr<Product>> made = addLarge();
    ASSERT_TRUE(test::waitFor([&] { return !index().prepareStep({0, 1}); }, 60000));

    made[7]->sku = QStringLiteral("moved");
    made[7]->save();
    made[8]->remove();
    auto added = make("g-new", QStringLiteral("moved"));
    products().add(added);
    EXPECT_TRUE(index().prepareStep({0, 1})); // the look-ups under way, the catch-up still to come
    ASSERT_TRUE(test::waitFor([&] { return !index().prepareStep({0, 1}); }, 60000));
    EXPECT_FALSE(index().preparingWrites());
    EXPECT_EQ(guids(index().find(1, "moved")), (QStringList{"g-7", "g-new"}));
    EXPECT_EQ(index().first(0, "g-8"), nullptr);
    EXPECT_EQ(index().find(1, "sku-7").size(), 199u);
    EXPECT_EQ(index().builds(), 1);

    // Later writes, reported or not, use the look-ups made then.
    const quint64 before = index().changeCount();
    made[9]->sku = QStringLiteral("moved");
    made[9]->save();
    index().noteWritten(made[9], before);
    made[10]->remove();
    EXPECT_FALSE(index().prepareStep({0, 1}));
    EXPECT_EQ(guids(index().find(1, "moved")), (QStringList{"g-7", "g-9", "g-new"}));
    EXPECT_EQ(index().first(0, "g-10"), nullptr);
    EXPECT_EQ(index().builds(), 1);
}

// A large box's entries are read in shares: keyed by numbers or by texts, with values that hold no
// record among them, the index lists every record once, in box order, and takes writes after.
TEST_F(RecordIndexTest, ALargeBoxWithEmptyValuesIsListedInBoxOrderByEitherKind) {
    for (const bool textKeys : {false, true}) {
        products().clear();
        std::vector<std::shared_ptr<Product>> made;
        db::KeyedValues entries;
        for (int i = 0; i < 20000; ++i) {
            const db::Key key = textKeys ? db::Key(QStringLiteral("k-%1").arg(i, 5, 10, QLatin1Char('0'))) : db::Key(quint32(i + 1));
            if (i % 997 == 5) { // no record here
                entries.emplace_back(key, db::Value());
                continue;
            }
            made.push_back(make(QStringLiteral("g-%1").arg(i), QStringLiteral("sku-%1").arg(i % 100)));
            entries.emplace_back(key, db::Value(std::static_pointer_cast<db::Record>(made.back())));
        }
        products().base().putAll(std::move(entries));
        freshIndex();

        const auto inBoxOrder = index().find(1, "sku-5");
        ASSERT_EQ(inBoxOrder.size(), 199u) << textKeys; // g-5 holds no record
        EXPECT_EQ(inBoxOrder.front()->guid, QStringLiteral("g-105"));
        EXPECT_EQ(inBoxOrder.back()->guid, QStringLiteral("g-19905"));
        EXPECT_EQ(index().first(0, "g-5"), nullptr);
        EXPECT_EQ(index().first(0, "g-19999"), made.back());
        auto moved = made[3];
        moved->sku = QStringLiteral("moved");
        const quint64 before = index().changeCount();
        moved->save();
        index().noteWritten(moved, before);
        made[4]->remove();
        EXPECT_EQ(guids(index().find(1, "moved")), QStringList{"g-3"});
        EXPECT_EQ(index().first(0, "g-4"), nullptr);
        EXPECT_EQ(index().builds(), 1);
    }
}

// A large box's look-ups for writes made on a thread of their own (prepareWrites): the writes that
// come while it may still run, reported or not, and a rebuild after many foreign writes, wait for
// it and leave the tables as the writes left the records.
TEST_F(RecordIndexTest, WritesAfterLookUpsMadeOnAThreadAreListedAsTheyLeftTheRecords) {
    const std::vector<std::shared_ptr<Product>> made = addLarge();

    for (const bool reported : {true, false}) {
        freshIndex();
        index().prepareWrites();
        EXPECT_EQ(index().builds(), 1);
        if (!reported) // the loading page waits until the thread has made them
            EXPECT_TRUE(test::waitFor([&] { return !index().preparingWrites(); }, 30000));
        auto saved = made[size_t(reported ? 10 : 11)];
        saved->sku = QStringLiteral("moved");
        quint64 before = index().changeCount();
        saved->save();
        if (reported)
            index().noteWritten(saved, before);
        auto gone = made[size_t(reported ? 30 : 31)];
        before = index().changeCount();
        gone->remove();
        if (reported)
            index().noteRemoved(gone.get(), before);
        auto added = make(reported ? "g-new" : "g-new-2", QStringLiteral("moved"));
        products().add(added);

        EXPECT_EQ(index().first(0, gone->guid.value()), nullptr);
        EXPECT_EQ(index().first(0, added->guid.value()), added);
        EXPECT_EQ(guids(index().find(1, "moved")), (QStringList{saved->guid.value(), added->guid.value()}));
        EXPECT_EQ(index().find(1, "sku-5").size(), 200u);
        EXPECT_EQ(index().builds(), 1);
        saved->sku = QStringLiteral("sku-%1").arg(reported ? 10 : 11);
        saved->save();
        added->remove();
    }

    // Prepared again after a rebuild, and rebuilt again while the look-ups may be under way.
    freshIndex();
    index().prepareWrites();
    std::vector<std::shared_ptr<Product>> more;
    for (int i = 0; i < 8000; ++i)
        more.push_back(make(QStringLiteral("more-%1").arg(i), QStringLiteral("more")));
    products().addAll(more);
    EXPECT_EQ(index().find(1, "more").size(), 8000u);
    EXPECT_EQ(index().builds(), 2);
    index().prepareWrites();
    auto last = more.back();
    last->sku = QStringLiteral("last");
    const quint64 before = index().changeCount();
    last->save();
    index().noteWritten(last, before);
    EXPECT_EQ(guids(index().find(1, "last")), QStringList{"more-7999"});
    EXPECT_EQ(index().builds(), 2);
}

} // namespace
} // namespace vantro
