// The panels of the product editor over a small till of their own: the standard product (wide and
// narrow), the composite (three components with one open, one holding a product with variants,
// and the information panel of a till with too few products), the variant rows and the attribute
// panel with a removal running, the "Manage Attributes" dialog, the product type tabs (in a row,
// one under another, and locked) and the attribute selector of a new and of a stored parent.
#include "blocs/product_bloc.h"
#include "components/dialog_presenter.h"
#include "gallery.h"
#include "manage_world.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"
#include "platform/uncaught.h"
#include "products/attribute_selector.h"
#include "products/attributes_editor.h"
#include "products/composite_editor.h"
#include "products/composite_row.h"
#include "products/product_attributes_editor.h"
#include "products/product_type_tabs.h"
#include "products/standard_editor.h"
#include "products/variant_row.h"
#include "support/fake_backend.h"

#include <QScrollArea>
#include <QTest>

namespace vantro::shots {

namespace {

// T is deduced from the pointer, so the box is opened with the type of the record put in it. The
// pointer comes in by value and is moved on, which leaves callers their own reference for linking
// further records.
template <class T> void putRecord(db::BoxDatabase &database, const char *box, std::shared_ptr<T> record) {
    database.box<T>(QString::fromLatin1(box)).add(std::move(record));
}

// Builds a product without storing it; the caller puts it in a box. With accepted, the creation
// date and both sync flags are set together. Without it the date stays empty and the flags are
// false, which is how the gift box and the linen shirt stand for new products. Cost and sell may
// be empty, as the mug's cost is.
std::shared_ptr<Product> panelProduct(const char *guid, const char *name, qint64 type,
                                      std::optional<double> cost, std::optional<double> sell,
                                      bool accepted = true) {
    auto product = std::make_shared<Product>();
    product->guid = QString::fromLatin1(guid);
    product->cguid = QStringLiteral("c1");
    product->name = QString::fromLatin1(name);
    product->type = type;
    product->live = QStringLiteral("1");
    product->cost = cost;
    product->sell = sell;
    product->vat = 15.0;
    product->isPhysical = 1;
    if (accepted)
        product->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    product->isSynced = product->isUploaded = accepted;
    return product;
}

// Chooses what fillPanels writes. The defaults give the full catalogue with tea, coffee and the
// mug in the gift box.
struct PanelCatalogue {
    // Ends the filling after the gift box and the tea, so no component lines, attributes or
    // variants exist.
    bool fewProducts = false;
    // Makes the shirt, which has variants, the third component in place of the mug. It has no
    // effect together with fewProducts, since the filling returns before any line is written.
    bool compositeWithParent = false;
};

// A shirt with variants in three colours and two sizes, tea and coffee, a mug, and a gift box of
// them; or, with few products, the box and one other.
void fillPanels(db::BoxDatabase &database, const PanelCatalogue &catalogue) {
    auto category = std::make_shared<VCategory>();
    category->guid = QStringLiteral("cat-drinks");
    category->name = QStringLiteral("Drinks");
    category->color = QStringLiteral("8E24AA");
    category->live = QStringLiteral("1");
    putRecord(database, "categoryBox", category);
    // The box starts at zero cost and sell; its totals are set at the end, once the components are
    // known. With few products it keeps the zeros.
    auto box = panelProduct("p-box", "Gift Box", 2, 0.0, 0.0, false);
    auto tea = panelProduct("p-tea", "Rooibos Tea 80 bags, caffeine free", 1, 38.5, 54.99);
    tea->categoryGuid = category->guid;
    tea->sku = QStringLiteral("TEA-80");
    tea->lowStockWarningAmount = 6;
    tea->weight = 0.2;
    tea->unit = QStringLiteral("kg");
    tea->ecommerce = 1;
    putRecord(database, "productBox", box);
    putRecord(database, "productBox", tea);
    // Everything below needs products that this small catalogue lacks, so the gift box is left
    // without components.
    if (catalogue.fewProducts)
        return;
    auto coffee = panelProduct("p-coffee", "Filter Coffee", 1, 60.0, 99.0);
    coffee->categoryGuid = category->guid;
    auto mug = panelProduct("p-mug", "Mug", 1, std::nullopt, 45.0);
    putRecord(database, "productBox", coffee);
    putRecord(database, "productBox", mug);
    auto barcode = std::make_shared<Barcode>();
    barcode->guid = QStringLiteral("b-tea");
    barcode->cguid = QStringLiteral("c1");
    barcode->productGuid = tea->guid;
    barcode->barcode = QStringLiteral("6001234567899");
    barcode->isSynced = barcode->isUploaded = true;
    putRecord(database, "barcodeBox", barcode);

    auto shirt = panelProduct("p-shirt", "Cotton Shirt", 3, 120.0, 207.0);
    auto fresh = panelProduct("p-new-shirt", "Linen Shirt", 3, 150.0, 258.75, false);
    putRecord(database, "productBox", shirt);
    putRecord(database, "productBox", fresh);
    // One counter numbers options, variants, links and lines, so their guids depend on the order
    // of the calls. The colours become o1 to o3 and the sizes o4 and o5; the first variant is v6
    // with links j7 and j8, the next v9. Creating an option earlier would shift them all,
    // including the o2 that a shot below removes by name.
    int n = 0;
    // Stores an attribute and returns it, so that options can take its guid. The accepted flag
    // works as in panelProduct: Colour is accepted, Size is not.
    const auto attribute = [&](const char *guid, const char *name, bool accepted) {
        auto record = std::make_shared<Attribute>();
        record->guid = QString::fromLatin1(guid);
        record->cguid = QStringLiteral("c1");
        record->name = QString::fromLatin1(name);
        record->live = QStringLiteral("1");
        if (accepted)
            record->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        record->isSynced = record->isUploaded = accepted;
        putRecord(database, "attributeBox", record);
        return record;
    };
    // Ties the new option to its attribute by guid, so the attribute has to be created first.
    const auto option = [&](const std::shared_ptr<Attribute> &of, const char *name) {
        auto record = std::make_shared<AttributeLine>();
        record->guid = QStringLiteral("o%1").arg(++n);
        record->cguid = QStringLiteral("c1");
        record->attributeGuid = of->guid;
        record->name = QString::fromLatin1(name);
        record->live = QStringLiteral("1");
        record->isSynced = record->isUploaded = true;
        putRecord(database, "attributeLineBox", record);
        return record;
    };
    auto colour = attribute("a-colour", "Colour", true);
    auto size = attribute("a-size", "Size", false);
    // A braced list is evaluated from left to right, which fixes the numbering: Red is o1, Navy o2
    // and Sand o3.
    const std::vector<std::shared_ptr<AttributeLine>> colours{option(colour, "Red"), option(colour, "Navy"),
                                                              option(colour, "Sand")};
    const std::vector<std::shared_ptr<AttributeLine>> sizes{option(size, "M"), option(size, "XL")};
    // Both shirts use the same options, so each option is linked to variants of two parents. Each
    // parent gets 2 x 3 = 6 variants and 12 links.
    for (const auto &parent : {shirt, fresh}) {
        // Size is the outer loop, so the variants are stored as Red, Navy and Sand in M, then the
        // same three in XL.
        for (const auto &s : sizes)
            for (const auto &c : colours) {
                // The empty guid and name are filled in just below. Cost, sell and the accepted
                // state come from the parent, whose creation date tells whether it was accepted.
                auto variant =
                    panelProduct("", "", 4, parent->cost, parent->sell, parent->createdAt.has_value());
                variant->guid = QStringLiteral("v%1").arg(++n);
                // Gives names such as "Cotton Shirt / Red / M". The names are optional values read
                // without a check, so parents and options must have theirs set before this point.
                variant->name =
                    *parent->name + QStringLiteral(" / ") + *c->name + QStringLiteral(" / ") + *s->name;
                variant->parent = parent->guid;
                putRecord(database, "productBox", variant);
                // A variant needs one link for each attribute, here colour and then size. The link
                // holds the parent, the variant, the attribute and the chosen option, all by guid.
                for (const auto &chosen : {c, s}) {
                    auto link = std::make_shared<ProductVariantAttributeJoin>();
                    link->guid = QStringLiteral("j%1").arg(++n);
                    link->cguid = QStringLiteral("c1");
                    link->parentProductGuid = parent->guid;
                    link->variantProductGuid = variant->guid;
                    link->attributeGuid = chosen->attributeGuid;
                    link->attributeLineGuid = chosen->guid;
                    link->live = QStringLiteral("1");
                    putRecord(database, "productVariantAttributeJoinBox", link);
                }
            }
    }

    // Adds a component to the gift box. Cost and sell are copied from the component as they are at
    // the call and are not multiplied by the quantity; the mug's empty cost is copied as empty.
    const auto line = [&](const std::shared_ptr<Product> &component, double qty) {
        auto record = std::make_shared<Composite>();
        record->guid = QStringLiteral("l%1").arg(++n);
        record->parentGuid = box->guid;
        record->productGuid = component->guid;
        record->qty = qty;
        record->cost = component->cost;
        record->sell = component->sell;
        record->vat = 15.0;
        record->live = QStringLiteral("1");
        putRecord(database, "compositeBox", record);
    };
    line(tea, 2.0);
    line(coffee, 1.0);
    line(catalogue.compositeWithParent ? shirt : mug, 1.0);
    // The totals are written by hand and must follow the lines above. Cost is 2 x 38.50 + 60.00 =
    // 137.00, with nothing for the mug, and sell is 2 x 54.99 + 99.00 + 45.00 = 253.98. With the
    // shirt as a component both stay at zero.
    box->cost = catalogue.compositeWithParent ? 0.0 : 137.0;
    box->sell = catalogue.compositeWithParent ? 0.0 : 253.98;
    // The box was stored before its totals were known, so it is saved again after the change.
    box->save();
}

// The panels' till, with a stand-in back end that holds every removal, so that one stays running.
class PanelWorld : public ManageWorld {
public:
    // The catalogue is captured by value, so the filler does not depend on the argument's
    // lifetime. The base class is constructed before m_backend, which is why the routes are set in
    // the body and not by the filler.
    PanelWorld(int width, ToastPresenter &toasts, PanelCatalogue catalogue = {})
        : ManageWorld(width, toasts,
                      [catalogue](db::BoxDatabase &database) { fillPanels(database, catalogue); }) {
        m_backend.route(QStringLiteral("DELETE"), QStringLiteral("/variants"), test::Answer::hold());
        m_backend.route(QStringLiteral("DELETE"), QStringLiteral("/products"), test::Answer::hold());
    }

