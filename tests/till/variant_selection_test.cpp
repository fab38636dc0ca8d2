// The variant picker: the narrowing on its own over records in memory (the order of the questions,
// the options offered, the end it comes to), and the picker over a till's stores, reached through
// the shell's product selection as a tapped product reaches it, down to the basket line it adds.
#include "components/dialog_presenter.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product_variant_attribute_join.h"
#include "shell/product_selection.h"
#include "support/async.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"
#include "till/variant_narrowing.h"
#include "till/variant_selection_screen.h"
#include "till_fixture.h"

#include <QLabel>
#include <QListView>

using namespace vantro;

namespace {

// ---- The narrowing ----------------------------------------------------------------------------

struct Link {
    // A link says that a variant takes an option of an attribute, all by guid. The attribute may
    // be an empty string, and a guid may name a record the case does not hold; several cases
    // depend on that.
    const char *variant;
    const char *attribute;
    const char *option;
};

struct NarrowingCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> attributes; // guid, name (nullptr: none)
    std::vector<std::pair<const char *, const char *>> options;    // guid, name
    std::vector<const char *> variants;                            // guids, in box order
    std::vector<Link> links;
    std::vector<const char *> answers; // option names, one per question
    QStringList transcript;
};

std::shared_ptr<Product> variantNamed(const char *guid) {
    auto variant = std::make_shared<Product>();
    variant->guid = QString::fromLatin1(guid);
    variant->name = QString::fromLatin1(guid);
    variant->type = 4;
    return variant;
}

// Builds the records the narrowing works on. Attributes and options are looked up by guid, while
// the joins stay a list in the order the case gives them.
VariantRecords recordsOf(const NarrowingCase &c) {
    VariantRecords records;
    for (const auto &[guid, name] : c.attributes) {
        auto attribute = std::make_shared<Attribute>();
        attribute->guid = QString::fromLatin1(guid);
        if (name)
            attribute->name = QString::fromLatin1(name);
        records.attributes.insert(*attribute->guid, attribute);
    }
    for (const auto &[guid, name] : c.options) {
        auto option = std::make_shared<AttributeLine>();
        option->guid = QString::fromLatin1(guid);
        option->name = QString::fromLatin1(name);
        records.options.insert(*option->guid, option);
    }
    for (const Link &link : c.links) {
        auto join = std::make_shared<ProductVariantAttributeJoin>();
        join->parentProductGuid = QStringLiteral("parent");
        join->variantProductGuid = QString::fromLatin1(link.variant);
        join->attributeGuid = QString::fromLatin1(link.attribute);
        join->attributeLineGuid = QString::fromLatin1(link.option);
        records.joins.push_back(join);
    }
    return records;
}

// Keeps the order of the variants. An empty list gives an empty string, so the transcript line for
// a fallback without variants is the word and a trailing space.
QString guidsOf(const std::vector<std::shared_ptr<Product>> &variants) {
    QStringList guids;
    for (const auto &variant : variants)
        guids << variant->guid.value_or(QString());
    return guids.join(QLatin1Char(','));
}

