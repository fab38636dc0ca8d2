// The till's product panel, its favourites and its product tiles: what is listed, the stored sort
// order, paging, category chips against the dropdown, the favourites' rearranging, removal and
// saving (also refused and offline), the product sheet and the tile texts.
#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "support/wait.h"
#include "till/product_card.h"
#include "till/products_and_search.h"
#include "till_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>

using namespace vantro;

namespace {

// The tests fill the boxes first and open the till afterwards, so the panel is built over records
// that are already there. A test that needs a second panel over other records closes the first
// till before it opens the next.
class ProductPanelTest : public test::TillFixture {
protected:
    // Goes through openTill on every call, so a test keeps the reference it gets instead of
    // calling again. The reference belongs to the open till and must not be used after closeTill.
    ProductsAndSearch &panel(int width = 1400) { return *openTill(width).productPanel(); }

    // A product without a name is listed as "-", so the list keeps its length and a missing name
    // shows up in a comparison instead of vanishing from it.
    static QStringList names(const std::vector<std::shared_ptr<Product>> &products) {
        QStringList out;
        for (const auto &product : products)
            out << product->name.value_or(QStringLiteral("-"));
        return out;
    }
    // The index goes into the guid, the price and the name. The name is padded to three digits so
    // that sorting by name equals sorting by index: P002 comes before P010, whereas P2 would come
    // after P10.
    void storeMany(int count, const QString &category) {
        for (int i = 0; i < count; ++i)
            storeProduct(QStringLiteral("%1-%2").arg(category).arg(i),
                         QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), i, category);
    }
    // Searches the whole tree below the parent and gives null when nothing matches, which the
    // tests use to show that a control is absent. Look a control up again after the category
    // changes, as the panel may have built a new one.
    template <class W> static W *child(QWidget &parent, const char *name) {
        return parent.findChild<W *>(QString::fromLatin1(name));
    }
};

// Besides the two products that should be listed there is one that is not live, one deleted and
// one of type 4, so each reason for leaving a product out has a record of its own.
TEST_F(ProductPanelTest, ListsOnlyLiveUndeletedProductsThatAreNoVariantChild) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    // "beta" goes into the box first but carries number 2, and "Alpha" goes in second with number
    // 1. The box order therefore differs from the order by number and by name, and the checks
    // below can tell them apart.
    storeProduct(QStringLiteral("p1"), QStringLiteral("beta"), 2)->favourite = 2;
    storeProduct(QStringLiteral("p2"), QStringLiteral("Alpha"), 1)->favourite = 1;
    storeProduct(QStringLiteral("off"), QStringLiteral("Off"), 1)->live = QStringLiteral("0");
    auto gone = storeProduct(QStringLiteral("gone"), QStringLiteral("Gone"), 1);
    // The fields are set on the record after it was stored and without a save, so the test relies
    // on the panel reading this same object from the box.
    gone->deletedAt = QDateTime::currentDateTime();
    // With a favourite number of its own, the deleted product would appear among the favourites if
    // the deletion were not looked at there too.
    gone->favourite = 3;
    // The variant child has a live category and a favourite number, so nothing but its type 4 can
    // keep it out of the search list, the favourites and the category grid.
    storeProduct(QStringLiteral("child"), QStringLiteral("Child"), 1, QStringLiteral("cat-1"), 4)->favourite =
        4;
    ProductsAndSearch &products = panel();
    EXPECT_EQ(names(products.searchList()), (QStringList{"Alpha", "beta"}));
    // In the order of the product box; the grid orders them by number.
    EXPECT_EQ(names(products.localFavorites()), (QStringList{"beta", "Alpha"}));
    EXPECT_EQ(names(products.favoritesGrid()->favorites()), (QStringList{"Alpha", "beta"}));
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    EXPECT_EQ(names(products.gridList()), (QStringList{"Alpha", "beta"}));
    EXPECT_TRUE(logged(QStringLiteral("running sort")));
}

