// The promotions list, wide (four columns) and narrow (stacked), over a small till of its own. The
// shots are taken before the refresh's 2-second pause ends. The editor of a new coupon promotion
// with three override rules, wide, at the width where the pairs stack, and narrow.
#include "blocs/promotion_bloc.h"
#include "catalogue/promotion_editor_screen.h"
#include "catalogue/promotions_manage_screen.h"
#include "gallery.h"
#include "manage_world.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/promotion_product.h"

#include <QScrollArea>
#include <QScrollBar>

namespace vantro::shots {

namespace {

// Registers picture builders for the promotions list and the promotion editor, together with the
// sample records they show. The two fill functions write into the database handed to them, and
// ManageWorld receives one of them as a callback. A builder makes its world, pushes a screen onto
// it and returns the world as the widget to picture. The editor builders also read the stored
// promotion back through PromotionBloc, so the fill has to be done before that read.
void fillPromotions(db::BoxDatabase &database) {
    // A null name or an empty optional leaves that field of the promotion unset.
    struct Row {
        const char *name;
        std::optional<double> discount;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
    };
    // The rows vary what is present: both dates, a start only, no dates, an end only, and a last
    // row with no name, discount or dates. The end times stand at 23:59:59, so the last day counts
    // in full.
    const Row rows[] = {
        {"Winter Sale", 10.0, QDateTime(QDate(2025, 6, 1), QTime(0, 0)),
         QDateTime(QDate(2025, 8, 31), QTime(23, 59, 59))},
        {"Coffee Lovers Coupon", 12.5, QDateTime(QDate(2025, 3, 1), QTime(8, 0)), std::nullopt},
        {"Staff Discount", 15.0, std::nullopt, std::nullopt},
        {"Back to School: stationery, lunch boxes and school shoes", 7.25, std::nullopt,
         QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59))},
        {nullptr, std::nullopt, std::nullopt, std::nullopt}};
    int i = 0;
    for (const Row &row : rows) {
        auto promotion = std::make_shared<Promotion>();
        // The post-increment numbers the records from pr0 to pr4 in row order.
        promotion->guid = QStringLiteral("pr%1").arg(i++);
        promotion->cguid = QStringLiteral("c1");
        // The guard keeps the nameless row's name as a new Promotion has it, instead of assigning
        // a string made from a null pointer.
        if (row.name)
            promotion->name = QString::fromLatin1(row.name);
        promotion->discountValue = row.discount;
        promotion->startDate = row.start;
        promotion->endDate = row.end;
        promotion->active = 1;
        database.box<Promotion>(QStringLiteral("promotionBox")).add(promotion);
    }
}

// Stores exactly one promotion, which the editor builders rely on when they take the front of the
// box. Its rules are separate PromotionProduct records that point to the promotion and to a
// product by guid.
void fillPromotionEditor(db::BoxDatabase &database) {
    auto promotion = std::make_shared<Promotion>();
    promotion->guid = QStringLiteral("pr-new");
    promotion->cguid = QStringLiteral("c1");
    promotion->name = QStringLiteral("Winter Sale");
    promotion->discountValue = 10.0;
    promotion->couponCode = QStringLiteral("WINTER10");
    promotion->startDate = QDateTime(QDate(2025, 6, 1), QTime(0, 0));
    promotion->endDate = QDateTime(QDate(2025, 8, 31), QTime(23, 59, 59));
    promotion->active = 1;
    database.box<Promotion>(QStringLiteral("promotionBox")).add(promotion);
    struct Rule {
        const char *name;
        const char *sku;
        double sell;
        double percent;
    };
    // The first two rules give 15 percent where the promotion itself gives 10; the third repeats
    // the 10. For the first, 15 percent off 32.00 is 4.80, leaving 27.20.
    const Rule rules[] = {{"Cappuccino", "CAP-01", 32.0, 15.0},
                          {"Butter Croissant", "BAK-04", 24.0, 15.0},
                          {"Sourdough Loaf", "BRD-11", 58.0, 10.0}};
    int i = 0;
    for (const Rule &rule : rules) {
        auto product = std::make_shared<Product>();
        product->guid = QStringLiteral("pp%1").arg(i);
        product->name = QString::fromLatin1(rule.name);
        product->sku = QString::fromLatin1(rule.sku);
        product->sell = rule.sell;
        product->live = QStringLiteral("1");
        product->type = 1;
        database.box<Product>(QStringLiteral("productBox")).add(product);
        auto entry = std::make_shared<PromotionProduct>();
        // These two guids are the rule's only links, so they must equal those stored above: the
        // first rule joins pr-new to pp0.
        entry->promotionGuid = promotion->guid;
        entry->productGuid = product->guid;
        entry->discountPercentage = rule.percent;
        database.box<PromotionProduct>(QStringLiteral("promotionProductBox")).add(entry);
        ++i;
    }
}

} // namespace

// Appends to the list without clearing it. The builders only run when called later, so they
// capture the width by value; a reference to the loop variable would dangle by then.
void addPromotionShots(std::vector<Shot> &shots) {
    for (const int width : screenWidths({1100})) {
        shots.push_back(
            {QStringLiteral("promotion-editor-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new ManageWorld(width, toasts, fillPromotionEditor);
                 // The box must hold a record here, because front() on an empty list is undefined.
                 auto promotions = world->context().registry.get<PromotionBloc>().promotionBox().values();
                 world->push(new PromotionEditorScreen(world->context(), promotions.front(), {}, {}));
                 return world;
             }});
    }
    // The same editor scrolled down to its override rules (three columns, and two below 900).
    for (const int width : screenWidths()) {
        // The separate name prefix keeps these shots apart from the unscrolled editor's at the
        // same width.
        shots.push_back(
            {QStringLiteral("promotion-editor-rules-%1").arg(width),
             [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new ManageWorld(width, toasts, fillPromotionEditor);
                 auto promotions = world->context().registry.get<PromotionBloc>().promotionBox().values();
                 world->push(new PromotionEditorScreen(world->context(), promotions.front(), {}, {}));
                 return world;
             },
             [](QWidget *built) -> QWidget * {
                 // Works on the widget already built, since the bar's maximum depends on the
                 // content's laid-out height. Without a scroll area the widget is returned as it
                 // is.
                 if (auto *scroll = built->findChild<QScrollArea *>())
                     scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                 return built;
             }});
    }
    for (const int width : screenWidths()) {
        shots.push_back(
            {QStringLiteral("promotions-list-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 // Uses the five-row fill, so the list shows the incomplete records beside the
                 // full one.
                 auto *world = new ManageWorld(width, toasts, fillPromotions);
                 world->push(new PromotionsManageScreen(world->context(), {}, {}));
                 return world;
             }});
    }
}

} // namespace vantro::shots
