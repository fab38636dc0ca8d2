// The products list over a signed-in till's boxes and the stand-in back end: paging, the debounced
// search, the keyboard wedge, what the table's cells show, the header actions by width, right and
// online state, the refresh on opening, adding, opening a row, and import and export.
#include "blocs/barcode_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "components/v_text_fields.h"
#include "manage/list_frame.h"
#include "manage/manage_fixture.h"
#include "manage/manage_table.h"
#include "models/barcode.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/v_category.h"
#include "platform/file_saver.h"
#include "products/products_manage_screen.h"
#include "products/v_table_products.h"
#include "shell/search_filters.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <set>

using namespace vantro;

namespace {

class ProductsListTest : public test::ManageFixture {
protected:
    // The three rights make every header action and the opening of rows possible by default. Tests
    // about missing rights clear the permission boxes themselves.
    void SetUp() override {
        ManageFixture::SetUp();
        grant(QStringLiteral("Allow Add Products"));
        grant(QStringLiteral("Allow Edit or Delete Products"));
        grant(QStringLiteral("Allow Product Import and Export"));
    }
    // A refresh still running would use the boxes and the back end while the base class takes them
    // down, so it is waited out first. The pointer is tested again inside the wait because the
    // screen may go meanwhile. An early return taken by the wait macro would leave only the
    // lambda, so the base TearDown still runs.
    void TearDown() override {
        if (m_list)
            [&] { TRY_VERIFY_WITH_TIMEOUT(!m_list || !m_list->isRefreshing(), 20000); }();
        ManageFixture::TearDown();
    }

    ProductBloc &products() { return registry->get<ProductBloc>(); }

    // Stores a finished product that counts as synced and uploaded, so the clean-up on opening
    // leaves it alone. The SKU is the guid in capitals: p-gt gets P-GT. The callback runs last,
    // before the record enters the box, so it can override each default.
    std::shared_ptr<Product> storeProduct(const QString &guid, std::optional<QString> name,
                                          const std::function<void(Product &)> &more = {}) {
        auto product = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c1");
            p.name = std::move(name);
            p.sku = guid.toUpper();
            p.type = 1;
            p.live = QStringLiteral("1");
            p.isPhysical = 1;
            p.cost = 1.0;
            p.sell = 2.0;
            p.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            p.isSynced = p.isUploaded = true;
            if (more)
                more(p);
        });
        box<Product>(QStringLiteral("productBox")).add(product);
        return product;
    }
    // Numbers are padded to three digits so that order by name is also order by number: Product
    // 099 comes before Product 100.
    void storeMany(int count) {
        std::vector<std::shared_ptr<Product>> all;
        for (int i = 0; i < count; ++i)
            storeProduct(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')),
                         QStringLiteral("Product %1").arg(i, 3, 10, QLatin1Char('0')));
    }
    // Goes through the bloc's own tasks, so the header hears of the change as it would in use.
    void setOnline(bool online) {
        if (online)
            test::runTask(registry->get<LocalConfigBloc>().updateConnectionOnline());
        else
            test::runTask(registry->get<LocalConfigBloc>().updateConnectionOffline());
    }

    // The callbacks only record, so a test reads the opened products from the list instead of
    // needing an editor. The default width of 1400 gives the wide table and the full header. The
    // returned reference is good until closeList.
    ProductsManageScreen &openList(int width = 1400) {
        auto *screen = new ProductsManageScreen(
            *context, [this](const std::shared_ptr<Product> &product) { opened.push_back(product); },
            [this] { ++toggles; });
        m_list = screen;
        return *show(screen, width);
    }
    // The refresh is waited for before the delete, so that its requests do not run into the next
    // opening. Deleting empties the guarded pointer, which makes a second call, and the wait in
    // TearDown, do nothing.
    void closeList() {
        if (m_list) {
            [&] { TRY_VERIFY_WITH_TIMEOUT(!m_list || !m_list->isRefreshing(), 20000); }();
            delete m_list;
        }
    }
    // Tests that count requests or set the online flag need this first, because the refresh on
    // opening touches both.
    void waitForRefresh() {
        TRY_VERIFY_WITH_TIMEOUT(!m_list->isRefreshing(), 20000);
    }
    // Only direct children of the frame are looked at, so a timer deeper inside, such as one in a
    // field, is not taken for the debounce.
    QTimer *debounce() const {
        return m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Types the text and waits until the debounce has run the search.
    void search(const QString &text) {
        // Setting the text must start the timer at once: the wait below looks only for an idle
        // timer and would otherwise end before the search.
        m_list->frame().searchField()->setText(text);
        TRY_VERIFY(!debounce()->isActive());
    }
    QStringList shownNames() const {
        QStringList names;
        for (const auto &product : m_list->shownProducts())
            names << product->name.value_or(QStringLiteral("<none>"));
        return names;
    }
    // Orders are compared by guid, not by name, because several products share a name and their
    // order among themselves matters too.
    static QStringList guidsOf(const std::vector<std::shared_ptr<Product>> &products) {
        QStringList guids;
        for (const auto &product : products)
            guids << product->guid.value_or(QString());
        return guids;
    }
    template <class W = QWidget> W *control(const QString &name) const { return stack.findChild<W *>(name); }
    // The products of the page shown and of every page after it, turned with the next-page button.
    std::vector<std::shared_ptr<Product>> pagedThrough(ProductsManageScreen &list) const {
        // A copy, since the table's own list changes with each page turned. For 120 products the
        // loop adds 50 and then 20 to the first 50. It stops on the last page and does not turn
        // back.
        std::vector<std::shared_ptr<Product>> paged = list.table().products();
        while (list.frame().pager().canGoForward()) {
            control<VButton>(QStringLiteral("productsNextPage"))->click();
            const auto &shown = list.table().products();
            paged.insert(paged.end(), shown.begin(), shown.end());
        }
        return paged;
    }
    // Visibility is asked relative to the stack, so it does not depend on the window itself being
    // on screen. A control that does not exist counts as hidden.
    bool visible(const QString &name) const {
        auto *widget = control(name);
        return widget && widget->isVisibleTo(&stack);
    }
    QString pageText() const { return control<QLabel>(QStringLiteral("productsPageText"))->text(); }
    // Toasts of other kinds are left out. The order is kept, so the last entry is the newest
    // message.
    QStringList snackBars() const {
        QStringList out;
        for (const Toast &toast : sink.toasts)
            if (toast.kind == Toast::Kind::SnackBar)
                out << toast.message;
        return out;
    }

    std::vector<std::shared_ptr<Product>> opened;
    int toggles = 0;
    // Turns null when the screen is deleted, which the waits and closeList rely on.
    QPointer<ProductsManageScreen> m_list;
};

