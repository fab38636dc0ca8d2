// The promotions list, wide (four columns) and narrow (stacked), over a small till of its own. The
// shots are taken before the refresh's 2-second pause ends.
#include "catalogue/promotions_manage_screen.h"
#include "gallery.h"
#include "manage_world.h"
#include "models/promotion.h"

namespace vantro::shots {

namespace {

void fillPromotions(db::BoxDatabase &database) {
    struct Row {
        const char *name;
        std::optional<double> discount;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
    };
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
        promotion->guid = QStringLiteral("pr%1").arg(i++);
        promotion->cguid = QStringLiteral("c1");
        if (row.name)
            promotion->name = QString::fromLatin1(row.name);
        promotion->discountValue = row.discount;
        promotion->startDate = row.start;
        promotion->endDate = row.end;
        promotion->active = 1;
        database.box<Promotion>(QStringLiteral("promotionBox")).add(promotion);
    }
}

} // namespace

void addPromotionShots(std::vector<Shot> &shots) {
    for (const int width : {1400, 700}) {
        shots.push_back(
            {QStringLiteral("promotions-list-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new ManageWorld(width, toasts, fillPromotions);
                 world->push(new PromotionsManageScreen(world->context(), {}, {}));
                 return world;
             }});
    }
}

} // namespace vantro::shots
