// The variant store over real box files and the stand-in back end: the matrix is built and torn
// down in the order screens and the back end see it.
#include "blocs/product_bloc.h"
#include "blocs/variant_bloc.h"
#include "catalogue_store_fixture.h"
#include "platform/errors.h"

#include <QRegularExpression>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;
using Link = ProductVariantAttributeJoin;

// One fixed time for everything a test sets up as synced or deleted, so such a record is told from
// a new one by having the date at all and not by its value.
const QDateTime kMatrixStamp(QDate(2024, 3, 4), QTime(9, 30, 0, 0));
const QString kParentGuid = QStringLiteral("p-1");

class VariantStoreTest : public test::CatalogueStoreTest {
protected:
    void SetUp() override {
        // The base set-up runs first because signing in, the routes and the parent record all use
        // what it creates.
        CatalogueStoreTest::SetUp();
        signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
        // A back end that takes every delete of a variant or a link.
        backend.route("DELETE", "/variants", Answer::json(200, R"({"message":"Deleted"})"));
        backend.route("DELETE", "/products", Answer::json(200, R"({"message":"Deleted"})"));
        parent = addParent(kParentGuid);
    }

    VariantBloc &variants() { return registry->get<VariantBloc>(); }

    // Sell 100 on a cost of 40 is a markup of 150 per cent. Some fields, such as category, brand,
    // favourite and unit, are filled in here although the expected variant in the first test does
    // not list them, so the test can tell what is copied from what is left behind.
    std::shared_ptr<Product> addParent(const QString &guid) {
        return stored<Product>("productBox", [&](Product &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c-1");
            p.name = QStringLiteral("Shirt");
            p.description = QStringLiteral("Cotton");
            p.sku = QStringLiteral("SH-1");
            p.categoryGuid = QStringLiteral("cat-1");
            p.brandGuid = QStringLiteral("br-1");
            p.cost = 40.0;
            p.sell = 100.0;
            p.markup = 150.0;
            p.vat = 15.0;
            p.tax = QStringLiteral("tax-15");
            p.weight = 0.25;
            p.qty = 3.0;
            p.type = kVariantParent;
            p.favourite = 2;
            p.printLabel = QStringLiteral("1");
            p.unit = QStringLiteral("each");
            p.imagePath = QStringLiteral("/images/shirt.png");
            p.live = QStringLiteral("1");
            p.isSynced = p.isUploaded = true;
            p.createdAt = kMatrixStamp;
        });
    }

    // A catalogue attribute whose options are named as given; an option's guid is its name.
    std::shared_ptr<Attribute> addAttribute(const QString &name, const QStringList &options) {
        auto attribute = stored<Attribute>("attributeBox", [&](Attribute &a) {
            a.guid = QStringLiteral("a-") + name;
            a.name = name;
            a.live = QStringLiteral("1");
            a.isSynced = a.isUploaded = true;
            a.createdAt = kMatrixStamp;
        });
        for (const QString &option : options)
            stored<AttributeLine>("attributeLineBox", [&](AttributeLine &o) {
                o.guid = option;
                o.name = option;
                o.attributeGuid = attribute->guid;
                o.live = QStringLiteral("1");
                o.isSynced = o.isUploaded = true;
                o.createdAt = kMatrixStamp;
            });
        return attribute;
    }

    // Gives nullptr for an unknown guid. addLink reads the attribute through this result, so a
    // test has to add its attributes before the variants that use them.
    std::shared_ptr<AttributeLine> option(const QString &guid) {
        for (const auto &o : box<AttributeLine>("attributeLineBox").values())
            if (o->guid == guid)
                return o;
        return nullptr;
    }

    // A variant of the parent, guid "v-<options joined by ->", linked to each option in order;
    // `synced`: the variant and its links were accepted by the back end once.
    std::shared_ptr<Product> addVariant(const QStringList &options, bool synced,
                                        const QString &parentGuid = kParentGuid) {
        auto variant = stored<Product>("productBox", [&](Product &p) {
            p.guid = QStringLiteral("v-") + options.join(QLatin1Char('-'));
            p.parent = parentGuid;
            p.type = kVariantChild;
            p.name = QStringLiteral("Shirt");
            p.sell = 120.0;
            p.live = QStringLiteral("1");
            p.isSynced = p.isUploaded = synced;
            if (synced)
                p.createdAt = kMatrixStamp;
        });
        for (const QString &name : options)
            addLink(*variant, name, synced);
        return variant;
    }

