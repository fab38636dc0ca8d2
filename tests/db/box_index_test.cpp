// The index against std::map under a long random mix of puts and removes, with look-ups by key
// and by position and the tree's own invariants checked along the way.
#include "db/box_index.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace vantro::db;

namespace {
// Integers run from 0 to 2999 and texts from "0" to "499", at most 3500 different keys for 30000
// steps, so many steps meet a key already present.
Key keyFor(std::mt19937 &random) {
    // Mostly integer keys over a range that makes replacements and removals common, some texts.
    const quint32 n = random() % 3000;
    if (random() % 8 == 0)
        return QString::number(n % 500);
    return n;
}
} // namespace

TEST(BoxIndexTest, MatchesAnOrderedMapUnderRandomChanges) {
    // The fixed seed gives the same sequence on every run, so a failing step can be reproduced.
    std::mt19937 random(20240611);
    BoxIndex index;
    // The map must sort with the index's own key order, or the comparisons by position below would
    // mean nothing.
    std::map<Key, qint64, KeyLess> model;
    for (int step = 0; step < 30000; ++step) {
        const Key key = keyFor(random);
        // Grow for the first half, then shrink, so that merges and borrows run as well as splits.
        const bool grow = step < 15000 ? random() % 4 != 0 : random() % 4 == 0;
        if (grow) {
            // The step number makes every stored value unique, so a returned old entry shows
            // exactly which put it came from.
            const qint64 value = step;
            const auto replaced = index.put(key, BoxEntry{Value(value), step, 1});
            // Looked up before the model is updated, so that it still holds the state the index
            // had before its put.
            const auto it = model.find(key);
            ASSERT_EQ(replaced.has_value(), it != model.end());
            if (replaced) {
                ASSERT_EQ(replaced->value.as<qint64>(), it->second);
            }
            model[key] = value;
        } else {
            const auto removed = index.remove(key);
            const auto it = model.find(key);
            ASSERT_EQ(removed.has_value(), it != model.end());
            if (removed) {
                ASSERT_EQ(removed->value.as<qint64>(), it->second);
                model.erase(it);
            }
        }
        ASSERT_EQ(index.size(), qsizetype(model.size()));
        // The full walk is slow, so it runs on 15 of the steps, from 0 to 28000.
        if (step % 2000 == 0) {
            ASSERT_TRUE(index.isConsistent()) << "step " << step;
            qsizetype position = 0;
            for (const auto &[k, v] : model) {
                ASSERT_EQ(compareKeys(index.keyAt(position), k), 0);
                ASSERT_EQ(index.entryAt(position).value.as<qint64>(), v);
                ASSERT_EQ(index.find(k)->value.as<qint64>(), v);
                ++position;
            }
        }
    }
    ASSERT_TRUE(index.isConsistent());
    auto it = model.begin();
    index.forEach([&](const Key &key, const BoxEntry &entry) {
        // Guards the reads of the iterator below. It leaves only this callback, not the walk, so
        // it has to hold again for each further entry.
        ASSERT_NE(it, model.end());
        EXPECT_EQ(compareKeys(key, it->first), 0);
        EXPECT_EQ(entry.value.as<qint64>(), it->second);
        ++it;
    });
    // Catches a walk that stopped early, which the checks inside the callback cannot see.
    EXPECT_EQ(it, model.end());

    // Removing in ascending order drains the tree from one end down to nothing, a pattern the
    // random removals don't produce.
    for (const auto &[k, v] : model)
        ASSERT_TRUE(index.remove(k));
    EXPECT_TRUE(index.isEmpty());
    EXPECT_TRUE(index.isConsistent());
}

TEST(BoxIndexTest, OrdersIntegerKeysBeforeTextKeysByCodeUnits) {
    BoxIndex index;
    // The emoji is stored as the code units D83D DE00, so it sorts before FFFD although its code
    // point is higher. The largest quint32 would come before 0 if keys were compared as signed
    // numbers.
    const std::vector<Key> keys = {QStringLiteral("b"),      quint32(10), QStringLiteral("\U0001F600"),
                                   QStringLiteral("\uFFFD"), quint32(0),  QStringLiteral("B"),
                                   quint32(4294967295u)};
    for (const Key &key : keys)
        index.put(key, BoxEntry{});
    const std::vector<Key> expected = {quint32(0),
                                       quint32(10),
                                       quint32(4294967295u),
                                       QStringLiteral("B"),
                                       QStringLiteral("b"),
                                       QStringLiteral("\U0001F600"),
                                       QStringLiteral("\uFFFD")};
    // Checked first so that every position asked for below exists.
    ASSERT_EQ(index.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(compareKeys(index.keyAt(qsizetype(i)), expected[i]), 0) << i;
}