// ---- Paging and search ----

TEST_F(ProductsListTest, PagesOfFiftyWithTheirArrows) {
    // 120 products make pages of 50, 50 and 20, so the third page starts at Product 100.
    storeMany(120);
    ProductsManageScreen &list = openList();
    EXPECT_EQ(pageText(), QStringLiteral("Page 1 of 3"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("productsCount"))->text(), QStringLiteral("Count: 120"));
    auto *back = control<VButton>(QStringLiteral("productsPreviousPage"));
    auto *next = control<VButton>(QStringLiteral("productsNextPage"));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    // A disabled arrow is a faded arrow on no fill, as every pager draws it.
    EXPECT_EQ(back->fillColor().alpha(), 0);
    EXPECT_NE(back->contentColor(), next->contentColor());
    EXPECT_EQ(list.table().products().size(), size_t(50));
    next->click();
    next->click();
    EXPECT_EQ(pageText(), QStringLiteral("Page 3 of 3"));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(back->isEnabled());
    ASSERT_EQ(list.table().products().size(), size_t(20));
    EXPECT_EQ(list.table().products().front()->name, QStringLiteral("Product 100"));

    // A search goes back to the first page.
    search(QStringLiteral("product 1"));
    // The search ignores case. Thanks to the padding, Product 010 does not contain "product 1", so
    // just twenty names match and they fit one page.
    EXPECT_EQ(pageText(), QStringLiteral("Page 1 of 1"));
    EXPECT_EQ(list.shownProducts().size(), size_t(20)); // Product 100 to Product 119
    closeList();

    // Exactly 50 products must give one page, not a second one that is empty.
    box<Product>(QStringLiteral("productBox")).clear();
    storeMany(50);
    openList();
    EXPECT_EQ(pageText(), QStringLiteral("Page 1 of 1"));
    EXPECT_FALSE(control<VButton>(QStringLiteral("productsNextPage"))->isEnabled());
}