TEST_F(ProductPanelTest, TheStoredSortOrderOrdersTheCategoryAndTicksItsItem) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    storeProduct(QStringLiteral("a"), QStringLiteral("apple"), 3);
    storeProduct(QStringLiteral("b"), QStringLiteral("Banana"), 9);
    // A product without a price has no natural place in a price order; the check below expects it
    // after the priced ones when the highest price comes first.
    storeProduct(QStringLiteral("c"), QStringLiteral("cherry"), std::nullopt);
    storeSetting(QStringLiteral("till_sort_order"), QStringLiteral("price desc"));
    ProductsAndSearch &products = panel();
    EXPECT_EQ(products.sortOrder(), QStringLiteral("price desc"));
    // The favourites view: the pencil, no sort menu.
    EXPECT_NE(child<QWidget>(products, "editFavourites"), nullptr);
    EXPECT_EQ(child<QWidget>(products, "sortMenu"), nullptr);
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    // The header is read after this turn of the event loop, when the sort menu has taken the place
    // of the favourites' pencil.
    QCoreApplication::processEvents();
    // Prices 9, 3 and none, in that order. By name the list would begin with "apple", so this
    // result can come from the stored order alone.
    EXPECT_EQ(names(products.gridList()), (QStringList{"Banana", "apple", "cherry"}));
    auto *menu = child<VPopupMenuButton>(products, "sortMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(child<QWidget>(products, "editFavourites"), nullptr);
    // All labels are collected beside the ticked ones, which checks the menu's order and also that
    // a single item carries the tick.
    QStringList labels, ticked;
    for (VPopupMenuItem *item : menu->menu()->items()) {
        labels << item->text();
        if (item->property("ticked").toBool())
            ticked << item->text();
    }
    EXPECT_EQ(labels, (QStringList{"Name A-Z", "Name Z-A", "Price High-Low", "Price Low-High"}));
    EXPECT_EQ(ticked, (QStringList{"Price High-Low"}));
    // The task is run to its end before the list is read, because choosing an order both sorts the
    // list again and stores the setting.
    test::runTask(products.chooseSortOrder(QStringLiteral("desc")));
    EXPECT_EQ(names(products.gridList()), (QStringList{"cherry", "Banana", "apple"}));
    const auto settings = box<GeneralSetting>(QStringLiteral("generalSettingBox")).values();
    // The choice overwrites the record stored at the start of the test. A second record for the
    // same setting would make the size 2 and leave two orders to choose from at the next opening.
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0]->value, QStringLiteral("desc"));
}

TEST_F(ProductPanelTest, AnUnknownStoredOrderListsByName) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    storeProduct(QStringLiteral("b"), QStringLiteral("b"), 1);
    storeProduct(QStringLiteral("a"), QStringLiteral("A"), 2);
    // "newest" matches none of the menu's four orders. The list falls back to names A to Z, but
    // the menu ticks nothing, since the stored value is not one it offers.
    storeSetting(QStringLiteral("till_sort_order"), QStringLiteral("newest"));
    ProductsAndSearch &products = panel();
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    EXPECT_EQ(names(products.gridList()), (QStringList{"A", "b"}));
    int ticked = 0;
    // Each item adds 1 when ticked and 0 otherwise, so the sum is the number of ticks.
    for (VPopupMenuItem *item : child<VPopupMenuButton>(products, "sortMenu")->menu()->items())
        ticked += item->property("ticked").toBool();
    EXPECT_EQ(ticked, 0);
}

