// The product save flow over real box files and the stand-in back end: what the save sends and in
// which order, what it refuses, what the clean-up, cancel and delete leave in the boxes.
#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/barcode_bloc.h"
#include "blocs/catalogue_store_fixture.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/variant_bloc.h"
#include "manage/delete_dialog.h"
#include "products/product_save_flow.h"
#include "support/backend_data.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"

#include <QSignalSpy>

namespace vantro {
namespace {

using test::Answer;
using test::RecordedRequest;
using test::runTask;
using Link = ProductVariantAttributeJoin;
using Mode = ProductSaveFlow::Mode;
using SaveControl = ProductSaveFlow::SaveControl;

// A fixed past moment for createdAt and deletedAt. In these tests a filled createdAt is what marks
// a record as held by the back end, so a later change to it goes as PATCH rather than POST.
const QDateTime kEarlier(QDate(2024, 3, 4), QTime(9, 30, 0, 0));

// Fixture for the whole flow: the helpers make products, barcodes and variant matrices through the
// real stores, run a save, and turn the requests received into comparable text. The registry,
// toasts and backend come from the base class, so requests and toasts pile up within a test until
// it clears them.
class ProductSaveFlowTest : public test::CatalogueStoreTest {
protected:
    // The base set-up runs first, then the sign-in, so each test body starts signed in.
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    }

    ProductBloc &products() { return registry->get<ProductBloc>(); }
    BarcodeBloc &barcodes() { return registry->get<BarcodeBloc>(); }
    VariantBloc &variants() { return registry->get<VariantBloc>(); }

    // A new product as the editors' openers make it, filled in as the editor's fields write it.
    std::shared_ptr<Product> newProduct(qint64 type, const QString &name = QStringLiteral("Tea")) {
        // createProduct is a task, so it is run to its end before the fields are filled in. The
        // product has no createdAt yet, and a save therefore sends it as a create.
        auto product = runTask(products().createProduct());
        product->name = name;
        // The SKU follows from the name: "Tea" gives "TEA". Two products of one name in the same
        // store therefore share a SKU, which matters to tests that save more than one.
        product->sku = name.toUpper();
        product->type = type;
        // Cost 10 and sell 23 are figures later tests count on, such as the price a composite
        // falls back to and the sell price a Cancel restores.
        product->cost = 10.0;
        product->sell = 23.0;
        product->save();
        return product;
    }

    // A product the back end accepted earlier and that the user then changed.
    void markAccepted(const std::shared_ptr<Product> &product, bool changedSince) {
        product->createdAt = kEarlier;
        // Both flags take the opposite of changedSince, while createdAt is set either way. With
        // true the product is known to the back end but waiting, so the next save patches it; with
        // false there is nothing to send.
        product->isUploaded = product->isSynced = !changedSince;
        product->save();
    }

    std::shared_ptr<Barcode> barcodeOf(const Product &product, std::optional<QString> code) {
        auto barcode = runTask(barcodes().createBarcode(*product.guid));
        // No value leaves the barcode just as createBarcode made it, while an empty QString still
        // goes through updateBarcode. The duplicate check is tried with both kinds of codeless
        // row.
        if (code)
            runTask(barcodes().updateBarcode(barcode, *code));
        return barcode;
    }

    // Each call builds a new flow, which stands for opening an editor. The state the product has
    // at this moment is what a later Cancel goes back to, so tests make their edits before or
    // after this call on purpose.
    std::unique_ptr<ProductSaveFlow> flowFor(const std::shared_ptr<Product> &product,
                                             Mode mode = Mode::inventory) {
        return std::make_unique<ProductSaveFlow>(*registry, toasts, product, mode);
    }

    // Saves and waits for the clean-up the save starts, when it starts one.
    bool save(ProductSaveFlow &flow, SaveControl control = SaveControl::wideButton) {
        // The spy is set up before the save, because the clean-up may finish while the save or the
        // drained events still run, and a spy made later would miss the signal.
        QSignalSpy cleaned(&flow, &ProductSaveFlow::staleDataCleaned);
        // A product without a SKU is saved with an empty text. The result tells whether the save
        // got past its checks, not whether the back end took the product: a save that fails later
        // on still gives true.
        const bool ran = runTask(flow.save(flow.product()->sku.value_or(QString()), control));
        test::drainEvents();
        // A save that starts no clean-up sends no signal, so the wait is held to 200 ms and its
        // outcome is ignored.
        if (cleaned.isEmpty())
            cleaned.wait(200);
        return ran;
    }

    // "METHOD /path key" of every request, in arrival order; the key is the guid sent (variant
    // links: the variant they link).
    QStringList sent() const {
        // Built from the requests in the order the back end received them, so comparing this list
        // with an expected one checks the order as well as the content.
        QStringList out;
        for (const RecordedRequest &request : backend.requests()) {
            QString key = request.formValue(QStringLiteral("guid"));
            // Variant links are matched by product_guid, the variant they point to, so tests
            // compare them with variantProductGuid rather than with the link's own guid.
            if (request.path == QStringLiteral("/variants"))
                key = request.formValue(QStringLiteral("product_guid"));
            out.append(request.method + QLatin1Char(' ') + request.path + QLatin1Char(' ') + key);
        }
        return out;
    }

    // Builds an expected entry in the same format as sent(). A missing guid gives an empty key, so
    // the entry then ends in a blank.
    static QString line(const char *method, const char *path, const std::optional<QString> &guid) {
        return QString::fromLatin1(method) + QLatin1Char(' ') + QString::fromLatin1(path) + QLatin1Char(' ') +
               guid.value_or(QString());
    }

    template <class T> QStringList guidsIn(const QString &boxName) {
        QStringList out;
        // A record without a guid shows as "-", so it still counts in the list and cannot vanish
        // from a comparison unseen.
        for (const auto &record : box<T>(boxName).values())
            out.append(record->guid.value_or(QStringLiteral("-")));
        return out;
    }

    // A product with variants whose matrix the variant store built: one attribute, `count`
    // options, one variant per option.
    std::shared_ptr<Product> variantParent(int count) {
        auto parent = newProduct(kVariantParent, QStringLiteral("Shirt"));
        // With "1" a save leaves the variants' names alone. Tests that want the renaming set "0"
        // afterwards.
        parent->printLabel = QStringLiteral("1");
        parent->save();
        // This one call makes the attribute, its first option and the first variant, which is why
        // the loop below starts at 1: for a count of 5 it runs four times and adds four more.
        runTask(variants().createVariantFromAttribute(parent));
        // Takes the last attribute in the box, because a test may call this helper twice over the
        // same store and the options must go to the attribute just made.
        const auto attribute = box<Attribute>("attributeBox").values().back();
        for (int i = 1; i < count; ++i)
            runTask(variants().createVariantFromAttributeLine(parent, attribute));
        return parent;
    }

