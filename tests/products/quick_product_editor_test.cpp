// The till's quick product editor over a signed-in till's boxes and the stand-in back end: its
// fresh state, typing into the stored product, closing (the product and what was made for it go
// while no save kept them), saving online and offline (kept for the upload pass), and deleting.
#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/variant_bloc.h"
#include "components/dialog_presenter.h"
#include "components/dropdown_fixture.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_button.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/live_switch_row.h"
#include "manage/manage_fixture.h"
#include "models/attribute.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"
#include "products/product_general_form.h"
#include "products/product_save_flow.h"
#include "products/products_onboarding_editor_screen.h"
#include "products/quick_record_editors.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"

#include <QLabel>

using namespace vantro;

namespace {

// Each test opens the editor with openEditor(), which must come before anything that reads the
// product, then works its buttons by object name through control(). Results are read in three
// places: the widgets of the topmost dialog, the product record shared with the editor, and the
// requests the back end recorded. Saving and closing finish later than the click that starts them,
// so the tests poll with the TRY_ macros before they read the final state.
class QuickProductEditorTest : public test::ManageFixture {
protected:
    void SetUp() override {
        ManageFixture::SetUp();
        // Wide enough for the card to reach its full 1100; the first test narrows the window
        // itself.
        page = show(new QWidget, 1200);
    }
    void TearDown() override {
        // The wait ends when the editor is gone or its refresh is done, for at most 20 seconds. It
        // sits in a lambda so that a return from the macro on timeout leaves only the lambda, and
        // the clean-up below still runs.
        if (m_editor)
            [&] { TRY_VERIFY_WITH_TIMEOUT(!m_editor || !m_editor->isRefreshing(), 20000); }();
        // The dialogs go before the stores, as the App's screens do.
        for (DialogLayer *layer : stack.findChildren<DialogLayer *>(Qt::FindDirectChildrenOnly))
            delete layer;
        ManageFixture::TearDown();
    }

    ProductBloc &products() { return registry->get<ProductBloc>(); }

    // As the till opens it: a blank product stored, the editor over the page.
    ProductsOnboardingEditorScreen &openEditor() {
        // The test and the editor hold the same record, so what is typed or saved in the editor
        // can be read from this pointer without another lookup.
        product = test::runTask(products().createOrRetrieveProduct());
        auto *editor = new ProductsOnboardingEditorScreen(*context, product);
        // A QPointer watches without owning: it turns null when the editor is destroyed, which
        // TearDown relies on.
        m_editor = editor;
        DialogLayer::present(page->window(), editor);
        QCoreApplication::processEvents();
        return *editor;
    }
    // True for whichever dialog is on top, the delete question included, so a false result means
    // that none is left.
    bool open() const { return topDialog(page->window()) != nullptr; }
    // Looks only inside the topmost dialog and gives null when there is no dialog or no child of
    // that type and name. While another dialog lies over the editor, the editor's own buttons are
    // not found.
    template <class W = QWidget> W *control(const QString &name) const {
        DialogLayer *layer = topDialog(page->window());
        return layer ? layer->findChild<W *>(name) : nullptr;
    }
    // Asks whether the widget would show within the window, its hidden parents counted. A missing
    // widget also gives false, so false does not tell hidden from absent.
    bool visible(const QString &name) const {
        auto *widget = control(name);
        return widget && widget->isVisibleTo(page->window());
    }
    QString text(const QString &name) const {
        auto *label = control<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Gives the name and SKU the save tests start from; the refusal test stores another product
    // with this same SKU first.
    void fillIn(ProductsOnboardingEditorScreen &editor) {
        editor.form().nameField()->setText(QStringLiteral("Rusks"));
        editor.form().skuField()->setText(QStringLiteral("RUSK-1"));
    }

    QWidget *page = nullptr;
    std::shared_ptr<Product> product;
    QPointer<ProductsOnboardingEditorScreen> m_editor;
};

TEST_F(QuickProductEditorTest, AFreshEditorIsANewActiveProductWithNothingChosen) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    EXPECT_EQ(text(QStringLiteral("quickProductTitle")), QStringLiteral("Add Product"));
    EXPECT_EQ(control<VButton>(QStringLiteral("quickProductSave"))->text(), QStringLiteral("Add"));
    EXPECT_FALSE(visible(QStringLiteral("quickProductDelete")));
    EXPECT_TRUE(visible(QStringLiteral("quickProductCancel")));
    EXPECT_TRUE(editor.form().chipTexts().isEmpty());
    EXPECT_TRUE(editor.form().liveRow().liveSwitch()->value());
    EXPECT_EQ(text(QStringLiteral("productLiveLabel")), QStringLiteral("Active"));
    EXPECT_EQ(editor.form().categoryDropdown().dropdown().hint(), QStringLiteral("Select..."));
    EXPECT_EQ(editor.form().brandDropdown().dropdown().hint(), QStringLiteral("Select..."));
    // Opening marks the product as open; the closing tests check that the mark is gone again.
    EXPECT_TRUE(products().isOpenInEditor(*product->guid));
    // The card: 1100 wide, side by side; below a window of 700 the window less 30, stacked.
    TRY_COMPARE(editor.width(), 1100);
    EXPECT_FALSE(editor.form().isStacked());
    // 650 is under the limit of 700, so the width becomes 650 - 30 = 620.
    page->window()->resize(650, 800);
    TRY_COMPARE(editor.width(), 620);
    EXPECT_TRUE(editor.form().isStacked());
}

TEST_F(QuickProductEditorTest, TypingStoresAndClosingRemovesTheProductAndWhatWasMadeForIt) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    editor.form().nameField()->setText(QStringLiteral("Rusks"));
    // Read with no wait: the field writes to the record within setText itself.
    EXPECT_EQ(product->name, QStringLiteral("Rusks"));
    // Fails if either flag is set, so typing alone must leave the product both unsynced and not
    // uploaded.
    EXPECT_FALSE(product->isSynced || product->isUploaded);

