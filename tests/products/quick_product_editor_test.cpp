// The till's quick product editor over a signed-in till's boxes and the stand-in back end: its
// fresh state, typing into the stored product, closing (the product and what was made for it go
// while the back end never had them), saving online and offline, and deleting.
#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/variant_bloc.h"
#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_button.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/live_switch_row.h"
#include "manage/manage_fixture.h"
#include "models/attribute.h"
#include "models/barcode.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "products/product_general_form.h"
#include "products/product_save_flow.h"
#include "products/products_onboarding_editor_screen.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

class QuickProductEditorTest : public test::ManageFixture {
protected:
    void SetUp() override {
        ManageFixture::SetUp();
        page = show(new QWidget, 1200);
    }
    void TearDown() override {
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
        product = test::runTask(products().createOrRetrieveProduct());
        auto *editor = new ProductsOnboardingEditorScreen(*context, product);
        m_editor = editor;
        DialogLayer::present(page->window(), editor);
        QCoreApplication::processEvents();
        return *editor;
    }
    bool open() const { return topDialog(page->window()) != nullptr; }
    template <class W = QWidget> W *control(const QString &name) const {
        DialogLayer *layer = topDialog(page->window());
        return layer ? layer->findChild<W *>(name) : nullptr;
    }
    bool visible(const QString &name) const {
        auto *widget = control(name);
        return widget && widget->isVisibleTo(page->window());
    }
    QString text(const QString &name) const {
        auto *label = control<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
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
    EXPECT_TRUE(products().isOpenInEditor(*product->guid));
    // The card: 1100 wide, side by side; below a window of 700 the window less 30, stacked.
    TRY_COMPARE(editor.width(), 1100);
    EXPECT_FALSE(editor.form().isStacked());
    page->window()->resize(650, 800);
    TRY_COMPARE(editor.width(), 620);
    EXPECT_TRUE(editor.form().isStacked());
}

TEST_F(QuickProductEditorTest, TypingStoresAndClosingRemovesTheProductAndWhatWasMadeForIt) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    editor.form().nameField()->setText(QStringLiteral("Rusks"));
    EXPECT_EQ(product->name, QStringLiteral("Rusks"));
    EXPECT_FALSE(product->isSynced || product->isUploaded);

    // Records the type tabs make for a new product: a barcode, a variant with its link, a component.
    const QString guid = *product->guid;
    auto barcode = test::runTask(registry->get<BarcodeBloc>().createBarcode(guid));
    test::runTask(registry->get<VariantBloc>().createVariantFromAttribute(product));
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
    ASSERT_EQ(products().variantChildren(*product).size(), size_t(1));
    ASSERT_EQ(products().compositeRows(guid).size(), size_t(1));

    control<VButton>(QStringLiteral("quickProductCancel"))->click();
    TRY_VERIFY(!open());
    EXPECT_FALSE(products().productByGuid(guid));
    EXPECT_FALSE(products().isOpenInEditor(guid));
    EXPECT_FALSE(barcode->isInBox());
    EXPECT_TRUE(products().compositeRows(guid).empty());
    for (const auto &other : box<Product>(QStringLiteral("productBox")).values())
        EXPECT_NE(other->parent, guid);
    EXPECT_TRUE(
        box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).values().empty());
    // The attribute and its option stay: they are the company's.
    EXPECT_EQ(box<Attribute>(QStringLiteral("attributeBox")).length(), 1);
    EXPECT_TRUE(products().productByGuid(QStringLiteral("p-part")));
}

TEST_F(QuickProductEditorTest, AnAcceptedSaveStaysOpenInUpdateModeAndCloseKeepsTheProduct) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    fillIn(editor);
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    TRY_VERIFY(product->createdAt.has_value());
    TRY_COMPARE(text(QStringLiteral("quickProductTitle")), QStringLiteral("Update Product"));
    EXPECT_TRUE(open());
    EXPECT_EQ(control<VButton>(QStringLiteral("quickProductSave"))->text(), QStringLiteral("Update"));
    EXPECT_TRUE(visible(QStringLiteral("quickProductDelete")));
    EXPECT_EQ(paths(QStringLiteral("POST")), std::vector<QString>({QStringLiteral("/products")}));

    control<VButton>(QStringLiteral("quickProductBack"))->click();
    TRY_VERIFY(!open());
    EXPECT_TRUE(products().productByGuid(*product->guid));
}

TEST_F(QuickProductEditorTest, RefusedSavesSendNothing) {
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
    EXPECT_TRUE(editor.form().skuExistsShown());
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    QTest::qWait(30);
    ASSERT_FALSE(toasts.shown.empty());
    EXPECT_EQ(toasts.shown.back().title, QStringLiteral("SKU Already Exists"));

    editor.form().skuField()->setText(QStringLiteral("RUSK-2"));
    product->sell.reset();
    product->save();
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    QTest::qWait(30);
    EXPECT_EQ(toasts.shown.back().title, QStringLiteral("Validation Error"));
    EXPECT_TRUE(paths(QStringLiteral("POST")).empty());
    EXPECT_TRUE(open());
}

TEST_F(QuickProductEditorTest, AnOfflineSaveLeavesItNewAndClosingDeletesIt) {
    backend.route(QStringLiteral("POST"), QStringLiteral("/products"), test::Answer::drop());
    ProductsOnboardingEditorScreen &editor = openEditor();
    fillIn(editor);
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    TRY_VERIFY(!backend.requests(QStringLiteral("POST"), QStringLiteral("/products")).empty());
    TRY_VERIFY(!editor.flow().isSaving());
    EXPECT_EQ(text(QStringLiteral("quickProductTitle")), QStringLiteral("Add Product"));
    EXPECT_FALSE(product->createdAt);
    const QString guid = *product->guid;
    control<VButton>(QStringLiteral("quickProductCancel"))->click();
    TRY_VERIFY(!open());
    EXPECT_FALSE(products().productByGuid(guid));
}

TEST_F(QuickProductEditorTest, DeletingAnAcceptedProductMarksItDeletedEvenOfflineAndCloses) {
    ProductsOnboardingEditorScreen &editor = openEditor();
    fillIn(editor);
    control<VButton>(QStringLiteral("quickProductSave"))->click();
    TRY_VERIFY(visible(QStringLiteral("quickProductDelete")));
    backend.route(QStringLiteral("DELETE"), QStringLiteral("/products"), test::Answer::drop());
    control<VButton>(QStringLiteral("quickProductDelete"))->click();
    DialogLayer *dialog = nullptr;
    TRY_VERIFY((dialog = topDialog(page->window())) != nullptr &&
               dialog->content()->objectName() == QStringLiteral("deleteDialog"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("deleteDialogTitle"))->text(),
              QStringLiteral("Delete \"Rusks\"?"));
    dialog->findChild<VButton *>(QStringLiteral("deleteDialogDelete"))->click();
    TRY_VERIFY(!open());
    EXPECT_EQ(product->live, QStringLiteral("0"));
    EXPECT_TRUE(product->deletedAt);
    EXPECT_TRUE(products().productByGuid(*product->guid));
    EXPECT_FALSE(backend.requests(QStringLiteral("DELETE"), QStringLiteral("/products")).empty());
}

} // namespace
