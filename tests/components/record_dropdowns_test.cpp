// The record dropdowns: their entries (labels, values, number texts, sorts), hints, looks and add
// behaviour.
#include "components/searchable_dropdown/dropdown_record_sources.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "dropdown_fixture.h"
#include "models/attribute.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/product_tag.h"
#include "models/role.h"
#include "models/site.h"
#include "models/tax_type.h"
#include "models/user.h"
#include "models/v_category.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace vantro {
namespace {

template <class R, class Setter> std::shared_ptr<R> makeRecord(Setter &&set) {
    auto record = std::make_shared<R>();
    set(*record);
    return record;
}

template <class R> std::shared_ptr<R> recordNamed(std::optional<QString> name, const QString &guid) {
    return makeRecord<R>([&](R &r) {
        r.name = name;
        r.guid = guid;
    });
}

std::shared_ptr<User> recordUser(std::optional<QString> first, std::optional<QString> last,
                                 const QString &guid) {
    return makeRecord<User>([&](User &u) {
        u.fname = first;
        u.sname = last;
        u.guid = guid;
    });
}

std::shared_ptr<TaxType> recordTax(double percentage, const QString &name) {
    return makeRecord<TaxType>([&](TaxType &t) {
        t.percentage = percentage;
        t.name = name;
        t.guid = QStringLiteral("t-") + name;
    });
}

// label | value | display, one text per entry.
QStringList entryRows(const DropdownItems &items) {
    QStringList out;
    for (const auto &item : items)
        out.append(item.label + QLatin1Char('|') + item.value.value_or(QStringLiteral("<none>")) +
                   QLatin1Char('|') + item.shownText());
    return out;
}

template <class T> RecordItemsLoader<T> fixedLoader(std::vector<T> items) {
    return
        [items] { return [](std::vector<T> copy) -> QCoro::Task<std::vector<T>> { co_return copy; }(items); };
}

TEST(RecordEntries, NamedRecordsSortedOrAsDelivered) {
    const std::vector<std::shared_ptr<VCategory>> categories{
        recordNamed<VCategory>(QStringLiteral("apple"), "c1"),
        recordNamed<VCategory>(QStringLiteral("Zebra"), "c2"), recordNamed<VCategory>(std::nullopt, "c3"),
        recordNamed<VCategory>(QStringLiteral("Mango"), "c4"), nullptr};
    // Character-code order: upper case first, a missing name as the empty text.
    EXPECT_EQ(entryRows(record_entries::categories(categories)),
              (QStringList{"|c3|", "Mango|c4|Mango", "Zebra|c2|Zebra", "apple|c1|apple"}));
    EXPECT_EQ(entryRows(record_entries::brands({recordNamed<Brand>(QStringLiteral("b"), "b1"),
                                                recordNamed<Brand>(QStringLiteral("B"), "b2")})),
              (QStringList{"B|b2|B", "b|b1|b"}));
    // As delivered.
    EXPECT_EQ(entryRows(record_entries::tags({recordNamed<ProductTag>(QStringLiteral("Vegan"), "t1"),
                                              recordNamed<ProductTag>(std::nullopt, "t2")})),
              (QStringList{"Vegan|t1|Vegan", "|t2|"}));
    EXPECT_EQ(entryRows(record_entries::attributes({recordNamed<Attribute>(QStringLiteral("Size"), "a1"),
                                                    recordNamed<Attribute>(QStringLiteral("Colour"), "a2")})),
              (QStringList{"Size|a1|Size", "Colour|a2|Colour"}));
    EXPECT_EQ(entryRows(record_entries::roles({recordNamed<Role>(QStringLiteral("Manager"), "r1")})),
              QStringList{"Manager|r1|Manager"});
    EXPECT_EQ(entryRows(record_entries::sites({recordNamed<Site>(QStringLiteral("Main Street"), "s2"),
                                               recordNamed<Site>(QStringLiteral("Airport"), "s1")})),
              (QStringList{"Main Street|s2|Main Street", "Airport|s1|Airport"}));
}

TEST(RecordEntries, UsersCustomersTaxesTendersTextsAndNumbers) {
    EXPECT_EQ(
        entryRows(record_entries::users({recordUser(QStringLiteral("Ann"), QStringLiteral("Smith"), "u1"),
                                         recordUser(std::nullopt, QStringLiteral("Jones"), "u2"),
                                         recordUser(QStringLiteral("Bob"), std::nullopt, "u3")})),
        (QStringList{"Ann Smith|u1|Ann Smith", " Jones|u2| Jones", "Bob |u3|Bob "}));

    std::vector<std::shared_ptr<Community>> people{recordNamed<Community>(QStringLiteral("Zed"), "p1"),
                                                   recordNamed<Community>(std::nullopt, "p2"),
                                                   recordNamed<Community>(QStringLiteral("Bob"), "p3")};
    EXPECT_EQ(entryRows(record_entries::communities(people)),
              (QStringList{"Unknown|p2|Unknown", "Bob|p3|Bob", "Zed|p1|Zed"}));
    // The records themselves are left sorted.
    EXPECT_EQ(people[0]->guid, QStringLiteral("p2"));
    EXPECT_EQ(people[2]->guid, QStringLiteral("p1"));

    EXPECT_EQ(entryRows(record_entries::taxTypes({recordTax(15, QStringLiteral("VAT")),
                                                  recordTax(7.5, QStringLiteral("Reduced")),
                                                  recordTax(0, QStringLiteral("Zero"))})),
              (QStringList{"15.0 - VAT|15.0|15.0% - VAT", "7.5 - Reduced|7.5|7.5% - Reduced",
                           "0.0 - Zero|0.0|0.0% - Zero"}));

    const QList<TenderTypeEnum> &kinds = TenderTypeEnumExtension::values();
    const DropdownItems tenders =
        record_entries::tenderTypes(std::vector<TenderTypeEnum>(kinds.begin(), kinds.end()));
    ASSERT_EQ(tenders.size(), 14u);
    EXPECT_EQ(entryRows({tenders[0], tenders[4]}),
              (QStringList{"Cash|Cash|Cash", "VantroPay|VantroPay|VantroPay"}));
    // The editors read the chosen name back into the same kind.
    for (size_t i = 0; i < tenders.size(); ++i)
        EXPECT_EQ(TenderTypeEnumExtension::fromString(*tenders[i].value), qint64(i));

    EXPECT_EQ(
        entryRows(record_entries::texts({QStringLiteral("Total Spent"), QStringLiteral("Average Amount")})),
        (QStringList{"Total Spent|Total Spent|Total Spent", "Average Amount|Average Amount|Average Amount"}));
    EXPECT_EQ(entryRows(record_entries::values({42, 48, 7.5, 0.1})),
              (QStringList{"42.0|42.0|42.0", "48.0|48.0|48.0", "7.5|7.5|7.5", "0.1|0.1|0.1"}));
}

class RecordDropdownTest : public ::testing::Test {
protected:
    template <class W> W *place(W *widget, int y = 100) { return host.place(widget, y); }
    // Opens the member's popup and taps the n-th entry.
    void pick(VRecordDropdown *member, qsizetype n) {
        test::tap(&member->dropdown());
        ASSERT_NE(member->dropdown().popup(), nullptr);
        ASSERT_TRUE(test::waitFor([&] { return member->dropdown().popup()->model()->entryCount() > n; },
                                  test::kAsyncTimeoutMs));
        test::tapEntry(member->dropdown().popup(), n);
    }
    VRecordDropdown::ValueCallback record() {
        return [this](const std::optional<QString> &value) { changes.append(value.value_or("<none>")); };
    }

