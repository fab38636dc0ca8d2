// The words of the "Damaged Local Data" notice: every box the till opens is in the table, and a box
// it does not know still gets a sentence that a shop can act on.
#include "db/box_database.h"
#include "shell/damaged_data.h"
#include "shell/local_database.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

TEST(DamagedDataTest, EveryBoxTheTillOpensSaysWhatItHolds) {
    QSet<QString> opened;
    for (const ShellBox &box : shellBoxes()) {
        const QString name = QLatin1String(box.name);
        opened.insert(db::BoxDatabase::normalizedName(name));
        const DamagedBoxWords *words = damagedBoxWordsOf(db::BoxDatabase::normalizedName(name));
        ASSERT_NE(words, nullptr) << box.name;
        EXPECT_FALSE(QLatin1String(words->holds).isEmpty()) << box.name;
    }
    // Nothing in the table that the till does not open, and no box twice.
    QSet<QString> listed;
    for (const DamagedBoxWords &entry : damagedBoxWords()) {
        const QString name = db::BoxDatabase::normalizedName(QLatin1String(entry.box));
        EXPECT_TRUE(opened.contains(name)) << entry.box;
        EXPECT_FALSE(listed.contains(name)) << entry.box;
        listed.insert(name);
    }
}

TEST(DamagedDataTest, ABoxTheTableDoesNotKnowGetsThePlainCheck) {
    db::BoxCut unknown{QStringLiteral("laterbox"), 10, 40, QStringLiteral("/data/recovery/a/laterbox.box")};
    db::BoxCut products{QStringLiteral("productbox"), 10, 40, QStringLiteral("/data/recovery/b/p.box")};
    products.readBack = 3;
    EXPECT_EQ(damagedDataText({unknown, products}),
              QStringLiteral("Part of the data on this till was damaged and could not be read: products "
                             "and other records. 3 records after the damage were read back. A copy of the "
                             "damaged files was kept in /data/recovery/a, /data/recovery/b. The till fetches "
                             "products again from the back end; a change made on this till and not sent yet "
                             "may need to be made again. Check other records before you go on, and call "
                             "support if something is missing."));
}

} // namespace
