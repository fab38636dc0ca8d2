// The inventory's product editor over a signed-in till's boxes and the stand-in back end: the
// header by width and state, the general form writing into the stored product as typed, the SKU
// marker, the dropdowns' texts, tags, the picture, the refresh on opening, and save, cancel and
// delete ending in onClose.
#include "blocs/barcode_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/product_bloc.h"
#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_button.h"
#include "components/v_image_panel.h"
#include "components/v_popup_menu.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "manage/live_switch_row.h"
#include "manage/manage_fixture.h"
#include "models/barcode.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/v_category.h"
#include "products/barcode_editor.h"
#include "products/product_editor_screen.h"
#include "products/product_general_form.h"
#include "products/products_manage_screen.h"
#include "products/quick_record_editors.h"
#include "shell/product_selection.h"
#include "support/backend_data.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"
#include "sync/retrieval_utility.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

using namespace vantro;

namespace {

// Creation time given to records that count as known to the back end. The header test shows its
// effect: with it the editor offers Delete, without it the button is missing.
const QDateTime kAccepted(QDate(2024, 3, 1), QTime(9, 0));

// Shared ground for the editor tests. Records go into the till's boxes, an editor is shown in the
// fixture's stack, and the tests then act on its widgets by object name and read three places: the
// record itself, the requests the back end recorded, and the counters the editor's callbacks
// raise.
class ProductEditorTest : public test::ManageFixture {
protected:
    // An editor still refreshing is waited for before the base class takes its surroundings down.
    // The wait sits in a lambda so that a return made by the macro leaves just the lambda, and
    // ManageFixture::TearDown still runs.
    void TearDown() override {
        if (m_editor)
            [&] { TRY_VERIFY_WITH_TIMEOUT(!m_editor || !m_editor->isRefreshing(), 20000); }();
        ManageFixture::TearDown();
    }

    ProductBloc &products() { return registry->get<ProductBloc>(); }

    // Creates the product the way the bloc does, by running its task to the end, so it starts as
    // an unsent product and not as the accepted one storedProduct builds.
    std::shared_ptr<Product> newProduct() { return test::runTask(products().createProduct()); }

    // Builds an active product the back end already has, with a cost of 10 and a selling price of
    // 23, and puts it in the box. The returned pointer is the one the tests hand to the editor, so
    // writes made while typing can be read from it directly.
    std::shared_ptr<Product> storedProduct(const QString &guid, const QString &name, const QString &sku,
                                           const std::function<void(Product &)> &more = {}) {
        auto product = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c1");
            p.name = name;
            p.sku = sku;
            p.type = 1;
            p.live = QStringLiteral("1");
            p.cost = 10.0;
            p.sell = 23.0;
            p.createdAt = kAccepted;
            // Both flags start set, so a test can see an edit clear them, and an untouched product
            // gives the upload pass no reason to send it.
            p.isSynced = p.isUploaded = true;
            // Runs after the defaults and before the record enters the box, so a test can override
            // any of them, for example to make the product inactive.
            if (more)
                more(p);
        });
        box<Product>(QStringLiteral("productBox")).add(product);
        return product;
    }

    // Works for any record type with these fields; here categories, brands and tags. The box name
    // must belong to the type given as R, since the compiler cannot check the pairing.
    template <class R>
    std::shared_ptr<R> storeNamed(const QString &boxName, const QString &guid, const QString &name) {
        auto record = test::makeRecord<R>([&](R &r) {
            r.guid = guid;
            r.cguid = QStringLiteral("c1");
            r.name = name;
            r.live = QStringLiteral("1");
            r.createdAt = kAccepted;
            r.isSynced = r.isUploaded = true;
        });
        box<R>(boxName).add(record);
        return record;
    }

    // Shows an editor in the stack and remembers it as the current one. The callbacks capture the
    // fixture and count, so a test can tell that the editor asked to be closed; the widget itself
    // stays until closeEditor. The default width of 1400 gives the wide header.
    ProductsEditorScreen &openEditor(std::shared_ptr<Product> product, int width = 1400) {
        auto *screen = new ProductsEditorScreen(
            *context, std::move(product), [this] { ++toggles; }, [this] { ++closes; });
        m_editor = screen;
        return *show(screen, width);
    }
    // Deletes the editor at once, as a replaced screen would be. The QPointer then reads null, so
    // a second call does nothing and TearDown has nothing to wait for. Call it before opening
    // another editor, since lookups by name would otherwise find two sets of the same widgets.
    void closeEditor() {
        if (m_editor)
            delete m_editor;
    }

    // Searches the whole stack, not just the current editor. The result is null when the name is
    // missing or the widget is not a W, so callers that go on to use it in several steps assert it
    // first.
    template <class W = QWidget> W *control(const QString &name) const { return stack.findChild<W *>(name); }
    // Asks whether the widget would show if the stack did, so the answer does not depend on the
    // stack being on screen. A missing widget counts as not visible.
    bool visible(const QString &name) const {
        auto *widget = control(name);
        return widget && widget->isVisibleTo(&stack);
    }
    // A missing label gives a text no real label would hold, so the comparison fails with a
    // readable message instead of a null dereference.
    QString text(const QString &name) const {
        auto *label = control<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Reads the links from the box on each call, so it can be polled while a link is being stored
    // or removed.
    std::vector<std::shared_ptr<ProductTagJoin>> linksOf(const Product &product) {
        std::vector<std::shared_ptr<ProductTagJoin>> out;
        for (const auto &link : products().productTagJoinBox().values())
            if (link->productGuid == product.guid)
                out.push_back(link);
        return out;
    }

    // Searches from the newest request back and returns a copy, which stays valid after the
    // recorded requests are cleared. With no match the request is empty, and the caller's
    // comparison of its fields fails.
    test::RecordedRequest lastRequest(const QString &path) const {
        for (auto it = backend.requests().rbegin(); it != backend.requests().rend(); ++it)
            if (it->path == path)
                return *it;
        return {};
    }

    int toggles = 0;
    // Runs on through a whole test and is not reset between editors, so tests with several rounds
    // compare it with the count they noted before.
    int closes = 0;
    // Clears itself when the widget is deleted, whoever deletes it. A plain pointer would dangle
    // in TearDown.
    QPointer<ProductsEditorScreen> m_editor;
};

