// The manage lists in the whole main window (the navigation bar over the tab, the bottom tab bar
// under it below 1367), with the demo business's widest names: products and their variants, their
// categories and brands, users, customers, suppliers and the stock documents of every kind, at the
// window's opening size and the shell's other widths, the sidebar open and folded at 1200.
#include "blocs/local_config_bloc.h"
#include "components/v_sidebar_frame.h"
#include "gallery.h"
#include "inventory/inventory_screen.h"
#include "manage_world.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/local_config.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/v_category.h"
#include "platform/uncaught.h"
#include "root/app_component.h"
#include "root/main_screen.h"
#include "settings/settings_screen.h"
#include "suppliers/suppliers_screen.h"

#include <QCoreApplication>

namespace vantro::shots {

namespace {

// Builds shots of the manage lists, crossing a table of lists with the shell's widths. A builder
// creates its own ManageWorld, filled by fillBusiness, and pushes the main screen on the list's
// tab. It then waits for the connection checks, lets openSection select the list, and places the
// sidebar through the frame that returns. The seeded records refer to one another by guid, so the
// order and number of records in fillBusiness matter.
void fillBusiness(db::BoxDatabase &database) {
    auto config = std::make_shared<VLocalConfig>();
    config->isOnline = true;
    database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
    auto site = std::make_shared<Site>();
    site->guid = QStringLiteral("s1");
    site->cguid = QStringLiteral("c1");
    site->name = QStringLiteral("Stellenbosch Deli");
    site->live = 1;
    // Only s1 is marked signed in here. The second site, added further down, is left without the
    // flag and serves as the other end of transfers.
    site->isSignedIn = true;
    database.box<Site>(QStringLiteral("siteBox")).add(site);
    // Runs on through products, communities and users, giving p1 to p5, k6 to k9, then u10 and
    // u11. The stock documents name k8 and k9 literally, so adding or removing a product or
    // community means changing those guids too.
    int n = 0;
    for (const char *name : {"House Blend Coffee Beans 250g - Whole Bean", "House Blend Coffee Beans 250g - Espresso",
                             "House Blend Coffee Beans 250g - Filter", "Karoo Provisions T-Shirt - Medium / Charcoal",
                             "Flat White"}) {
        auto product = std::make_shared<Product>();
        product->guid = QStringLiteral("p%1").arg(++n);
        product->cguid = QStringLiteral("c1");
        product->name = QString::fromLatin1(name);
        // Pads the number to two digits, so the first product gets KP0101 and the fifth KP0105.
        product->sku = QStringLiteral("KP01%1").arg(n, 2, 10, QLatin1Char('0'));
        product->type = 1;
        product->isPhysical = 1;
        product->live = QStringLiteral("1");
        // Prices grow with n so that the rows differ: selling prices run from 2515 to 12575 and
        // costs from 1398.5 to 6992.5.
        product->sell = 2515.0 * n;
        product->cost = 1398.5 * n;
        product->createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
        // Marked as already synced and uploaded, so these records don't count as changes still to
        // be sent.
        product->isSynced = product->isUploaded = true;
        database.box<Product>(QStringLiteral("productBox")).add(product);
        auto stock = std::make_shared<Onhand>();
        // Stock is held in a separate record and joined to its product by guid. Quantities run
        // from 1241 to 1245, wide enough to test the column.
        stock->productGuid = product->guid;
        stock->onhandQty = 1240.0 + n;
        database.box<Onhand>(QStringLiteral("onhandBox")).add(stock);
    }
    const struct {
        const char *name;
        const char *email;
        const char *type; // "0" an account customer, "1" a supplier
    } communities[] = {
        {"Karoo Catering and Events (Pty) Ltd", "accounts@bothaguesthouse.example", "0"},
        {"Stellenbosch Wine Tours", "bookings@stellenboschwinetours.example", "0"},
        {"Valley Creamery Distribution", "orders@valleycreamerydistribution.example", "1"},
        {"Cape Bakehouse Wholesale", "sales@capebakehouse.example", "1"},
    };
    for (const auto &row : communities) {
        auto community = std::make_shared<Community>();
        // Continues from the five products, so the two customers become k6 and k7 and the two
        // suppliers k8 and k9.
        community->guid = QStringLiteral("k%1").arg(++n);
        community->cguid = QStringLiteral("c1");
        community->name = QString::fromLatin1(row.name);
        community->email = QString::fromLatin1(row.email);
        community->number = QStringLiteral("082 555 0101");
        community->type = QString::fromLatin1(row.type);
        community->currentBalance = 12575.5;
        community->live = QStringLiteral("1");
        community->createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
        community->isUploaded = community->isSynced = true;
        database.box<Community>(QStringLiteral("communityBox")).add(community);
    }
    auto second = std::make_shared<Site>();
    second->guid = QStringLiteral("s2");
    second->cguid = QStringLiteral("c1");
    second->name = QStringLiteral("Franschhoek Market at the Waterfront");
    second->live = 1;
    database.box<Site>(QStringLiteral("siteBox")).add(second);
    // Fixed guids are used here in place of the counter, so these records don't shift the numbers
    // of the users added later.
    for (const auto &[guid, name] : {std::pair{"cat-1", "Speciality Coffee Beans and Grounds"}, std::pair{"cat-2", "Bakery"}}) {
        auto category = std::make_shared<VCategory>();
        category->guid = QString::fromLatin1(guid);
        category->cguid = QStringLiteral("c1");
        category->name = QString::fromLatin1(name);
        category->color = QStringLiteral("795548");
        category->live = QStringLiteral("1");
        database.box<VCategory>(QStringLiteral("categoryBox")).add(category);
    }
    for (const auto &[guid, name] : {std::pair{"brand-1", "Karoo Provisions Artisanal Roasters"}, std::pair{"brand-2", "Valley"}}) {
        auto brand = std::make_shared<Brand>();
        brand->guid = QString::fromLatin1(guid);
        brand->cguid = QStringLiteral("c1");
        brand->name = QString::fromLatin1(name);
        brand->live = QStringLiteral("1");
        database.box<Brand>(QStringLiteral("brandBox")).add(brand);
    }
    // Stock documents of every kind, with long references and amounts in the thousands.
    for (int order = 0; order < 12; ++order) {
        // Integer division gives three documents to each type: orders 0 to 2 are type 1, 3 to 5
        // type 2, 6 to 8 type 3 and 9 to 11 type 4.
        const qint64 type = 1 + order / 3;
        auto document = std::make_shared<SupplierOrder>();
        document->guid = QStringLiteral("po-%1").arg(order);
        document->sguid = QStringLiteral("s1");
        // Odd orders go to k8, Valley Creamery Distribution, and even ones to k9, Cape Bakehouse
        // Wholesale, the two communities of supplier type.
        document->supplierGuid = order % 2 ? QStringLiteral("k8") : QStringLiteral("k9");
        document->type = type;
        // Alternates between 0 and 1. With three documents to a type, both values appear in every
        // type's list.
        document->status = order % 2;
        // Type 4 documents move stock between sites, so they alone name both ends, from s1 to s2.
        if (type == 4) {
            document->sendingLocationGuid = QStringLiteral("s1");
            document->receivingLocationGuid = QStringLiteral("s2");
        }
        document->name = QStringLiteral("PO-STB-%1").arg(1040 + order);
        document->docNumber = QStringLiteral("VCD-INV-2025-03-%1").arg(18000 + order);
        // The three amounts scale together so that excl plus vat equals incl: 13121.76 + 1968.24 =
        // 15090 for the first document, rising to 181080 including VAT for the twelfth.
        document->excl = 13121.76 * (order + 1);
        document->vat = 1968.24 * (order + 1);
        document->incl = 15090.0 * (order + 1);
        // One day apart, from 10 to 21 March, so sorting by date gives a definite order. Keep the
        // order count low enough for the day to stay within the month.
        document->createdAt = QDateTime(QDate(2025, 3, 10 + order), QTime(9, 30));
        document->updatedAt = document->createdAt;
        database.box<SupplierOrder>(QStringLiteral("supplierOrderBox")).add(document);
    }
    for (const auto &[fname, sname] : {std::pair{"Johan Christoffel Hendrik", "van der Merwe-Oosthuizen"},
                                       std::pair{"Thandi", "Mokoena"}}) {
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u%1").arg(++n);
        user->cguid = QStringLiteral("c1");
        user->fname = QString::fromLatin1(fname);
        user->sname = QString::fromLatin1(sname);
        user->email = QStringLiteral("johan.vandermerwe-oosthuizen@karooprovisions.example");
        user->live = true;
        user->isUploaded = user->isSynced = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
    }
}

// The tab of the main window that holds the list, and the list's section there.
struct ShellList {
    // Used only in the shot's name. It points to a string literal, so copies of the struct stay
    // valid after the table has gone.
    const char *name;
    int tab;
    // A value from the enum of the screen on that tab. It means nothing without the matching tab,
    // because openSection() hands it to whichever screen it finds.
    int section;
};

// Looks for the three screen types in turn and uses the first one present, so the main screen must
// already have built the tab. Returns the screen's sidebar frame, or null if none of them is
// found.
VSidebarFrame *openSection(QWidget *world, const ShellList &list) {
    if (auto *home = world->findChild<InventoryScreen *>()) {
        home->selectSection(list.section);
        return &home->frame();
    }
    if (auto *home = world->findChild<SuppliersScreen *>()) {
        home->selectSection(list.section);
        return &home->frame();
    }
    if (auto *home = world->findChild<SettingsScreen *>()) {
        home->selectSection(list.section);
        // The frame is looked up among the children here, after the section is selected, so this
        // branch can also return null.
        return home->findChild<VSidebarFrame *>();
    }
    return nullptr;
}

} // namespace

void addShellListShots(std::vector<Shot> &shots) {
    const ShellList lists[] = {{"products", 2, InventoryScreen::products},
                               {"suppliers", 3, SuppliersScreen::suppliers},
                               {"categories", 2, InventoryScreen::categories},
                               {"brands", 2, InventoryScreen::brands},
                               {"stock-orders", 3, SuppliersScreen::stockOrders},
                               {"stock-received", 3, SuppliersScreen::stockReceived},
                               {"stock-returns", 3, SuppliersScreen::stockReturns},
                               {"stock-transfers", 3, SuppliersScreen::stockTransfers},
                               {"users", 5, SettingsScreen::users},
                               {"customers", 5, SettingsScreen::customers}};
    // Both loop variables are captured by value, since the builders run after this function has
    // returned. A name joins the two parts, as in shell-list-products followed by the width's
    // name.
    for (const ShellList &list : lists)
        for (const ShellWidth &at : shellWidths())
            shots.push_back({QStringLiteral("shell-list-%1-%2").arg(QLatin1String(list.name), QLatin1String(at.name)),
                             [list, at](ToastPresenter &toasts) -> QWidget * {
                                 // A new world for every shot, so a section chosen or a flag
                                 // changed in one doesn't show up in another.
                                 auto *world = new ManageWorld(at.width, toasts, fillBusiness);
                                 // Registered before the main screen is pushed, so that the router
                                 // can already build the screens it may be asked for.
                                 AppComponent::addScreenBuilders(world->router());
                                 world->push(new MainScreen(world->context(), list.tab));
                                 world->resize(at.width, kShellHeight);
                                 // The first health check finds no back end and marks the till
                                 // offline; a later check would mark it online again.
                                 pause(300);
                                 // Started without waiting for its result, because this builder is
                                 // an ordinary function and can't await. Processing events then
                                 // gives the check a chance to move on before the section is
                                 // opened.
                                 fireAndForget(world->registry().get<LocalConfigBloc>().updateConnectionOnline());
                                 QCoreApplication::processEvents();
                                 VSidebarFrame *frame = openSection(world, list);
                                 pause(100);
                                 // If no frame was found, the shot is still taken, with the
                                 // sidebar left as the screen built it.
                                 if (frame)
                                     placeSidebar(*frame, at.sidebar);
                                 return world;
                             }});
}

} // namespace vantro::shots