// Names compare letter by letter with case folded (accents kept); equal names keep the box order.
TEST_F(ProductPanelTest, NameOrdersFoldCaseAndKeepTheBoxOrderOfEqualNames) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    int i = 0;
    // The box order matters here: "A" is stored before "a" and "E" before "e". Once case is folded
    // these pairs are equal, and nothing but their place in the box decides which comes first.
    for (const char *name : {"b", "A", "\u00e9", "E", "e", "\u00c4", "a"})
        storeProduct(QStringLiteral("p%1").arg(i++), QString::fromUtf8(name), 1);
    ProductsAndSearch &products = panel();
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    // The accented letters come after all the plain ones because they compare by their own code
    // and not as a or e. Folded, U+00C4 becomes U+00E4, which is below U+00E9, so it stands before
    // it.
    EXPECT_EQ(names(products.gridList()), (QStringList{"A", "a", "b", "E", "e", "\u00c4", "\u00e9"}));
    test::runTask(products.chooseSortOrder(QStringLiteral("desc")));
    // Descending is not the ascending list read backwards: "E" still precedes "e" and "A" still
    // precedes "a". Reversing a sorted list would break this, while a stable sort with the
    // comparison turned round keeps it.
    EXPECT_EQ(names(products.gridList()), (QStringList{"\u00e9", "\u00c4", "E", "e", "b", "A", "a"}));
}

// 120 products make pages of 50, 50 and 20. The category of exactly 50 checks the boundary, where
// one full page must not be followed by an empty second one.
TEST_F(ProductPanelTest, PagesOfFiftyWithinTheList) {
    storeCategory(QStringLiteral("big"), QStringLiteral("Big"));
    storeCategory(QStringLiteral("fifty"), QStringLiteral("Fifty"));
    storeMany(120, QStringLiteral("big"));
    storeMany(50, QStringLiteral("fifty"));
    ProductsAndSearch &products = panel();
    products.selectCategoryGuid(QStringLiteral("big"));
    auto *text = child<QLabel>(products, "pageText");
    auto *back = child<VButton>(products, "pageBack");
    auto *forward = child<VButton>(products, "pageForward");
    EXPECT_EQ(text->text(), QStringLiteral("Page 1 of 3"));
    EXPECT_FALSE(back->isEnabled());
    // A disabled arrow is a faded arrow on no fill, as every pager draws it.
    EXPECT_EQ(back->fillColor().alpha(), 0);
    // Back is disabled on the first page while forward is enabled, so the two arrows show both
    // states at once and must differ in colour.
    EXPECT_NE(back->contentColor(), forward->contentColor());
    EXPECT_EQ(products.gridView()->model()->rowCount(), 50);
    QTest::mouseClick(forward, Qt::LeftButton);
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(text->text(), QStringLiteral("Page 3 of 3"));
    EXPECT_EQ(products.gridView()->model()->rowCount(), 20);
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_TRUE(back->isEnabled());
    // Page 3 starts at index 100, after two pages of 50, and the padded names make that product
    // P100.
    EXPECT_EQ(names(products.pagedProducts()).first(), QStringLiteral("P100"));
    // A shorter category shows its last page.
    products.selectCategoryGuid(QStringLiteral("fifty"));
    // The panel was on page 3 of the longer category. The page number has to be brought back into
    // the range of the new list, or the grid would show an empty page beyond its end.
    EXPECT_EQ(text->text(), QStringLiteral("Page 1 of 1"));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_EQ(products.gridView()->model()->rowCount(), 50);
}

