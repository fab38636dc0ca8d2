// The brands list (with rows, loading and empty, at three widths), the brand editor (new and
// stored, wide and narrow) and its delete dialog, over a small till of their own (boxes in a
// temporary folder). The shots are taken before the refresh's 2-second pause ends.
#include "blocs/brand_bloc.h"
#include "catalogue/brand_editor_screen.h"
#include "catalogue/brands_manage_screen.h"
#include "gallery.h"
#include "manage/list_frame.h"
#include "manage_world.h"
#include "models/brand.h"

#include <QTest>

namespace vantro::shots {

namespace {

// Adds eight brands, b0 to b7, to the box. The names are out of alphabetical order, two start in
// lower case or run very long, so that sorting and clipping have something to act on.
void fillBrands(db::BoxDatabase &database) {
    const char *names[] = {"Mountain Roast", "Karoo Farms",  "Blue Crane Dairy",
                           "Cape Bakery",    "Sunny Citrus", "Umhlanga Spice Company of Fine Blends and Rubs",
                           "artisan bites",  "Zebra Snacks"};
    int i = 0;
    for (const char *name : names) {
        auto brand = std::make_shared<Brand>();
        // The guid is built from i before the line that sets live moves i on, so the first brand
        // is b0. Swapping the two would shift the guids by one.
        brand->guid = QStringLiteral("b%1").arg(i);
        brand->cguid = QStringLiteral("c1");
        brand->name = QString::fromLatin1(name);
        // Each fourth brand is not live: i = 3 (Cape Bakery) and i = 7 (Zebra Snacks) get "0", the
        // other six "1".
        brand->live = i++ % 4 == 3 ? QStringLiteral("0") : QStringLiteral("1");
        brand->isSynced = brand->isUploaded = true;
        brand->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        database.box<Brand>(QStringLiteral("brandBox")).add(brand);
    }
}

class BrandsWorld : public ManageWorld {
public:
    // Without brands an empty function goes to the base in place of fillBrands. It is spelled out
    // as a std::function so that both branches of the choice have a common type.
    BrandsWorld(bool withBrands, int width, ToastPresenter &toasts)
        : ManageWorld(width, toasts, withBrands ? fillBrands : std::function<void(db::BoxDatabase &)>()) {}

    BrandsManageScreen *openList() { return push(new BrandsManageScreen(context(), {}, {})); }
    BrandEditorScreen *openEditor(bool stored) {
        std::shared_ptr<Brand> brand;
        if (stored) {
            // The stored brand is found by its name, which must stay the same as in fillBrands.
            // With no match, brand would remain null and go to the editor like that.
            for (const auto &each : registry().get<BrandBloc>().brandBox().values())
                if (each->name == QLatin1String("Mountain Roast"))
                    brand = each;
        } else {
            // A new brand is put in the box blank, before the editor opens on it.
            brand = std::make_shared<Brand>();
            registry().get<BrandBloc>().brandBox().add(brand);
        }
        editor = push(new BrandEditorScreen(
            context(), brand, [] {}, [] {}));
        return editor;
    }

    // Set by openEditor and null until then; the delete dialog's second step reaches the editor
    // through it.
    BrandEditorScreen *editor = nullptr;
};

} // namespace

void addBrandShots(std::vector<Shot> &shots) {
    for (const int width : screenWidths({1100})) {
        shots.push_back(
            {QStringLiteral("brands-list-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 // The lambdas copy width, because they run after the loop that made them has
                 // ended.
                 auto *world = new BrandsWorld(true, width, toasts);
                 world->openList();
                 return world;
             }});
        shots.push_back({QStringLiteral("brands-list-loading-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new BrandsWorld(true, width, toasts);
                             // The flag is set on the list's frame once the list is pushed, with
                             // the same eight brands in the box.
                             world->openList()->frame().setLoading(true);
                             return world;
                         }});
        shots.push_back(
            {QStringLiteral("brands-list-empty-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new BrandsWorld(false, width, toasts);
                 world->openList();
                 return world;
             }});
    }
    for (const int width : screenWidths()) {
        for (const bool stored : {false, true}) {
            shots.push_back({QStringLiteral("brand-editor-%1-%2").arg(stored ? "stored" : "new").arg(width),
                             [width, stored](ToastPresenter &toasts) -> QWidget * {
                                 auto *world = new BrandsWorld(true, width, toasts);
                                 world->openEditor(stored);
                                 return world;
                             }});
        }
    }
    shots.push_back({QStringLiteral("brand-delete-dialog"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new BrandsWorld(true, 1100, toasts);
                         world->openEditor(true);
                         return world;
                     },
                     [](QWidget *built) -> QWidget * {
                         // The cast holds because this shot's first step returned a BrandsWorld,
                         // and openEditor(true) there has set editor.
                         auto *world = static_cast<BrandsWorld *>(built);
                         world->editor->askToDelete();
                         // Gives the dialog time to appear, while staying well inside the
                         // refresh's 2 seconds.
                         pause(600);
                         return world;
                     }});
}

} // namespace vantro::shots