    // Records the type tabs make for a new product: a barcode, a variant with its link, a component.
    const QString guid = *product->guid;
    auto barcode = test::runTask(registry->get<BarcodeBloc>().createBarcode(guid));
    test::runTask(registry->get<VariantBloc>().createVariantFromAttribute(product));
    // The component is a stored product of its own, so that the test can tell removing the link
    // from removing the part.
    auto component = test::makeRecord<Product>([](Product &p) {
        p.guid = QStringLiteral("p-part");
        p.name = QStringLiteral("Part");
        p.type = 1;
        p.live = QStringLiteral("1");
        p.createdAt = QDateTime::currentDateTime();
        p.isSynced = true;
    });
    box<Product>(QStringLiteral("productBox")).add(component);
    test::runTask(products().createComposite(product, component));
    // These two must hold first, or the checks after closing would pass on records that were never
    // made.
    ASSERT_EQ(products().variantChildren(*product).size(), size_t(1));
    ASSERT_EQ(products().compositeRows(guid).size(), size_t(1));

    control<VButton>(QStringLiteral("quickProductCancel"))->click();
    TRY_VERIFY(!open());
    EXPECT_FALSE(products().productByGuid(guid));
    EXPECT_FALSE(products().isOpenInEditor(guid));
    // The test still holds the barcode object, so it asks the object whether its box has let it
    // go.
    EXPECT_FALSE(barcode->isInBox());
    EXPECT_TRUE(products().compositeRows(guid).empty());
    // A variant names its product in parent, so no product left in the box may point to the closed
    // one.
    for (const auto &other : box<Product>(QStringLiteral("productBox")).values())
        EXPECT_NE(other->parent, guid);
    EXPECT_TRUE(
        box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).values().empty());
    // The attribute and its option stay: they are the company's.
    EXPECT_EQ(box<Attribute>(QStringLiteral("attributeBox")).length(), 1);
    // Only the composite row linking the part goes; the part stays in the store.
    EXPECT_TRUE(products().productByGuid(QStringLiteral("p-part")));
}