// Runs the narrowing to its end, answering each question with the next of `answers`:
// "ask <attribute>: <options>" per question, then "chosen <guid>", "confirm <guids>" or
// "fallback <guids>".
QStringList transcriptOf(const NarrowingCase &c) {
    std::vector<std::shared_ptr<Product>> variants;
    for (const char *guid : c.variants)
        variants.push_back(variantNamed(guid));
    VariantNarrowing narrowing(variants, recordsOf(c));
    QStringList lines;
    std::size_t answered = 0;
    // No case has more than three attributes to ask about, so ten rounds are ample; a narrowing
    // that goes on asking ends as a failed comparison instead of a hang.
    for (int guard = 0; guard < 10; ++guard) {
        const VariantNarrowing::Step step = narrowing.next();
        switch (step.kind) {
        case VariantNarrowing::Step::Kind::chosen:
            return lines << QStringLiteral("chosen ") + step.variant->guid.value_or(QString());
        case VariantNarrowing::Step::Kind::confirm:
            return lines << QStringLiteral("confirm ") + guidsOf(step.variants);
        case VariantNarrowing::Step::Kind::fallback:
            return lines << QStringLiteral("fallback ") + guidsOf(step.variants);
        case VariantNarrowing::Step::Kind::ask: {
            QStringList names;
            std::shared_ptr<AttributeLine> answer;
            for (const auto &option : step.options) {
                names << option->name.value_or(QString());
                // Answers are matched to the offered names with case counting, so large and Large
                // differ. An answer that is not offered leaves the pointer null, and the
                // transcript then stops at "no answer", which also covers a case that runs out of
                // answers.
                if (answered < c.answers.size() && option->name == QString::fromLatin1(c.answers[answered]))
                    answer = option;
            }
            // The question is written down before the answer is used, so it shows the options as
            // offered. A question mark stands for an attribute whose name cannot be found.
            lines << QStringLiteral("ask %1: %2")
                         .arg(narrowing.attributeName(step.attributeGuid).value_or(QStringLiteral("?")),
                              names.join(QLatin1Char(',')));
            if (!answer)
                return lines << QStringLiteral("no answer");
            ++answered;
            // Choosing rules out the variants without that option; the next round's step is worked
            // out from those left.
            narrowing.choose(*answer);
            break;
        }
        }
    }
    return lines << QStringLiteral("did not end");
}

// Shirts in red and blue, small and large; the blue ones also come as a slim fit.
const std::vector<std::pair<const char *, const char *>> kShirtAttributes{
    {"a-size", "Size"}, {"a-colour", "colour"}, {"a-fit", "Fit"}};
// The mixed case is part of the data. By plain character codes Red comes before blue and Small
// before large, as capitals have the lower codes; the expected orders below hold when case is
// ignored.
const std::vector<std::pair<const char *, const char *>> kShirtOptions{
    {"o-s", "Small"}, {"o-l", "large"}, {"o-red", "Red"}, {"o-blue", "blue"}, {"o-slim", "Slim"}};
// The first four links cover the two red shirts, and the blue ones alone have a Fit link. After
// Red no remaining variant has a fit, so Fit is passed over; after blue it is asked between colour
// and Size.
const std::vector<Link> kShirtLinks{{"v-rs", "a-size", "o-s"},      {"v-rs", "a-colour", "o-red"},
                                    {"v-rl", "a-size", "o-l"},      {"v-rl", "a-colour", "o-red"},
                                    {"v-bs", "a-size", "o-s"},      {"v-bs", "a-colour", "o-blue"},
                                    {"v-bs", "a-fit", "o-slim"},    {"v-bl", "a-size", "o-l"},
                                    {"v-bl", "a-colour", "o-blue"}, {"v-bl", "a-fit", "o-slim"}};