// The opening orders only its first page at first: every page, the whole list and the count are
// still those of the full order (by name in code units, equal names in box order), for catalogues
// of fewer than a page, exactly a page and several, with names alike far into them.
TEST_F(ProductsListTest, EveryPageOfTheOpeningFollowsTheFullOrder) {
    struct Catalogue {
        const char *what;
        QStringList names; // in box order; "<none>" stores no name
    };
    QStringList mixed;
    const QStringList pool{QStringLiteral("Tea"), QStringLiteral("tea"), QStringLiteral("Rooibos Tea Large 12"),
                           QStringLiteral("Rooibos Tea Large 3"), QStringLiteral("Rooibos Tea Large"),
                           QStringLiteral("Rooibos"), QStringLiteral("<none>"), QStringLiteral("\u00c4pfel"),
                           QStringLiteral("Biltong %1"), QStringLiteral("B"), QStringLiteral("Rooibos Tea Large 12")};
    // The steps walk the pool out of order and reach each of its eleven names: i = 0 takes Tea, 1
    // takes Rooibos Tea Large, 2 takes Biltong 4. The pool holds the awkward cases of an order by
    // code units: Tea before tea, Large 12 before Large 3, and the umlaut after the plain letters.
    for (int i = 0; i < 137; ++i)
        mixed << QString(pool[(i * 37) % pool.size()]).replace(QStringLiteral("%1"), QString::number((i * 53) % 17));
    QStringList alike; // a long shared beginning, stored backwards, one name twice
    // The number runs from 059 down to 000 twice, so the two products of one name lie sixty places
    // apart in the box.
    for (int i = 119; i >= 0; --i)
        alike << QStringLiteral("Item of the shop %1").arg(i % 60, 3, 10, QLatin1Char('0'));
    QStringList many; // long enough that the pages are put in order a few at a time
    // 260 names fill six pages, the last with ten. Names recur every 120 entries, and the numbers
    // are not padded, so Black Tea 12 sorts before Black Tea 3.
    for (int i = 0; i < 260; ++i)
        many << QStringLiteral("%1 Tea %2").arg(i % 3 ? QStringLiteral("Green") : QStringLiteral("Black")).arg((i * 31) % 40);
    QStringList page;
    // Each of the 25 names comes twice, 25 entries apart: i = 0 and i = 25 both give Jam 0.
    for (int i = 0; i < 50; ++i)
        page << QStringLiteral("Jam %1").arg((i * 7) % 25);
    // The last catalogue can be checked by hand. The nameless product comes first, then A, the two
    // a and the two b, which makes the guids p3, p4, p1, p5, p0, p2.
    const std::vector<Catalogue> catalogues{
        {"several pages", mixed},
        {"alike names", alike},
        {"many pages", many},
        {"one page exactly", page},
        {"under a page", {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("<none>"),
                          QStringLiteral("A"), QStringLiteral("a")}},
    };
    for (const Catalogue &catalogue : catalogues) {
        SCOPED_TRACE(catalogue.what);
        // Each catalogue numbers its guids from p0 again, so the previous one must be gone.
        box<Product>(QStringLiteral("productBox")).clear();
        std::vector<std::shared_ptr<Product>> expected;
        for (qsizetype i = 0; i < catalogue.names.size(); ++i) {
            const QString &name = catalogue.names[i];
            const QString guid = QStringLiteral("p%1").arg(i);
            auto product = storeProduct(guid, name == QStringLiteral("<none>") ? std::nullopt : std::optional(name));
            // Collected in box order, which the stable sort below needs to keep equal names as
            // they were stored.
            expected.push_back(product);
            // Left out wherever they stand: a deleted product and a variant child.
            if (i % 9 == 4)
                storeProduct(guid + QStringLiteral("-gone"), name,
                             [](Product &p) { p.deletedAt = QDateTime::currentDateTime(); });
            // Deleted products follow entries 4, 13, 22 and so on, variants follow 6, 17, 28 and
            // so on. The catalogue of six names therefore gets one deleted product and no variant.
            if (i % 11 == 6)
                storeProduct(guid + QStringLiteral("-variant"), QStringLiteral("A variant"), [](Product &p) {
                    p.type = 4;
                    p.parent = QStringLiteral("p0");
                });
        }
        // The reference order is made the plain way, by sorting everything. A missing name counts
        // as empty and so comes first.
        std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
            return a->name.value_or(QString()) < b->name.value_or(QString());
        });
        std::vector<std::shared_ptr<Product>> searched;
        // The result is compared right after the call, so the callback has to run before
        // filterProducts returns.
        filterProducts(
            *registry, [&](std::vector<std::shared_ptr<Product>> found) { searched = std::move(found); }, QString());
        EXPECT_EQ(guidsOf(searched), guidsOf(expected));

        ProductsManageScreen &list = openList();
        EXPECT_EQ(control<QLabel>(QStringLiteral("productsCount"))->text(),
                  QStringLiteral("Count: %1").arg(expected.size()));
        // The pager must know the full count from the start, although only the first page has been
        // put in order by then.
        EXPECT_EQ(list.frame().pager().count, qsizetype(expected.size()));
        // The pages are turned before the whole list is asked for, so each turn has to put its own
        // page in order.
        EXPECT_EQ(guidsOf(pagedThrough(list)), guidsOf(expected));
        EXPECT_EQ(guidsOf(list.shownProducts()), guidsOf(expected));
        closeList();

        // Read whole before any page is turned, the list is in order too, and so is the next page.
        ProductsManageScreen &again = openList();
        EXPECT_EQ(guidsOf(again.shownProducts()), guidsOf(expected));
        // Catalogues of 50 or fewer have no next page to turn to.
        if (expected.size() > 50) {
            control<VButton>(QStringLiteral("productsNextPage"))->click();
            EXPECT_EQ(guidsOf(again.table().products()),
                      guidsOf({expected.begin() + 50, expected.begin() + std::min<size_t>(100, expected.size())}));
        }
        closeList();
    }
}