    // The guid has to be one that fillPanels stored; with few products that leaves only p-box and
    // p-tea.
    std::shared_ptr<Product> product(const char *guid) const {
        return registry().get<ProductBloc>().productByGuid(QString::fromLatin1(guid));
    }

    // The panel on a page with a margin, in a window as tall as the page wants.
    template <class Panel> Panel *page(Panel *panel) {
        auto *page = new QWidget;
        // fitHeight finds the page by this name; if the two differ, the window is not resized.
        page->setObjectName(QStringLiteral("productPanelPage"));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 24, 24, 24);
        panel->setParent(page);
        layout->addWidget(panel);
        // The stretch takes up spare height, so a short panel stays at the top and is not pulled
        // apart.
        layout->addStretch(1);
        push(page);
        // Returns the panel and not the page, with its own type, so a shot can go on to open rows
        // or start a removal.
        return panel;
    }

    // The rows of a product's variants, one under another, as the selector lists them.
    QWidget *variantRows(const char *parentGuid) {
        // The list is created without a parent because page() gives it one. Zero margins and
        // spacing let the rows touch.
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The parent is dereferenced in the loop below, so its guid must exist in the catalogue.
        const auto parent = product(parentGuid);
        for (const auto &variant : registry().get<ProductBloc>().variantChildren(*parent))
            column->addWidget(new VariantRow2(context(), parent, variant, list));
        return list;
    }