// In the first case the blue shirts have no links, so Red is the one colour offered. It leaves
// v-rs and v-rl, Size then offers large and Small, and large leaves v-rl, which is chosen because
// it is alone.
TEST(VariantNarrowingTest, TableOfCases) {
    // Fields follow the order of NarrowingCase, ending in answers and transcript. Where v-1 and
    // v-2 are both Red and v-3 is blue, Red leaves two with nothing more to tell them apart, hence
    // the confirmation. Where a-gone has no attribute record, it is asked first as a question
    // mark; o-unknown has no option record, so Blue is offered alone and leaves v-1.
    const std::vector<NarrowingCase> cases{
        {"two attributes, asked by name ignoring case, options by name ignoring case",
         kShirtAttributes,
         kShirtOptions,
         {"v-rs", "v-rl", "v-bs", "v-bl"},
         {kShirtLinks.begin(), kShirtLinks.begin() + 4},
         {"Red", "large"},
         {"ask colour: Red", "ask Size: large,Small", "chosen v-rl"}},
        {"an attribute with no option for the remaining variants is skipped",
         kShirtAttributes,
         kShirtOptions,
         {"v-rs", "v-rl", "v-bs", "v-bl"},
         kShirtLinks,
         {"Red", "Small"},
         {"ask colour: blue,Red", "ask Size: large,Small", "chosen v-rs"}},
        {"three attributes, each asked while more than one variant is left",
         kShirtAttributes,
         kShirtOptions,
         {"v-rs", "v-rl", "v-bs", "v-bl"},
         kShirtLinks,
         {"blue", "Slim", "large"},
         {"ask colour: blue,Red", "ask Fit: Slim", "ask Size: large,Small", "chosen v-bl"}},
        {"an option only a variant already ruled out takes is not offered",
         kShirtAttributes,
         {{"o-red", "Red"}, {"o-blue", "blue"}, {"o-s", "Small"}, {"o-l", "large"}, {"o-xl", "XL"}},
         {"v-rs", "v-rl", "v-bxl"},
         {{"v-rs", "a-colour", "o-red"},
          {"v-rs", "a-size", "o-s"},
          {"v-rl", "a-colour", "o-red"},
          {"v-rl", "a-size", "o-l"},
          {"v-bxl", "a-colour", "o-blue"},
          {"v-bxl", "a-size", "o-xl"}},
         {"Red", "Small"},
         {"ask colour: blue,Red", "ask Size: large,Small", "chosen v-rs"}},
        {"a choice that leaves one variant asks nothing more",
         kShirtAttributes,
         kShirtOptions,
         {"v-rs", "v-bs", "v-bl"},
         kShirtLinks,
         {"Red"},
         {"ask colour: blue,Red", "chosen v-rs"}},
        {"variants that share every option end in the confirmation",
         kShirtAttributes,
         kShirtOptions,
         {"v-1", "v-2", "v-3"},
         {{"v-1", "a-colour", "o-red"}, {"v-2", "a-colour", "o-red"}, {"v-3", "a-colour", "o-blue"}},
         {"Red"},
         {"ask colour: blue,Red", "confirm v-1,v-2"}},
        {"a single option is still asked; a missing attribute sorts first; unknown options are left out",
         {{"a-colour", "Colour"}},
         {{"o-red", "Red"}, {"o-blue", "Blue"}},
         {"v-1", "v-2"},
         {{"v-1", "a-colour", "o-red"},
          {"v-2", "a-colour", "o-red"},
          {"v-1", "a-gone", "o-blue"},
          {"v-2", "a-gone", "o-unknown"}},
         {"Blue", "Red"},
         {"ask ?: Blue", "chosen v-1"}},
        {"links without an attribute: every variant is listed",
         kShirtAttributes,
         kShirtOptions,
         {"v-1", "v-2"},
         {{"v-1", "", "o-red"}, {"v-2", "", "o-blue"}},
         {},
         {"fallback v-1,v-2"}},
        {"no live variant: an empty list",
         kShirtAttributes,
         kShirtOptions,
         {},
         {{"v-gone", "a-colour", "o-red"}},
         {},
         {"fallback "}},
        {"one variant is the answer whatever the links say",
         kShirtAttributes,
         kShirtOptions,
         {"v-only"},
         kShirtLinks,
         {},
         {"chosen v-only"}},
    };
    for (const NarrowingCase &c : cases)
        EXPECT_EQ(transcriptOf(c), c.transcript) << c.name;
}

TEST(VariantNarrowingTest, RemembersTheSelectionsInTheirOrder) {
    NarrowingCase c{"", kShirtAttributes, kShirtOptions, {"v-rs", "v-rl", "v-bs", "v-bl"}, kShirtLinks, {},
                    {}};
    std::vector<std::shared_ptr<Product>> variants;
    for (const char *guid : c.variants)
        variants.push_back(variantNamed(guid));
    VariantNarrowing narrowing(variants, recordsOf(c));
    // The order is by name ignoring case, colour, Fit, Size, but is given as guids; it is known
    // before the first question.
    EXPECT_EQ(narrowing.attributeOrder(), (std::vector<QString>{"a-colour", "a-fit", "a-size"}));
    auto step = narrowing.next();
    narrowing.choose(*step.options.front()); // blue
    step = narrowing.next();
    narrowing.choose(*step.options.front()); // slim
    ASSERT_EQ(narrowing.selections().size(), 2u);
    EXPECT_EQ(narrowing.selections()[0].attributeGuid, QStringLiteral("a-colour"));
    EXPECT_EQ(narrowing.selections()[0].optionGuid, QStringLiteral("o-blue"));
    EXPECT_EQ(narrowing.selections()[1].attributeGuid, QStringLiteral("a-fit"));
    EXPECT_EQ(narrowing.optionName(QStringLiteral("o-slim")), QStringLiteral("Slim"));
    // The two blue shirts both have the slim fit, so choosing it ruled out neither. They still
    // differ in size, and the narrowing has one more question.
    EXPECT_EQ(narrowing.next().kind, VariantNarrowing::Step::Kind::ask);
}