// Once the search's tables are made, an opening lists from the order they keep: after each write
// between two openings (an addition, a rename that moves, a deletion, a fetched record, a name
// stored twice) its count, every page and the whole list are those of the full order.
TEST_F(ProductsListTest, TheOpeningAfterWritesFollowsTheFullOrder) {
    // 37 shares no factor with 70, so each number from 0 to 69 comes once, stored out of order.
    // The numbers are not padded: Item 10 sorts before Item 2.
    for (int i = 0; i < 70; ++i)
        storeProduct(QStringLiteral("p%1").arg(i), QStringLiteral("Item %1").arg((i * 37) % 70));
    // There from the beginning, so the kept order has to leave variants out when it is first made,
    // not just when one is added.
    storeProduct(QStringLiteral("p-var"), QStringLiteral("A variant"), [](Product &p) { p.type = 4; });
    // This first opening only serves to get the order made. It must be closed again, since the
    // test is about the openings that come after.
    openList();
    TRY_VERIFY(productOrderKept(*registry)); // made once the first page was drawn
    closeList();
    // Looks in the box each time instead of holding on to pointers, because a write may put
    // another object under the same key. The callers use the result unchecked, so the guids they
    // name must be stored.
    const auto stored = [&](const QString &guid) {
        for (const auto &p : box<Product>(QStringLiteral("productBox")).values())
            if (p->guid == guid)
                return p;
        return std::shared_ptr<Product>();
    };
    // Changes the stored object itself and saves it, unlike the fetched case, which replaces the
    // object.
    const auto renamed = [&](const QString &guid, const QString &name) {
        const auto p = stored(guid);
        p->name = name;
        p->save();
    };
    struct Write {
        const char *what;
        std::function<void()> write;
    };
    // The writes add up, each opening seeing all those before it. The count goes from 70 to 71
    // with the addition, to 72 with the second Item 5, back to 71 with the deletion and to 70 with
    // the removal. It stays above 50 throughout, as the check for a full first page needs.
    const std::vector<Write> writes{
        {"added", [&] { storeProduct(QStringLiteral("p-new"), QStringLiteral("Apple")); }},
        {"renamed to the end", [&] { renamed(QStringLiteral("p3"), QStringLiteral("Zucchini")); }},
        {"renamed to the front", [&] { renamed(QStringLiteral("p60"), QStringLiteral("Aardvark")); }},
        {"a name stored twice", [&] { storeProduct(QStringLiteral("p-twice"), QStringLiteral("Item 5")); }},
        {"deleted",
         [&] {
             // The record stays in the box with a deletion time, whereas the last write takes its
             // record out altogether. Both have to leave the list.
             const auto p = stored(QStringLiteral("p10"));
             p->deletedAt = QDateTime::currentDateTime();
             p->save();
         }},
        {"fetched",
         [&] {
             // A new object goes in under the old key with another name, so the order must drop
             // the old name and place the new one, though the old object never changed.
             const auto old = stored(QStringLiteral("p20"));
             auto fetched = std::make_shared<Product>(*old);
             fetched->name = QStringLiteral("Banana");
             box<Product>(QStringLiteral("productBox")).put(*old->key(), fetched);
         }},
        {"removed", [&] { stored(QStringLiteral("p30"))->remove(); }},
    };
    for (const Write &write : writes) {
        SCOPED_TRACE(write.what);
        write.write();
        std::vector<std::shared_ptr<Product>> expected;
        // Worked out afresh from the box after each write, by the plain rule: neither deleted nor
        // a variant, sorted by name with equal names in box order.
        for (const auto &p : box<Product>(QStringLiteral("productBox")).values())
            if (!p->deletedAt && p->type != 4)
                expected.push_back(p);
        std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
            return a->name.value_or(QString()) < b->name.value_or(QString());
        });
        ProductsManageScreen &list = openList();
        // Asked without a wait, unlike after the first opening: the order must be there as soon as
        // the list is.
        EXPECT_TRUE(productOrderKept(*registry));
        EXPECT_EQ(control<QLabel>(QStringLiteral("productsCount"))->text(),
                  QStringLiteral("Count: %1").arg(expected.size()));
        // The count is checked before any page is turned, so it cannot come from pages already
        // listed.
        EXPECT_EQ(list.shownCount(), qsizetype(expected.size()));
        EXPECT_EQ(list.table().products().size(), size_t(50));
        EXPECT_EQ(guidsOf(pagedThrough(list)), guidsOf(expected));
        EXPECT_EQ(guidsOf(list.shownProducts()), guidsOf(expected));
        closeList();
    }
}

// A page shown again after a write (the store's change) shows the products it listed: a fetched
// record under a listed key and a removed product stay as they were listed until the next search.
TEST_F(ProductsListTest, APageShownAgainKeepsWhatItListed) {
    // 60 products give a second page, which is needed to leave the first page and come back to it.
    storeMany(60);
    openList();
    TRY_VERIFY(productOrderKept(*registry));
    closeList();
    ProductsManageScreen &list = openList();
    // A copy of the list with shared ownership, so the product removed below stays alive for the
    // comparison.
    const auto firstPage = list.table().products();
    ASSERT_EQ(firstPage.size(), size_t(50));
    auto fetched = std::make_shared<Product>(*firstPage[3]);
    fetched->name = QStringLiteral("Fetched");
    // Puts a different object under the key of the fourth product listed; the old object is left
    // unchanged.
    box<Product>(QStringLiteral("productBox")).put(*firstPage[3]->key(), fetched);
    firstPage[4]->remove();
    // Going to the next page and back makes the table show the first page anew.
    control<VButton>(QStringLiteral("productsNextPage"))->click();
    control<VButton>(QStringLiteral("productsPreviousPage"))->click();
    // Compares pointers, not values: the old object must still stand in fourth place and the
    // removed product in fifth.
    EXPECT_EQ(list.table().products(), firstPage);
    // A search reads the box again, so it finds the fetched object itself.
    search(QStringLiteral("fetched"));
    EXPECT_EQ(list.shownProducts(), std::vector<std::shared_ptr<Product>>({fetched}));
}

TEST_F(ProductsListTest, KeysTypedQuicklyRunOneSearchAfterThePause) {
    storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"));
    storeProduct(QStringLiteral("p-cof"), QStringLiteral("Coffee"));
    openList();
    // Each timeout stands for one search, so counting them shows whether the keys were taken
    // together.
    QSignalSpy searches(debounce(), &QTimer::timeout);
    VTextField *field = m_list->frame().searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("tea"));
    TRY_VERIFY(!debounce()->isActive());
    // A little longer, so that a second search wrongly started would be counted as well.
    QTest::qWait(20);
    EXPECT_EQ(searches.size(), 1);
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Tea")}));
}