    // Grows the window to the page's height once its parts are in place.
    QWidget *fitHeight() {
        // Past the rows' opening transitions.
        pause(300);
        // heightForWidth is not positive when the height does not depend on the width, and then
        // the size hint is used. The result is at least 760: a page that wants 500 gets 760, one
        // that wants 1200 gets 1200.
        if (auto *page = findChild<QWidget *>(QStringLiteral("productPanelPage")))
            resize(width(), std::max(760, page->heightForWidth(width()) > 0 ? page->heightForWidth(width())
                                                                            : page->sizeHint().height()));
        // The resize lays the page out anew, so there is a second wait before the window is handed
        // back.
        pause(300);
        return this;
    }

private:
    // A member, so that the held answers last as long as the window that waits for them.
    test::FakeBackend m_backend;
};

using PanelBuild = std::function<void(PanelWorld &)>;

// Registers a shot in two steps. The first callback creates the window and runs build on it; the
// second takes the finished window and fits its height. Both run after this function has returned,
// so the first captures its values by copy. The cast in the second holds because the first returns
// the PanelWorld itself.
void addPanelShot(std::vector<Shot> &shots, const QString &name, int width, PanelCatalogue catalogue,
                  PanelBuild build) {
    shots.push_back(
        {name,
         [width, catalogue, build](ToastPresenter &toasts) -> QWidget * {
             auto *world = new PanelWorld(width, toasts, catalogue);
             build(*world);
             return world;
         },
         [](QWidget *built) -> QWidget * { return static_cast<PanelWorld *>(built)->fitHeight(); }});
}

} // namespace

