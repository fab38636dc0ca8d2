// The product editor (a new product wide, a stored one at two widths), the quick brand, category
// (with its colour palette open) and tag editors, the products list (rows, loading and empty) and
// the till's quick product editor, over a small till of their own. The shots are taken before the
// screens' 2-second pauses end.
#include "blocs/brand_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "gallery.h"
#include "manage/list_frame.h"
#include "manage_world.h"
#include "models/brand.h"
#include "models/local_config.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/v_category.h"
#include "products/product_editor_screen.h"
#include "products/products_manage_screen.h"
#include "products/products_onboarding_editor_screen.h"
#include "platform/uncaught.h"
#include "products/quick_record_editors.h"

#include <QTest>

namespace vantro::shots {

namespace {

// Fills the boxes with categories, a brand, tags and products, then gives the first product a
// brand, a description and two tags. Records refer to each other by guid, so the guids in the
// product table and in the links must match the ones created here.
void fillCatalogue(db::BoxDatabase &database) {
    const struct {
        const char *guid;
        const char *name;
        const char *color;
    } categories[] = {{"cat-drinks", "Hot Drinks", "795548"},
                      {"cat-bake", "Bakery", "FF9800"},
                      {"cat-deli", "Deli", "4CAF50"}};
    for (const auto &c : categories) {
        auto category = std::make_shared<VCategory>();
        category->guid = QString::fromLatin1(c.guid);
        category->cguid = QStringLiteral("c1");
        category->name = QString::fromLatin1(c.name);
        category->color = QString::fromLatin1(c.color);
        category->live = QStringLiteral("1");
        database.box<VCategory>(QStringLiteral("categoryBox")).add(category);
    }
    auto brand = std::make_shared<Brand>();
    brand->guid = QStringLiteral("brand-karoo");
    brand->cguid = QStringLiteral("c1");
    brand->name = QStringLiteral("Karoo Farms");
    brand->live = QStringLiteral("1");
    database.box<Brand>(QStringLiteral("brandBox")).add(brand);
    for (const char *name : {"Vegan", "Gluten free", "Local"}) {
        auto tag = std::make_shared<ProductTag>();
        // The guid keeps the name's capitals and spaces, for example "tag-Vegan" and "tag-Gluten
        // free". The links at the end spell out such guids and must change with the names.
        tag->guid = QStringLiteral("tag-") + QString::fromLatin1(name);
        tag->cguid = QStringLiteral("c1");
        tag->name = QString::fromLatin1(name);
        tag->live = QStringLiteral("1");
        database.box<ProductTag>(QStringLiteral("productTagBox")).add(tag);
    }
    // The rows cover different cases for the list: a composite, a parent with variants, a product
    // that is not live, one that is not physical, two without a category and one with a very long
    // name.
    const struct {
        const char *guid;
        const char *name;
        const char *sku;
        int type;
        double sell;
        const char *category;
        bool live;
        int physical;
    } products[] = {
        {"p-rooibos", "Rooibos Tea 80 bags, caffeine free", "TEA-80", 1, 54.99, "cat-drinks", true, 1},
        {"p-latte", "Latte", "LAT", 1, 32.0, "cat-drinks", true, 1},
        {"p-shirt", "Shop T-Shirt", "TS", 3, 0.0, nullptr, true, 1},
        {"p-hamper", "Gift Hamper", "HAMP", 2, 0.0, "cat-deli", true, 1},
        {"p-rusks", "Buttermilk Rusks", "RUSK-500", 1, 48.5, "cat-bake", false, 1},
        {"p-bread", "Sourdough Loaf", "BREAD-1", 1, 39.0, "cat-bake", true, 1},
        {"p-delivery", "Delivery", "DEL", 1, 60.0, nullptr, true, 0},
        {"p-biltong", "Beef Biltong 250 g, sliced and vacuum packed for freshness", "BIL-250", 1, 89.95,
         "cat-deli", true, 1},
    };
    for (const auto &p : products) {
        auto product = std::make_shared<Product>();
        product->guid = QString::fromLatin1(p.guid);
        product->cguid = QStringLiteral("c1");
        product->name = QString::fromLatin1(p.name);
        product->sku = QString::fromLatin1(p.sku);
        product->type = p.type;
        product->sell = p.sell;
        // Cost is half the sell price, so Latte at 32.00 costs 16.00, and the two products priced
        // at zero cost zero.
        product->cost = p.sell / 2;
        // A null category leaves the product's category guid unset instead of making a string from
        // null.
        if (p.category)
            product->categoryGuid = QString::fromLatin1(p.category);
        product->live = p.live ? QStringLiteral("1") : QStringLiteral("0");
        product->isPhysical = p.physical;
        product->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        product->isSynced = product->isUploaded = true;
        database.box<Product>(QStringLiteral("productBox")).add(product);
        auto stock = std::make_shared<Onhand>();
        stock->productGuid = product->guid;
        // The stock comes from the length of the name, which varies it from row to row but keeps
        // it the same in every run. It lies between 0 and 12: "Latte" has 5 letters and gets 5,
        // "Sourdough Loaf" has 14 characters and gets 1.
        stock->onhandQty = double(product->name->size() % 13);
        database.box<Onhand>(QStringLiteral("onhandBox")).add(stock);
    }
    // Counts on the box's first value being the first row of the table, so p-rooibos has to stay
    // at the top.
    auto rooibos = database.box<Product>(QStringLiteral("productBox")).values().front();
    rooibos->brandGuid = QStringLiteral("brand-karoo");
    rooibos->description = QStringLiteral("Naturally caffeine free red bush tea");
    // The product was stored before the brand and description were set, so it is saved again.
    rooibos->save();
    for (const char *tag : {"tag-Vegan", "tag-Local"}) {
        auto link = std::make_shared<ProductTagJoin>();
        link->productGuid = rooibos->guid;
        link->tagGuid = QString::fromLatin1(tag);
        database.box<ProductTagJoin>(QStringLiteral("productTagJoinBox")).add(link);
    }
}

// The till's local configuration.
void fillConfig(db::BoxDatabase &database) {
    database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
}

class ProductsWorld : public ManageWorld {
public:
    ProductsWorld(bool withProducts, int width, ToastPresenter &toasts)
        : ManageWorld(width, toasts, [withProducts](db::BoxDatabase &database) {
            // The configuration is written in both cases; only the catalogue is left out for the
            // empty list.
            fillConfig(database);
            if (withProducts)
                fillCatalogue(database);
        }) {}

