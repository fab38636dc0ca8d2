// Document numbers over real boxes: prefixes, initials and their fall-backs, the count.
#include "blocs/basket_store_fixture.h"
#include "blocs/doc_numbers.h"
#include "models/general_setting.h"
#include "models/supplier_order.h"

using namespace vantro;

namespace {

// Fixture for checking nextDocNumber against records in real boxes. The helpers write sites,
// users, baskets, supplier documents and settings, and number() then asks for the next number of a
// kind. A number has a prefix, the initials of the site and the user, a platform letter for every
// kind tested here but "Basket", and the count of matching records plus one. The tests therefore
// fill the boxes first and compare the whole string afterwards.
class DocNumberTest : public test::BasketStoreTest {
protected:
    void SetUp() override {
        BasketStoreTest::SetUp();
        database->openBox<SupplierOrder>("supplierOrderBox");
    }

    // The guid comes from the box size before the add, so the first site in an empty box is s-0
    // and the next s-1. A name of nullopt leaves the site nameless, which differs from having no
    // site at all.
    void addSite(std::optional<QString> name, bool signedIn = true) {
        box<Site>("siteBox").add(test::makeRecord<Site>([&](Site &s) {
            s.guid = QStringLiteral("s-") + QString::number(box<Site>("siteBox").values().size());
            s.name = std::move(name);
            s.isSignedIn = signedIn;
        }));
    }
    void addUser(std::optional<QString> fname, std::optional<QString> sname, bool signedIn = true) {
        box<User>("userBox").add(test::makeRecord<User>([&](User &u) {
            u.guid = QStringLiteral("u-") + QString::number(box<User>("userBox").values().size());
            u.fname = std::move(fname);
            u.sname = std::move(sname);
            u.isSignedIn = signedIn;
        }));
    }
    // The cashier guid is one that addUser never hands out, so a count limited to the signed-in
    // user would miss these baskets.
    void addBaskets(qint64 status, int count) {
        for (int i = 0; i < count; ++i)
            box<Basket>("basketBox").add(test::makeRecord<Basket>([&](Basket &b) {
                b.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                b.status = status;
                b.cashierGuid = QStringLiteral("other");
            }));
    }
    void addSupplierDocuments(qint64 type, int count) {
        for (int i = 0; i < count; ++i)
            box<SupplierOrder>("supplierOrderBox").add(test::makeRecord<SupplierOrder>([&](SupplierOrder &o) {
                o.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                o.type = type;
            }));
    }
    void addSetting(const QString &key, std::optional<QString> value) {
        box<GeneralSetting>("generalSettingBox").add(test::makeRecord<GeneralSetting>([&](GeneralSetting &g) {
            g.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            g.setting = key;
            g.value = std::move(value);
        }));
    }
    QString number(const QString &kind) { return nextDocNumber(*registry, kind); }
};

// Worked counts: a sale counts status 3 and 4, 5 + 3 = 8, so the next is 9; a basket counts status
// 1 and 2, 1 + 1 = 2, so the next is 3. "Received" counts the two documents of type 2 and gives 3,
// while the four of type 5 raise none of the kinds in the table.
TEST_F(DocNumberTest, KindsPrefixesAndCounts) {
    addSite(QStringLiteral("Main Street"));
    addUser(QStringLiteral("Jane"), QStringLiteral("Doe"));
    addBaskets(3, 5); // completed sales of another cashier count too
    addBaskets(1, 1);
    addBaskets(2, 1);
    addBaskets(4, 3); // voided sales keep their numbers: they count
    addSupplierDocuments(2, 2);
    addSupplierDocuments(5, 4);

    // The expected strings have the L written in, so the test stops here on a platform with
    // another letter instead of failing row by row.
    ASSERT_EQ(platformLetter(), QLatin1Char('L'));
    // Kinds match exactly: "sale" in lower case, "Quote" and an empty kind give an empty string,
    // not a number with a default prefix.
    const std::vector<std::pair<const char *, const char *>> table{
        {"Sale", "S-MJDL-9"},          {"Basket", "S-MJD-3"},    {"Account Payment", "CP-MJDL-1"},
        {"Petty Cash", "PO-MJDL-1"},   {"Order", "SO-MJDL-1"},   {"Received", "IN-MJDL-3"},
        {"Return", "RE-MJDL-1"},       {"Transfer", "TR-MJDL-1"}, {"Quote", ""},
        {"sale", ""},                  {"", ""},
    };
    for (const auto &[kind, expected] : table)
        EXPECT_EQ(number(QString::fromUtf8(kind)), QString::fromUtf8(expected)) << kind;

    // The first "doc_no_prefix" in box order is the sale prefix; the other kinds keep theirs.
    addSetting(QStringLiteral("doc_no_prefix"), QStringLiteral("INV"));
    addSetting(QStringLiteral("doc_no_prefix"), QStringLiteral("XX"));
    // Only the prefix changes; the counts stay at 9 and 3 because asking for a number stores
    // nothing that is counted.
    EXPECT_EQ(number("Sale"), "INV-MJDL-9");
    EXPECT_EQ(number("Basket"), "INV-MJD-3");
    EXPECT_EQ(number("Petty Cash"), "PO-MJDL-1");
    EXPECT_EQ(number("Transfer"), "TR-MJDL-1");
}

// The setting exists here but holds an empty value, which is a different path from having no
// setting.
TEST_F(DocNumberTest, EmptyPrefixFallsBackToS) {
    addSetting(QStringLiteral("doc_no_prefix"), QString());
    addSite(QStringLiteral("Main Street"));
    addUser(QStringLiteral("Jane"), QStringLiteral("Doe"));
    EXPECT_EQ(number("Sale"), "S-MJDL-1");
}

// The fall-back depends on what is missing. A site without a name gives A and a user without names
// gives BC, but with no site in use the first letter is S and with no user the other two are AB.
// An initial is a whole visible character, so e with its combining accent, or an emoji of several
// code points, stays in one piece.
TEST_F(DocNumberTest, InitialsAndTheirFallbacks) {
    struct Case {
        const char *label;
        std::optional<QString> site; // none: no site in use
        bool user;
        std::optional<QString> fname, sname;
        QString expected;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3"); // woman cook (ZWJ)
    const QString eAcute = QString::fromUtf8("e\xCC\x81"); // e and a combining acute
    const std::vector<Case> cases{
        {"no names", QStringLiteral("Main Street"), true, std::nullopt, std::nullopt, "S-MBCL-1"},
        {"empty names", QString(), true, QString(), QString(), "S-ABCL-1"},
        {"no site, no user", std::nullopt, false, {}, {}, "S-SABL-1"},
        {"case kept", QStringLiteral("main street"), true, QStringLiteral("jane"), QStringLiteral("doe"), "S-mjdL-1"},
        {"precomposed", QString::fromUtf8("\xC3\xA9" "clair"), true, QStringLiteral("Jane"), QStringLiteral("Doe"),
         QString::fromUtf8("S-\xC3\xA9JDL-1")},
        {"combining", eAcute + QStringLiteral("clair"), true, QStringLiteral("J"), QStringLiteral("D"),
         QStringLiteral("S-") + eAcute + QStringLiteral("JDL-1")},
        {"emoji", emoji + QStringLiteral(" Bar"), true, QStringLiteral("Jane"), QStringLiteral("Doe"),
         QStringLiteral("S-") + emoji + QStringLiteral("JDL-1")},
    };
    for (const auto &c : cases) {
        // Both boxes start empty for each case, or the signed-in records of the case before could
        // supply the initials.
        box<Site>("siteBox").clear();
        box<User>("userBox").clear();
        // These two go in first, so code that took the first record without looking at isSignedIn
        // would show O, X and Y in the number.
        addSite(QStringLiteral("Other"), false); // not in use
        addUser(QStringLiteral("Xavier"), QStringLiteral("Young"), false);
        if (c.site)
            addSite(c.site);
        if (c.user)
            addUser(c.fname, c.sname);
        EXPECT_EQ(number("Sale"), c.expected) << c.label;
    }
}

} // namespace