// ---- The header ----

TEST_F(ProductEditorTest, HeaderFollowsTheWindowWidthAndTheProductsState) {
    // Sets the two states apart that the header depends on. The middle case shows which one
    // decides what: being synced changes the title and the main button to Update, while Delete
    // also needs a creation time.
    struct Case {
        const char *what;
        bool synced;
        bool created;
        const char *title;
        const char *primary;
        bool deleteShown;
    };
    const Case cases[] = {
        {"new", false, false, "Add Product", "Add", false},
        {"synced, never created", true, false, "Update Product", "Update", false},
        {"stored", true, true, "Update Product", "Update", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto product = newProduct();
        product->isSynced = c.synced;
        // Left out for the first two cases, so they keep whatever createProduct gave them, and the
        // header must show no Delete.
        if (c.created)
            product->createdAt = kAccepted;
        product->save();
        ProductsEditorScreen &editor = openEditor(product, 1400);
        EXPECT_EQ(text(QStringLiteral("productTitle")), QLatin1String(c.title));
        EXPECT_EQ(control<VButton>(QStringLiteral("productSave"))->text(), QLatin1String(c.primary));
        EXPECT_EQ(visible(QStringLiteral("productDelete")), c.deleteShown);
        EXPECT_TRUE(visible(QStringLiteral("productCancel")));

        // The menu button up to 1200; the compact controls below 580.
        const struct {
            int width;
            bool menu;
            bool compact;
        } widths[] = {{1201, false, false}, {1200, true, false}, {580, true, false}, {579, true, true}};
        // Each limit is tested from both sides: 1201 and 1200 for the menu button, 580 and 579 for
        // the compact controls. An off-by-one in either comparison fails here.
        for (const auto &w : widths) {
            SCOPED_TRACE(w.width);
            stack.resize(w.width, 800);
            // Lets the resize reach the header before the widgets are read.
            QCoreApplication::processEvents();
            EXPECT_EQ(visible(QStringLiteral("productMenu")), w.menu);
            EXPECT_EQ(visible(QStringLiteral("productSaveIcon")), w.compact);
            EXPECT_EQ(visible(QStringLiteral("productCompactMenu")), w.compact);
            // The full button and its icon replace each other; at no width in the list may both or
            // neither be shown.
            EXPECT_EQ(visible(QStringLiteral("productSave")), !w.compact);
        }
        auto *menu = control<VPopupMenuButton>(QStringLiteral("productCompactMenu"));
        auto *deleteEntry = menu->findChild<QWidget *>(QStringLiteral("productDeleteEntry"));
        ASSERT_TRUE(deleteEntry);
        // The entry sits in a menu that is not open, so asking for its visibility would say no in
        // every case. isHidden reads the entry's own state instead.
        EXPECT_EQ(!deleteEntry->isHidden(), c.deleteShown);
        // The narrow layout stacks the form.
        EXPECT_TRUE(editor.form().isStacked());
        // Coming from 579, where the form is stacked, this also shows that widening the window
        // brings the side-by-side form back.
        stack.resize(769, 800);
        QCoreApplication::processEvents();
        EXPECT_FALSE(editor.form().isStacked());
        // The next case looks up the same object names, so this editor has to be gone first.
        closeEditor();
    }
}

// ---- The general form ----

TEST_F(ProductEditorTest, TypingWritesTheStoredProductAndTheSkuMarkerFollowsIt) {
    // Three products set up the marker: an active one whose SKU counts as taken, an inactive one
    // whose SKU does not, and the one being edited.
    storedProduct(QStringLiteral("p-other"), QStringLiteral("Coffee"), QStringLiteral("COF-1"));
    storedProduct(QStringLiteral("p-off"), QStringLiteral("Old"), QStringLiteral("OLD-1"),
                  [](Product &p) { p.live = QStringLiteral("0"); });
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"));
    ProductsEditorScreen &editor = openEditor(product);
    ProductGeneralForm &form = editor.form();
    EXPECT_EQ(form.nameField()->text(), QStringLiteral("Tea"));
    // The box does hold TEA-1, but under the edited product itself. A product must not be reported
    // as its own duplicate.
    EXPECT_FALSE(form.skuExistsShown());

    form.nameField()->setText(QStringLiteral("Green Tea"));
    EXPECT_EQ(product->name, QStringLiteral("Green Tea"));
    // Both flags fall on an edit, unlike with the picture below, which clears just isSynced.
    EXPECT_FALSE(product->isSynced || product->isUploaded);

    form.skuField()->setText(QStringLiteral("COF-1"));
    EXPECT_TRUE(form.skuExistsShown());
    EXPECT_EQ(text(QStringLiteral("productSkuExists")), QStringLiteral("Already exists"));
    // The marker is worked out anew on each change, so correcting the SKU takes it away without
    // leaving the field.
    form.skuField()->setText(QStringLiteral("COF-2"));
    EXPECT_FALSE(form.skuExistsShown());
    // An inactive product's SKU, and one differing in case, are free.
    form.skuField()->setText(QStringLiteral("OLD-1"));
    EXPECT_FALSE(form.skuExistsShown());
    form.skuField()->setText(QStringLiteral("cof-1"));
    EXPECT_FALSE(form.skuExistsShown());
    // The marker judges the text but does not alter it: the lower-case form is stored as typed.
    EXPECT_EQ(product->sku, QStringLiteral("cof-1"));
}

// A guid on the product is not enough for a text; the record behind it must be found. The category
// exists and shows its name, while no brand is stored under brand-gone, so that dropdown falls
// back to its prompt.
TEST_F(ProductEditorTest, DropdownsShowTheProductsCategoryAndBrandOrSelect) {
    storeNamed<VCategory>(QStringLiteral("categoryBox"), QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"),
                                 [](Product &p) {
                                     p.categoryGuid = QStringLiteral("cat-1");
                                     p.brandGuid = QStringLiteral("brand-gone");
                                 });
    ProductsEditorScreen &editor = openEditor(product);
    EXPECT_EQ(editor.form().categoryDropdown().dropdown().hint(), QStringLiteral("Drinks"));
    EXPECT_EQ(editor.form().brandDropdown().dropdown().hint(), QStringLiteral("Select..."));

    // This brand is stored after the editor opened, so the choice also covers a record that was
    // not there when the form was built.
    storeNamed<Brand>(QStringLiteral("brandBox"), QStringLiteral("brand-2"), QStringLiteral("Acme"));
    editor.form().chooseBrand(QStringLiteral("brand-2"));
    // Polled, as the choice may reach the product after the call has returned. The flag below is
    // read once the guid has arrived.
    TRY_COMPARE(product->brandGuid, QStringLiteral("brand-2"));
    EXPECT_FALSE(product->isSynced);
}

// The two directions differ on purpose of the check: adding a tag makes one POST with the link,
// while removing one changes the till's box and makes no request at all.
TEST_F(ProductEditorTest, ChoosingATagSendsItsLinkAndRemovingAChipSendsNothing) {
    storeNamed<ProductTag>(QStringLiteral("productTagBox"), QStringLiteral("tag-1"), QStringLiteral("Hot"));
    storeNamed<ProductTag>(QStringLiteral("productTagBox"), QStringLiteral("tag-2"), QStringLiteral("Vegan"));
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"));
    // Puts a finished link in the box without going through the form, so the first chip comes from
    // stored data and the second from a choice.
    box<ProductTagJoin>(QStringLiteral("productTagJoinBox"))
        .add(test::makeRecord<ProductTagJoin>([](ProductTagJoin &l) {
            l.productGuid = QStringLiteral("p-tea");
            l.tagGuid = QStringLiteral("tag-2");
        }));
    ProductsEditorScreen &editor = openEditor(product);
    ProductGeneralForm &form = editor.form();
    EXPECT_EQ(form.chipTexts(), QStringList({QStringLiteral("Vegan")}));
    // The opening's health check and its upload pass are over.
    TRY_VERIFY(!editor.isRefreshing());
    // Sends still running from the opening would land among the requests counted below, so they
    // have to finish before the record is cleared.
    TRY_VERIFY(registry->sendsInFlight().size() == 0);
    backend.clearRequests();

    form.chooseTag(QStringLiteral("tag-1"));
    // The chip is expected at once, with no waiting, while the stored link and its request are
    // polled for. New chips go to the end.
    EXPECT_EQ(form.chipTexts(), QStringList({QStringLiteral("Vegan"), QStringLiteral("Hot")}));
    TRY_COMPARE(linksOf(*product).size(), size_t(2));
    TRY_VERIFY(!paths(QStringLiteral("POST")).empty());
    // Compares the whole list, so a second POST, or one to another path, would fail as well.
    EXPECT_EQ(paths(QStringLiteral("POST")), std::vector<QString>({QStringLiteral("/product_tags")}));
    const test::RecordedRequest sent = lastRequest(QStringLiteral("/product_tags"));
    EXPECT_EQ(sent.formValue(QStringLiteral("tag_guid")), QStringLiteral("tag-1"));
    EXPECT_EQ(sent.formValue(QStringLiteral("product_guid")), QStringLiteral("p-tea"));

    TRY_VERIFY(registry->sendsInFlight().size() == 0);
    backend.clearRequests();
    // The first close button belongs to Vegan, the first chip. Reading through value(0) gives null
    // on an empty list, which the assertion catches, where an index would go out of range.
    auto *close = form.findChildren<QAbstractButton *>(QStringLiteral("productTagChipClose")).value(0);
    ASSERT_TRUE(close);
    close->click();
    EXPECT_EQ(form.chipTexts(), QStringList({QStringLiteral("Hot")}));
    TRY_COMPARE(linksOf(*product).size(), size_t(1));
    // Confirms that the link that went was the one belonging to the closed chip, which the count
    // alone would not show.
    EXPECT_EQ(linksOf(*product).front()->tagGuid, QStringLiteral("tag-1"));
    // The absence of a request cannot be polled for, so a short fixed wait gives a late one time
    // to arrive.
    QTest::qWait(50);
    EXPECT_TRUE(backend.requests().empty());
}

// The label must follow the click immediately, while the stored value and the sync flag are
// allowed to arrive a little later and are polled.
TEST_F(ProductEditorTest, TheSwitchStoresLiveAndItsLabel) {
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"));
    ProductsEditorScreen &editor = openEditor(product);
    LiveSwitchRow &row = editor.form().liveRow();
    row.liveSwitch()->click();
    EXPECT_EQ(text(QStringLiteral("productLiveLabel")), QStringLiteral("Inactive"));
    TRY_COMPARE(product->live, QStringLiteral("0"));
    TRY_VERIFY(!product->isSynced);
}

// ---- The picture ----

TEST_F(ProductEditorTest, APickedPictureIsSentReadBackAndWrittenIntoTheProduct) {
    // Gives the back end a working picture store, so that the uploaded picture can be read back
    // under an address of its own.
    backend.addDeviceStoreEndpoints();
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"));
    ProductsEditorScreen &editor = openEditor(product);
    ProductGeneralForm &form = editor.form();

    // Cancelled: nothing changes.
    imagePicker.image.reset();
    form.imagePanel().click();
    TRY_VERIFY(!form.isImageLoading());
    // Shows that the click did ask for a picture; without this, a dead panel would pass the
    // unchanged checks that follow.
    EXPECT_EQ(imagePicker.requests, 1);
    EXPECT_TRUE(form.sizeHintShown());
    EXPECT_TRUE(form.imagePanel().showsPlaceholder());
    EXPECT_FALSE(product->imagePath);

    // A real PNG made in memory, because the panel has to decode it for the placeholder to go.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    imagePicker.image = png;
    backend.clearRequests();
    form.imagePanel().click();
    TRY_VERIFY(!form.isImageLoading());
    EXPECT_FALSE(form.sizeHintShown());
    // Keeps the requests for pictures alone, in the order they came. The upload has to precede the
    // read, since the read is what supplies the address stored in the product.
    QStringList order;
    for (const auto &request : backend.requests())
        if (request.path == QStringLiteral("/images"))
            order << request.method;
    EXPECT_EQ(order, QStringList({QStringLiteral("POST"), QStringLiteral("GET")}));
    const auto upload = std::find_if(backend.requests().begin(), backend.requests().end(),
                                     [](const auto &r) { return r.method == QStringLiteral("POST"); });
    ASSERT_NE(upload, backend.requests().end());
    // The upload names its owner by guid and type, both of which have to match for the picture to
    // belong to this product.
    EXPECT_EQ(upload->formValue(QStringLiteral("guid")), QStringLiteral("p-tea"));
    EXPECT_EQ(upload->formValue(QStringLiteral("type")), QStringLiteral("Product"));
    ASSERT_EQ(upload->files.size(), 1);
    // The bytes arrive exactly as picked, neither scaled nor encoded again.
    EXPECT_EQ(upload->files.front().bytes, png);
    ASSERT_TRUE(product->imagePath);
    EXPECT_TRUE(product->imagePath->startsWith(backend.baseUrl()));
    EXPECT_FALSE(product->isSynced);
    EXPECT_TRUE(product->isUploaded); // only isSynced is cleared
    EXPECT_FALSE(form.imagePanel().showsPlaceholder());
}

// Both halves fail here: the upload's connection is dropped and the read answers 500. Loading must
// still come to an end, the hint goes because a picture was picked, and the product keeps no
// address and stays synced, as nothing about it changed.
TEST_F(ProductEditorTest, APickedPictureTakesTheHintAwayEvenWhenItsUploadFails) {
    backend.route(QStringLiteral("POST"), QStringLiteral("/images"), test::Answer::drop());
    backend.route(QStringLiteral("GET"), QStringLiteral("/images"), test::Answer::json(500, "{}"));
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"));
    ProductsEditorScreen &editor = openEditor(product);
    imagePicker.image = QByteArray("not a picture");
    editor.form().imagePanel().click();
    TRY_VERIFY(!editor.form().isImageLoading());
    EXPECT_FALSE(editor.form().sizeHintShown());
    EXPECT_FALSE(product->imagePath);
    EXPECT_TRUE(product->isSynced);
    EXPECT_TRUE(editor.form().imagePanel().showsPlaceholder());
}

// A broken picture differs from none: the product has an address, so the panel shows its broken
// mark, and the size hint stays because no picture was picked in this editor.
TEST_F(ProductEditorTest, AStoredPictureThatCannotBeLoadedShowsTheBrokenMark) {
    backend.route(QStringLiteral("GET"), QStringLiteral("/pictures/tea.png"),
                  test::Answer::text(404, "gone"));
    // The address points into the test's own back end, whose route answers 404, so the failure
    // does not depend on a network.
    const QString address = backend.baseUrl() + QStringLiteral("/pictures/tea.png");
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"),
                                 [&](Product &p) { p.imagePath = address; });
    ProductsEditorScreen &editor = openEditor(product);
    TRY_VERIFY(editor.form().imagePanel().showsBroken());
    EXPECT_TRUE(editor.form().sizeHintShown());
}

