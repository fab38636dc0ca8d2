// The Inventory and Suppliers homes over a small till of their own, for a technician (who may use
// every section): wide with the sidebar beside the content (1400), narrower with the sidebar
// opened over the dimmed content (1100), narrow (560), and offline. The Suppliers till has two
// live locations and a received draft, so its sidebar shows every item and the dot.
#include "blocs/local_config_bloc.h"
#include "components/v_sidebar_frame.h"
#include "gallery.h"
#include "support/event_wait.h"
#include "inventory/inventory_screen.h"
#include "manage_world.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/local_config.h"
#include "models/product.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "platform/uncaught.h"
#include "root/app_component.h"
#include "suppliers/suppliers_screen.h"

#include <QCoreApplication>
#include <QTest>

namespace vantro::shots {

namespace {

// Runs inside ManageWorld's constructor, before the stores are made, so the connection state and
// the products are already in the boxes when the stores first see the database. The config is
// stored offline for the offline shot, which is then never marked online again.
void fillInventory(db::BoxDatabase &database, bool online) {
    auto config = std::make_shared<VLocalConfig>();
    config->isOnline = online;
    database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
    const char *names[] = {"Espresso Beans 1kg", "Rooibos Tea 80s", "Sourdough Loaf",
                           "Farm Butter 500g",   "Olive Oil 750ml", "Biltong 250g"};
    int i = 0;
    for (const char *name : names) {
        auto product = std::make_shared<Product>();
        // The counter goes up here, before its other uses, so the first product is p1 with SKU101.
        // The company "c1" is the one ManageWorld signs in.
        product->guid = QStringLiteral("p%1").arg(++i);
        product->cguid = QStringLiteral("c1");
        product->name = QString::fromLatin1(name);
        product->sku = QStringLiteral("SKU%1").arg(100 + i);
        product->type = 1;
        product->isPhysical = 1;
        product->live = QStringLiteral("1");
        // Prices climb with the counter so that each row reads differently: the first product
        // sells at 27.50 and costs 13.00, the sixth sells at 65.00 and costs 28.00.
        product->sell = 20.0 + 7.5 * i;
        product->cost = 10.0 + 3.0 * i;
        product->isSynced = product->isUploaded = true;
        database.box<Product>(QStringLiteral("productBox")).add(product);
    }
}

void fillSuppliers(db::BoxDatabase &database, bool online) {
    auto config = std::make_shared<VLocalConfig>();
    config->isOnline = online;
    database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
    int i = 0;
    for (const char *name : {"Main Street", "Harbour"}) {
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s%1").arg(++i);
        site->cguid = QStringLiteral("c1");
        site->name = QString::fromLatin1(name);
        site->live = 1;
        // The counter is already raised, so only "Main Street" (s1) is signed in; "Harbour" is the
        // second location.
        site->isSignedIn = i == 1;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
    }
    // Starts again so that the suppliers are numbered from sup1 and not from sup3.
    i = 0;
    for (const char *name : {"Cape Bakehouse Wholesale", "Valley Creamery", "Bean There Roasters"}) {
        auto supplier = std::make_shared<Community>();
        supplier->guid = QStringLiteral("sup%1").arg(++i);
        supplier->cguid = QStringLiteral("c1");
        supplier->type = QStringLiteral("1");
        supplier->name = QString::fromLatin1(name);
        supplier->live = QStringLiteral("1");
        supplier->isSynced = supplier->isUploaded = true;
        database.box<Community>(QStringLiteral("communityBox")).add(supplier);
    }
    // Filed under s1, the site signed in above; keep the two guids in step when either changes.
    auto draft = std::make_shared<SupplierOrder>();
    draft->guid = QStringLiteral("in-1");
    draft->sguid = QStringLiteral("s1");
    draft->type = 2;
    draft->status = 0;
    draft->name = QStringLiteral("IN-MTU-1");
    database.box<SupplierOrder>(QStringLiteral("supplierOrderBox")).add(draft);
}

// The lists' first health check finds no back end and marks the till offline; the online shots
// mark it online again once that has happened, as a later check would.
void markOnlineAgain(ManageWorld *world) {
    // Waits at least 75 ms (300 at the gallery's quarter scale), then for running animations.
    // Marked online any earlier, the till could be set offline again by the check's late result.
    pause(300);
    fireAndForget(world->registry().get<LocalConfigBloc>().updateConnectionOnline());
    // Gives what the update queued a turn of the loop before the builder goes on.
    QCoreApplication::processEvents();
}

// A template because the two homes are separate classes; it needs only their toggleSidebar() and
// frame().
template <class Home> void openDrawer(Home *home) {
    // This flips the sidebar and does not force it open, so call it once, on a home whose sidebar
    // starts folded. The wait's result is dropped: a slide that outlasts the limit does not fail
    // the shot.
    home->toggleSidebar();
    (void)test::waitFor([home] { return !home->frame().isSliding(); }, 5000);
}

} // namespace

// Appends eight shots, the Inventory and the Suppliers home in turn for each variant. Nothing is
// built here: main.cpp calls a builder later, once per theme, and each call makes a fresh till.
void addHomeShots(std::vector<Shot> &shots) {
    struct Variant {
        const char *suffix;
        int width;
        bool drawer;
        bool online;
    };
    // Only the 1100 variant opens the sidebar by hand, since below 1200 the panel lies over the
    // content.
    const Variant variants[] = {{"1400", 1400, false, true},
                                {"1100-drawer", 1100, true, true},
                                {"560", 560, false, true},
                                {"1400-offline", 1400, false, false}};
    for (const Variant &v : variants) {
        // The builder keeps its own copy of the variant, because the array is gone by the time it
        // runs. A capture by reference would dangle.
        shots.push_back({QStringLiteral("inventory-home-%1").arg(QLatin1String(v.suffix)),
                         [v](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new ManageWorld(
                                 v.width, toasts, [v](db::BoxDatabase &db) { fillInventory(db, v.online); });
                             AppComponent::addScreenBuilders(world->router());
                             // push() hands back the pointer with the screen's own type, which
                             // openDrawer() needs.
                             auto *home = world->push(new InventoryScreen(world->context()));
                             // Going online comes before the drawer, so the home has had its pause
                             // and settled before the sidebar starts to slide.
                             if (v.online)
                                 markOnlineAgain(world);
                             if (v.drawer)
                                 openDrawer(home);
                             // The world is returned, not the home: it has no parent, the gallery
                             // deletes it, and the home's stores and router live in it.
                             return world;
                         }});
        shots.push_back({QStringLiteral("suppliers-home-%1").arg(QLatin1String(v.suffix)),
                         [v](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new ManageWorld(
                                 v.width, toasts, [v](db::BoxDatabase &db) { fillSuppliers(db, v.online); });
                             auto *home = world->push(new SuppliersScreen(world->context()));
                             if (v.online)
                                 markOnlineAgain(world);
                             if (v.drawer)
                                 openDrawer(home);
                             return world;
                         }});
    }
}

} // namespace vantro::shots