// Each shot opens one panel in a PanelWorld of its own, so an opened row or a running removal does
// not carry over to the next. Where a loop varies the width, the width is part of the name to keep
// the names distinct.
void addProductPanelShots(std::vector<Shot> &shots) {
    for (const int width : {900, 480})
        addPanelShot(shots, QStringLiteral("product-standard-%1").arg(width), width, {},
                     [](PanelWorld &world) {
                         world.page(new StandardEditor(world.context(), world.product("p-tea")));
                     });
    addPanelShot(shots, QStringLiteral("product-composite-900"), 900, {}, [](PanelWorld &world) {
        auto *editor = world.page(new CompositeEditor(world.context(), world.product("p-box")));
        // front() needs at least one row, so this shot relies on a catalogue that has component
        // lines.
        editor->rows().front()->toggleAccordion();
    });
    addPanelShot(shots, QStringLiteral("product-composite-480"), 480, {}, [](PanelWorld &world) {
        auto *editor = world.page(new CompositeEditor(world.context(), world.product("p-box")));
        editor->rows().front()->toggleAccordion();
    });
    // The braces set fewProducts to false and compositeWithParent to true, in the order of the
    // fields.
    addPanelShot(shots, QStringLiteral("product-composite-variant-parent-900"), 900, {false, true},
                 [](PanelWorld &world) {
                     auto *editor = world.page(new CompositeEditor(world.context(), world.product("p-box")));
                     // fillPanels writes the shirt's line last, so the last row is the one to open
                     // here.
                     editor->rows().back()->toggleAccordion();
                 });
    // With fewProducts set the gift box has no lines, so this shot opens no row.
    addPanelShot(
        shots, QStringLiteral("product-composite-information-900"), 900, {true, false},
        [](PanelWorld &world) { world.page(new CompositeEditor(world.context(), world.product("p-box"))); });
    for (const int width : {1000, 650}) {
        addPanelShot(
            shots, QStringLiteral("product-variant-rows-%1").arg(width), width, {}, [](PanelWorld &world) {
                // Opens the second row found, which needs at least two variants; the cotton shirt
                // has six.
                world.page(world.variantRows("p-shirt"))->findChildren<VariantRow2 *>()[1]->toggleAccordion();
            });
        addPanelShot(shots, QStringLiteral("product-attributes-removing-%1").arg(width), width, {},
                     [](PanelWorld &world) {
                         auto *panel = world.page(
                             new ProductAttributesEditorScreen(world.context(), world.product("p-shirt")));
                         // Colour is opened first because the option removed next belongs to it.
                         panel->toggleAccordion(QStringLiteral("a-colour"));
                         // o2 is Navy by the counter in fillPanels. The removal is started and not
                         // waited for, as the back end holds its answer and the shot is meant to
                         // show it under way.
                         fireAndForget(panel->removeOption(QStringLiteral("o2")));
                     });
        addPanelShot(shots, QStringLiteral("product-manage-attributes-%1").arg(width), width, {},
                     [](PanelWorld &world) {
                         auto *panel = world.page(
                             new ProductAttributesEditorScreen(world.context(), world.product("p-shirt")));
                         // The cast gives null for content of another type and its result is used
                         // at once, so the dialog must hold an AttributesEditorScreen.
                         DialogLayer *layer = showManageAttributes(panel, world.context());
                         qobject_cast<AttributesEditorScreen *>(layer->content())
                             ->toggleAccordion(QStringLiteral("a-colour"));
                     });
    }
    // The widths are one pixel apart to show the tabs on both sides of the point where they go
    // from a row to a column.
    for (const int width : {768, 767})
        addPanelShot(shots, QStringLiteral("product-type-tabs-%1").arg(width), width, {},
                     [](PanelWorld &world) {
                         world.page(new ProductTypeTabs(world.context(), world.product("p-box")));
                     });
    // Unlike the gift box above, the cotton shirt is an accepted product that already has
    // variants; it gives the locked tabs.
    addPanelShot(shots, QStringLiteral("product-type-tabs-locked-1000"), 1000, {}, [](PanelWorld &world) {
        world.page(new ProductTypeTabs(world.context(), world.product("p-shirt")));
    });
    // The linen shirt is not accepted but has the same six combinations as the cotton shirt, so
    // the new and the stored selector differ by the parent's state and not by its variants.
    addPanelShot(shots, QStringLiteral("product-selector-new-1000"), 1000, {}, [](PanelWorld &world) {
        world.page(new AttributeSelector(world.context(), world.product("p-new-shirt")));
    });
    addPanelShot(shots, QStringLiteral("product-selector-new-480"), 480, {}, [](PanelWorld &world) {
        world.page(new AttributeSelector(world.context(), world.product("p-new-shirt")));
    });
    addPanelShot(shots, QStringLiteral("product-selector-stored-1000"), 1000, {}, [](PanelWorld &world) {
        world.page(new AttributeSelector(world.context(), world.product("p-shirt")));
    });
}

} // namespace vantro::shots