    std::vector<std::shared_ptr<Product>> childrenOf(const Product &parent) {
        return products().variantChildren(parent);
    }
};

// ---- What a save sends ----

TEST_F(ProductSaveFlowTest, StandardProductIsCreatedThenUpdatedThenLeftAlone) {
    // The second product is not the one saved. Its barcode shows that a save in the inventory
    // editor sends unsent barcodes of other products too, though not the other product itself.
    auto other = newProduct(kStandardProduct, QStringLiteral("Coffee"));
    auto product = newProduct(kStandardProduct);
    const auto ownCode = barcodeOf(*product, QStringLiteral("600100"));
    const auto otherCode = barcodeOf(*other, QStringLiteral("600200"));
    barcodeOf(*product, QString()); // a row without a code is no barcode
    auto flow = flowFor(product);
    QSignalSpy closed(flow.get(), &ProductSaveFlow::closeRequested);

    ASSERT_TRUE(save(*flow));
    // Every product's unsent barcodes go first, then the product.
    EXPECT_EQ(sent(), QStringList({line("POST", "/barcodes", ownCode->guid),
                                   line("POST", "/barcodes", otherCode->guid),
                                   line("POST", "/products", product->guid)}));
    // The answer to the create sets both flags and createdAt. From here on the product counts as
    // held by the back end, which turns the next save into a PATCH.
    EXPECT_TRUE(product->isSynced && product->isUploaded && product->createdAt);
    EXPECT_EQ(closed.size(), 1);

    backend.clearRequests();
    product->name = QStringLiteral("Rooibos");
    // Clearing the flags by hand stands for an editor's change. createdAt is left in place, so the
    // product goes as an update.
    product->isSynced = product->isUploaded = false;
    runTask(barcodes().updateBarcode(ownCode, QStringLiteral("600101")));
    ASSERT_TRUE(save(*flow));
    // Only the changed barcode is sent again. The other product's code was accepted in the first
    // save and has not changed since.
    EXPECT_EQ(sent(), QStringList({line("PATCH", "/barcodes", ownCode->guid),
                                   line("PATCH", "/products", product->guid)}));
    EXPECT_EQ(backend.requests().back().formValue(QStringLiteral("name")), QStringLiteral("Rooibos"));

    // Nothing changed since: nothing goes, no clean-up runs (a stale row of another type stays),
    // and the editor still closes.
    backend.clearRequests();
    // A composite row under a standard product is something the clean-up would remove, so its
    // survival shows that the clean-up did not run.
    auto staleRow = stored<Composite>("compositeBox", [&](Composite &c) {
        c.guid = QStringLiteral("row-stale");
        c.parentGuid = product->guid;
    });
    ASSERT_TRUE(save(*flow));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(staleRow->isInBox());
    // One close for each of the three saves, including the last one that had nothing to send.
    EXPECT_EQ(closed.size(), 3);
}

// The quick editor differs from the inventory editor in two ways here: the unsent barcode stays
// behind, and the save does not ask for the editor to close.
TEST_F(ProductSaveFlowTest, QuickEditorSendsNoBarcodesLogsEveryCallAndStaysOpen) {
    auto product = newProduct(kStandardProduct);
    barcodeOf(*product, QStringLiteral("600100"));
    auto flow = flowFor(product, Mode::quick);
    QSignalSpy closed(flow.get(), &ProductSaveFlow::closeRequested);

    ASSERT_TRUE(save(*flow));
    EXPECT_EQ(sent(), QStringList({line("POST", "/products", product->guid)}));
    EXPECT_TRUE(log.contains(QStringLiteral("Standard product created in DB")));
    EXPECT_TRUE(log.contains(QStringLiteral("Product created, updated local sync")));
    EXPECT_TRUE(closed.isEmpty());
}

// A request without an answer stops the rest of the variants, but the attributes, options and
// links that come after them are still sent.
TEST_F(ProductSaveFlowTest, VariantsGoInOrderAndAnUnansweredVariantEndsOnlyItsRun) {
    auto parent = variantParent(5);
    const auto children = childrenOf(*parent);
    ASSERT_EQ(children.size(), 5u);
    // A link and a variant removed before they were ever sent stay unsent.
    auto removedLink = stored<Link>("productVariantAttributeJoinBox", [&](Link &l) {
        l.parentProductGuid = parent->guid;
        l.variantProductGuid = QStringLiteral("gone-variant");
        l.live = QStringLiteral("0");
        l.deletedAt = kEarlier;
    });
    auto removedVariant = stored<Product>("productBox", [&](Product &p) {
        p.guid = QStringLiteral("gone-variant");
        p.parent = parent->guid;
        p.type = kVariantChild;
        p.live = QStringLiteral("0");
        p.deletedAt = kEarlier;
    });
    // The variant at index 2 gets no answer while the others are accepted, so there are variants
    // both before and after the break to compare.
    const QString third = *children[2]->guid;
    backend.route("POST", "/products", [third](const RecordedRequest &request) {
        const QString guid = request.formValue(QStringLiteral("guid"));
        return guid == third ? Answer::drop() : test::recordAnswer(201, guid);
    });
    auto flow = flowFor(parent);

    ASSERT_TRUE(save(*flow));

    QStringList expected{line("POST", "/products", parent->guid)};
    // Three variants are expected, not two: the dropped one did reach the back end. The last two,
    // at index 3 and 4, are not sent because the run has ended.
    for (int i = 0; i < 3; ++i)
        expected.append(line("POST", "/products", children[i]->guid));
    for (const auto &attribute : box<Attribute>("attributeBox").values())
        expected.append(line("POST", "/attributes", attribute->guid));
    for (const auto &option : box<AttributeLine>("attributeLineBox").values())
        expected.append(line("POST", "/attributelines", option->guid));
    // The links of all five variants are expected, including those whose variant was not sent.
    // Only the link removed before it was sent is left out.
    for (const auto &link : box<Link>("productVariantAttributeJoinBox").values())
        if (link != removedLink)
            expected.append(line("POST", "/variants", link->variantProductGuid));
    QStringList got = sent();
    got.removeDuplicates(); // the network stack may try an unanswered request twice
    EXPECT_EQ(got, expected);
    // Exactly one error line shows that the run stopped at the first lost answer instead of
    // failing again for each variant that followed.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Error creating variantProduct: ")).size() == 1);
    EXPECT_TRUE(children[1]->isSynced);
    // The dropped variant and the ones behind it stay unsynced, which leaves them waiting to be
    // sent later.
    EXPECT_FALSE(children[2]->isSynced);
    EXPECT_FALSE(children[3]->isSynced);
    EXPECT_FALSE(removedLink->isSynced || removedVariant->isSynced);
    // The links go with their own live.
    for (const RecordedRequest &request : backend.requests("POST", "/variants"))
        EXPECT_EQ(request.formValue(QStringLiteral("live")), QStringLiteral("1"));
}

// With print label "0" the variants take names built from the parent and their options and are
// sent again; with "1" names typed by hand are kept and nothing goes.
TEST_F(ProductSaveFlowTest, PrintLabelDecidesWhetherTheVariantsAreRenamedAndSentAgain) {
    for (const char *printLabel : {"0", "1"}) {
        SCOPED_TRACE(printLabel);
        // Both rounds share one back end, so the first round's requests must be cleared for the
        // second round's empty list to mean anything.
        backend.clearRequests();
        auto parent = variantParent(2);
        parent->printLabel = QString::fromLatin1(printLabel);
        // The two parents live in the same store and would both have the SKU "SHIRT". A SKU per
        // round keeps the duplicate check from refusing the second save.
        parent->sku = QStringLiteral("SH-") + QString::fromLatin1(printLabel);
        // The option's name is set to a known text so that the expected variant name, "Shirt /
        // Opt", can be written out below.
        for (const auto &option : box<AttributeLine>("attributeLineBox").values())
            option->name = QStringLiteral("Opt");
        // Attributes, options and links are marked as accepted, so that the requests compared
        // below can only come from the products.
        for (auto &record : box<Attribute>("attributeBox").values()) {
            record->createdAt = kEarlier;
            record->isSynced = record->isUploaded = true;
        }
        for (auto &record : box<AttributeLine>("attributeLineBox").values()) {
            record->createdAt = kEarlier;
            record->isSynced = record->isUploaded = true;
        }
        for (auto &record : box<Link>("productVariantAttributeJoinBox").values()) {
            record->createdAt = kEarlier;
            record->isSynced = record->isUploaded = true;
        }
        for (const auto &child : childrenOf(*parent)) {
            // A name the renaming would replace: whether it is still there after the save shows
            // which way the print label decided.
            child->name = QStringLiteral("Typed by hand");
            markAccepted(child, false);
        }
        markAccepted(parent, false);
        auto flow = flowFor(parent);

        ASSERT_TRUE(save(*flow));

        const auto children = childrenOf(*parent);
        if (QString::fromLatin1(printLabel) == QStringLiteral("0")) {
            // The parent and both variants were marked as in sync, yet all three are patched. The
            // print label alone causes this, not a change waiting in the flags.
            EXPECT_EQ(sent(), QStringList({line("PATCH", "/products", parent->guid),
                                           line("PATCH", "/products", children[0]->guid),
                                           line("PATCH", "/products", children[1]->guid)}));
            EXPECT_EQ(children[0]->name, QStringLiteral("Shirt / Opt"));
        } else {
            EXPECT_TRUE(sent().isEmpty());
            EXPECT_EQ(children[0]->name, QStringLiteral("Typed by hand"));
        }
    }
}

// Switching off the parent reaches down to its variants: they take live "0" and are sent although
// nothing had changed in them.
TEST_F(ProductSaveFlowTest, AnInactiveParentMakesEveryVariantInactiveAndSendsThem) {
    auto parent = variantParent(2);
    for (const auto &child : childrenOf(*parent))
        markAccepted(child, false);
    // The parent is marked as changed and the variants are not, so any variant sent below must
    // have been changed by the save itself.
    markAccepted(parent, true);
    parent->live = QStringLiteral("0");
    auto flow = flowFor(parent);

    ASSERT_TRUE(save(*flow));

    const auto children = childrenOf(*parent);
    const auto patches = backend.requests("PATCH", "/products");
    // Three patches: the parent and its two variants. Each must carry live "0", so the variants
    // are switched off before they are sent.
    ASSERT_EQ(patches.size(), 3u);
    for (const auto &request : patches)
        EXPECT_EQ(request.formValue(QStringLiteral("live")), QStringLiteral("0"));
    for (const auto &child : children)
        EXPECT_EQ(child->live, QStringLiteral("0"));
}

// The inventory editor chooses POST or PATCH for each component row by the row's own state, while
// the quick editor sends each row as a create.
TEST_F(ProductSaveFlowTest, CompositeRowsGoByTheirOwnStateOrAllAsCreatesInTheQuickEditor) {
    for (const Mode mode : {Mode::inventory, Mode::quick}) {
        SCOPED_TRACE(mode == Mode::quick ? "quick" : "inventory");
        backend.clearRequests();
        // The mode's number goes into names and guids, so that the second round's SKUs and rows do
        // not clash with those the first round left in the store.
        const QString suffix = QString::number(int(mode));
        auto component = newProduct(kStandardProduct, QStringLiteral("Milk") + suffix);
        auto composite = newProduct(kCompositeProduct, QStringLiteral("Latte") + suffix);
        // The component is marked as accepted and unchanged, which keeps it out of the requests
        // compared below.
        markAccepted(component, false);
        runTask(products().createComposite(composite, component));
        // This row has a createdAt, so the back end knows it, but isSynced is not set and it is
        // therefore still waiting. That makes it a PATCH in the inventory editor.
        auto sentBefore = stored<Composite>("compositeBox", [&](Composite &c) {
            c.guid = QStringLiteral("row-sent") + suffix;
            c.parentGuid = composite->guid;
            c.isUploaded = true;
            c.createdAt = kEarlier;
        });
        // The row made by createComposite was stored before the hand-made one, so it is the first
        // of the composite's rows.
        const auto fresh = products().compositeRows(*composite->guid).front();
        auto flow = flowFor(composite, mode);

        ASSERT_TRUE(save(*flow));

        const char *secondMethod = mode == Mode::quick ? "POST" : "PATCH";
        EXPECT_EQ(sent(), QStringList({line("POST", "/products", composite->guid),
                                       line("POST", "/composite_products", fresh->guid),
                                       line(secondMethod, "/composite_products", sentBefore->guid)}));
        const auto rows = backend.requests("POST", "/composite_products");
        // The row names its composite by guid in main_product_id, so the composite itself has to
        // be sent before its rows.
        EXPECT_EQ(rows.front().formValue(QStringLiteral("main_product_id")), *composite->guid);
    }
}

// A missing type is not one of the checks that refuse a save: the save returns true, sends nothing
// and leaves a line in the log.
TEST_F(ProductSaveFlowTest, AProductWithoutATypeIsNotSent) {
    auto product = newProduct(kStandardProduct);
    product->type.reset();
    auto flow = flowFor(product);
    ASSERT_TRUE(save(*flow));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("Product is missing a Type (1-3) and therefore cannot be saved to the DB")));
}