TEST_F(ProductsListTest, AWedgeScanFindsTheProductByBarcodeAndVariantsAreNeverListed) {
    auto tea = storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"));
    storeProduct(QStringLiteral("p-var"), QStringLiteral("Shirt / Red"), [](Product &p) {
        p.type = 4;
        p.parent = QStringLiteral("p-shirt");
    });
    storeProduct(QStringLiteral("p-gone"), QStringLiteral("Gone"),
                 [](Product &p) { p.deletedAt = QDateTime::currentDateTime(); });
    // The variant gets a barcode too, so that the second scan has something to match and the list
    // has to leave it out by itself.
    for (const auto &[owner, code] : {std::pair{"p-tea", "6001234"}, std::pair{"p-var", "6009999"}}) {
        auto barcode = test::makeRecord<Barcode>([&](Barcode &b) {
            b.guid = QStringLiteral("b-") + QLatin1String(owner);
            b.productGuid = QLatin1String(owner);
            b.barcode = QLatin1String(code);
        });
        box<Barcode>(QStringLiteral("barcodeBox")).add(barcode);
    }
    ProductsManageScreen &list = openList();
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Tea")}));
    // A wedge types like a keyboard, so its keys reach the list only while the list itself has the
    // focus, not the search box.
    TRY_VERIFY(list.window()->focusWidget() == &list);

    QTest::keyClicks(&list, QStringLiteral("6001234"));
    // Digits gather in the buffer until Enter; only then do they go to the search box, which
    // starts the usual debounce.
    EXPECT_EQ(list.wedgeBuffer(), QStringLiteral("6001234"));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.frame().searchField()->text(), QStringLiteral("6001234"));
    EXPECT_TRUE(list.wedgeBuffer().isEmpty());
    TRY_VERIFY(!debounce()->isActive());
    EXPECT_EQ(list.shownProducts(), std::vector<std::shared_ptr<Product>>({tea}));

    // The variant's barcode finds nothing; Enter with an empty buffer changes nothing.
    QTest::keyClicks(&list, QStringLiteral("6009999"));
    // The second code replaces the first in the search box instead of being added to it, as the
    // last check of the test shows.
    QTest::keyClick(&list, Qt::Key_Return);
    TRY_VERIFY(!debounce()->isActive());
    EXPECT_TRUE(list.shownProducts().empty());
    // The empty view also stands for a search without a match, not just for an empty catalogue.
    EXPECT_TRUE(visible(QStringLiteral("productsEmpty")));
    EXPECT_EQ(control<QLabel>(QStringLiteral("productsEmptyTitle"))->text(),
              QStringLiteral("No Products Yet"));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.frame().searchField()->text(), QStringLiteral("6009999"));
}

TEST_F(ProductsListTest, EnterInTheSearchBoxKeepsWhatWasTypedThere) {
    storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"));
    ProductsManageScreen &list = openList();
    VTextField *field = list.frame().searchField();
    field->setFocus();
    // The typing includes a correction: "tex", one step back, then "a" makes "tea". Had the keys
    // also gone into the wedge buffer, Enter would have put the buffer's text over the corrected
    // one.
    QTest::keyClicks(field, QStringLiteral("tex"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("a"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("tea"));
    EXPECT_TRUE(list.wedgeBuffer().isEmpty());
}

// ---- The table ----

TEST_F(ProductsListTest, CellsShowPricesStockAndThumbnailsByTheirRules) {
    // Keeps the helper's price of 2.00, so Configurable below must come from the type and not from
    // a missing price.
    storeProduct(QStringLiteral("p-var"), QStringLiteral("Shirt"), [](Product &p) { p.type = 3; });
    storeProduct(QStringLiteral("p-free"), QStringLiteral("Hamper"), [](Product &p) {
        p.type = 2;
        p.sell = 0.0;
    });
    storeProduct(QStringLiteral("p-box"), QStringLiteral("Gift Box"), [](Product &p) {
        p.type = 2;
        p.sell = 12.5;
    });
    storeProduct(QStringLiteral("p-svc"), QStringLiteral("Delivery"), [](Product &p) { p.isPhysical = 0; });
    // Lacks both price and SKU and has no stock record, so it shows what each cell falls back to.
    storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), [](Product &p) {
        p.sell.reset();
        p.sku.reset();
        p.categoryGuid = QStringLiteral("cat-1");
    });
    storeProduct(QStringLiteral("p-gt"), QStringLiteral("Green Tea"));
    box<Onhand>(QStringLiteral("onhandBox")).add(test::makeRecord<Onhand>([](Onhand &o) {
        o.productGuid = QStringLiteral("p-gt");
        o.onhandQty = 5.0;
    }));
    box<VCategory>(QStringLiteral("categoryBox")).add(test::makeRecord<VCategory>([](VCategory &c) {
        c.guid = QStringLiteral("cat-1");
        c.color = QStringLiteral("2196F3");
    }));
    ProductsManageScreen &list = openList();
    VTableProducts &table = list.table();
    const auto find = [&](const char *guid) {
        for (const auto &product : table.products())
            if (product->guid == QLatin1String(guid))
                return product;
        return std::shared_ptr<Product>();
    };
    // A product with variants reads Configurable whatever its price, a composite only when its
    // price is zero: 12.5 shows as 12.50. A standard product without a price shows 0.00 instead.
    EXPECT_EQ(table.priceText(*find("p-var")), QStringLiteral("Configurable"));
    EXPECT_EQ(table.priceText(*find("p-free")), QStringLiteral("Configurable"));
    EXPECT_EQ(table.priceText(*find("p-box")), QStringLiteral("12.50"));
    EXPECT_EQ(table.priceText(*find("p-tea")), QStringLiteral("0.00"));
    // Services and composites leave the stock cell empty. A physical standard product without a
    // stock record shows 0.0, so an empty cell and a zero mean different things.
    EXPECT_EQ(table.inventoryText(*find("p-svc")), QString());
    EXPECT_EQ(table.inventoryText(*find("p-box")), QString());
    EXPECT_EQ(table.inventoryText(*find("p-gt")), QStringLiteral("5.0"));
    EXPECT_EQ(table.inventoryText(*find("p-tea")), QStringLiteral("0.0"));
    EXPECT_EQ(table.skuText(*find("p-tea")), QStringLiteral("Unknown SKU"));
    // A single word gives its letters in capitals, two words give their initials.
    EXPECT_EQ(VTableProducts::thumbnailText(*find("p-tea")), QStringLiteral("TEA"));
    EXPECT_EQ(VTableProducts::thumbnailText(*find("p-gt")), QStringLiteral("GT"));
    // The category's colour is stored as six hex digits without a hash sign. A product without a
    // category gets the grey.
    EXPECT_EQ(table.thumbnailColor(*find("p-tea")), QColor(0x21, 0x96, 0xF3));
    EXPECT_EQ(table.thumbnailColor(*find("p-gt")), QColor(0x9E, 0x9E, 0x9E));

    // The columns and the lines under the name follow the window.
    const struct {
        int width;
        VTableProducts::Layout layout;
        std::vector<bool> columns; // Product, SKU, Status, Inventory, Price
        int lines;                 // under Green Tea's name
    } widths[] = {{1400, VTableProducts::Layout::wide, {true, true, true, true, true}, 0},
                  {1199, VTableProducts::Layout::compact, {true, false, true, false, true}, 2},
                  {599, VTableProducts::Layout::small, {true, false, true, false, false}, 3},
                  {579, VTableProducts::Layout::narrow, {true, false, false, false, false}, 3}};
    // The same open list is made narrower step by step. At 1199 the SKU and Inventory columns give
    // way to two lines under the name, and at 599 Price becomes the third. At 579 the Status
    // column goes too, without adding a line.
    for (const auto &w : widths) {
        SCOPED_TRACE(w.width);
        stack.resize(w.width, 800);
        // The table changes its layout as the resize is handled, so the events must run before it
        // is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(table.layout(), w.layout);
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(!table.isColumnHidden(column), w.columns[size_t(column)]) << column;
        EXPECT_EQ(table.linesUnderName(*find("p-gt")).size(), w.lines);
    }
    // The loop has left the window at its narrowest, where all three lines are shown.
    EXPECT_EQ(table.linesUnderName(*find("p-gt")),
              QStringList({QStringLiteral("SKU: P-GT"), QStringLiteral("Inventory: 5.0"),
                           QStringLiteral("Price: 2.00")}));
}