// Seven categories are stored, but the one that is not live and the deleted one do not count. Five
// are left, the highest number that still gets chips.
TEST_F(ProductPanelTest, FiveLiveCategoriesGiveChipsASixthTheDropdown) {
    for (int i = 1; i <= 5; ++i)
        storeCategory(QStringLiteral("c%1").arg(i), QStringLiteral("Cat %1").arg(i));
    storeCategory(QStringLiteral("dead"), QStringLiteral("Dead"), QStringLiteral("0"));
    storeCategory(QStringLiteral("gone"), QStringLiteral("Gone"))->deletedAt = QDateTime::currentDateTime();
    {
        // The inner block ends the life of the references into the first panel together with its
        // till, so nothing below can use them after closeTill.
        ProductsAndSearch &products = panel();
        const auto chips = products.findChildren<VChipButton *>(QStringLiteral("categoryChip"));
        ASSERT_EQ(chips.size(), 5);
        EXPECT_EQ(chips[0]->text(), QStringLiteral("Cat 1"));
        EXPECT_EQ(child<QWidget>(products, "categoryDropdown"), nullptr);
        QTest::mouseClick(chips[2], Qt::LeftButton);
        EXPECT_EQ(products.selectedCategory()->guid, QStringLiteral("c3"));
        QCoreApplication::processEvents();
        // The chips are looked up anew because the selection may have replaced them, which would
        // leave the pointers in the earlier list stale.
        const auto after = products.findChildren<VChipButton *>(QStringLiteral("categoryChip"));
        int selected = 0;
        // A chip counts when it is selected and also visible, so a replaced chip that is still a
        // child but no longer shown does not disturb the count.
        for (VChipButton *chip : after)
            selected += chip->isSelected() && chip->isVisible();
        EXPECT_EQ(selected, 1);
        EXPECT_FALSE(child<VChipButton>(products, "favouritesChip")->isSelected());
        closeTill();
    }
    // The sixth live category tips the panel over to the dropdown. It is stored without a name, so
    // choosing it leaves the dropdown at the general text "Categories", just as when nothing is
    // chosen.
    storeCategory(QStringLiteral("c6"), QString());
    ProductsAndSearch &products = panel();
    EXPECT_TRUE(products.findChildren<VChipButton *>(QStringLiteral("categoryChip")).isEmpty());
    auto *dropdown = child<SearchableDropdown>(products, "categoryDropdown");
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->selectionText(), QStringLiteral("Categories"));
    products.selectCategoryGuid(QStringLiteral("c6"));
    QCoreApplication::processEvents();
    // Fetched again after the event loop has run, since the dropdown from before the selection may
    // have been replaced.
    dropdown = child<SearchableDropdown>(products, "categoryDropdown");
    EXPECT_EQ(dropdown->selectionText(), QStringLiteral("Categories"));
    products.selectCategoryGuid(QStringLiteral("c2"));
    QCoreApplication::processEvents();
    EXPECT_EQ(child<SearchableDropdown>(products, "categoryDropdown")->selectionText(),
              QStringLiteral("Cat 2"));
}

// The two texts tell apart an empty product box, "No Products Yet", from a box that holds products
// of which none is in the chosen category, "No Products Found".
TEST_F(ProductPanelTest, EmptyStatesTellNoProductsFromNoneInTheCategory) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    storeCategory(QStringLiteral("cat-2"), QStringLiteral("Food"));
    {
        ProductsAndSearch &products = panel();
        products.selectCategoryGuid(QStringLiteral("cat-1"));
        EXPECT_EQ(child<QLabel>(products, "productsEmptyText")->text(), QStringLiteral("No Products Yet"));
        closeTill();
    }
    storeProduct(QStringLiteral("p"), QStringLiteral("Pie"), 1, QStringLiteral("cat-2"));
    ProductsAndSearch &products = panel();
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    EXPECT_EQ(child<QLabel>(products, "productsEmptyText")->text(), QStringLiteral("No Products Found"));
    // Without the quick editor installed, "Add Product" stores nothing.
    QTest::mouseClick(child<QWidget>(products, "addProduct"), Qt::LeftButton);
    // That nothing happens cannot be waited for, so the test gives a wrongly started store or
    // dialog 100 ms to show itself before it looks.
    QTest::qWait(100);
    EXPECT_EQ(box<Product>(QStringLiteral("productBox")).length(), 1);
    EXPECT_EQ(topDialog(products.window()), nullptr);
    // With it, a blank product is stored and the editor opens for it.
    std::shared_ptr<Product> edited;
    // The hook stands in for the real editor. It keeps the product it is handed, for the checks
    // below, and the widget it returns becomes the content of the dialog.
    setQuickProductEditor(
        [&edited](const ScreenContext &, std::shared_ptr<Product> product, std::function<void()>) {
            edited = product;
            auto *editor = new QWidget;
            editor->setObjectName(QStringLiteral("quickEditor"));
            return editor;
        });
    QTest::mouseClick(child<QWidget>(products, "addProduct"), Qt::LeftButton);
    TRY_COMPARE_WITH_TIMEOUT(box<Product>(QStringLiteral("productBox")).length(), 2, 20000);
    TRY_VERIFY_WITH_TIMEOUT(topDialog(products.window()) != nullptr, 20000);
    // The hook holds a reference to the local "edited" and is kept outside this test, so it is
    // taken away before the remaining checks.
    setQuickProductEditor({});
    EXPECT_EQ(topDialog(products.window())->content()->objectName(), QStringLiteral("quickEditor"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->type, 1);
    // The stored product is still blank: it has the plain type 1, and no creation time has been
    // set on it yet.
    EXPECT_FALSE(edited->createdAt);
}