    // Finds the tea only in a world made with products, which the stored editor's shots ask for.
    std::shared_ptr<Product> rooibos() const {
        return registry().get<ProductBloc>().productByGuid(QStringLiteral("p-rooibos"));
    }
    // Makes a product with no name, no creation date and zero prices, and stores it before an
    // editor gets it. The guid is fixed, so a world should call this once.
    std::shared_ptr<Product> blank() {
        auto product = std::make_shared<Product>();
        product->guid = QStringLiteral("p-new");
        product->cguid = QStringLiteral("c1");
        product->type = 1;
        product->live = QStringLiteral("1");
        product->cost = product->sell = 0.0;
        registry().get<ProductBloc>().productBox().add(product);
        return product;
    }
    // Opens the editor on the stored tea or on a blank product. The two callbacks do nothing,
    // since no shot goes on past the editor.
    ProductsEditorScreen *openEditor(bool stored) {
        return push(new ProductsEditorScreen(
            context(), stored ? rooibos() : blank(), [] {}, [] {}));
    }
    ProductsManageScreen *openList() { return push(new ProductsManageScreen(context(), {}, {})); }
    // The till's page under the quick editors.
    QWidget *openPage() {
        auto *page = new QWidget;
        // The capture steps look the page up by this name to place their dialogs over it.
        page->setObjectName(QStringLiteral("tillPage"));
        return push(page);
    }
};

using Open = std::function<void(ProductsWorld &)>;

// Registers a shot whose open step runs as soon as the window is built. The optional capture step
// runs later on the finished window, for things that need the page in place, such as a dialog over
// it.
void addWorldShot(std::vector<Shot> &shots, const QString &name, bool withProducts, int width, Open open,
                  Open capture = {}) {
    Shot shot{name, [withProducts, width, open](ToastPresenter &toasts) -> QWidget * {
                  auto *world = new ProductsWorld(withProducts, width, toasts);
                  open(*world);
                  return world;
              }};
    // An empty function tests as false, so shots without a capture step keep the default of Shot.
    if (capture)
        shot.capture = [capture](QWidget *built) -> QWidget * {
            // The cast holds because the builder above returns the ProductsWorld itself.
            capture(*static_cast<ProductsWorld *>(built));
            // Gives what the step opened or started time to settle before the window is returned
            // for the picture.
            pause(700);
            return built;
        };
    shots.push_back(std::move(shot));
}

} // namespace

// The full editor and the lists are opened while the window is built. The quick editors only get a
// plain page at that stage and are shown over it in the capture step.
void addProductShots(std::vector<Shot> &shots) {
    addWorldShot(shots, QStringLiteral("product-editor-new-1400"), true, 1400,
                 [](ProductsWorld &world) { world.openEditor(false); });
    for (const int width : screenWidths({1100}))
        addWorldShot(shots, QStringLiteral("product-editor-stored-%1").arg(width), true, width,
                     [](ProductsWorld &world) { world.openEditor(true); });
    for (const int width : {1000, 650}) {
        addWorldShot(
            shots, QStringLiteral("quick-brand-editor-%1").arg(width), true, width,
            [](ProductsWorld &world) { world.openPage(); },
            [](ProductsWorld &world) {
                auto brand = std::make_shared<Brand>();
                // The new brand is in its box before the dialog opens, still without a name; the
                // name is passed to the dialog separately.
                world.registry().get<BrandBloc>().brandBox().add(brand);
                showAddBrandModal(world.context(), world.findChild<QWidget *>(QStringLiteral("tillPage")),
                                  brand, QStringLiteral("Cape Coffee"));
            });
        addWorldShot(
            shots, QStringLiteral("quick-category-editor-%1").arg(width), true, width,
            [](ProductsWorld &world) { world.openPage(); },
            [](ProductsWorld &world) {
                showAddCategoryModal(world.context(), world.findChild<QWidget *>(QStringLiteral("tillPage")),
                                     QStringLiteral("Frozen"));
                // The palette belongs to the editor inside the dialog, so the dialog gets time to
                // open before the editor is looked up. If none is found, the shot is taken without
                // the palette.
                pause(500);
                if (auto *editor = world.findChild<CategoryEditorOnboardingScreen *>())
                    editor->openColorPicker();
            });
        addWorldShot(
            shots, QStringLiteral("quick-tag-editor-%1").arg(width), true, width,
            [](ProductsWorld &world) { world.openPage(); },
            [](ProductsWorld &world) {
                showAddProductTagModal(world.context(),
                                       world.findChild<QWidget *>(QStringLiteral("tillPage")),
                                       QStringLiteral("Halaal"));
            });
    }
    // The shots' back end refuses every connection, so the opening's health check marks the till
    // offline: it is marked online again, as an answered check would leave it.
    const Open online = [](ProductsWorld &world) {
        // The wait lets the health check finish first; its result would otherwise arrive later and
        // mark the till offline again.
        pause(300);
        // The update is not waited for here; the pause that addWorldShot makes after the capture
        // step leaves it time to take effect.
        fireAndForget(world.registry().get<LocalConfigBloc>().updateConnectionOnline());
    };
    for (const int width : screenWidths({1100, 590})) {
        addWorldShot(
            shots, QStringLiteral("products-list-%1").arg(width), true, width,
            [](ProductsWorld &world) { world.openList(); }, online);
        // The products are in the store here too; the loading state is set on the list's frame
        // straight after the list opens.
        addWorldShot(
            shots, QStringLiteral("products-list-loading-%1").arg(width), true, width,
            [](ProductsWorld &world) { world.openList()->frame().setLoading(true); }, online);
        // Passing false leaves the till with its configuration and no products, which gives the
        // empty list.
        addWorldShot(
            shots, QStringLiteral("products-list-empty-%1").arg(width), false, width,
            [](ProductsWorld &world) { world.openList(); }, online);
    }
    for (const int width : {1200, 650})
        addWorldShot(
            shots, QStringLiteral("quick-product-editor-%1").arg(width), true, width,
            [](ProductsWorld &world) { world.openPage(); },
            [](ProductsWorld &world) {
                // The blank product is created in the capture step, when the page to present over
                // already exists.
                auto *editor = new ProductsOnboardingEditorScreen(world.context(), world.blank());
                presentModalEditor(world.findChild<QWidget *>(QStringLiteral("tillPage")), editor);
            });
}

} // namespace vantro::shots
