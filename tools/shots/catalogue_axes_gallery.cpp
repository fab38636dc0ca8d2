// The categories and attributes lists at three widths, the category editor with its colour picker
// open, and the attribute editor with its options and linked variant products, wide and narrow,
// over a small till of their own. The shots are taken before the refresh's 2-second pause ends.
#include "blocs/attribute_bloc.h"
#include "blocs/category_bloc.h"
#include "catalogue/attributes_main_editor_screen.h"
#include "catalogue/attributes_manage_screen.h"
#include "catalogue/categories_manage_screen.h"
#include "catalogue/category_editor_screen.h"
#include "gallery.h"
#include "manage_world.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"

#include <QTest>

namespace vantro::shots {

namespace {

// One fixed time for every record here, so the pictures don't change with the day they are taken.
const QDateTime kAxesAccepted(QDate(2024, 3, 1), QTime(9, 0));

// Makes a record look as if the back end already had it. Works for any type with these four
// fields; the caller still sets guid, name and live, and adds the record to its box.
template <class T> void markAccepted(T &record) {
    record.cguid = QStringLiteral("c1");
    record.createdAt = kAxesAccepted;
    record.isSynced = record.isUploaded = true;
}

// Fills four kinds of records that refer to each other by guids made from counters: k for
// categories, a for attributes, o for options, j for links. The products and links below name some
// of these as text, so adding an entry ahead of others in a table changes what they point to.
void fillCatalogueAxes(db::BoxDatabase &database) {
    const std::pair<const char *, const char *> categories[] = {
        {"Hot Drinks", "795548"},
        {"Cold Drinks", "2196F3"},
        {"Bakery", "FF9800"},
        {"Fresh Produce", "4CAF50"},
        {"Deli and Prepared Meals for the Whole Family", "F44336"},
        {"snacks", "9C27B0"},
        {"Household", "607D8B"}};
    int i = 0;
    for (const auto &[name, color] : categories) {
        auto category = std::make_shared<VCategory>();
        category->guid = QStringLiteral("k%1").arg(i);
        category->name = QString::fromLatin1(name);
        category->color = QString::fromLatin1(color);
        // With seven categories only i = 3, Fresh Produce, is not live. This line also moves i on,
        // so the guid has to be set above it.
        category->live = i++ % 4 == 3 ? QStringLiteral("0") : QStringLiteral("1");
        markAccepted(*category);
        database.box<VCategory>(QStringLiteral("categoryBox")).add(category);
    }

    // Grind has no options, to show an attribute with an empty list; the loop over its options
    // then adds nothing.
    const std::pair<const char *, std::vector<const char *>> attributes[] = {
        {"Colour", {"Red", "Blue", "Green", "Charcoal Grey"}},
        {"Size", {"XS", "S", "M", "L", "XL", "XXL"}},
        {"Roast", {"Light", "Medium", "Dark"}},
        {"Grind", {}},
        {"material", {"Cotton", "Linen"}}};
    // Runs on across the attributes and is not reset, so option guids are unique in the box:
    // Colour has o0 to o3, Size o4 to o9, Roast o10 to o12 and material o13 and o14.
    int line = 0;
    i = 0;
    for (const auto &[name, options] : attributes) {
        auto attribute = std::make_shared<Attribute>();
        attribute->guid = QStringLiteral("a%1").arg(i++);
        attribute->name = QString::fromLatin1(name);
        attribute->live = QStringLiteral("1");
        markAccepted(*attribute);
        database.box<Attribute>(QStringLiteral("attributeBox")).add(attribute);
        for (const char *option : options) {
            auto record = std::make_shared<AttributeLine>();
            record->guid = QStringLiteral("o%1").arg(line++);
            record->attributeGuid = attribute->guid;
            record->name = QString::fromLatin1(option);
            record->live = QStringLiteral("1");
            markAccepted(*record);
            database.box<AttributeLine>(QStringLiteral("attributeLineBox")).add(record);
        }
    }

    // Variants of a T-shirt in three colours, a tea that lost its product, and one on its own.
    auto product = [&](const QString &guid, const QString &name, qint64 type, const char *sku,
                       const char *category) {
        // Captures the database by reference and is called only within this function.
        auto record = std::make_shared<Product>();
        record->guid = guid;
        record->name = name;
        record->type = type;
        record->live = QStringLiteral("1");
        // A null sku leaves the field unset, as for the tea. The category has no such test and
        // must not be null.
        if (sku)
            record->sku = QString::fromLatin1(sku);
        record->categoryGuid = QString::fromLatin1(category);
        // Only type 4, the variants, get a parent, and it is always the T-shirt; the shirt itself
        // (3) and the tea (1) have none.
        record->parent = type == 4 ? std::optional<QString>(QStringLiteral("tee")) : std::nullopt;
        markAccepted(*record);
        database.box<Product>(QStringLiteral("productBox")).add(record);
    };
    product(QStringLiteral("tee"), QStringLiteral("Classic T-Shirt"), 3, "TEE", "k6");
    product(QStringLiteral("tee-red"), QStringLiteral("Classic T-Shirt Red"), 4, "TEE-RED", "k4");
    product(QStringLiteral("tee-blue"), QStringLiteral("Classic T-Shirt Blue"), 4, "TEE-BLU", "k1");
    product(QStringLiteral("tea"), QStringLiteral("TEA"), 1, nullptr, "k0");
    // Ties products to the options of Colour: red to o0, blue to o1, the tea to o2 (Green). The
    // last names a product that isn't in the box, so the editor also meets a link with nothing
    // behind it.
    const std::pair<const char *, const char *> links[] = {
        {"tee-red", "o0"}, {"tee-blue", "o1"}, {"tea", "o2"}, {"gone", "o3"}};
    int j = 0;
    for (const auto &[variant, option] : links) {
        auto join = std::make_shared<ProductVariantAttributeJoin>();
        join->guid = QStringLiteral("j%1").arg(j++);
        join->attributeGuid = QStringLiteral("a0");
        join->attributeLineGuid = QString::fromLatin1(option);
        join->variantProductGuid = QString::fromLatin1(variant);
        // Set to the shirt for all four links, also for the tea, whose own record has no parent.
        join->parentProductGuid = QStringLiteral("tee");
        join->live = QStringLiteral("1");
        markAccepted(*join);
        database.box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).add(join);
    }
}

class CatalogueAxesWorld : public ManageWorld {
public:
    CatalogueAxesWorld(int width, ToastPresenter &toasts)
        : ManageWorld(width, toasts, fillCatalogueAxes) {}