// In a narrow window each row is as tall as its name's lines (at most two) and the lines under it:
// a name that fits its cell is one line, one that does not wraps as the text layout wraps it.
TEST_F(ProductsListTest, ARowIsAsTallAsItsNameWrapsInANarrowWindow) {
    // Names chosen for their ways of breaking: short, padded with spaces, too long for the cell,
    // broken by a newline or a line separator, and one long word with few places to break.
    const QStringList names{QStringLiteral("Tea"), QStringLiteral("  Tea with spaces  "),
                            QStringLiteral("Rooibos and honey tea with vanilla, loose leaf from the Cederberg, 250 g"),
                            QStringLiteral("Tea\nBags"), QStringLiteral("Tea\u2028Bags"),
                            QStringLiteral("Supercalifragilisticexpialidocious-rooibos-blend")};
    for (qsizetype i = 0; i < names.size(); ++i)
        storeProduct(QStringLiteral("p%1").arg(i), names[i]);
    ProductsManageScreen &list = openList(579);
    QCoreApplication::processEvents();
    VTableProducts &table = list.table();
    ASSERT_EQ(table.layout(), VTableProducts::Layout::narrow);
    // The expected heights are worked out with the same fonts as the cells, so they hold on
    // machines with other font metrics.
    const QFont nameFont = manageCellFont(14, QFont::Bold);
    const int lineHeight = QFontMetrics(manageCellFont(13, QFont::Normal)).height();
    // What the column leaves for the name after the thumbnail and 36 pixels of spacing, and not
    // below zero.
    const int textWidth = std::max(table.columnWidth(0) - 3 * 12 - VTableProducts::kThumbnail, 0);
    std::set<int> heights;
    for (int row = 0; row < int(table.products().size()); ++row) {
        const Product &product = *table.products()[size_t(row)];
        SCOPED_TRACE(product.name->toStdString());
        // Wrapping stops at two lines, and a name that yields none still takes up one.
        const qsizetype lines = std::max<qsizetype>(wrappedCellLines(*product.name, nameFont, textWidth, 2).size(), 1);
        // From top to bottom: the name's lines, the lines under the name, and the status pill,
        // which stands here because the narrow table has no Status column.
        const int content = int(lines) * QFontMetrics(nameFont).height() + 2 +
                            int(table.linesUnderName(product).size()) * lineHeight + 4 + statusPillHeight();
        // Twenty pixels are added and the result is held between 60 and 145: content of 40 or less
        // gives 60, content of 125 or more gives 145.
        EXPECT_EQ(table.rowHeight(row), std::clamp(content + 20, 60, 145));
        heights.insert(table.rowHeight(row));
    }
    EXPECT_GT(heights.size(), size_t(1)); // one-line and two-line names alike
}