TEST_F(QuickProductEditorTest, AnAcceptedSaveStaysOpenInUpdateModeAndCloseKeepsTheProduct) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    fillIn(editor);
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    // An accepted save fills createdAt; the offline test shows it still empty after a dropped
    // request.
    TRY_VERIFY(product->createdAt.has_value());
    TRY_COMPARE(text(QStringLiteral("quickProductTitle")), QStringLiteral("Update Product"));
    EXPECT_TRUE(open());
    EXPECT_EQ(control<VButton>(QStringLiteral("quickProductSave"))->text(), QStringLiteral("Update"));
    EXPECT_TRUE(visible(QStringLiteral("quickProductDelete")));
    // The whole list is compared, so a second POST to any path would fail here too.
    EXPECT_EQ(paths(QStringLiteral("POST")), std::vector<QString>({QStringLiteral("/products")}));

    // The back button closes as Cancel does, and after a save neither removes the product.
    control<VButton>(QStringLiteral("quickProductBack"))->click();
    TRY_VERIFY(!open());
    EXPECT_TRUE(products().productByGuid(*product->guid));
}

TEST_F(QuickProductEditorTest, RefusedSavesSendNothing) {
    // Stored before the editor opens, so the SKU typed by fillIn is already in use.
    auto taken = test::makeRecord<Product>([](Product &p) {
        p.guid = QStringLiteral("p-other");
        p.sku = QStringLiteral("RUSK-1");
        p.type = 1;
        p.live = QStringLiteral("1");
        p.createdAt = QDateTime::currentDateTime();
        p.isSynced = p.isUploaded = true;
    });
    box<Product>(QStringLiteral("productBox")).add(taken);
    ProductsOnboardingEditorScreen &editor = openEditor();
    fillIn(editor);
    // The clash shows from typing alone, before a save is tried.
    EXPECT_TRUE(editor.form().skuExistsShown());
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    // A refusal leaves no request to wait for, so a fixed pause gives one sent by mistake the time
    // to be recorded.
    QTest::qWait(30);
    ASSERT_FALSE(toasts.shown.empty());
    EXPECT_EQ(toasts.shown.back().title, QStringLiteral("SKU Already Exists"));

    // A free SKU gets the second save past the first refusal, so that the missing sell price is
    // what stops it.
    editor.form().skuField()->setText(QStringLiteral("RUSK-2"));
    // Cleared on the record itself and not through the form, which the save then reads as empty.
    product->sell.reset();
    product->save();
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    QTest::qWait(30);
    // The last toast is read, and its title differs from the first one's, so the earlier refusal
    // cannot satisfy this check.
    EXPECT_EQ(toasts.shown.back().title, QStringLiteral("Validation Error"));
    // Covers both attempts, as the list holds every POST since the test began.
    EXPECT_TRUE(paths(QStringLiteral("POST")).empty());
    EXPECT_TRUE(open());
}