// ---- The checks ----

TEST_F(ProductSaveFlowTest, DuplicateBarcodesCountByTheControlsRule) {
    auto product = newProduct(kStandardProduct);
    // Two empty codes and one barcode left without a code. The two empty ones are equal to each
    // other, yet must not be reported as duplicates.
    barcodeOf(*product, QString());
    barcodeOf(*product, QString());
    barcodeOf(*product, std::nullopt);
    auto flow = flowFor(product);
    EXPECT_EQ(flow->duplicateBarcode(SaveControl::wideButton), std::nullopt); // empty codes are none

    auto deleted = barcodeOf(*product, QStringLiteral("600100"));
    // deletedAt is set but the row stays in the box. This is the case the two controls judge
    // differently.
    deleted->deletedAt = kEarlier;
    deleted->save();
    barcodeOf(*product, QStringLiteral("600100"));
    // The trailing blank makes this a different code. If codes were trimmed before the comparison,
    // the wide button would report a duplicate here.
    barcodeOf(*product, QStringLiteral("600100 ")); // exact text
    // For the wide button one live "600100" is left, which is no duplicate. The narrow icon adds
    // the deleted one and finds two.
    EXPECT_EQ(flow->duplicateBarcode(SaveControl::wideButton), std::nullopt);
    EXPECT_EQ(flow->duplicateBarcode(SaveControl::narrowIcon), QStringLiteral("600100"));

    // The check runs before anything is sent, so a refused save gives false, shows one toast and
    // leaves the back end untouched.
    EXPECT_FALSE(save(*flow, SaveControl::narrowIcon));
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_EQ(toasts.shown[0].title, QStringLiteral("Duplicate Barcode"));
    EXPECT_EQ(toasts.shown[0].message, QStringLiteral("Barcode \"600100\" already exists for this product."));
    EXPECT_TRUE(sent().isEmpty());
    // The same barcodes pass through the wide button, so the refusal above came from the control's
    // rule and not from the data.
    EXPECT_TRUE(save(*flow, SaveControl::wideButton));
}