// ---- The refresh ----

TEST_F(ProductEditorTest, OpeningFetchesTheReferenceDataAfterThePauseAndNothingOnceClosed) {
    auto product = storedProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), QStringLiteral("TEA-1"));
    ProductsEditorScreen &editor = openEditor(product);
    TRY_VERIFY(!editor.isRefreshing());
    std::vector<QString> fetched;
    // The health check and the validation call are filtered out; they belong to the opening but
    // not to the reference data whose order is compared.
    for (const QString &path : paths(QStringLiteral("GET")))
        if (path != QStringLiteral("/health") && path != QStringLiteral("/validation"))
            fetched.push_back(path);
    EXPECT_EQ(fetched, std::vector<QString>({QStringLiteral("/categories"), QStringLiteral("/brands"),
                                             QStringLiteral("/tags"), QStringLiteral("/barcodes")}));
    EXPECT_EQ(paths(QStringLiteral("GET")).front(), QStringLiteral("/health"));
    EXPECT_FALSE(editor.form().isFetching());
    closeEditor();

    // Closed during the pause: nothing is fetched.
    ScopedDurationScale slow{1.0};
    // From here the durations run at a scale of 1, which leaves a real pause to close the editor
    // in. The scale lasts until the end of the test.
    backend.clearRequests();
    openEditor(product);
    // The first request shows that the opening has begun. Closing earlier could pass without the
    // refresh having started at all.
    TRY_VERIFY(!paths(QStringLiteral("GET")).empty());
    closeEditor();
    // Gives a refresh that outlived its editor time to show itself among the requests.
    QTest::qWait(2300);
    for (const QString &path : paths(QStringLiteral("GET")))
        EXPECT_TRUE(path == QStringLiteral("/health") || path == QStringLiteral("/validation"))
            << path.toStdString();
}