    // A link that was never synced has no guid and no createdAt, which is also how the store
    // leaves the links it makes itself. Links join the box one by one, so their order follows the
    // order of the calls.
    std::shared_ptr<Link> addLink(const Product &variant, const QString &optionGuid, bool synced) {
        return stored<Link>("productVariantAttributeJoinBox", [&](Link &l) {
            l.guid = synced ? std::optional<QString>(QStringLiteral("l-") + *variant.guid + optionGuid)
                            : std::nullopt;
            l.cguid = QStringLiteral("c-1");
            l.parentProductGuid = variant.parent;
            l.variantProductGuid = variant.guid;
            l.attributeGuid = option(optionGuid)->attributeGuid;
            l.attributeLineGuid = optionGuid;
            l.live = QStringLiteral("1");
            l.isSynced = l.isUploaded = synced;
            if (synced)
                l.createdAt = kMatrixStamp;
        });
    }

    // Every variant of a parent in box order, whatever its state.
    std::vector<std::shared_ptr<Product>> variantRecords(const QString &parentGuid = kParentGuid) {
        std::vector<std::shared_ptr<Product>> out;
        for (const auto &p : box<Product>("productBox").values())
            if (p->type == kVariantChild && p->parent == parentGuid)
                out.push_back(p);
        return out;
    }

    // Deleted options are still found, so a link to one shows its name. "?" stands for an option
    // without a name and "missing" for a guid that no option has.
    QString optionName(const std::optional<QString> &guid) {
        for (const auto &o : box<AttributeLine>("attributeLineBox").values())
            if (o->guid == guid)
                return o->name.value_or(QStringLiteral("?"));
        return QStringLiteral("missing");
    }

    // The live matrix: each live variant in box order as the names of its live options in link
    // order ("S/Red").
    QStringList matrix(const QString &parentGuid = kParentGuid) {
        QStringList rows;
        const auto links = box<Link>("productVariantAttributeJoinBox").values();
        for (const auto &variant : variantRecords(parentGuid)) {
            if (variant->deletedAt)
                continue;
            QStringList names;
            for (const auto &link : links)
                if (link->variantProductGuid == variant->guid && !link->deletedAt)
                    names.append(optionName(link->attributeLineGuid));
            rows.append(names.join(QLatin1Char('/')));
        }
        return rows;
    }

    // The live links in box order as "<number of the variant, from 1>:<option>".
    QStringList linkOrder() {
        // Numbers count deleted variants too, so a removal does not shift them. A link to a
        // variant outside the default parent would get one more than the number of records, since
        // the search then ends at end().
        const auto records = variantRecords();
        QStringList order;
        for (const auto &link : box<Link>("productVariantAttributeJoinBox").values()) {
            if (link->deletedAt)
                continue;
            const auto at = std::find_if(records.begin(), records.end(),
                                         [&](const auto &v) { return v->guid == link->variantProductGuid; });
            order.append(QString::number(at - records.begin() + 1) + QLatin1Char(':') +
                         optionName(link->attributeLineGuid));
        }
        return order;
    }

    // The deletes sent, as "<path> <first form value>".
    QStringList deletesSent() {
        QStringList sent;
        for (const auto &request : backend.requests())
            if (request.method == QLatin1String("DELETE"))
                sent.append(request.path + QLatin1Char(' ') +
                            (request.form.isEmpty()
                                 ? QString()
                                 : request.form[0].first + QLatin1Char('=') + request.form[0].second));
        return sent;
    }

    std::shared_ptr<Product> parent;
};