TEST_F(ProductPanelTest, WithoutAllowProductsAddProductDoesNothing) {
    cashier->technician = false;
    cashier->save();
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    ProductsAndSearch &products = panel();
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    QTest::mouseClick(child<QWidget>(products, "addProduct"), Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_EQ(box<Product>(QStringLiteral("productBox")).length(), 0);
    EXPECT_EQ(topDialog(products.window()), nullptr);
}

// ---- Favourites ----

class FavoritesTest : public ProductPanelTest {
protected:
    // The base set-up runs first because the products go into the boxes it prepares. The three
    // favourites get the numbers 1 to 3, so their box order and their order by number agree at the
    // start.
    void SetUp() override {
        ProductPanelTest::SetUp();
        for (int i = 1; i <= 3; ++i)
            storeProduct(QStringLiteral("f%1").arg(i), QStringLiteral("Fav %1").arg(i), i)->favourite = i;
    }
    // Opens the till and remembers it in m_till, so it has to be called before
    // waitForTheOpeningFetches, which reads that pointer.
    FavoritesGrid &grid() {
        m_till = &openTill(1400);
        return *m_till->productPanel()->favoritesGrid();
    }
    // Until the page's opening fetches are over, so that nothing else writes the boxes.
    void waitForTheOpeningFetches() {
        // Both conditions are needed: before the first request has gone out the page may not be
        // loading yet, and once it has gone out the answers may still be on their way into the
        // boxes.
        TRY_VERIFY_WITH_TIMEOUT(requestCount(QStringLiteral("GET"), QStringLiteral("/tenders")) > 0 &&
                                    !m_till->isLoading(),
                                20000);
    }
    // Not owned here, and null until grid() has opened a till.
    TillScreen *m_till = nullptr;
    QStringList favouriteNames(FavoritesGrid &grid) { return names(grid.favorites()); }
    // A missing number is given as -1, which no test expects, so a favourite that lost its number
    // makes the comparison fail.
    static QList<qint64> numbers(FavoritesGrid &grid) {
        QList<qint64> out;
        for (const auto &product : grid.favorites())
            out << product->favourite.value_or(-1);
        return out;
    }
    // The rectangle is in the viewport's coordinates, which is why the mouse events built from it
    // are sent to the viewport and not to the view.
    static QPoint centreOf(FavoritesGrid &grid, int row) {
        return grid.view()->visualRect(grid.view()->model()->index(row, 0)).center();
    }
    // Gives "guid=number" for each PATCH in the order received, for example "f2=0", so one
    // comparison covers which products were sent, with what number and in which order.
    QStringList patchedFavourites() {
        QStringList out;
        for (const auto &request : backend.requests(QStringLiteral("PATCH"), QStringLiteral("/products")))
            out << request.formValue(QStringLiteral("guid")) + QLatin1Char('=') +
                       request.formValue(QStringLiteral("favourite"));
        return out;
    }
};

TEST_F(FavoritesTest, PressHoldAndDragRearrangesInMemoryOnly) {
    FavoritesGrid &favorites = grid();
    EXPECT_FALSE(favorites.isEditing());
    QWidget *viewport = favorites.view()->viewport();
    // Pressed and not released: the hold alone has to switch the editing on before the pointer
    // moves.
    QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(favorites, 0));
    QTest::qWait(60); // the hold, at the test scale
    TRY_VERIFY_WITH_TIMEOUT(favorites.isEditing(), 20000);
    QTest::mouseMove(viewport, centreOf(favorites, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(favorites, 2));
    // The first tile is dropped on the third place, the other two move up, and the numbers are
    // given out again by position, so "Fav 1" now carries 3.
    EXPECT_EQ(favouriteNames(favorites), (QStringList{"Fav 2", "Fav 3", "Fav 1"}));
    EXPECT_EQ(numbers(favorites), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(favorites.findChild<QLabel *>(QStringLiteral("favoritesHeaderText"))->text(),
              QStringLiteral("PRESS AND HOLD TO REARRANGE (3 / 50)"));
    auto *owner = favorites.window()->findChild<ProductsAndSearch *>();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(names(owner->localFavorites()), (QStringList{"Fav 2", "Fav 3", "Fav 1"}));
    // Leaves time for a wrongly sent upload to arrive; rearranging alone must send nothing, as the
    // numbers go out with save().
    QTest::qWait(50);
    EXPECT_TRUE(patchedFavourites().isEmpty());
    // The panel's own edit flag is untouched: its pencil is still there.
    EXPECT_NE(favorites.window()->findChild<QWidget *>(QStringLiteral("editFavourites")), nullptr);
}

TEST_F(FavoritesTest, RemovingKeepsTheOtherNumbersAndSaveSendsThem) {
    FavoritesGrid &favorites = grid();
    favorites.setEditing(true);
    // The argument is a position counted from zero, so this removes "Fav 2". It is sent at once
    // with the number 0, while the others keep 1 and 3 and the gap stays.
    test::runTask(favorites.remove(1));
    EXPECT_EQ(favouriteNames(favorites), (QStringList{"Fav 1", "Fav 3"}));
    EXPECT_EQ(numbers(favorites), (QList<qint64>{1, 3}));
    EXPECT_EQ(patchedFavourites(), (QStringList{"f2=0"}));
    // Forgets the upload of the removal, so the next list holds what save() sends and nothing
    // else.
    backend.clearRequests();
    test::runTask(favorites.save());
    EXPECT_EQ(patchedFavourites(), (QStringList{"f1=1", "f3=3"}));
    EXPECT_FALSE(favorites.isEditing());
    EXPECT_FALSE(favorites.isSaving());
}

TEST_F(FavoritesTest, ATapOnACloseButtonRemovesAndATapOnATileSells) {
    FavoritesGrid &favorites = grid();
    favorites.setEditing(true);
    QWidget *viewport = favorites.view()->viewport();
    // In edit mode a tap on the tile still sells it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(favorites, 0));
    TRY_COMPARE_WITH_TIMEOUT(openLines().size(), size_t(1), 20000);
    EXPECT_EQ(openLines()[0]->productGuid, QStringLiteral("f1"));
    // The close button is found by its rectangle within the tile's cell, and the click goes to the
    // viewport like a tap on the tile. The position alone decides between removing and selling.
    const QRect cell = favorites.view()->visualRect(favorites.view()->model()->index(2, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, ProductCard::closeButtonRect(cell).center());
    TRY_COMPARE_WITH_TIMEOUT(favorites.favorites().size(), size_t(2), 20000);
    EXPECT_EQ(favouriteNames(favorites), (QStringList{"Fav 1", "Fav 2"}));
}

struct TroubleCase {
    const char *label;
    test::Answer answer;
};

class FavoritesTroubleTest : public FavoritesTest, public ::testing::WithParamInterface<TroubleCase> {};

// A failed upload must not lose the new order. save() still ends and leaves edit mode, and the
// records are kept with their new numbers, marked as not yet synced.
TEST_P(FavoritesTroubleTest, SaveKeepsTheOrderStoredAndQueued) {
    FavoritesGrid &favorites = grid();
    // An answer to one of the opening fetches could otherwise write the products after the move
    // and put the old numbers back.
    waitForTheOpeningFetches();
    // Moves the third favourite to the front: f3 gets 1, f1 goes from 1 to 2 and f2 from 2 to 3.
    favorites.moveFavorite(2, 0);
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/products"), GetParam().answer);
    test::runTask(favorites.save());
    EXPECT_FALSE(favorites.isSaving()) << GetParam().label;
    EXPECT_FALSE(favorites.isEditing());
    closeTill();
    QTest::qWait(50);
    // Read back from storage after the till is closed, so the check is on what was really written
    // and not on the objects the grid held.
    const auto stored = storedRecords<Product>(QStringLiteral("productBox"));
    QStringList order;
    for (const auto &product : stored) {
        order << product->guid.value_or(QString()) + QLatin1Char('=') +
                     QString::number(product->favourite.value_or(-1));
        EXPECT_FALSE(product->isSynced) << GetParam().label;
        EXPECT_FALSE(product->isUploaded);
    }
    EXPECT_EQ(order, (QStringList{"f1=2", "f2=3", "f3=1"})) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Trouble, FavoritesTroubleTest,
                         ::testing::Values(TroubleCase{"refused",
                                                       test::Answer::json(500, "{\"error\":\"no\"}")},
                                           TroubleCase{"offline", test::Answer::drop()}));

// The three favourites from the set-up are not offered again, and neither is the product that is
// not live nor the variant child. That leaves two, sorted by name without regard to case.
TEST_F(FavoritesTest, TheSheetOffersEligibleProductsAndSearchesOnceAfterThePause) {
    storeProduct(QStringLiteral("e1"), QStringLiteral("banana"), 1);
    storeProduct(QStringLiteral("e2"), QStringLiteral("Apple"), 1);
    storeProduct(QStringLiteral("e3"), QStringLiteral("Avocado off"), 1)->live = QStringLiteral("0");
    storeProduct(QStringLiteral("e4"), QStringLiteral("Apple child"), 1, QStringLiteral("cat-1"), 4);
    ProductListModal sheet(*registry, [](std::shared_ptr<Product>) {});
    EXPECT_EQ(names(sheet.filteredProducts()), (QStringList{"Apple", "banana"}));
    favoritesTimings().filterMs = 30000; // 300 ms at the test scale
    auto *search = sheet.findChild<QLineEdit *>(QStringLiteral("favoriteSearch"));
    // Three keystrokes arrive well within the pause. A search for each would count 3, while one
    // started after the last keystroke counts 1.
    QTest::keyClicks(search, QStringLiteral("app"));
    EXPECT_EQ(sheet.searchesRun(), 0);
    TRY_COMPARE_WITH_TIMEOUT(sheet.searchesRun(), 1, 20000);
    // Waits longer than the pause of 300 ms, so a second search set off by an earlier keystroke
    // would have run by now.
    QTest::qWait(400);
    EXPECT_EQ(sheet.searchesRun(), 1);
    EXPECT_EQ(names(sheet.filteredProducts()), (QStringList{"Apple"}));
}

// Walks the way from no favourites to the first one: the empty grid's button opens the sheet, a
// tap on its row hands the product back, and the grid gives it number 1 and goes straight into
// edit mode.
TEST_F(ProductPanelTest, SetupMakesTheChosenProductFavouriteOne) {
    storeProduct(QStringLiteral("p1"), QStringLiteral("Pie"), 1);
    ProductsAndSearch &products = panel();
    FavoritesGrid *favorites = products.favoritesGrid();
    ASSERT_NE(favorites, nullptr);
    EXPECT_NE(favorites->findChild<QWidget *>(QStringLiteral("favoritesEmpty")), nullptr);
    QTest::mouseClick(favorites->findChild<QWidget *>(QStringLiteral("favoritesSetup")), Qt::LeftButton);
    TRY_VERIFY_WITH_TIMEOUT(topDialog(products.window()) != nullptr, 20000);
    auto *sheet = qobject_cast<ProductListModal *>(topDialog(products.window())->content());
    ASSERT_NE(sheet, nullptr);
    auto *rows = sheet->findChild<QListView *>(QStringLiteral("favoriteRows"));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(0, 0)).center());
    TRY_COMPARE_WITH_TIMEOUT(favorites->favorites().size(), size_t(1), 20000);
    EXPECT_EQ(favorites->favorites()[0]->favourite, 1);
    EXPECT_TRUE(favorites->isEditing());
    EXPECT_EQ(favorites->findChild<QLabel *>(QStringLiteral("favoritesHeaderText"))->text(),
              QStringLiteral("PRESS AND HOLD TO REARRANGE (1 / 50)"));
    EXPECT_EQ(names(products.localFavorites()), (QStringList{"Pie"}));
}

// ---- Tiles ----

TEST(ProductCardTextTest, NamesPricesAndLetters) {
    struct Case {
        std::optional<QString> name;
        std::optional<double> sell;
        qint64 type;
        const char *title;
        const char *price;
        product_card::Icon icon;
    };
    // A composite (type 2) asks for an option when its price is 0 but shows a price it has. A
    // product with variants (type 3) asks even with a price of 30.00, and its child (type 4) shows
    // its own price. A missing price is not the same as zero.
    const Case cases[] = {
        {std::nullopt, 12.5, 1, "My Product", "12.50", product_card::Icon::none},
        {QStringLiteral("Tea"), std::nullopt, 1, "Tea", "No price", product_card::Icon::none},
        {QStringLiteral("Combo"), 0.0, 2, "Combo", "Select Option", product_card::Icon::composite},
        {QStringLiteral("Combo"), 12.5, 2, "Combo", "12.50", product_card::Icon::composite},
        {QStringLiteral("Shirt"), 30.0, 3, "Shirt", "Select Option", product_card::Icon::variants},
        {QStringLiteral("Shirt / Red"), 30.0, 4, "Shirt / Red", "30.00", product_card::Icon::none},
    };
    for (const Case &c : cases) {
        Product product;
        product.name = c.name;
        product.sell = c.sell;
        product.type = c.type;
        EXPECT_EQ(product_card::title(product), QString::fromLatin1(c.title));
        EXPECT_EQ(product_card::priceLine(product), QString::fromLatin1(c.price)) << c.title << c.type;
        EXPECT_EQ(product_card::iconOf(product), c.icon);
    }
    EXPECT_EQ(product_card::tileLetters(QStringLiteral("a")), QStringLiteral("A"));
    EXPECT_EQ(product_card::tileLetters(QStringLiteral("coffee")), QStringLiteral("C"));
    // With several words the first letters of the first two count, so the third word is dropped. A
    // single word gives one letter, in upper case.
    EXPECT_EQ(product_card::tileLetters(QStringLiteral("flat white coffee")), QStringLiteral("FW"));
    EXPECT_EQ(product_card::tileLetters(std::nullopt), QString());
    Product orphan;
    orphan.categoryGuid = QStringLiteral("missing");
    // A product whose category cannot be found gets a neutral grey, with no need for the caller to
    // check the category first.
    EXPECT_EQ(product_card::colorOf(orphan, {}), QColor(0x9E, 0x9E, 0x9E));
}

TEST_F(ProductPanelTest, ATapOnATileSellsOnlyWithAllowSale) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    storeProduct(QStringLiteral("p1"), QStringLiteral("Pie"), 4);
    ProductsAndSearch &products = panel();
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    QListView *view = products.gridView();
    // The point is worked out once and used for both taps, so the second hits the same tile and
    // differs from the first in the cashier's rights alone.
    const QPoint tile = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile);
    TRY_COMPARE_WITH_TIMEOUT(openLines().size(), size_t(1), 20000);
    EXPECT_DOUBLE_EQ(openLines()[0]->qty.value_or(0), 1.0);
    // The till stays open while the right is withdrawn, so this also shows that the permission is
    // looked up at the tap and not remembered from when the page was opened.
    cashier->technician = false;
    cashier->save();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile);
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(openLines()[0]->qty.value_or(0), 1.0);
}

} // namespace
