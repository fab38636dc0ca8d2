// The variant picker at each of its stages, over a page of its own with a small catalogue (boxes in
// a temporary folder): a shirt in two colours and two sizes, two of whose variants share both.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "components/theme/theme_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/record_types.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "shell/local_database.h"
#include "shot_fakes.h"
#include "till/variant_selection_screen.h"

#include <QListView>
#include <QTemporaryDir>
#include <QTest>

namespace vantro::shots {

namespace variant_gallery_detail {

// The page the picker opens over; its stores go after the picker does.
class VariantWorld : public QWidget {
public:
    // Fills the boxes before the registry is created over them. The picker is not opened here:
    // open() is a separate step, so that the page can be shown first.
    explicit VariantWorld(bool withAttributes) {
        // A plain widget paints the Window colour of its palette only with this switched on, so
        // the two settings belong together.
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, ThemeService::current().pageBackground);
        setPalette(colours);
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        fill(withAttributes);
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        resize(1000, 720);
    }
    ~VariantWorld() override {
        // The picker and its questions go while the stores are still there.
        while (!children().isEmpty())
            delete children().constFirst();
        m_registry.reset();
    }

    // Opens the picker over this page with the variants read back from the product box. It relies
    // on fill() having set m_parent.
    void open() {
        std::vector<std::shared_ptr<Product>> variants;
        for (const auto &product : m_database.box<Product>(QStringLiteral("productBox")).values())
            if (product->type == 4)
                variants.push_back(product);
        // The callback ignores the chosen product, as the shots show only the way to a choice.
        showVariantSelection(this, *m_registry, m_parent, variants, [](std::shared_ptr<Product>) {});
    }

    // Taps a row of the question on top; false when there is none.
    bool tap(int row) {
        DialogLayer *layer = topDialog(this);
        // The list is looked up by object name inside the topmost dialog only, so lists in dialogs
        // beneath it are not touched. Without a dialog or a list the result is null.
        auto *list = layer ? layer->content()->findChild<QListView *>(QStringLiteral("choiceList")) : nullptr;
        if (!list)
            return false;
        // Rows of a list view are not widgets, so the click goes to the viewport, at the middle of
        // the rectangle the view reports for that row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        return true;
    }
    // Clicks the back button of the topmost dialog. With no dialog, or none of that name in it, it
    // does nothing and reports nothing.
    void back() {
        if (DialogLayer *layer = topDialog(this))
            if (auto *button = layer->content()->findChild<QWidget *>(QStringLiteral("backButton")))
                QTest::mouseClick(button, Qt::LeftButton);
    }

private:
    // The record type is deduced from the pointer, so the box name must be the one that belongs to
    // that type. The pointer is taken by value, which lets fill() go on using a record after
    // adding it.
    template <class T> void add(const char *box, std::shared_ptr<T> record) {
        m_database.box<T>(QString::fromLatin1(box)).add(std::move(record));
    }