TEST_F(VariantStoreTest, TwoAttributesOfTwoAndThreeOptionsGiveSixVariantsInCreationOrder) {
    const auto size = addAttribute("Size", {"S", "M"});
    const auto colour = addAttribute("Colour", {"Red", "Blue", "Green"});
    // Connected after the attributes are in place, so only what the store does with the variants
    // is counted.
    QSignalSpy changed(&variants(), &Bloc::changed);

    // Without variants: one per option, in option order.
    runTask(variants().createVariantsFromExistingAttribute(parent, size));
    EXPECT_EQ(matrix(), (QStringList{"S", "M"}));
    EXPECT_EQ(changed.count(), 5); // two variants, two links, then once more

    // The existing variants take the first colour; each gets a copy per further colour, made
    // right after it.
    runTask(variants().createVariantsFromExistingAttribute(parent, colour));
    EXPECT_EQ(matrix(), (QStringList{"S/Red", "M/Red", "S/Blue", "S/Green", "M/Blue", "M/Green"}));
    // Shows that S is finished before M is started: variant 1 takes Red, its copies 3 and 4 each
    // get their size link and then their colour, and only then does variant 2 take Red.
    EXPECT_EQ(linkOrder(), (QStringList{"1:S", "2:M", "1:Red", "3:S", "3:Blue", "4:S", "4:Green", "2:Red",
                                        "5:M", "5:Blue", "6:M", "6:Green"}));
    // Five from the first call, then four copies at three notifications each (the variant and its
    // two links), two for the links to Red on S and M, and one at the end: 20 in all.
    EXPECT_EQ(changed.count(), 5 + 4 * 3 + 2 + 1);

    // A new variant copies the parent (never another variant) and is left for the editor's save.
    const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const auto made = variantRecords();
    ASSERT_EQ(made.size(), 6u);
    // Fields not set here must be at their defaults in the new variants. Type and parent are what
    // turn the copy into a child, and isPhysical is 1 although the parent's set-up does not name
    // it.
    ProductFields expected;
    expected.cguid = QStringLiteral("c-1");
    expected.name = QStringLiteral("Shirt");
    expected.description = QStringLiteral("Cotton");
    expected.sku = QStringLiteral("SH-1");
    expected.cost = 40.0;
    expected.sell = 100.0;
    expected.markup = 150.0;
    expected.vat = 15.0;
    expected.tax = QStringLiteral("tax-15");
    expected.weight = 0.25;
    expected.qty = 3.0;
    expected.imagePath = QStringLiteral("/images/shirt.png");
    expected.type = kVariantChild;
    expected.parent = kParentGuid;
    expected.isPhysical = 1;
    expected.live = QStringLiteral("1");
    for (const auto &variant : made) {
        EXPECT_TRUE(v4.match(variant->guid.value_or(QString())).hasMatch());
        // The guid is random, so it is taken over from the variant and takes no part in the
        // comparison. Its form was checked on the line before.
        expected.guid = variant->guid;
        EXPECT_EQ(static_cast<const ProductFields &>(*variant), expected);
    }
    for (const auto &link : box<Link>("productVariantAttributeJoinBox").values()) {
        // No guid and no createdAt mark a link as not yet known to the back end, while updatedAt
        // is already set by the till.
        EXPECT_FALSE(link->guid || link->id || link->createdAt || link->deletedAt);
        EXPECT_EQ(link->cguid, "c-1");
        EXPECT_EQ(link->parentProductGuid, kParentGuid);
        EXPECT_EQ(link->live, "1");
        EXPECT_TRUE(link->updatedAt);
        EXPECT_FALSE(link->isSynced || link->isUploaded);
    }
    EXPECT_TRUE(backend.requests().empty());
    // Six variants with one link per attribute make 12 links; the product box holds the same six
    // and the parent.
    EXPECT_EQ(reopened<Link>("productVariantAttributeJoinBox").size(), 12u);
    EXPECT_EQ(reopened<Product>("productBox").size(), 7u);
}