TEST_F(ProductsListTest, ARowOpensTheEditorOnlyWithTheRight) {
    storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"));
    ProductsManageScreen &list = openList();
    VTableProducts &table = list.table();
    const QRect row = table.visualRect(table.model()->index(0, 0));
    // An item view takes its mouse events on the viewport, and the cell's rectangle is in the
    // viewport's coordinates.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(opened.size(), size_t(1));
    EXPECT_EQ(opened[0]->guid, QStringLiteral("p-tea"));

    // The right is taken away while the list is open, so it has to be looked up at the click and
    // not once at the opening.
    box<UserPermission>(QStringLiteral("userPermissionBox")).clear();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(opened.size(), size_t(1));
    // A row without the right does nothing, and says nothing either.
    EXPECT_TRUE(sink.toasts.empty());
}

// ---- The header ----

TEST_F(ProductsListTest, HeaderActionsFollowTheWidthTheRightsAndTheOnlineFlag) {
    struct Case {
        int width;
        bool exchangeRight;
        bool addRight;
        bool online;
        bool importButton; // "Import" and "Export" buttons
        bool menu;         // the compact menu
        bool addButton;
        bool addIcon;
    };
    // Import and export need both the right and the connection; at 560 wide they fold into the
    // compact menu under the same conditions. Adding differs by width: the full button also needs
    // the connection, while the icon in a narrow window stays when the till is offline.
    const Case cases[] = {
        {1400, true, true, true, true, false, true, false},
        {1400, true, true, false, false, false, false, false},
        {1400, false, false, true, false, false, false, false},
        {560, true, true, true, false, true, false, true},
        {560, true, true, false, false, false, false, true},
        {560, false, true, true, false, false, false, true},
        {560, true, false, true, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " exchange " << c.exchangeRight << " add " << c.addRight
                                        << " online " << c.online);
        // Removes the grants made by SetUp and by the case before, so only those of this case
        // count.
        box<UserPermission>(QStringLiteral("userPermissionBox")).clear();
        box<Permission>(QStringLiteral("permissionBox")).clear();
        if (c.exchangeRight)
            grant(QStringLiteral("Allow Product Import and Export"));
        if (c.addRight)
            grant(QStringLiteral("Allow Add Products"));
        openList(c.width);
        waitForRefresh(); // the health check has set the till online
        setOnline(c.online);
        QCoreApplication::processEvents();
        EXPECT_EQ(visible(QStringLiteral("productsImport")), c.importButton);
        EXPECT_EQ(visible(QStringLiteral("productsExport")), c.importButton);
        EXPECT_EQ(visible(QStringLiteral("productsCompactMenu")), c.menu);
        EXPECT_EQ(visible(QStringLiteral("productsAdd")), c.addButton);
        EXPECT_EQ(visible(QStringLiteral("productsAddIcon")), c.addIcon);
        // Depends on the width alone, neither on rights nor on the connection. Of the widths used
        // here, only 560 shows it.
        EXPECT_EQ(visible(QStringLiteral("productsMenu")), c.width <= 1200);
        closeList();
    }
}

TEST_F(ProductsListTest, AddProductStoresABlankProductAndOpensTheEditor) {
    ProductsManageScreen &list = openList();
    // The Add button needs the till online, which the health check of the refresh sees to.
    waitForRefresh();
    EXPECT_TRUE(visible(QStringLiteral("productsAdd")));
    list.addProduct();
    // The product is created by a task, so the editor's callback comes some time after the call.
    TRY_COMPARE(opened.size(), size_t(1));
    const auto &product = opened[0];
    // The product is in the store before the editor opens, not first when the editor saves it.
    EXPECT_TRUE(products().productByGuid(*product->guid));
    EXPECT_EQ(product->type, 1);
    EXPECT_EQ(product->live, QStringLiteral("1"));
    EXPECT_EQ(product->cguid, QStringLiteral("c1"));
    // Stays empty at this stage, as in the unfinished product that the next test sees cleaned up.
    EXPECT_FALSE(product->createdAt);
}

// ---- The refresh ----

TEST_F(ProductsListTest, OpeningCleansUpThenFetchesProductsStockAndImagesAndNothingOnceClosed) {
    // An incomplete product never sent is gone before the list reads the box.
    storeProduct(QStringLiteral("p-half"), std::nullopt, [](Product &p) {
        p.createdAt.reset();
        p.isSynced = p.isUploaded = false;
    });
    storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"));
    ProductsManageScreen &list = openList();
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Tea")}));
    EXPECT_FALSE(products().productByGuid(QStringLiteral("p-half")));
    waitForRefresh();
    // Calls to /validation are left out, so the order checked below says nothing about when they
    // come.
    std::vector<QString> fetched;
    for (const QString &path : paths(QStringLiteral("GET")))
        if (path != QStringLiteral("/validation"))
            fetched.push_back(path);
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched.front(), QStringLiteral("/health"));
    // With the health check taken off, the front of the list is the first fetch of data.
    fetched.erase(fetched.begin());
    // Products by change stamp (the stamps first), then the stock of the site, then the images.
    ASSERT_GE(fetched.size(), size_t(3));
    EXPECT_EQ(fetched.front(), QStringLiteral("/checksums"));
    EXPECT_EQ(fetched.back(), QStringLiteral("/images"));
    // With the first and last requests fixed, the stock has to be fetched somewhere between them.
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), QStringLiteral("/onhand")), fetched.end());
    const auto images = backend.requests(QStringLiteral("GET"), QStringLiteral("/images"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].queryValue(QStringLiteral("cguid")), QStringLiteral("c1"));
    EXPECT_EQ(images[0].queryValue(QStringLiteral("type")), QStringLiteral("Product"));
    EXPECT_FALSE(list.frame().isLoading());
    closeList();

    // From here to the end of the test durations run at full length, so that the pause before the
    // fetches is long enough to close the screen in it.
    ScopedDurationScale slow{1.0};
    // Only what the second opening sends may count.
    backend.clearRequests();
    openList();
    // The first request shows that the refresh is under way; closing earlier would not test the
    // pause.
    TRY_VERIFY(!paths(QStringLiteral("GET")).empty());
    // Deleted directly, because closeList would wait until the refresh had ended.
    delete m_list; // during the pause
    // Outlasts the pause, so a refresh that lived on without its screen would have sent its
    // fetches by now. Only the requests from before the pause may be found.
    QTest::qWait(2300);
    for (const QString &path : paths(QStringLiteral("GET")))
        EXPECT_TRUE(path == QStringLiteral("/health") || path == QStringLiteral("/validation"))
            << path.toStdString();
}