// ---- The picker over the till's stores --------------------------------------------------------

class VariantSelectionTest : public test::TillFixture {
protected:
    // The till page is not opened here: the picker's dialogs come up over the host page, so the
    // stack is shown by hand for clicks to land on laid-out widgets. The base set-up goes first,
    // as the stores must be there before records are added.
    void SetUp() override {
        TillFixture::SetUp();
        installVariantSelection();
        stack.show();
        storeCategory(QStringLiteral("cat-1"), QStringLiteral("Clothes"));
        // Type 3 is the product that has variants, and its guid is the one pickShirt asks for; the
        // children made by storeVariant are type 4.
        parent = storeProduct(QStringLiteral("shirt"), QStringLiteral("T-Shirt"), 100.0,
                              QStringLiteral("cat-1"), 3);
        storeAttribute(QStringLiteral("a-colour"), QStringLiteral("Colour"));
        storeAttribute(QStringLiteral("a-size"), QStringLiteral("Size"));
        storeOption(QStringLiteral("o-red"), QStringLiteral("Red"));
        storeOption(QStringLiteral("o-blue"), QStringLiteral("Blue"));
        storeOption(QStringLiteral("o-s"), QStringLiteral("Small"));
        storeOption(QStringLiteral("o-l"), QStringLiteral("Large"));
    }
    void TearDown() override {
        // Whatever is still open closes before the stores go.
        while (DialogLayer *layer = topDialog(&stack))
            layer->finish(0);
        QTest::qWait(20);
        // The chooser is set outside the fixture, so it is emptied here rather than left for the
        // next test.
        setVariantChooser({});
        TillFixture::TearDown();
    }

    void storeAttribute(const QString &guid, const QString &name) {
        box<Attribute>(QStringLiteral("attributeBox")).add(test::makeRecord<Attribute>([&](Attribute &a) {
            a.guid = guid;
            a.name = name;
        }));
    }
    // An option does not say which attribute it belongs to; the joins made in storeVariant tie the
    // two.
    void storeOption(const QString &guid, const QString &name) {
        box<AttributeLine>(QStringLiteral("attributeLineBox"))
            .add(test::makeRecord<AttributeLine>([&](AttributeLine &o) {
                o.guid = guid;
                o.name = name;
            }));
    }
    // Stores a child of the shirt with one join per pair of attribute and option guids, so the
    // shirt has to be stored before. A live value of 0 keeps the variant out of the choice; no
    // links at all makes it a variant without attributes.
    std::shared_ptr<Product> storeVariant(const QString &guid, std::optional<QString> name,
                                          std::optional<double> sell,
                                          std::vector<std::pair<QString, QString>> links,
                                          const QString &live = "1") {
        auto variant = storeProduct(guid, name, sell, QStringLiteral("cat-1"), 4);
        variant->parent = parent->guid;
        variant->live = live;
        // storeProduct has already put the record in its box with live set to 1, so the parent and
        // the live value given here need a save of their own.
        variant->save();
        for (const auto &[attribute, option] : links) {
            box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox"))
                .add(test::makeRecord<ProductVariantAttributeJoin>([&](ProductVariantAttributeJoin &j) {
                    j.parentProductGuid = parent->guid;
                    j.variantProductGuid = guid;
                    j.attributeGuid = attribute;
                    j.attributeLineGuid = option;
                }));
        }
        return variant;
    }

    // Picks the shirt as a tile does.
    void pickShirt() {
        // The shirt is picked with a quantity of 2, which is the x2 the basket checks expect.
        test::runTask(handleProductSelection(*context, QStringLiteral("shirt"), retrieval, 2.0));
    }