TEST_F(VariantStoreTest, ANewAttributeGoesToEveryLiveVariantOrMakesTheFirst) {
    addAttribute("Size", {"S", "M"});
    addVariant({"S"}, true);
    addVariant({"M"}, false);
    // Without options the helper gives it the guid "v-", which is replaced here. Being
    // soft-deleted it must not count as a variant of the parent, so the result has two rows
    // although three variants are stored.
    const auto gone = addVariant({}, true);
    gone->guid = QStringLiteral("v-gone");
    gone->deletedAt = kMatrixStamp;
    gone->save();

    runTask(variants().createVariantFromAttribute(parent));
    EXPECT_EQ(matrix(), (QStringList{"S/New Attribute Line", "M/New Attribute Line"}));
    const auto attributes = box<Attribute>("attributeBox").values();
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[1]->name, "New Attribute");
    EXPECT_EQ(attributes[1]->cguid, "c-1");
    EXPECT_EQ(attributes[1]->live, "1");
    EXPECT_FALSE(attributes[1]->lines || attributes[1]->createdAt || attributes[1]->isSynced);
    const auto options = box<AttributeLine>("attributeLineBox").values();
    // S, M and a single new option: both variants are linked to the same one, and no option is
    // made per variant.
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[2]->attributeGuid, attributes[1]->guid);
    EXPECT_EQ(options[2]->live, "1");

    // A parent without variants gets its first one.
    runTask(variants().createVariantFromAttribute(addParent("p-2")));
    EXPECT_EQ(matrix("p-2"), QStringList{"New Attribute Line"});
}

TEST_F(VariantStoreTest, ANewOptionCopiesTheFirstVariantOfEachOtherCombination) {
    const auto size = addAttribute("Size", {"S", "M", "L"});
    const auto colour = addAttribute("Colour", {"Red", "Blue"});
    for (const QString s : {"S", "M"})
        for (const QString c : {"Red", "Blue"})
            addVariant({s, c}, false);
    // With no colour yet, this variant takes the new option itself and is not copied.
    addVariant({"L"}, false); // not linked to Colour
    QSignalSpy changed(&variants(), &Bloc::changed);

    runTask(variants().createVariantFromAttributeLine(parent, colour));
    const QString added = QStringLiteral("New Attribute Line");
    // L was in the box already and keeps its place. S and M follow as copies, one for each size:
    // S/Red and S/Blue are the same combination once the colour is left out, so only the first is
    // copied.
    EXPECT_EQ(matrix(),
              (QStringList{"S/Red", "S/Blue", "M/Red", "M/Blue", "L/" + added, "S/" + added, "M/" + added}));
    // The copies take the parent's price, not that of the variant they were copied from.
    for (const auto &variant : variantRecords())
        if (!variant->guid->startsWith("v-")) {
            EXPECT_EQ(variant->sell, 100.0);
        }
    // One for the link given to L, one at the end, and three for each of the two copies (the
    // variant and its two links): 8 in all.
    EXPECT_EQ(changed.count(), 1 + 1 + 2 * 3);
    const auto newOption = box<AttributeLine>("attributeLineBox").values().back();
    EXPECT_EQ(newOption->attributeGuid, colour->guid);
    EXPECT_EQ(newOption->cguid, "c-1");

    // An option added to the only attribute: one variant, however many there are.
    const auto second = addParent("p-2");
    addVariant({"S"}, false, "p-2");
    addVariant({"M"}, false, "p-2");
    // Size is the only attribute of these two variants, so without it they are the same empty
    // combination. One copy is made, and two variants become three.
    runTask(variants().createVariantFromAttributeLine(second, size));
    EXPECT_EQ(variantRecords("p-2").size(), 3u);
    EXPECT_EQ(matrix("p-2").back(), added);
}