// A SKU is taken only if an active product other than the one edited, and not a variant, has
// exactly the same text.
TEST_F(ProductSaveFlowTest, SkuInUseOnlyByAnotherActiveProductThatIsNoVariant) {
    auto product = newProduct(kStandardProduct);
    // Stores an owner for a SKU directly in the box, without createProduct, so that its type and
    // live value can be chosen freely.
    const auto other = [&](const char *sku, qint64 type, const char *live) {
        stored<Product>("productBox", [&](Product &p) {
            p.guid = QString::fromLatin1(sku) + QStringLiteral("-owner");
            p.sku = QString::fromLatin1(sku);
            p.type = type;
            p.live = QString::fromLatin1(live);
        });
    };
    other("VAR", kVariantChild, "1");
    other("OFF", kStandardProduct, "0");
    other("USED", kCompositeProduct, "1");
    auto flow = flowFor(product);
    const struct {
        const char *sku;
        bool inUse;
    } rows[] = {{"VAR", false}, {"OFF", false}, {"used", false}, {"TEA", false}, {"USED", true}};
    for (const auto &row : rows)
        EXPECT_EQ(flow->skuInUse(QString::fromLatin1(row.sku)), row.inUse) << row.sku;

    for (const Mode mode : {Mode::inventory, Mode::quick}) {
        toasts.shown.clear();
        auto modeFlow = flowFor(product, mode);
        // The SKU is passed in directly instead of through the save helper, because the helper
        // would pass the product's own "TEA". The check judges the text handed over, not the one
        // stored.
        EXPECT_FALSE(runTask(modeFlow->save(QStringLiteral("USED"))));
        ASSERT_EQ(toasts.shown.size(), 1u);
        EXPECT_EQ(toasts.shown[0].title, QStringLiteral("SKU Already Exists"));
        EXPECT_EQ(toasts.shown[0].message, QStringLiteral("Please use a unique SKU, and try again."));
    }
    EXPECT_TRUE(sent().isEmpty());
}