TEST_F(QuickProductEditorTest, AnOfflineSaveKeepsTheProductAndTheUploadPassSendsIt) {
    // The route captures this by reference, so setting it to true later changes the answer without
    // routing again.
    bool reachable = false;
    backend.route(QStringLiteral("POST"), QStringLiteral("/products"),
                  [&reachable](const test::RecordedRequest &request) {
                      return reachable ? test::recordEcho(201)(request) : test::Answer::drop();
                  });
    ProductsOnboardingEditorScreen &editor = openEditor();
    fillIn(editor);
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    // The request is awaited before the end of the save; otherwise the idle state before the save
    // could pass for its end.
    TRY_VERIFY(!backend.requests(QStringLiteral("POST"), QStringLiteral("/products")).empty());
    TRY_VERIFY(!editor.flow().isSaving());
    // The notice is the editor's own, at the bottom: shown over the window it covers neither of the
    // editor's buttons.
    ASSERT_FALSE(sink.toasts.empty());
    const Toast notice = sink.toasts.back();
    EXPECT_EQ(notice.title, QStringLiteral("Not yet saved at the back end"));
    EXPECT_EQ(notice.alignment, Qt::AlignBottom | Qt::AlignHCenter);
    {
        QWidget *window = page->window();
        // A real sink draws the recorded notice over the same window, so its place can be measured
        // against the buttons.
        WidgetToastSink shown(window);
        shown.present(notice);
        ASSERT_EQ(shown.cards().size(), 1u);
        QWidget *card = shown.cards().front();
        // Card and buttons are both mapped to window coordinates, or their rectangles could not be
        // compared.
        const QRect cardRect(card->mapTo(window, QPoint()), card->size());
        for (const char *name : {"quickProductSave", "quickProductCancel"}) {
            QWidget *button = control(QLatin1String(name));
            ASSERT_TRUE(button && button->isVisibleTo(window)) << name;
            // A lambda, so that each poll measures the button anew while the editor is still
            // moving.
            const auto placed = [&] { return QRect(button->mapTo(window, QPoint()), button->size()); };
            // Once the editor has slid into its place.
            TRY_VERIFY(window->rect().contains(placed()));
            EXPECT_FALSE(cardRect.intersects(placed())) << name;
        }
        for (QWidget *c : shown.cards())
            delete c;
    }
    EXPECT_EQ(text(QStringLiteral("quickProductTitle")), QStringLiteral("Update Product"));
    EXPECT_EQ(control<VButton>(QStringLiteral("quickProductSave"))->text(), QStringLiteral("Update"));
    // The editor is in update mode although the back end has not accepted the product: a save kept
    // on the till is enough.
    EXPECT_FALSE(product->createdAt);
    const QString guid = *product->guid;
    control<VButton>(QStringLiteral("quickProductCancel"))->click();
    TRY_VERIFY(!open());
    // The same button removed the product in the test without a save; here the kept save holds it.
    ASSERT_TRUE(products().productByGuid(guid));
    EXPECT_FALSE(products().isOpenInEditor(guid));

    reachable = true;
    test::runTask(CloudSyncUtility(*registry).uploadProductData());
    // Two in all: the dropped request from the editor and one from the upload pass.
    EXPECT_EQ(backend.requests(QStringLiteral("POST"), QStringLiteral("/products")).size(), size_t(2));
    TRY_VERIFY(product->isSynced);
    EXPECT_TRUE(product->createdAt);
}