TEST_F(VariantStoreTest, ChoosingAnAttributeSkipsLinkedVariantsAndNeedsLiveOptions) {
    const auto colour = addAttribute("Colour", {"Red", "Blue", "Green"});
    addAttribute("Size", {"S", "M"});
    addVariant({"S", "Red"}, true);
    addVariant({"M"}, true);
    QSignalSpy changed(&variants(), &Bloc::changed);

    // The variant already in Colour stays as it is; the other takes Red and gets the copies.
    runTask(variants().createVariantsFromExistingAttribute(parent, colour));
    EXPECT_EQ(matrix(), (QStringList{"S/Red", "M/Red", "M/Blue", "M/Green"}));
    const int afterFirst = changed.count();
    // One for the link from M to Red, three for each of the copies M/Blue and M/Green, and one at
    // the end: 8. S/Red adds nothing.
    EXPECT_EQ(afterFirst, 1 + 2 * 3 + 1);

    // Every live variant is in Colour now: nothing changes, listeners are still told.
    runTask(variants().createVariantsFromExistingAttribute(parent, colour));
    EXPECT_EQ(matrix().size(), 4);
    EXPECT_EQ(changed.count(), afterFirst + 1);

    // An attribute whose only option was deleted.
    const auto material = addAttribute("Material", {"Wool"});
    // Each lookup gives the same stored object, so the date set here is what the save on the next
    // line writes.
    option("Wool")->deletedAt = kMatrixStamp;
    option("Wool")->save();
    log.clear();
    runTask(variants().createVariantsFromExistingAttribute(parent, material));
    EXPECT_EQ(log.lines(), QStringList{"No attribute lines found for attribute Material"});
    // Unlike the call that found nothing to change, one without live options ends early: it logs
    // its line, notifies nobody and throws nothing.
    EXPECT_EQ(changed.count(), afterFirst + 1);
    EXPECT_EQ(matrix().size(), 4);
}