// ---- Save, cancel and delete ----

TEST_F(ProductEditorTest, SaveCancelAndDeleteRunTheFlowAndEndInOnClose) {
    // Save: sent and closed.
    auto fresh = newProduct();
    ProductsEditorScreen &editor = openEditor(fresh);
    editor.form().nameField()->setText(QStringLiteral("Tea"));
    editor.form().skuField()->setText(QStringLiteral("TEA-1"));
    control<VButton>(QStringLiteral("productSave"))->click();
    TRY_COMPARE(closes, 1);
    // The save writes its outcome into the same object: the product has a creation time and counts
    // as synced afterwards.
    EXPECT_TRUE(fresh->createdAt && fresh->isSynced);
    EXPECT_EQ(paths(QStringLiteral("POST")), std::vector<QString>({QStringLiteral("/products")}));
    closeEditor();

    // A refused save stays open.
    auto other = newProduct();
    // Opened without a name or a SKU, so the save has something to refuse.
    openEditor(other);
    control<VButton>(QStringLiteral("productSave"))->click();
    QTest::qWait(50);
    // Still at the count left by the first save, so the refused one did not close the editor.
    EXPECT_EQ(closes, 1);
    ASSERT_FALSE(toasts.shown.empty());
    EXPECT_EQ(toasts.shown.back().title, QStringLiteral("Validation Error"));

    // Back on a new product: removed and closed.
    control<VButton>(QStringLiteral("productBack"))->click();
    TRY_COMPARE(closes, 2);
    // The test's own pointer keeps the object alive after its removal, so its guid can still be
    // read for the lookup.
    EXPECT_FALSE(products().productByGuid(*other->guid));
    // The mark for being open must go with the editor; for the stored product below it is checked
    // to be set while the editor is open.
    EXPECT_FALSE(products().isOpenInEditor(*other->guid));
    closeEditor();

    // Delete: the dialog, then a deleted record sent and closed.
    auto stored = storedProduct(QStringLiteral("p-gone"), QStringLiteral("Cake"), QStringLiteral("CAKE"));
    openEditor(stored);
    EXPECT_TRUE(products().isOpenInEditor(QStringLiteral("p-gone")));
    backend.clearRequests();
    control<VButton>(QStringLiteral("productDelete"))->click();
    DialogLayer *dialog = nullptr;
    // The dialog is assigned inside the polled condition, so the pointer is ready as soon as one
    // appears. Pressing Delete alone removes nothing; the dialog's own button does.
    TRY_VERIFY((dialog = topDialog(&stack)) != nullptr);
    auto *confirm = dialog->findChild<VButton *>(QStringLiteral("deleteDialogDelete"));
    ASSERT_TRUE(confirm);
    confirm->click();
    TRY_COMPARE(closes, 3);
    // Deleting keeps the record and marks it: live becomes 0 and a deletion time is set. The
    // DELETE request follows from that record.
    EXPECT_EQ(stored->live, QStringLiteral("0"));
    EXPECT_TRUE(stored->deletedAt);
    EXPECT_EQ(paths(QStringLiteral("DELETE")), std::vector<QString>({QStringLiteral("/products")}));
}