    // Writes one category, the parent shirt, two attributes, four options and five variants with
    // their joins. withAttributes changes only the joins; the attributes and options are written
    // either way.
    void fill(bool withAttributes) {
        auto category = std::make_shared<VCategory>();
        category->guid = QStringLiteral("cat-1");
        category->name = QStringLiteral("Clothes");
        category->color = QStringLiteral("3F51B5");
        add("categoryBox", category);
        m_parent = std::make_shared<Product>();
        m_parent->guid = QStringLiteral("shirt");
        m_parent->name = QStringLiteral("T-Shirt");
        m_parent->categoryGuid = QStringLiteral("cat-1");
        m_parent->type = 3;
        m_parent->live = QStringLiteral("1");
        add("productBox", m_parent);
        // These guids are spelled again where the joins are made below, and the two places have to
        // agree.
        const char *attributes[][2] = {{"a-colour", "Colour"}, {"a-size", "Size"}};
        for (const auto &row : attributes) {
            auto attribute = std::make_shared<Attribute>();
            attribute->guid = QString::fromLatin1(row[0]);
            attribute->name = QString::fromLatin1(row[1]);
            add("attributeBox", attribute);
        }
        const char *options[][2] = {{"o-red", "Red"}, {"o-blue", "Blue"}, {"o-s", "Small"}, {"o-l", "Large"}};
        for (const auto &row : options) {
            auto option = std::make_shared<AttributeLine>();
            option->guid = QString::fromLatin1(row[0]);
            option->name = QString::fromLatin1(row[1]);
            add("attributeLineBox", option);
        }
        struct Variant {
            const char *guid;
            const char *name;
            double sell;
            const char *colour;
            const char *size;
        };
        // Four combinations of colour and size are spread over five variants: v-rl and v-rl2 are
        // both Red and Large, so the two attributes alone cannot tell them apart. The last row has
        // no name.
        const Variant variants[] = {{"v-rs", "T-Shirt / Red / Small", 180.0, "o-red", "o-s"},
                                    {"v-rl", "T-Shirt / Red / Large", 195.0, "o-red", "o-l"},
                                    {"v-rl2", "T-Shirt / Red / Large (organic)", 230.0, "o-red", "o-l"},
                                    {"v-bs", "T-Shirt / Blue / Small", 180.0, "o-blue", "o-s"},
                                    {"v-x", "", 0.0, "o-blue", "o-l"}};
        for (const Variant &row : variants) {
            auto variant = std::make_shared<Product>();
            variant->guid = QString::fromLatin1(row.guid);
            // For the row without a name, both name and price keep what the Product constructor
            // gave them; the 0.0 in the table is not assigned.
            if (*row.name) {
                variant->name = QString::fromLatin1(row.name);
                variant->sell = row.sell;
            }
            variant->categoryGuid = QStringLiteral("cat-1");
            variant->parent = m_parent->guid;
            variant->type = 4;
            variant->live = QStringLiteral("1");
            add("productBox", variant);
            // Each variant gets two joins, ten in all. For v-rs they link a-colour to o-red and
            // a-size to o-s.
            for (const auto &[attribute, option] :
                 {std::pair{"a-colour", row.colour}, std::pair{"a-size", row.size}}) {
                auto join = std::make_shared<ProductVariantAttributeJoin>();
                join->parentProductGuid = m_parent->guid;
                join->variantProductGuid = variant->guid;
                // Without attributes the join still names its option, but not the attribute that
                // option belongs to. This is the only difference in the data behind
                // variant-fallback.
                join->attributeGuid = withAttributes ? QString::fromLatin1(attribute) : QString();
                join->attributeLineGuid = QString::fromLatin1(option);
                add("productVariantAttributeJoinBox", join);
            }
        }
    }

    // Comes before the database so that the folder is removed after the database object is
    // destroyed.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    std::unique_ptr<StoreRegistry> m_registry;
    // Kept from fill() so that open() hands the picker the same object that is in the product box.
    std::shared_ptr<Product> m_parent;
};

constexpr int kSettleMs = 400; // a dialog slides in

} // namespace variant_gallery_detail

// Adds five shots. Each builder makes its own world, opens the picker and replays the taps of its
// stage, so no stage depends on another having run.
void addVariantShots(std::vector<Shot> &shots) {
    using variant_gallery_detail::kSettleMs;
    using variant_gallery_detail::VariantWorld;
    // Each stage: the taps that lead to it (-1: "Back").
    const struct {
        const char *name;
        bool attributes;
        // The numbers are row indexes in the list on top at that moment. {1, 0, -1} taps the
        // second row, then the first row of the next question, then goes back; an empty list stops
        // at the picker as it opens.
        std::vector<int> taps;
    } stages[] = {{"variant-first-attribute", true, {}},
                  {"variant-second-attribute", true, {1}},
                  {"variant-confirm", true, {1, 0}},
                  {"variant-panel-only", true, {1, 0, -1}},
                  {"variant-fallback", false, {}}};
    for (const auto &stage : stages) {
        // The stage is copied into the lambda together with its vector of taps, since the table is
        // gone when the builder runs.
        shots.push_back({QString::fromLatin1(stage.name), [stage](ToastPresenter &) -> QWidget * {
                             auto *world = new VariantWorld(stage.attributes);
                             // The page is shown before the picker opens, because the taps are
                             // real mouse events aimed at laid-out widgets.
                             world->show();
                             world->open();
                             pause(kSettleMs);
                             for (int tap : stage.taps) {
                                 if (tap < 0)
                                     world->back();
                                 else
                                     world->tap(tap);
                                 // Every step acts on whichever dialog is on top, so the next one
                                 // has to have arrived before the following tap. With the pause
                                 // after open(), variant-confirm waits three times, 1200 ms in
                                 // all.
                                 pause(kSettleMs);
                             }
                             return world;
                         }});
    }
}

} // namespace vantro::shots