    // The content of the dialog on top once it is `name`; null when it does not come.
    QWidget *waitForDialog(const QString &name) {
        QWidget *found = nullptr;
        const bool came = test::waitFor(
            [&] {
                // Looked up afresh on each poll, so a dialog that closes meanwhile leaves no stale
                // pointer. Two questions in a row share an object name, and a caller that needs
                // the second has to check the title too.
                DialogLayer *layer = topDialog(&stack);
                found = layer && layer->content()->objectName() == name ? layer->content() : nullptr;
                return found != nullptr;
            },
            20000);
        return came ? found : nullptr;
    }
    static QString titleOf(QWidget *card) {
        return card->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text();
    }
    static QListView *listOf(QWidget *card) {
        return card->findChild<QListView *>(QStringLiteral("choiceList"));
    }
    // The display role holds the variant or option name; the tests read the price text from the
    // user role plus 1 and the initials from plus 2.
    static QStringList rowsOf(QWidget *card, int role = Qt::DisplayRole) {
        QStringList rows;
        QAbstractItemModel *model = listOf(card)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data(role).toString();
        return rows;
    }
    static void tapRow(QWidget *card, int row) {
        QListView *list = listOf(card);
        // An item view takes its mouse events on the viewport, and visualRect is in the viewport's
        // coordinates, so the row has to be scrolled into view.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }
    static void tapBack(QWidget *card) {
        QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("backButton")), Qt::LeftButton);
    }
    bool everythingClosed() {
        // Closed dialogs do not mean the line is in the basket yet; tests that expect one poll
        // basketLines as well.
        return test::waitFor([this] { return topDialog(&stack) == nullptr; }, 20000);
    }
    // The open basket's lines as "<product> x<qty>".
    QStringList basketLines() {
        QStringList lines;
        // QString::arg writes a double in its short form, so a quantity of 2.0 reads x2.
        for (const auto &line : openLines())
            lines << QStringLiteral("%1 x%2")
                         .arg(line->productGuid.value_or(QString()))
                         .arg(line->qty.value_or(0));
        return lines;
    }

    std::shared_ptr<Product> parent;
    RetrievalUtility retrieval;
};