TEST_F(QuickProductEditorTest, TheAddEntriesMakeEachRecordOnceAndChooseANameTheStoreHolds) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    TRY_VERIFY(!editor.isRefreshing());
    // Typed as the search bar takes it; settled once its delay has passed.
    const auto search = [](DropdownPopup *popup, const QString &text) {
        popup->searchBar()->lineEdit()->setText(text);
        return test::waitFor([popup] { return !popup->searchBar()->isSettling(); }, test::kAsyncTimeoutMs);
    };
    // Tells the product editor from the brand editor laid over it; empty when no dialog is open.
    const auto topContent = [this] {
        DialogLayer *layer = topDialog(page->window());
        return layer ? layer->content()->objectName() : QString();
    };

    // A new brand: the popup closes, the brand editor makes it once, the next opening lists it.
    SearchableDropdown &brands = editor.form().brandDropdown().dropdown();
    brands.showDropdownDialog();
    // The list is still loading while the popup shows progress, so a search waits until that is
    // over.
    TRY_VERIFY(brands.popup()->content() != DropdownPopup::Content::progress);
    ASSERT_TRUE(search(brands.popup(), QStringLiteral("Review Brand")));
    TRY_VERIFY(brands.popup()->content() == DropdownPopup::Content::addTile);
    test::tap(brands.popup()->addTile());
    EXPECT_FALSE(brands.popup());
    TRY_COMPARE(topContent(), QStringLiteral("BrandEditorOnboardingScreen"));
    // The text searched for is carried into the new brand's name.
    EXPECT_EQ(control<VTextField>(QStringLiteral("brandName"))->text(), QStringLiteral("Review Brand"));
    control<VButton>(QStringLiteral("brandSave"))->click();
    TRY_COMPARE(topContent(), QStringLiteral("ProductsOnboardingEditorScreen"));
    TRY_COMPARE(backend.requests(QStringLiteral("POST"), QStringLiteral("/brands")).size(), size_t(1));
    // The first popup is gone after the tap, so popup() is read afresh once the list is opened
    // again.
    brands.showDropdownDialog();
    TRY_VERIFY(brands.popup()->content() != DropdownPopup::Content::progress);
    ASSERT_TRUE(search(brands.popup(), QStringLiteral("Review Brand")));
    // The whole list is compared, so a brand stored twice would show as two rows and fail.
    TRY_COMPARE(test::rowTexts(brands.popup()), QStringList{QStringLiteral("Review Brand")});
    brands.closePopup();

    // A category that came in while the list was open: its add entry chooses it, nothing is made.
    SearchableDropdown &categories = editor.form().categoryDropdown().dropdown();
    categories.showDropdownDialog();
    TRY_VERIFY(categories.popup()->content() != DropdownPopup::Content::progress);
    // Added after the popup has loaded, so the list does not know it and still offers the add
    // entry.
    box<VCategory>(QStringLiteral("categoryBox")).add(test::makeRecord<VCategory>([](VCategory &c) {
        c.guid = QStringLiteral("cat-bakery");
        c.name = QStringLiteral("Bakery");
        c.live = QStringLiteral("1");
    }));
    // Differs from the stored "Bakery" in case and by a trailing space, and must still be matched
    // to it.
    ASSERT_TRUE(search(categories.popup(), QStringLiteral("bakery ")));
    TRY_VERIFY(categories.popup()->content() == DropdownPopup::Content::addTile);
    test::tap(categories.popup()->addTile());
    EXPECT_FALSE(categories.popup());
    TRY_VERIFY(product->categoryGuid == QStringLiteral("cat-bakery"));
    EXPECT_EQ(categories.selectionText(), QStringLiteral("Bakery"));
    EXPECT_EQ(topContent(), QStringLiteral("ProductsOnboardingEditorScreen"));
    EXPECT_TRUE(backend.requests(QStringLiteral("POST"), QStringLiteral("/categories")).empty());
    // Still one record: the add entry found the stored category and did not make a second.
    EXPECT_EQ(box<VCategory>(QStringLiteral("categoryBox")).length(), 1);
}

TEST_F(QuickProductEditorTest, DeletingAnAcceptedProductMarksItDeletedEvenOfflineAndCloses) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    fillIn(editor);
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    TRY_VERIFY(visible(QStringLiteral("quickProductDelete")));
    // Routed only after the save was accepted, so the product exists at the back end and just the
    // delete request is dropped.
    backend.route(QStringLiteral("DELETE"), QStringLiteral("/products"), test::Answer::drop());
    control<VButton>(QStringLiteral("quickProductDelete"))->click();
    DialogLayer *dialog = nullptr;
    // The editor is itself a top dialog, so the poll checks the content's name and not only that a
    // dialog is there; the null check comes first because the next test reads through the pointer.
    TRY_VERIFY((dialog = topDialog(page->window())) != nullptr &&
               dialog->content()->objectName() == QStringLiteral("deleteDialog"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("deleteDialogTitle"))->text(),
              QStringLiteral("Delete \"Rusks\"?"));
    dialog->findChild<VButton *>(QStringLiteral("deleteDialogDelete"))->click();
    // No dialog may remain, so both the question and the editor under it have closed.
    TRY_VERIFY(!open());
    EXPECT_EQ(product->live, QStringLiteral("0"));
    EXPECT_TRUE(product->deletedAt);
    // The record stays in the store with live "0" and a deletion time; deleting marks it and does
    // not remove it.
    EXPECT_TRUE(products().productByGuid(*product->guid));
    // The request was tried although it got no answer.
    EXPECT_FALSE(backend.requests(QStringLiteral("DELETE"), QStringLiteral("/products")).empty());
}

} // namespace