    // Looks an attribute up by its exact name, capitals included, and gives the first match or
    // null. The names asked for must therefore be spelled as in fillCatalogueAxes.
    std::shared_ptr<Attribute> attribute(const QString &name) const {
        for (const auto &each : registry().get<AttributeBloc>().attributeBox().values())
            if (each->name == name)
                return each;
        return nullptr;
    }
    std::shared_ptr<VCategory> category(const QString &name) const {
        for (const auto &each : registry().get<CategoryBloc>().categoryBox().values())
            if (each->name == name)
                return each;
        return nullptr;
    }

    // Set only by the colour picker shot, for its second step; it stays null in the other worlds.
    CategoryEditorScreen *categoryEditor = nullptr;
};

} // namespace

// Builds a new world for each shot, so what one picture's steps change is not seen in another.
void addCatalogueAxesShots(std::vector<Shot> &shots) {
    for (const int width : screenWidths({799})) {
        shots.push_back(
            {QStringLiteral("categories-list-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CatalogueAxesWorld(width, toasts);
                 world->push(new CategoriesManageScreen(world->context(), {}, {}));
                 return world;
             }});
        shots.push_back(
            {QStringLiteral("attributes-list-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CatalogueAxesWorld(width, toasts);
                 world->push(new AttributesManageScreen(world->context(), {}, {}));
                 return world;
             }});
    }
    for (const int width : screenWidths()) {
        shots.push_back(
            {QStringLiteral("category-editor-picker-%1").arg(width),
             [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CatalogueAxesWorld(width, toasts);
                 // Opens the one category that is not live, and keeps the editor's address for the
                 // step below.
                 world->categoryEditor = world->push(new CategoryEditorScreen(
                     world->context(), world->category(QStringLiteral("Fresh Produce")), [] {}, [] {}));
                 return world;
             },
             [](QWidget *built) -> QWidget * {
                 auto *world = static_cast<CatalogueAxesWorld *>(built);
                 // Done as a second step, on the widget the first one has finished building. The
                 // cast holds because that step returned this type.
                 world->categoryEditor->openColorPicker();
                 // Time for the picker to open, short enough to stay ahead of the refresh.
                 pause(600);
                 return world;
             }});
        shots.push_back(
            {QStringLiteral("attribute-editor-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CatalogueAxesWorld(width, toasts);
                 // Colour is a0, the only attribute that the links refer to, so it is the one that
                 // can show linked variants.
                 world->push(new AttributesMainEditorScreen(
                     world->context(), world->attribute(QStringLiteral("Colour")), [] {}, [] {}));
                 return world;
             }});
    }
}

} // namespace vantro::shots