// A stored product whose price was emptied and left stays on Cancel and on Back, and the list's
// clean-up keeps it: only a product the back end never had is discarded.
TEST_F(ProductEditorTest, CancelOrBackOnAStoredProductWithAnEmptiedPriceKeepsIt) {
    for (const char *price : {"priceCost", "priceSell"}) {
        for (const char *leave : {"productCancel", "productBack"}) {
            SCOPED_TRACE(std::string(price) + " " + leave);
            // Products of earlier rounds stay in the box for the rest of the test, so each
            // combination of price and button gets a guid of its own.
            const QString guid = QStringLiteral("p-kept-") + QLatin1String(price) + QLatin1String(leave);
            auto stored = storedProduct(guid, QStringLiteral("Amasi 1L"), guid.right(12));
            const int closed = closes;
            ProductsEditorScreen &editor = openEditor(stored);
            auto *field = control<QLineEdit>(QString::fromLatin1(price));
            ASSERT_TRUE(field);
            // Focus, selection and a key press take the path of a real user. On a QLineEdit
            // setText would not emit textEdited, so a handler on that signal would be passed by.
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            EXPECT_TRUE(field->text().isEmpty());
            // Moving the focus makes the price field finish its editing, so the empty price is
            // settled before the product is left.
            editor.form().nameField()->setFocus(); // clicking outside
            QCoreApplication::processEvents();
            backend.clearRequests();
            control<VButton>(QString::fromLatin1(leave))->click();
            TRY_COMPARE(closes, closed + 1);
            closeEditor();
            // The list's clean-up on opening, which drops unfinished products, leaves it too.
            auto *list = show(new ProductsManageScreen(
                *context, [](const std::shared_ptr<Product> &) {}, [] {}));
            TRY_VERIFY_WITH_TIMEOUT(!list->isRefreshing(), 20000);
            const auto kept = products().productByGuid(guid);
            ASSERT_TRUE(kept);
            // Looking the product up is not enough; the record must also still belong to its box
            // after the clean-up.
            EXPECT_TRUE(kept->isInBox());
            EXPECT_EQ(kept->name, QStringLiteral("Amasi 1L"));
            bool listed = false;
            // Checks the user's view as well: the product has to appear in the list and not merely
            // survive in the box.
            for (const auto &shown : list->shownProducts())
                listed = listed || shown->guid == guid;
            EXPECT_TRUE(listed);
            EXPECT_TRUE(paths(QStringLiteral("DELETE")).empty());
            // Removed before the next round opens an editor in the same stack.
            delete list;
        }
    }
}