    ScopedDurationScale fast{0.05};
    test::DropdownWindow host;
    QStringList changes;
};

TEST_F(RecordDropdownTest, ChoicesHandBackTheValue) {
    auto *taxes = place(new VDropdownTax(
        QStringLiteral("Select..."),
        fixedLoader<std::shared_ptr<TaxType>>({recordTax(15, QStringLiteral("VAT"))}), record()));
    pick(taxes, 0);
    EXPECT_EQ(taxes->dropdown().selectionText(), QStringLiteral("15.0% - VAT"));

    auto *paper =
        place(new VDropdownValues(QStringLiteral("Paper"), fixedLoader<double>({42, 48}), record()), 200);
    pick(paper, 1);

    auto *users =
        place(new VDropdownUsers(QStringLiteral("All Cashiers"),
                                 fixedLoader<std::shared_ptr<User>>(
                                     {recordUser(QStringLiteral("Ann"), QStringLiteral("Smith"), "u1")}),
                                 record()),
              300);
    EXPECT_EQ(users->dropdown().selectionText(), QStringLiteral("All Cashiers"));
    pick(users, 0);
    EXPECT_EQ(users->dropdown().selectionText(), QStringLiteral("Ann Smith"));
    EXPECT_EQ(changes, (QStringList{"15.0", "48.0", "u1"}));
}

TEST_F(RecordDropdownTest, TagsAttributesAndRolesIgnoreTheHint) {
    SearchableDropdownController attributeController;
    auto noTags = fixedLoader<std::shared_ptr<ProductTag>>({});
    std::vector<VRecordDropdown *> fixedHint{
        place(new VDropdownTags(QStringLiteral("Tags"), noTags, record(), [](const QString &) {})),
        place(new VDropdownAttributes(QStringLiteral("Size"), fixedLoader<std::shared_ptr<Attribute>>({}),
                                      record(), &attributeController),
              200),
        place(new VDropdownRoles(QStringLiteral("Cashier"), fixedLoader<std::shared_ptr<Role>>({}), record()),
              300),
    };
    for (VRecordDropdown *member : fixedHint) {
        EXPECT_EQ(member->dropdown().selectionText(), QStringLiteral("Select..."))
            << member->objectName().toStdString();
        member->setHint(QStringLiteral("Other"));
        EXPECT_EQ(member->dropdown().selectionText(), QStringLiteral("Select..."));
    }
    EXPECT_EQ(&fixedHint[1]->dropdown().controller(), &attributeController);

    auto *categories = place(new VDropdownCategories(QStringLiteral("All Categories"),
                                                     fixedLoader<std::shared_ptr<VCategory>>({}), record()),
                             400);
    EXPECT_EQ(categories->dropdown().selectionText(), QStringLiteral("All Categories"));
    categories->setHint(QStringLiteral("Drinks"));
    EXPECT_EQ(categories->dropdown().selectionText(), QStringLiteral("Drinks"));
}

TEST_F(RecordDropdownTest, CommunitiesListTheNamelessFirstAsUnknown) {
    auto *people = place(new VDropdownCommunities(
        QStringLiteral("All Customers"),
        fixedLoader<std::shared_ptr<Community>>({recordNamed<Community>(QStringLiteral("Zed"), "p1"),
                                                 recordNamed<Community>(std::nullopt, "p2")}),
        record()));
    test::tap(&people->dropdown());
    EXPECT_EQ(test::rowTexts(people->dropdown().popup()), (QStringList{"Unknown", "Zed"}));
    test::tapEntry(people->dropdown().popup(), 0);
    EXPECT_EQ(changes, QStringList{QStringLiteral("p2")});
}

TEST_F(RecordDropdownTest, ALockedLocationIgnoresTapsButClears) {
    auto *sites = place(new VDropdownStores(
        QStringLiteral("All Stores"),
        fixedLoader<std::shared_ptr<Site>>({recordNamed<Site>(QStringLiteral("Airport"), "s1")}), record()));
    EXPECT_EQ(sites->dropdown().fieldLook(), DropdownFieldLook::filled);
    pick(sites, 0);
    sites->setEnabledFlag(false);
    EXPECT_EQ(sites->dropdown().fieldLook(), DropdownFieldLook::outlined);
    test::tap(&sites->dropdown());
    EXPECT_EQ(sites->dropdown().popup(), nullptr);
    test::tap(sites->dropdown().findChild<QAbstractButton *>(QStringLiteral("dropdownClearIcon")));
    EXPECT_EQ(changes, (QStringList{"s1", "<none>"}));
    EXPECT_EQ(sites->dropdown().selectionText(), QStringLiteral("All Stores"));

    // The look differs on screen: the open field is filled, the locked one is not.
    sites->setEnabledFlag(true);
    const QImage filled = sites->dropdown().grab().toImage();
    sites->setEnabledFlag(false);
    const QImage locked = sites->dropdown().grab().toImage();
    // Away from the text: the field's own surface just inside its left edge.
    const int y = filled.height() / 2;
    EXPECT_NE(filled.pixelColor(6, y).rgb(), locked.pixelColor(6, y).rgb());
}

TEST_F(RecordDropdownTest, AddingACategoryListsItAtTheNextOpening) {
    auto categories = std::make_shared<std::vector<std::shared_ptr<VCategory>>>(
        std::vector<std::shared_ptr<VCategory>>{recordNamed<VCategory>(QStringLiteral("apple"), "c1"),
                                                recordNamed<VCategory>(QStringLiteral("Zebra"), "c2")});
    int loads = 0;
    RecordLoader<VCategory> loader = [categories, &loads] {
        ++loads;
        return [](std::vector<std::shared_ptr<VCategory>> copy)
                   -> QCoro::Task<std::vector<std::shared_ptr<VCategory>>> { co_return copy; }(*categories);
    };
    auto *member = place(new VDropdownCategories(QStringLiteral("Select..."), loader, record()));
    QStringList added;
    member->setAdd(true, [&](const QString &text) {
        added.append(text);
        categories->push_back(recordNamed<VCategory>(text, "c3"));
    });
    test::tap(&member->dropdown());
    DropdownPopup *popup = member->dropdown().popup();
    EXPECT_EQ(test::rowTexts(popup), (QStringList{"Zebra", "apple"}));
    ASSERT_TRUE(test::search(popup, QStringLiteral("Bread")));
    ASSERT_EQ(popup->content(), DropdownPopup::Content::addTile);
    test::tap(popup->addTile());
    EXPECT_EQ(added, QStringList{QStringLiteral("Bread")});
    member->dropdown().closePopup();
    test::tap(&member->dropdown());
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(test::rowTexts(member->dropdown().popup()), (QStringList{"Bread", "Zebra", "apple"}));

    // Without allowAdd an empty result reads "No result".
    member->setAdd(false);
    ASSERT_TRUE(test::search(member->dropdown().popup(), QStringLiteral("Milk")));
    EXPECT_EQ(member->dropdown().popup()->content(), DropdownPopup::Content::emptyText);
}

TEST_F(RecordDropdownTest, TagsAlwaysOfferTheAddTileAndForgetEachPick) {
    QStringList added;
    auto *tags = place(new VDropdownTags(
        QStringLiteral("ignored"),
        fixedLoader<std::shared_ptr<ProductTag>>({recordNamed<ProductTag>(QStringLiteral("Vegan"), "t1")}),
        record(), [&](const QString &text) { added.append(text); }));
    pick(tags, 0);
    EXPECT_EQ(changes, QStringList{QStringLiteral("t1")});
    EXPECT_EQ(tags->dropdown().selectionText(), QStringLiteral("Select..."));
    EXPECT_FALSE(tags->dropdown().showsClearIcon());
    test::tap(&tags->dropdown());
    ASSERT_TRUE(test::search(tags->dropdown().popup(), QStringLiteral("Spicy")));
    ASSERT_EQ(tags->dropdown().popup()->content(), DropdownPopup::Content::addTile);
    test::tap(tags->dropdown().popup()->addTile());
    EXPECT_EQ(added, QStringList{QStringLiteral("Spicy")});
}

TEST_F(RecordDropdownTest, FixedListsKeepTheirOrder) {
    auto *tenders =
        place(new VDropdownTenderTypes(QStringLiteral("Select..."), tenderTypesLoader(), record()));
    test::tap(&tenders->dropdown());
    const QStringList names = test::rowTexts(tenders->dropdown().popup());
    ASSERT_EQ(names.size(), 14);
    EXPECT_EQ(names.first(), QStringLiteral("Cash"));
    EXPECT_EQ(names.last(), QStringLiteral("PAX"));
    tenders->dropdown().closePopup();

    auto *report = place(new VDropdownReportType(
                             QStringLiteral("Select..."),
                             fixedTextsLoader({QStringLiteral("Sales"), QStringLiteral("Audit")}), record()),
                         200);
    test::tap(&report->dropdown());
    EXPECT_EQ(test::rowTexts(report->dropdown().popup()), (QStringList{"Sales", "Audit"}));
    report->dropdown().closePopup();

    auto *measures = place(new VDropdownStrings(QStringLiteral("Total Spent"),
                                                fixedTextsLoader({QStringLiteral("Total Spent"),
                                                                  QStringLiteral("Average Amount"),
                                                                  QStringLiteral("Total Sales")}),
                                                record()),
                           300);
    pick(measures, 2);
    EXPECT_EQ(changes, QStringList{QStringLiteral("Total Sales")});
}

} // namespace
} // namespace vantro