TEST_F(VariantSelectionTest, OptionsThroughToConfirmVariantAddTheChosenChild) {
    storeVariant(QStringLiteral("v-red-s"), QStringLiteral("Red S"), 100.0,
                 {{"a-colour", "o-red"}, {"a-size", "o-s"}});
    storeVariant(QStringLiteral("v-red-l"), QStringLiteral("Red L"), 110.0,
                 {{"a-colour", "o-red"}, {"a-size", "o-l"}});
    storeVariant(QStringLiteral("v-red-l2"), std::nullopt, std::nullopt,
                 {{"a-colour", "o-red"}, {"a-size", "o-l"}});
    storeVariant(QStringLiteral("v-blue-s"), QStringLiteral("Blue S"), 100.0,
                 {{"a-colour", "o-blue"}, {"a-size", "o-s"}});
    // Not live, though its options are Red and Large; if it were let through, it would make a
    // third row in the confirmation.
    storeVariant(QStringLiteral("v-off"), QStringLiteral("Off"), 1.0,
                 {{"a-colour", "o-red"}, {"a-size", "o-l"}}, "0");
    pickShirt();

    QWidget *colour = waitForDialog(QStringLiteral("variantAttributePicker"));
    ASSERT_TRUE(colour);
    auto *panel = stack.findChild<VariantSelectionScreen *>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("variantHeading"))->text(),
              QStringLiteral("Select options for T-Shirt..."));
    EXPECT_EQ(titleOf(colour), QStringLiteral("Colour"));
    EXPECT_EQ(rowsOf(colour), (QStringList{"Blue", "Red"}));
    EXPECT_TRUE(colour->findChildren<QLabel *>(QStringLiteral("selectedChip")).isEmpty());
    // Rows are sorted by name, so row 1 is Red. It leaves the three live red variants, which Size
    // can still split.
    tapRow(colour, 1);

    QWidget *size = nullptr;
    // The Colour picker has the same object name and may still be on top, so the wait goes on
    // until the title is Size.
    ASSERT_TRUE(test::waitFor(
        [&] {
            size = waitForDialog(QStringLiteral("variantAttributePicker"));
            return size && titleOf(size) == QStringLiteral("Size");
        },
        20000));
    const auto chips = size->findChildren<QLabel *>(QStringLiteral("selectedChip"));
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("Colour: Red"));
    EXPECT_EQ(rowsOf(size), (QStringList{"Large", "Small"}));
    tapRow(size, 0);

    QWidget *confirm = waitForDialog(QStringLiteral("variantConfirmList"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(titleOf(confirm), QStringLiteral("Confirm Variant"));
    // Two variants are both Red and Large. The one stored without name and price is shown as
    // Unknown Variant at 0.00 with no initials, while Red L gives RL.
    EXPECT_EQ(rowsOf(confirm), (QStringList{"Red L", "Unknown Variant"}));
    EXPECT_EQ(rowsOf(confirm, Qt::UserRole + 1), (QStringList{"110.00", "0.00"}));
    EXPECT_EQ(rowsOf(confirm, Qt::UserRole + 2), (QStringList{"RL", ""}));
    EXPECT_TRUE(basketLines().isEmpty());
    tapRow(confirm, 0);

    EXPECT_TRUE(everythingClosed());
    TRY_COMPARE_WITH_TIMEOUT(basketLines(), (QStringList{"v-red-l x2"}), 20000);
}

TEST_F(VariantSelectionTest, ConfirmVariantBackLeavesOnlyCancel) {
    storeVariant(QStringLiteral("v-1"), QStringLiteral("One"), 1.0, {{"a-colour", "o-red"}});
    storeVariant(QStringLiteral("v-2"), QStringLiteral("Two"), 2.0, {{"a-colour", "o-red"}});
    pickShirt();
    QWidget *colour = waitForDialog(QStringLiteral("variantAttributePicker"));
    ASSERT_TRUE(colour);
    EXPECT_EQ(rowsOf(colour), (QStringList{"Red"})); // a single option is still asked
    tapRow(colour, 0);
    QWidget *confirm = waitForDialog(QStringLiteral("variantConfirmList"));
    ASSERT_TRUE(confirm);
    // Back here closes the list but not the panel behind it, and the panel's Cancel is then the
    // way out.
    tapBack(confirm);

    QWidget *panel = waitForDialog(QStringLiteral("variantSelectionScreen"));
    ASSERT_TRUE(panel);
    QTest::qWait(50);
    EXPECT_EQ(topDialog(&stack)->content(), panel); // the flow does not start again
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_TRUE(everythingClosed());
    QTest::qWait(50);
    EXPECT_TRUE(basketLines().isEmpty());
}

TEST_F(VariantSelectionTest, BackOnTheFirstQuestionClosesEverything) {
    storeVariant(QStringLiteral("v-1"), QStringLiteral("One"), 1.0, {{"a-colour", "o-red"}});
    storeVariant(QStringLiteral("v-2"), QStringLiteral("Two"), 2.0, {{"a-colour", "o-blue"}});
    pickShirt();
    QWidget *colour = waitForDialog(QStringLiteral("variantAttributePicker"));
    ASSERT_TRUE(colour);
    // No selection has been made yet, so Back closes the panel as well, unlike Back on the
    // confirmation.
    tapBack(colour);
    EXPECT_TRUE(everythingClosed());
    // An added line could arrive after the dialogs close, so the basket gets a moment before it is
    // found empty.
    QTest::qWait(50);
    EXPECT_TRUE(basketLines().isEmpty());
}

TEST_F(VariantSelectionTest, WithoutAttributesEveryVariantIsListedUnderSelectVariant) {
    // A link with an empty attribute guid counts for nothing, as does a variant without links, so
    // no question can be asked and both are listed.
    storeVariant(QStringLiteral("v-1"), std::nullopt, std::nullopt, {{"", "o-red"}});
    storeVariant(QStringLiteral("v-2"), QStringLiteral("x"), 5.5, {});
    pickShirt();
    QWidget *list = waitForDialog(QStringLiteral("variantFallbackList"));
    ASSERT_TRUE(list);
    EXPECT_EQ(titleOf(list), QStringLiteral("Select Variant"));
    EXPECT_EQ(rowsOf(list), (QStringList{"Unknown Variant", "x"}));
    EXPECT_EQ(rowsOf(list, Qt::UserRole + 1), (QStringList{"0.00", "5.50"}));
    EXPECT_EQ(rowsOf(list, Qt::UserRole + 2), (QStringList{"", "X"}));
    tapRow(list, 1);
    EXPECT_TRUE(everythingClosed());
    TRY_COMPARE_WITH_TIMEOUT(basketLines(), (QStringList{"v-2 x2"}), 20000);
}

TEST_F(VariantSelectionTest, WithoutLiveVariantsTheEmptyListsBackClosesEverything) {
    // The one variant is not live, so the list comes up with no rows and Back is what closes it.
    storeVariant(QStringLiteral("v-off"), QStringLiteral("Off"), 1.0, {{"a-colour", "o-red"}}, "0");
    pickShirt();
    QWidget *list = waitForDialog(QStringLiteral("variantFallbackList"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(rowsOf(list).isEmpty());
    tapBack(list);
    EXPECT_TRUE(everythingClosed());
    QTest::qWait(50);
    EXPECT_TRUE(basketLines().isEmpty());
}

TEST_F(VariantSelectionTest, OneLiveVariantIsAddedWithoutAQuestion) {
    storeVariant(QStringLiteral("v-1"), QStringLiteral("One"), 1.0, {{"a-colour", "o-red"}});
    // Not live, so it does not count and v-1 is the sole variant left; no colour is asked.
    storeVariant(QStringLiteral("v-off"), QStringLiteral("Off"), 1.0, {{"a-colour", "o-blue"}}, "0");
    pickShirt();
    TRY_COMPARE_WITH_TIMEOUT(basketLines(), (QStringList{"v-1 x2"}), 20000);
    EXPECT_TRUE(everythingClosed());
}

TEST_F(VariantSelectionTest, TheCallbackStartsWhileTheListIsStillOpen) {
    auto one = storeVariant(QStringLiteral("v-1"), QStringLiteral("One"), 1.0, {});
    auto two = storeVariant(QStringLiteral("v-2"), QStringLiteral("Two"), 2.0, {});
    QStringList seen;
    int calls = 0;
    // Called directly with its own callback, so nothing goes to a basket. The callback notes the
    // variant and the dialog on top at that moment, which has to be the list itself, not yet
    // closed.
    showVariantSelection(&stack, *registry, parent, {one, two}, [&](std::shared_ptr<Product> chosen) {
        ++calls;
        DialogLayer *top = topDialog(&stack);
        seen << chosen->guid.value_or(QString()) << (top ? top->content()->objectName() : QString());
    });
    QWidget *list = waitForDialog(QStringLiteral("variantFallbackList"));
    ASSERT_TRUE(list);
    // The tap may destroy the list, so the second tap is sent only if this pointer has not been
    // cleared.
    QPointer<QWidget> still(list);
    tapRow(list, 1);
    // A second tap that still reaches the list hands nothing more on.
    if (still)
        Q_EMIT listOf(list)->clicked(listOf(list)->model()->index(0, 0));
    EXPECT_TRUE(everythingClosed());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, (QStringList{"v-2", "variantFallbackList"}));
}

TEST_F(VariantSelectionTest, ThePanelNarrowsOnSmallPages) {
    // From 700 up the panel is 500 wide; below that it is the page less 30, so 699 gives 669 and
    // the 600 page set below gives 570.
    EXPECT_EQ(VariantSelectionScreen::panelWidth(1400), 500);
    EXPECT_EQ(VariantSelectionScreen::panelWidth(700), 500);
    EXPECT_EQ(VariantSelectionScreen::panelWidth(699), 669);
    stack.resize(600, 700);
    storeVariant(QStringLiteral("v-1"), QStringLiteral("One"), 1.0, {});
    storeVariant(QStringLiteral("v-2"), QStringLiteral("Two"), 2.0, {});
    pickShirt();
    ASSERT_TRUE(waitForDialog(QStringLiteral("variantFallbackList")));
    auto *panel = stack.findChild<VariantSelectionScreen *>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 570);
}

} // namespace