// Update over a price field showing a refused text (red) sends nothing and stays open, saying at
// every press which field holds a value that was not taken; the product keeps its prices. Once the
// text is corrected, Update sends the corrected price. A cost under a high selling price whose
// markup would lie past its bound is refused the same way, so the stored record stays readable.
TEST_F(ProductEditorTest, UpdateOverARefusedPriceSendsNothingAndNamesTheFieldAtEveryPress) {
    // Names a field by its object name and by the caption the message must begin with, so the user
    // can find the field at fault.
    struct Case {
        const char *name;
        double sell;
        const char *field;
        const char *typed;
        QString caption;
    };
    int n = 0;
    // The first two texts are refused for their own value. The third, 0.01, is a fine cost by
    // itself and is refused for what it does: 200000 is twenty million times that cost before tax,
    // which puts the markup past its bound.
    for (const Case &c :
         {Case{"negative cost", 23.0, "priceCost", "-5", QStringLiteral("Cost Price (Excl.)")},
          Case{"oversized price", 23.0, "priceSell", "1000000000", QStringLiteral("Selling Price (Incl.)")},
          Case{"markup past its bound", 200000.0, "priceCost", "0.01",
               QStringLiteral("Cost Price (Excl.)")}}) {
        SCOPED_TRACE(c.name);
        const QString guid = QStringLiteral("p-refused-%1").arg(++n);
        auto stored = storedProduct(guid, QStringLiteral("Amasi 1L"), guid.toUpper(),
                                    [&](Product &p) { p.sell = c.sell; });
        const int closed = closes;
        ProductsEditorScreen &editor = openEditor(stored);
        // The opening's health check, which starts the upload pass, has run.
        TRY_VERIFY_WITH_TIMEOUT(!editor.isRefreshing(), 20000);
        auto *field = control<VTextFieldBase>(QString::fromLatin1(c.field));
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        // The mark has to be there while the focus is still in the field, before any button is
        // pressed.
        ASSERT_TRUE(field->isMarkedRefused());
        backend.clearRequests();
        // Pressed twice because the first press must not use up the refusal: the mark stays, and
        // the message comes again. The toasts are cleared in each pass so that the second one
        // cannot be satisfied by the first one's message.
        for (int press = 0; press < 2; ++press) {
            toasts.shown.clear();
            control<VButton>(QStringLiteral("productSave"))->click();
            TRY_VERIFY(!toasts.shown.empty());
            EXPECT_TRUE(field->isMarkedRefused()) << field->text().toStdString();
            EXPECT_EQ(toasts.shown.back().title, QStringLiteral("Not saved"));
            EXPECT_TRUE(toasts.shown.back().message.startsWith(c.caption + QStringLiteral(" holds a value")))
                << toasts.shown.back().message.toStdString();
        }
        QTest::qWait(50);
        EXPECT_EQ(closes, closed);
        EXPECT_TRUE(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/products")).empty());
        // The prices are those from before the typing, although shorter texts on the way, such as
        // 1 or 100 before 1000000000, are valid prices in themselves. A refusal has to bring the
        // stored value back and not stop at the last text that was taken.
        EXPECT_EQ(stored->cost, 10.0);
        EXPECT_EQ(stored->sell, c.sell);
        // An absent markup counts as 0 here, which fits; what is ruled out is a stored markup that
        // could not be read again.
        EXPECT_TRUE(numberFits(stored->markup.value_or(0), NumberKind::SignedNumber));

        // Corrected, Update sends it.
        field->selectAll();
        // 4 is acceptable in every case. Even under the high selling price it gives 50000 times
        // the cost before tax, a markup near 5 million.
        QTest::keyClicks(field, QStringLiteral("4"));
        EXPECT_FALSE(field->isMarkedRefused());
        control<VButton>(QStringLiteral("productSave"))->click();
        TRY_COMPARE(closes, closed + 1);
        const test::RecordedRequest sent = lastRequest(QStringLiteral("/products"));
        EXPECT_EQ(sent.method, QStringLiteral("PATCH"));
        // Picks the form value that belongs to the edited field. It is compared as a number, so 4
        // and 4.00 both pass.
        EXPECT_EQ(sent.formValue(QString::fromLatin1(c.field) == QLatin1String("priceCost")
                                     ? QStringLiteral("cost")
                                     : QStringLiteral("sell"))
                      .toDouble(),
                  4.0);
        closeEditor();
    }
}


// What is typed into a stored product and not saved leaves nothing behind: left with Cancel, with
// Back, or by an editor that goes without either (its screen replaced), the product and its
// barcodes are in the box as they were, the product sells at its old price, and the upload pass
// after it sends nothing.
TEST_F(ProductEditorTest, WhatIsTypedAndNotSavedStaysOffTheTillAndTheBackEnd) {
    grant(QStringLiteral("Allow Sale"));
    RetrievalUtility retrieval;
    struct Case {
        const char *what;
        // Null stands for leaving without a button: closeEditor alone then has to trigger the
        // undoing.
        const char *leave; // none: the editor goes
        bool allFields;    // beside the price: the name, the favourite box, a barcode's code, a new row
    };
    const Case cases[] = {
        {"price, Cancel", "productCancel", false},
        {"price, Back", "productBack", false},
        {"price, editor gone", nullptr, false},
        {"every kind of field, Cancel", "productCancel", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new guid in each round keeps the basket lines and barcodes of earlier rounds out of
        // the checks below.
        const QString guid = QStringLiteral("p-typed-%1").arg(++n);
        auto stored = storedProduct(guid, QStringLiteral("Amasi 1L"), guid.toUpper(), [](Product &p) {
            p.vat = 15.0;
            p.favourite = 0;
        });
        // A second record edited through the same screen. It starts synced like the product, so
        // any request after leaving would come from an edit that was not undone.
        auto code = test::makeRecord<Barcode>([&](Barcode &b) {
            b.guid = guid + QStringLiteral("/code");
            b.productGuid = guid;
            b.barcode = QStringLiteral("600100") + QString::number(n);
            b.createdAt = kAccepted;
            b.isSynced = b.isUploaded = true;
        });
        box<Barcode>(QStringLiteral("barcodeBox")).add(code);
        // Copies the field values out of the record. It has to happen before the editor opens,
        // because typing writes into the very object stored points to, and a copied pointer would
        // change along with it.
        const Product::Fields before = *stored;
        const Barcode::Fields codeBefore = *code;
        const int closed = closes;

        ProductsEditorScreen &editor = openEditor(stored);
        TRY_VERIFY_WITH_TIMEOUT(!editor.isRefreshing(), 20000);
        auto *sell = control<VTextFieldBase>(QStringLiteral("priceSell"));
        ASSERT_TRUE(sell);
        sell->setFocus();
        sell->selectAll();
        QTest::keyClicks(sell, QStringLiteral("1.00"));
        // Shows that the typed price did reach the product while the editor was open. The
        // comparison after leaving therefore proves an undoing, not that nothing was written.
        EXPECT_EQ(stored->sell, 1.0);
        if (c.allFields) {
            editor.form().nameField()->setText(QStringLiteral("Amasi 2L"));
            control<QCheckBox>(QStringLiteral("standardFavourite"))->click();
            auto *barcodes = editor.findChild<BarcodeEditor *>();
            ASSERT_TRUE(barcodes);
            // Row 0 is the stored barcode, whose code is changed; the row added next has index 1
            // and must disappear altogether.
            barcodes->field(0)->setText(QStringLiteral("999"));
            test::runTask(barcodes->addBarcode());
            barcodes->field(1)->setText(QStringLiteral("777"));
            EXPECT_TRUE(stored->favourite == 1 && code->barcode == QStringLiteral("999"));
        }
        QTest::qWait(50);
        // Requests made by opening and typing are dropped, so the check below sees just what
        // leaving and the upload pass send.
        backend.clearRequests();
        if (c.leave) {
            control<VButton>(QString::fromLatin1(c.leave))->click();
            TRY_COMPARE(closes, closed + 1);
        }
        // Runs in every case, and for the one without a button it is the leaving itself. The
        // comparisons have to come after it, and after the events it leaves behind have been
        // worked off.
        closeEditor();
        test::drainEvents();
        // Run by hand so the test need not wait for the next pass. Records still marked as changed
        // would be sent now, which the empty request list rules out.
        test::runTask(CloudSyncUtility(*registry).uploadProductData());

        // Compares the plain fields, sync flags included where they are among them, with the copy
        // taken before opening. The cast selects the comparison of the field part instead of one
        // for the whole record.
        EXPECT_TRUE(static_cast<const Product::Fields &>(*stored) == before);
        EXPECT_TRUE(static_cast<const Barcode::Fields &>(*code) == codeBefore);
        EXPECT_EQ(registry->get<BarcodeBloc>().barcodesOfProduct(guid).size(), 1u);
        // The text after the check is evaluated on failure alone, so reading the first request is
        // not a problem when the list is empty.
        EXPECT_TRUE(backend.requests().empty()) << backend.requests().front().path.toStdString();
        // Sells one unit through the till's own path, which shows that the old price is the one in
        // effect and not merely the one in the record.
        test::runTask(handleProductSelection(*context, guid, retrieval, 1.0));
        std::optional<double> sold;
        for (const auto &line : registry->get<BasketBloc>().basketLineBox().values())
            if (line->productGuid == guid)
                sold = line->sell;
        // If the sale added no line, sold is still absent and differs from 23, so a sale that
        // failed cannot pass unnoticed. The typed price would have given 1.
        EXPECT_EQ(sold, 23.0);
    }
}

} // namespace