// ---- Import and export ----

TEST_F(ProductsListTest, ImportSendsThePickedFileAndTellsTheOutcome) {
    backend.addImpexEndpoints();
    const QString file = path() + QStringLiteral("/products.csv");
    {
        // The inner block closes the file, so its bytes are written out before the import reads
        // it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("guid,name,sku\n,Rusks,RUSK-1\n");
    }
    ProductsManageScreen &list = openList();
    waitForRefresh();
    struct Case {
        const char *name;
        bool picked;
        std::optional<test::Answer> answer;
        const char *message;
    };
    // An empty answer leaves the back end to its normal reply. The refused case shows the reply's
    // body word for word after "Error: ", and the cancelled one must send nothing at all.
    const Case cases[] = {
        {"accepted", true, std::nullopt, "File imported successfully"},
        {"refused", true, test::Answer::json(400, R"({"message":"Bad sheet"})"),
         R"(Error: {"message":"Bad sheet"})"},
        {"cancelled", false, std::nullopt, "File selection cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts, requests and the failure set for the refused case are all cleared, so each case
        // sees only its own.
        sink.toasts.clear();
        backend.clearRequests();
        backend.clearTrouble();
        // No chosen path is how the picker reports a cancelled dialog.
        filePicker.chosen = c.picked ? std::optional<QString>(file) : std::nullopt;
        if (c.answer)
            backend.failWith(QStringLiteral("POST"), QStringLiteral("/impex"), *c.answer);
        list.importProducts();
        TRY_VERIFY(!snackBars().isEmpty());
        EXPECT_EQ(snackBars().back(), QLatin1String(c.message));
        const auto posts = backend.requests(QStringLiteral("POST"), QStringLiteral("/impex"));
        // Asserted, because the checks below read the first request.
        ASSERT_EQ(posts.size(), c.picked ? 1u : 0u);
        if (c.picked) {
            EXPECT_EQ(posts[0].formValue(QStringLiteral("cguid")), QStringLiteral("c1"));
            EXPECT_EQ(posts[0].formValue(QStringLiteral("sguid")), QStringLiteral("s1"));
            EXPECT_EQ(posts[0].formValue(QStringLiteral("type")), QStringLiteral("Products"));
            ASSERT_EQ(posts[0].files.size(), 1);
            EXPECT_EQ(posts[0].files[0].fieldName, QStringLiteral("impex"));
            // Only the name of the file is sent, without the folder it was picked from.
            EXPECT_EQ(posts[0].files[0].fileName, QStringLiteral("products.csv"));
        }
        // Lets events still queued behind the toast run before the next case clears the toasts.
        QTest::qWait(20);
    }
}

TEST_F(ProductsListTest, ExportSavesTheWorkbookUnderItsNameOrTellsTheFailure) {
    backend.addImpexEndpoints();
    storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"));
    ProductsManageScreen &list = openList();
    waitForRefresh();
    list.exportProducts();
    // The save is the last step of the export, so the request can be checked once it is there.
    TRY_VERIFY(!fileSaver.saved.empty());
    const auto exports = backend.requests(QStringLiteral("GET"), QStringLiteral("/impex"));
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].queryValue(QStringLiteral("type")), QStringLiteral("Products"));
    EXPECT_EQ(exports[0].queryValue(QStringLiteral("file")), QStringLiteral("XLSX"));
    const auto &[name, bytes] = fileSaver.saved[0];
    // An XLSX workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(bytes.startsWith("PK"));
    // The name is matched after sanitizing, with underscores between the parts of the time, as
    // colons are not allowed in Windows file names.
    EXPECT_TRUE(QRegularExpression(R"(^Products-Export-\d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.xlsx$)")
                    .match(sanitizedFileName(name))
                    .hasMatch())
        << name.toStdString();

    // The same export again, now refused: the message carries the status code.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/impex"), test::Answer::json(500, "{}"));
    list.exportProducts();
    TRY_VERIFY(!snackBars().isEmpty());
    EXPECT_EQ(snackBars().back(),
              QStringLiteral("Error downloading file: Failed to download the file. Status: 500"));
    // Still the one file from the first export: a failed download must not be saved.
    EXPECT_EQ(fileSaver.saved.size(), size_t(1));
}

} // namespace