TEST_F(VariantStoreTest, RemovingAnAttributeRemovesItsVariantsSoftlyOnceSynced) {
    const auto size = addAttribute("Size", {"S", "M"});
    const auto colour = addAttribute("Colour", {"Red", "Blue"});
    // The two S variants are known to the back end and the two M variants are not, so both kinds
    // of removal occur in one call.
    addVariant({"S", "Red"}, true);
    addVariant({"S", "Blue"}, true);
    addVariant({"M", "Red"}, false);
    addVariant({"M", "Blue"}, false);
    QSignalSpy changed(&variants(), &Bloc::changed);

    runTask(variants().deleteVariantFromAttribute(parent, colour));
    // The whole removal is told once, at the end, however many links and variants it touched.
    EXPECT_EQ(changed.count(), 1);
    // Without Colour the four variants come down to two combinations. The first of each stays and
    // loses its colour link; S/Blue and M/Blue would now repeat it and are removed.
    EXPECT_EQ(matrix(), (QStringList{"S", "M"}));
    // One delete per link in box order, then one per removed variant.
    EXPECT_EQ(deletesSent(), (QStringList{"/variants product_guid=v-S-Red", "/variants product_guid=v-S-Blue",
                                          "/variants product_guid=v-M-Red", "/variants product_guid=v-M-Blue",
                                          "/products guid=v-S-Blue", "/products guid=v-M-Blue"}));

    // Synced records stay soft-deleted; never-synced ones left their box.
    const auto products = reopened<Product>("productBox");
    QStringList productState;
    for (const auto &p : products)
        productState.append(*p->guid + QLatin1Char(':') + p->live.value_or("") + (p->deletedAt ? "d" : ""));
    // v-M-Blue is missing since it was never synced, while v-S-Blue stays with live "0" and a
    // deletion date. The two that were kept are still live.
    EXPECT_EQ(productState, (QStringList{"p-1:1", "v-S-Red:1", "v-S-Blue:0d", "v-M-Red:1"}));
    const auto links = box<Link>("productVariantAttributeJoinBox").values();
    QStringList linkState;
    for (const auto &l : links)
        linkState.append(*l->variantProductGuid + QLatin1Char('/') + *l->attributeLineGuid +
                         QLatin1Char(':') + l->live.value_or("") + (l->deletedAt ? "d" : ""));
    // A removed variant takes its links to the other attributes with it, sending nothing for them.
    EXPECT_EQ(linkState, (QStringList{"v-S-Red/S:1", "v-S-Red/Red:0d", "v-S-Blue/S:0d", "v-S-Blue/Blue:0d",
                                      "v-M-Red/M:1"}));
    // The attribute and its options are the editor's business.
    EXPECT_EQ(box<Attribute>("attributeBox").values()[1]->live, "1");
    EXPECT_EQ(box<AttributeLine>("attributeLineBox").length(), 4);

    // Removing the only attribute left removes every variant.
    parent = box<Product>("productBox").values()[0];
    runTask(variants().deleteVariantFromAttribute(parent, size));
    EXPECT_TRUE(matrix().isEmpty());
    EXPECT_TRUE(log.lines().filter("Error").isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(VariantStoreTest, RemovingAnOptionRemovesEveryVariantThatUsedIt) {
    addAttribute("Size", {"S", "M"});
    addAttribute("Colour", {"Red", "Blue"});
    addVariant({"S", "Red"}, false);
    addVariant({"S", "Blue"}, false);
    addVariant({"M", "Red"}, true);
    const auto mBlue = addVariant({"M", "Blue"}, true);
    // The link of M/Blue to Blue was deleted already; the variant still goes.
    const auto oldLink = box<Link>("productVariantAttributeJoinBox").values().back();
    oldLink->deletedAt = kMatrixStamp;
    oldLink->live = QStringLiteral("0");
    oldLink->save();
    QSignalSpy changed(&variants(), &Bloc::changed);

    runTask(variants().deleteVariantFromAttributeLine(parent, option("Blue")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(matrix(), (QStringList{"S/Red", "M/Red"}));
    // Here each variant is finished before the next: its link first, then the variant. Removing an
    // attribute sends the link deletes first and the variants after them. The link of M/Blue still
    // gets its request although it was deleted before.
    EXPECT_EQ(deletesSent(), (QStringList{"/variants product_guid=v-S-Blue", "/products guid=v-S-Blue",
                                          "/variants product_guid=v-M-Blue", "/products guid=v-M-Blue"}));
    EXPECT_EQ(variantRecords().size(), 3u); // S/Blue (never synced) is gone, M/Blue soft-deleted
    // The record held by the test is still the one in the box, so the soft delete can be read from
    // it directly.
    EXPECT_TRUE(mBlue->isInBox() && mBlue->deletedAt && mBlue->live == "0");
    EXPECT_EQ(option("Blue")->live, "1");

    // An option whose attribute is not stored fails and tells nobody.
    auto stray = stored<AttributeLine>("attributeLineBox", [](AttributeLine &o) {
        o.guid = QStringLiteral("stray");
        o.attributeGuid = QStringLiteral("a-none");
    });
    log.clear();
    EXPECT_THROW(runTask(variants().deleteVariantFromAttributeLine(parent, stray)), NoElementError);
    EXPECT_EQ(log.lines(), QStringList{"Error deleting variant from attribute line: Bad state: No element"});
    EXPECT_EQ(changed.count(), 1);
}

// The back end's answer does not change what happens on the till, and nothing is tried again.
struct RemovalAnswer {
    const char *name;
    // Without a value the routes from SetUp stay in force and answer with 200.
    std::optional<Answer> answer; // none: the back end takes it
    QStringList logged;           // lines expected among the log's
};

class VariantRemovalAnswers : public VariantStoreTest, public ::testing::WithParamInterface<RemovalAnswer> {};

TEST_P(VariantRemovalAnswers, LeaveTheSameLocalResult) {
    addAttribute("Size", {"S", "M"});
    const auto colour = addAttribute("Colour", {"Red", "Blue"});
    addVariant({"S", "Red"}, true);
    addVariant({"S", "Blue"}, true);
    addVariant({"M", "Red"}, false);
    addVariant({"M", "Blue"}, false);
    if (GetParam().answer) {
        // Link and variant deletes get the same answer, so a case fails, or succeeds, at both
        // steps of the removal.
        backend.failWith("DELETE", "/variants", *GetParam().answer);
        backend.failWith("DELETE", "/products", *GetParam().answer);
    }

    runTask(variants().deleteVariantFromAttribute(parent, colour));
    EXPECT_EQ(matrix(), (QStringList{"S", "M"}));
    QStringList guids;
    for (const auto &p : reopened<Product>("productBox"))
        guids.append(*p->guid + (p->deletedAt ? "(deleted)" : ""));
    // The list is the same for each answer: whether a variant is soft-deleted or leaves the box
    // depends on whether it had been synced, not on how this delete was answered.
    EXPECT_EQ(guids, (QStringList{"p-1", "v-S-Red", "v-S-Blue(deleted)", "v-M-Red"}));
    // Two links each on S/Red and S/Blue and one on M/Red, just as when the back end takes the
    // deletes.
    EXPECT_EQ(box<Link>("productVariantAttributeJoinBox").length(), 5);
    const QStringList lines = log.lines();
    for (const QString &line : GetParam().logged)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\nin\n" << lines.join('\n').toStdString();
    // The number of requests is compared just for the cases in which the back end gave an answer.
    if (GetParam().answer && GetParam().answer->kind == Answer::Kind::drop)
        return;
    // One request per removal, and no second try.
    EXPECT_EQ(deletesSent().size(), 6);
}

// Logged as a line of its own after the status line when a delete is answered with 500. A 400 has
// a different text.
const QString kRefusedText =
    QStringLiteral("An error occurred - Product creation failed. Please check your network and try again.");

// The lambda makes each case's name part of the test's name, so the names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Deletes, VariantRemovalAnswers,
    ::testing::Values(
        RemovalAnswer{"taken", std::nullopt, {"API call status: 200, Response: {\"message\":\"Deleted\"}"}},
        RemovalAnswer{
            "refused", Answer::json(500, "{}"), {"API call status: 500, Response: {}", kRefusedText}},
        RemovalAnswer{"badRequest",
                      Answer::json(400, "{}"),
                      {"Bad request - Please check the provided details and try again"}},
        RemovalAnswer{"offline", Answer::drop(), {}}),
    [](const ::testing::TestParamInfo<RemovalAnswer> &info) { return std::string(info.param.name); });

TEST_F(VariantStoreTest, OfflineRemovalsLogEachFailedRequestAndGoOn) {
    addAttribute("Size", {"S"});
    const auto colour = addAttribute("Colour", {"Red", "Blue"});
    addVariant({"S", "Red"}, false);
    addVariant({"S", "Blue"}, false);
    backend.failWith("DELETE", "/variants", Answer::drop());
    backend.failWith("DELETE", "/products", Answer::drop());

    runTask(variants().deleteVariantFromAttribute(parent, colour));
    const QStringList lines = log.lines();
    // Both variants have a colour link, so two link deletes fail, and only S/Blue is removed as a
    // variant, so one variant delete fails. The text after the colon is left open, but there must
    // be some.
    EXPECT_EQ(lines.filter(QRegularExpression("^Error deleting variant join from attribute: .+")).size(), 2);
    EXPECT_EQ(lines.filter(QRegularExpression("^Error deleting variant from attribute: .+")).size(), 1);
    EXPECT_EQ(matrix(), QStringList{"S"});
    // S/Blue was never synced and leaves the box even though its delete did not get through.
    EXPECT_EQ(variantRecords().size(), 1u);
}

TEST_F(VariantStoreTest, NothingIsMadeWithoutASignedInCompany) {
    auto company = box<Company>("companyBox").values()[0];
    company->isSignedIn = false;
    company->save();
    // Gives the parent a live variant that a new attribute would be linked to, so the empty link
    // box below is a result and not just a lack of variants.
    addVariant({}, false);

    EXPECT_THROW(runTask(variants().createVariantFromAttribute(parent)), NoElementError);
    // The company is needed for the attribute, the first record to be made, so the call fails
    // there and leaves neither an attribute nor a link behind.
    EXPECT_EQ(log.lines(), QStringList{"Error creating attribute from shell: Bad state: No element"});
    EXPECT_TRUE(box<Attribute>("attributeBox").isEmpty());
    EXPECT_TRUE(box<Link>("productVariantAttributeJoinBox").isEmpty());

    // A company without guid makes "0000" records.
    company->isSignedIn = true;
    company->guid = std::nullopt;
    company->save();
    runTask(variants().createVariantFromAttribute(parent));
    EXPECT_EQ(box<Attribute>("attributeBox").values()[0]->cguid, "0000");
    EXPECT_EQ(box<Link>("productVariantAttributeJoinBox").values()[0]->cguid, "0000");
}

} // namespace
} // namespace vantro