// Tries validateForm and missingField over one change at a time. Zero prices and a name of blanks
// count as filled in; an empty name or a price without a value does not.
TEST_F(ProductSaveFlowTest, RequiredFields) {
    const struct {
        const char *what;
        std::function<void(Product &)> change;
        const char *missing; // the field the save names; nullptr: none
    } rows[] = {
        {"as filled", [](Product &) {}, nullptr},
        {"prices zero", [](Product &p) { p.cost = p.sell = 0.0; }, nullptr},
        {"blank name", [](Product &p) { p.name = QStringLiteral("  "); }, nullptr},
        {"empty name", [](Product &p) { p.name = QString(); }, "Name"},
        {"no sku", [](Product &p) { p.sku.reset(); }, "SKU"},
        {"no sell", [](Product &p) { p.sell.reset(); }, "Selling Price (Incl.)"},
        {"no cost", [](Product &p) { p.cost.reset(); }, "Cost Price (Excl.)"},
        {"composite without prices",
         [](Product &p) {
             // Composites and products with variants may be saved without prices, so the same
             // missing values that stop a standard product pass here.
             p.type = kCompositeProduct;
             p.cost.reset();
             p.sell.reset();
         },
         nullptr},
        {"parent without prices",
         [](Product &p) {
             p.type = kVariantParent;
             p.cost.reset();
             p.sell.reset();
         },
         nullptr},
    };
    for (const auto &row : rows) {
        // All rows share the SKU "TEA". That does no harm, since the field checks are called
        // directly and no save looks for duplicates.
        auto product = newProduct(kStandardProduct);
        row.change(*product);
        const auto flow = flowFor(product);
        EXPECT_EQ(flow->validateForm(), row.missing == nullptr) << row.what;
        EXPECT_EQ(flow->missingField(),
                  row.missing ? std::optional<QString>(QString::fromLatin1(row.missing)) : std::nullopt)
            << row.what;
    }
    // A name of its own gives the SKU "CAKE", which no product from the rows has, so the missing
    // price is what stops this save and not the SKU check.
    auto product = newProduct(kStandardProduct, QStringLiteral("Cake"));
    product->sell.reset();
    toasts.shown.clear();
    auto flow = flowFor(product);
    EXPECT_FALSE(save(*flow));
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_EQ(toasts.shown[0].title, QStringLiteral("Validation Error"));
    EXPECT_EQ(toasts.shown[0].message, QStringLiteral("Selling Price (Incl.) needs a value: enter it and try again."));
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Busy flag and failures ----

TEST_F(ProductSaveFlowTest, AFailedSaveShowsItsToastAndTheBusyFlagEnds) {
    auto parent = variantParent(1);
    // With "0" the save renames the variants, and that is the step made to fail here.
    parent->printLabel = QStringLiteral("0");
    // A link naming an option that is not stored: the renaming fails.
    box<AttributeLine>("attributeLineBox").values().front()->remove();
    auto flow = flowFor(parent);
    QSignalSpy busy(flow.get(), &ProductSaveFlow::savingChanged);
    QSignalSpy closed(flow.get(), &ProductSaveFlow::closeRequested);

    // The save still returns true, because the checks let it through. The failure shows in the
    // toast and the log instead.
    ASSERT_TRUE(save(*flow));

    // Exactly two changes, on and then off. A flag left on would keep isSaving true after the save
    // has ended.
    ASSERT_EQ(busy.size(), 2);
    EXPECT_TRUE(busy[0][0].toBool());
    EXPECT_FALSE(busy[1][0].toBool());
    EXPECT_FALSE(flow->isSaving());
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_EQ(toasts.shown[0].title, QStringLiteral("Failed to save product"));
    EXPECT_EQ(toasts.shown[0].message, QStringLiteral("Please try again."));
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Error saving product: ")).isEmpty());
    EXPECT_EQ(closed.size(), 1);
    // The renaming comes before the first request, so a failure there leaves the back end without
    // half of the product.
    EXPECT_TRUE(sent().isEmpty());
}

// A lost answer is not treated as a failed save: no toast appears and the editor closes, while the
// product stays in the box unsynced for a later upload.
TEST_F(ProductSaveFlowTest, AnUnansweredCreateIsLoggedAndTheProductWaitsForTheUploadPass) {
    auto product = newProduct(kStandardProduct);
    backend.route("POST", "/products", Answer::drop());
    auto flow = flowFor(product);
    QSignalSpy closed(flow.get(), &ProductSaveFlow::closeRequested);

    ASSERT_TRUE(save(*flow));

    EXPECT_FALSE(log.lines().filter(QStringLiteral("Error creating standard product: ")).isEmpty());
    // Without an answer neither isSynced nor createdAt may be set, or the product would be taken
    // for one the back end has confirmed.
    EXPECT_FALSE(product->isSynced || product->createdAt);
    EXPECT_TRUE(product->isInBox());
    EXPECT_TRUE(toasts.shown.empty());
    EXPECT_EQ(closed.size(), 1);
}

// ---- The clean-up after a save ----

TEST_F(ProductSaveFlowTest, CleanUpRemovesWhatTheChosenTypeDoesNotUse) {
    // pricesStay covers cost, sell, markup and tax together; qtyStays covers the quantity and the
    // low stock amount. A composite keeps its prices but not its quantity, and a product with
    // variants keeps neither.
    const struct {
        qint64 type;
        bool variantsStay;
        bool rowsStay;
        bool pricesStay;
        bool qtyStays;
    } rows[] = {
        {kStandardProduct, false, false, true, true},
        {kVariantParent, true, false, false, false},
        {kCompositeProduct, false, true, true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        // The type's number in the name gives each round its own SKU, as the products of earlier
        // rounds are still in the store.
        auto product = newProduct(kStandardProduct, QStringLiteral("P") + QString::number(row.type));
        product->qty = 4.0;
        product->lowStockWarningAmount = 2;
        product->markup = 50.0;
        product->tax = QStringLiteral("tax-15");
        product->vat = 15.0;
        product->save();
        auto variant = stored<Product>("productBox", [&](Product &p) {
            p.guid = QStringLiteral("v-") + *product->guid;
            p.parent = product->guid;
            p.type = kVariantChild;
        });
        auto link = stored<Link>("productVariantAttributeJoinBox", [&](Link &l) {
            l.guid = QStringLiteral("l-") + *product->guid;
            l.parentProductGuid = product->guid;
            l.variantProductGuid = variant->guid;
        });
        auto component = stored<Composite>("compositeBox", [&](Composite &c) {
            c.guid = QStringLiteral("c-") + *product->guid;
            c.parentGuid = product->guid;
        });
        // The type changes only after the variant, link and component are stored, as when a user
        // switches the type of a product that already has them.
        product->type = row.type;
        auto flow = flowFor(product);

        ASSERT_TRUE(save(*flow));

        EXPECT_EQ(variant->isInBox(), row.variantsStay);
        EXPECT_EQ(link->isInBox(), row.variantsStay);
        EXPECT_EQ(component->isInBox(), row.rowsStay);
        EXPECT_EQ(product->cost.has_value() && product->sell && product->markup && product->tax,
                  row.pricesStay);
        EXPECT_EQ(product->qty.has_value() && product->lowStockWarningAmount, row.qtyStays);
        // The VAT rate stays for all three types, unlike the tax, which goes with the prices.
        EXPECT_EQ(product->vat, 15.0);
        EXPECT_TRUE(product->isSynced); // the back end took the product: the clean-up ran anyway
    }
    // The box files hold the clean-up too: only the variant of the product with variants is left.
    int variantsLeft = 0;
    // Reads the box files anew instead of the records in memory, so a removal that was not written
    // to disk would show up here.
    for (const auto &product : reopened<Product>("productBox"))
        variantsLeft += product->type == kVariantChild ? 1 : 0;
    EXPECT_EQ(variantsLeft, 1);
}

// ---- Cancel and delete ----

TEST_F(ProductSaveFlowTest, CancelDiscardsANewProductWithWhatWasMadeForIt) {
    // The parent has no createdAt, and that is why Cancel discards it instead of putting it back.
    auto parent = variantParent(2);
    const auto newCode = barcodeOf(*parent, QStringLiteral("600100"));
    auto row = stored<Composite>("compositeBox", [&](Composite &c) {
        c.guid = QStringLiteral("row-1");
        c.parentGuid = parent->guid;
    });
    // An unrelated product shows that Cancel removes only the records of the product being edited.
    auto bystander = newProduct(kStandardProduct, QStringLiteral("Bystander"));
    const QStringList attributesBefore = guidsIn<Attribute>("attributeBox");
    const QStringList optionsBefore = guidsIn<AttributeLine>("attributeLineBox");
    auto flow = flowFor(parent);
    QSignalSpy closed(flow.get(), &ProductSaveFlow::closeRequested);
    // Making the flow is enough to mark the product as open, before any save or cancel.
    ASSERT_TRUE(products().isOpenInEditor(*parent->guid));

    runTask(flow->cancel());

    EXPECT_EQ(guidsIn<Product>("productBox"), QStringList({*bystander->guid}));
    EXPECT_TRUE(box<Link>("productVariantAttributeJoinBox").isEmpty());
    EXPECT_TRUE(box<Composite>("compositeBox").isEmpty());
    EXPECT_TRUE(box<Barcode>("barcodeBox").isEmpty());
    EXPECT_EQ(guidsIn<Attribute>("attributeBox"), attributesBefore);
    EXPECT_EQ(guidsIn<AttributeLine>("attributeLineBox"), optionsBefore);
    EXPECT_TRUE(log.contains(QStringLiteral("Stale variants: 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("Stale variant joins: 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted composite: row-1")));
    EXPECT_EQ(closed.size(), 1);
    // The mark is gone although the flow object still exists, so it ends with the closing and not
    // only with the destructor. The shared pointer keeps the parent readable after its removal
    // from the box.
    EXPECT_FALSE(products().isOpenInEditor(*parent->guid));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(reopened<Product>("productBox").size(), 1u);
    (void)newCode;
    (void)row;
}

// For a product the back end holds, Cancel in the inventory editor removes the barcode that was
// not sent and keeps the sent one.
TEST_F(ProductSaveFlowTest, CancelOnAStoredProductRemovesOnlyItsUnsentBarcodes) {
    for (const Mode mode : {Mode::inventory, Mode::quick}) {
        auto product = newProduct(kStandardProduct);
        const auto sentCode = barcodeOf(*product, QStringLiteral("600100"));
        // createdAt is what tells this barcode from the new one below and saves it from removal.
        sentCode->createdAt = kEarlier;
        sentCode->isUploaded = true;
        sentCode->save();
        const auto newCode = barcodeOf(*product, QStringLiteral("600200"));
        markAccepted(product, true);
        // The name is changed before the flow is made, so it belongs to the state the editor
        // opened with and Cancel must leave it alone.
        product->name = QStringLiteral("Edited");

        runTask(flowFor(product, mode)->cancel());

        EXPECT_TRUE(product->isInBox());
        EXPECT_EQ(product->name, QStringLiteral("Edited"));
        EXPECT_TRUE(sentCode->isInBox());
        // The quick editor keeps the barcodes of a stored product as they are.
        EXPECT_EQ(newCode->isInBox(), mode == Mode::quick);
    }
}

// What an editor of a stored product with variants changed goes on Cancel, flags and stamps too: a
// variant's edit, a variant made with its link and barcode, a tag chip removed (locally only).
// The option the new variant was made for stays: options are the company's. Nothing is sent.
TEST_F(ProductSaveFlowTest, CancelPutsBackWhatAnEditorOfAStoredParentChanged) {
    auto parent = variantParent(2);
    auto tag = stored<ProductTag>("productTagBox", [](ProductTag &t) {
        t.guid = QStringLiteral("t-hot");
        t.name = QStringLiteral("Hot");
        t.live = QStringLiteral("1");
    });
    stored<ProductTagJoin>("productTagJoinBox", [&](ProductTagJoin &j) {
        j.productGuid = parent->guid;
        j.tagGuid = tag->guid;
        j.isSynced = j.isUploaded = true;
    });
    // Everything accepted by the back end before the editor opens.
    const auto accept = [](auto &records) {
        for (const auto &record : records) {
            record->createdAt = kEarlier;
            record->isSynced = record->isUploaded = true;
            record->save();
        }
    };
    auto all = box<Product>("productBox").values();
    accept(all);
    auto links = box<Link>("productVariantAttributeJoinBox").values();
    accept(links);
    const auto children = childrenOf(*parent);
    ASSERT_EQ(children.size(), 2u);
    // Copies only the field values, so later edits to the shared record do not change the copy
    // that is compared at the end.
    const Product::Fields parentBefore = *parent;
    const Product::Fields childBefore = *children[0];
    const QStringList optionsBefore = guidsIn<AttributeLine>("attributeLineBox");
    // The flow has to be made at this point, after all records are accepted and before the edits,
    // because its opening state is what Cancel restores.
    auto flow = flowFor(parent);

    // What the variant rows, the attribute editors, the barcode editor and the tag chips write.
    children[0]->sell = 1.0;
    // An edit also clears the flags. Cancel has to bring these back too, or the restored variant
    // would be sent again without a change.
    children[0]->isSynced = children[0]->isUploaded = false;
    children[0]->save();
    parent->printLabel = QStringLiteral("1");
    parent->isSynced = parent->isUploaded = false;
    parent->save();
    const auto attribute = box<Attribute>("attributeBox").values().back();
    // Adds a third variant with its option and link. Cancel must take out the variant and link but
    // leave the option.
    runTask(variants().createVariantFromAttributeLine(parent, attribute));
    ASSERT_EQ(childrenOf(*parent).size(), 3u);
    barcodeOf(*children[1], QStringLiteral("600900"));
    runTask(products().deleteProductTag(parent, QStringLiteral("Hot")));
    // Clears the list so that the check for no requests at the end speaks of Cancel alone.
    backend.clearRequests();

    runTask(flow->cancel());

    // The cast compares the stored fields as a whole, flags and stamps included, so a value that
    // was not put back fails the test even if no line names it.
    EXPECT_TRUE(static_cast<const Product::Fields &>(*parent) == parentBefore);
    EXPECT_TRUE(static_cast<const Product::Fields &>(*children[0]) == childBefore);
    EXPECT_EQ(childrenOf(*parent).size(), 2u);
    EXPECT_EQ(registry->get<ProductVariantAttributeJoinBloc>().joinsOfParent(*parent->guid).size(), 2u);
    EXPECT_TRUE(box<Barcode>("barcodeBox").isEmpty());
    // Counts only this parent's tag links. The chip's removal is undone, so one link is there
    // again.
    size_t tagLinks = 0;
    for (const auto &link : box<ProductTagJoin>("productTagJoinBox").values())
        tagLinks += link->productGuid == parent->guid ? 1 : 0;
    EXPECT_EQ(tagLinks, 1u);
    // One more than before the edits: the option made for the third variant has stayed.
    EXPECT_EQ(guidsIn<AttributeLine>("attributeLineBox").size(), size_t(optionsBefore.size() + 1));
    EXPECT_TRUE(sent().isEmpty());
    // Three products in the files: the parent and its two first variants, so the third is gone
    // from the disk as well.
    EXPECT_EQ(reopened<Product>("productBox").size(), 3u);
}

// A stored composite: Cancel takes out the line added, puts back a line's edit, and leaves out the
// line whose removal went to the back end at once; the composite takes the price its remaining
// line adds up to and goes to the back end with it, so that the two agree there.
TEST_F(ProductSaveFlowTest, CancelOnACompositeLeavesARemovedLineOutAndThePriceFollows) {
    auto composite = newProduct(kCompositeProduct, QStringLiteral("Hamper"));
    composite->vat = 15.0;
    // The prices match the two lines stored below: cost 10 + 4 = 14 and sell 23 + 9 = 32. Once the
    // mug line has gone these totals no longer fit.
    composite->cost = 14.0;
    composite->sell = 32.0;
    markAccepted(composite, false);
    auto tea = newProduct(kStandardProduct, QStringLiteral("Tea"));   // cost 10, sell 23
    auto mug = newProduct(kStandardProduct, QStringLiteral("Mug"));
    mug->cost = 4.0;
    mug->sell = 9.0;
    mug->save();
    auto cake = newProduct(kStandardProduct, QStringLiteral("Cake"));
    // This lambda hides the fixture's line() within the test. It stores a component row that the
    // back end already holds and that is in sync.
    const auto line = [&](const std::shared_ptr<Product> &component, double sell) {
        return stored<Composite>("compositeBox", [&](Composite &c) {
            c.guid = *component->guid + QStringLiteral("/row");
            c.parentGuid = composite->guid;
            c.productGuid = component->guid;
            c.qty = 1.0;
            c.sell = sell;
            c.live = QStringLiteral("1");
            c.createdAt = kEarlier;
            c.isSynced = c.isUploaded = true;
        });
    };
    auto teaRow = line(tea, 23.0);
    auto mugRow = line(mug, 9.0);
    const Composite::Fields teaBefore = *teaRow;
    auto flow = flowFor(composite);

    // Three kinds of change follow, and Cancel treats each differently: the cake line is new and
    // goes, the tea line is edited and comes back, the mug line is removed and stays out.
    runTask(products().createComposite(composite, cake));
    teaRow->qty = 3.0;
    teaRow->isSynced = teaRow->isUploaded = false;
    teaRow->save();
    runTask(products().deleteCompositeTransporter(mugRow));
    products().removeComposite(mugRow);
    // A price Cancel must not keep. The 32 from the opening would be wrong as well, since it still
    // counts the mug.
    composite->sell = 81.0;
    composite->isSynced = composite->isUploaded = false;
    composite->save();

    runTask(flow->cancel());

    ASSERT_EQ(products().compositeRows(*composite->guid).size(), 1u);
    EXPECT_TRUE(static_cast<const Composite::Fields &>(*teaRow) == teaBefore);
    // Only one tea is left at its restored quantity of 1, which gives cost 10 and sell 23.
    EXPECT_EQ(composite->cost, 10.0);
    EXPECT_EQ(composite->sell, 23.0);
    // The flags stay cleared because the price differs from the one the back end holds. If they
    // were restored with the other fields, the upload pass below would skip the composite.
    EXPECT_FALSE(composite->isSynced || composite->isUploaded);
    runTask(CloudSyncUtility(*registry).uploadProductData());
    const Json *held = backend.data().find(QStringLiteral("products"), *composite->guid);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value("sell", Json()), Json("23.0"));
}

// The quick editor stays open after its save: a later Cancel puts back only what came after it.
TEST_F(ProductSaveFlowTest, TheQuickEditorsCancelKeepsWhatItsSaveSent) {
    auto product = newProduct(kStandardProduct);
    auto flow = flowFor(product, Mode::quick);
    // The save moves the point Cancel goes back to. Without that, a Cancel here would treat the
    // product as new and discard it.
    ASSERT_TRUE(save(*flow));
    ASSERT_TRUE(product->isSynced && product->createdAt);
    product->sell = 1.0;
    product->isSynced = product->isUploaded = false;
    product->save();
    runTask(flow->cancel());
    // The price returns to the 23 that was sent, and the flags come back with it, so nothing is
    // left to upload.
    EXPECT_EQ(product->sell, 23.0);
    EXPECT_TRUE(product->isSynced && product->isUploaded);
    EXPECT_EQ(backend.requests("PATCH", "/products").size(), 0u);
}

// An Add or Update whose answer was lost after the back end took it: Cancel never says less than
// the truth. A product whose create went out without an answer is kept with its records (a later
// editor's Cancel too) and the warning says it may already be at the back end; an updated product
// keeps the values that were sent. A create the back end refused with an answer is still discarded.
TEST_F(ProductSaveFlowTest, CancelAfterALostAnswerKeepsWhatWasSent) {
    for (const Mode mode : {Mode::inventory, Mode::quick}) {
        SCOPED_TRACE(mode == Mode::inventory ? "inventory" : "quick");
        toasts.shown.clear();
        // Each round uses other names, as products from the first round stay in the store and an
        // equal SKU would stop the save.
        auto added = newProduct(kCompositeProduct, mode == Mode::inventory ? QStringLiteral("Hamper")
                                                                           : QStringLiteral("Basket"));
        auto row = stored<Composite>("compositeBox", [&](Composite &c) {
            c.guid = *added->guid + QStringLiteral("/row");
            c.parentGuid = added->guid;
        });
        // The back end stores this create and then gives no answer, as the check that it holds the
        // product confirms. The till cannot tell this from a request that got lost on the way.
        backend.failRequest(0, Answer::drop(), true);
        {
            // The first flow ends with this block, so the flow that cancels later cannot rely on
            // anything the first object remembered about the lost answer.
            auto flow = flowFor(added, mode);
            ASSERT_TRUE(save(*flow));
        }
        ASSERT_TRUE(backend.data().find(QStringLiteral("products"), *added->guid));
        EXPECT_FALSE(added->createdAt || added->isSynced);
        // Opened again and cancelled (the inventory editor closed after its save).
        auto flow = flowFor(added, mode);
        // Cleared before Cancel, so the warning found below can only come from it.
        toasts.shown.clear();
        runTask(flow->cancel());
        EXPECT_TRUE(added->isInBox());
        EXPECT_TRUE(row->isInBox());
        ASSERT_FALSE(toasts.shown.empty());
        EXPECT_EQ(toasts.shown.back().title, QStringLiteral("May already be at the back end"));

        // An update whose answer was lost: the till keeps the values sent.
        auto updated = newProduct(kStandardProduct, mode == Mode::inventory ? QStringLiteral("Rusks")
                                                                            : QStringLiteral("Scones"));
        markAccepted(updated, true);
        // The value that goes out with the lost update. It has to remain 12 after Cancel, as the
        // back end now holds it.
        updated->cost = 12.0;
        updated->save();
        backend.failRequest(0, Answer::drop(), true);
        auto updating = flowFor(updated, mode);
        ASSERT_TRUE(save(*updating));
        const Json *held = backend.data().find(QStringLiteral("products"), *updated->guid);
        ASSERT_TRUE(held);
        runTask(flowFor(updated, mode)->cancel());
        EXPECT_TRUE(updated->isInBox());
        EXPECT_EQ(updated->cost, 12.0);
        // Still unsynced, since no answer confirmed the update.
        EXPECT_FALSE(updated->isSynced);
    }
    // Refused with an answer: never at the back end, discarded.
    auto refused = newProduct(kStandardProduct, QStringLiteral("Refused"));
    // A refusal is an answer: it proves that the back end did not take the product, so Cancel may
    // discard it. Only silence leaves the matter open.
    backend.failRequest(0, Answer::json(422, R"({"message":"no"})"));
    ASSERT_TRUE(save(*flowFor(refused)));
    runTask(flowFor(refused)->cancel());
    EXPECT_FALSE(refused->isInBox());
}

// A new product is discarded with its rows and barcodes in the quick editor too, although the same
// editor leaves the barcodes of a stored product alone.
TEST_F(ProductSaveFlowTest, QuickCancelDiscardsTheNewProductAndItsRecords) {
    auto product = newProduct(kCompositeProduct);
    barcodeOf(*product, QStringLiteral("600100"));
    stored<Composite>("compositeBox", [&](Composite &c) {
        c.guid = QStringLiteral("row-1");
        c.parentGuid = product->guid;
    });
    runTask(flowFor(product, Mode::quick)->cancel());
    EXPECT_FALSE(product->isInBox());
    EXPECT_TRUE(box<Composite>("compositeBox").isEmpty());
    EXPECT_TRUE(box<Barcode>("barcodeBox").isEmpty());
}

TEST_F(ProductSaveFlowTest, DeletingAParentDeletesItsVariantsAndAllTheirBarcodes) {
    auto parent = variantParent(2);
    markAccepted(parent, false);
    const auto children = childrenOf(*parent);
    const auto parentCode = barcodeOf(*parent, QStringLiteral("600100"));
    const auto childCode = barcodeOf(*children[1], QStringLiteral("600200"));
    // Both routes answer that the deletion worked, so the test sees the steps that follow an
    // accepted delete.
    backend.route("DELETE", "/products", Answer::json(200, R"({"message":"Deleted"})"));
    backend.route("DELETE", "/barcodes", Answer::json(200, R"({"message":"Deleted"})"));
    auto flow = flowFor(parent);
    QSignalSpy closed(flow.get(), &ProductSaveFlow::closeRequested);
    EXPECT_EQ(flow->deleteDialogTexts().title, QStringLiteral("Delete \"Shirt\"?"));
    EXPECT_EQ(flow->deleteDialogTexts().text,
              QStringLiteral("Are you sure you want to delete this product? This action cannot be undone."));

    runTask(flow->deleteProduct());
    // The barcode deletions may still be on their way when deleteProduct has ended, so the test
    // waits up to 10 seconds for both before it looks at the box.
    EXPECT_TRUE(test::waitFor([&] { return backend.requests("DELETE", "/barcodes").size() == 2; }, 10000));

    EXPECT_TRUE(box<Barcode>("barcodeBox").isEmpty());
    // Three deletions, one for each variant and one for the parent. The parent goes last, so its
    // variants are dealt with while it still exists.
    EXPECT_EQ(backend.requests("DELETE", "/products").size(), 3u);
    EXPECT_EQ(backend.requests("DELETE", "/products").back().formValue(QStringLiteral("guid")),
              *parent->guid);
    for (const auto &product : {parent, children[0], children[1]}) {
        // Products stay in the box marked with live "0" and deletedAt, while their barcodes are
        // taken out altogether.
        EXPECT_TRUE(product->isInBox());
        EXPECT_EQ(product->live, QStringLiteral("0"));
        EXPECT_TRUE(product->deletedAt);
    }
    EXPECT_TRUE(parent->isSynced); // the flags are left as they were
    EXPECT_EQ(closed.size(), 1);
    (void)parentCode;
    (void)childCode;

    // The quick editor deletes the product alone.
    auto quickOne = newProduct(kStandardProduct, QStringLiteral("Quick"));
    const auto quickCode = barcodeOf(*quickOne, QStringLiteral("600300"));
    runTask(flowFor(quickOne, Mode::quick)->deleteProduct());
    EXPECT_EQ(quickOne->live, QStringLiteral("0"));
    // No variants or barcodes are dealt with in quick mode, so this barcode outlives its product.
    EXPECT_TRUE(quickCode->isInBox());
}

TEST_F(ProductSaveFlowTest, AnEditorMarksItsProductOpenUntilItCloses) {
    auto product = newProduct(kStandardProduct);
    {
        // Two editors hold the same product at once, so the open mark has to count them: the first
        // one closing must not clear it for the second.
        auto first = flowFor(product);
        auto second = flowFor(product, Mode::quick);
        EXPECT_TRUE(products().isOpenInEditor(*product->guid));
        ASSERT_TRUE(save(*first)); // the inventory editor closes after its save
        EXPECT_TRUE(products().isOpenInEditor(*product->guid));
    }
    // The second flow was not saved or cancelled. Leaving the block destroys it, and that alone
    // releases its mark.
    EXPECT_FALSE(products().isOpenInEditor(*product->guid));
}

} // namespace
} // namespace vantro
