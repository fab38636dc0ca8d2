// Shots of the sale detail, wide and compact, over a small till of its own: a completed sale with
// a discount, a tip, a composite line, a customer and two tenders, and its refund. The detail's
// health check goes to a closed port on 127.0.0.1.
#include "blocs/store_registry.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "shot_records.h"
#include "support/platform_fakes.h"
#include "till/sale_detail_screen.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace vantro::shots {

namespace sale_detail_gallery_detail {

// The stores of one shot and the detail over them; the detail goes before the stores do.
class SaleDetailWorld : public QWidget {
public:
    // The detail as its modal holds it: no higher than the page under the dialog less 40.
    SaleDetailWorld(ToastPresenter &toasts, int width, int height = 900) {
        // The variable belongs to the whole process and nothing here puts it back, so it also
        // holds for worlds built later. It is set before the stores exist, so whatever reads it
        // while they are built already gets this address.
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        // The order matters: the directory first, then the record adapters, then the boxes,
        // because seed() puts records straight into the boxes.
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // This also sets m_sale, which the screen takes below, so it must run before the screen is
        // made. The stores, built next, start over boxes that are already filled.
        seed();
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_router = std::make_unique<Router>(m_stack);
        m_context = std::make_unique<ScreenContext>(ScreenContext{*m_registry, *m_router, toasts, m_fakes.platform});
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(15, 15, 15, 15);
        m_screen = new SaleDetailScreen(*m_context, m_sale, this);
        m_screen->fitTo(width, width);
        // At the default height of 900 the detail may take 860, and at 715 it may take 675. Any
        // height under 240 still leaves it 200.
        m_screen->setMaximumHeight(std::max(200, height - 40));
        layout->addWidget(m_screen, 0, Qt::AlignHCenter);
        resize(width, height);
    }
    // The screen is a child of this widget, and QWidget would delete it only after the members are
    // gone. Deleting it by hand takes it off the child list, so it is not deleted twice. The
    // context, router and registry then go in the reverse of the order they were built in.
    ~SaleDetailWorld() override {
        delete m_screen;
        m_context.reset();
        m_router.reset();
        m_registry.reset();
    }

private:
    // T is deduced from the pointer, so only the box name is given by hand. Nothing here checks
    // that the name fits the record type.
    template <class T> void add(const char *box, std::shared_ptr<T> record) {
        m_database.box<T>(QString::fromLatin1(box)).add(std::move(record));
    }

    // Records refer to each other by guid, not by pointer, so each guid written here has to match
    // the one it points at.
    void seed() {
        const auto user = storeSignedInTill(m_database);
        // A permission reaches the user through a link record that carries both guids. "Allow
        // Sale" gives perm-Allow Sale and link-Allow Sale.
        for (const char *name : {"Allow Reprint", "Allow Sale"}) {
            auto permission = std::make_shared<Permission>();
            permission->guid = QStringLiteral("perm-") + QLatin1String(name);
            permission->name = QLatin1String(name);
            add("permissionBox", permission);
            auto link = std::make_shared<UserPermission>();
            link->guid = QStringLiteral("link-") + QLatin1String(name);
            link->userGuid = user->guid;
            link->permissionGuid = permission->guid;
            add("userPermissionBox", link);
        }
        add("localConfigBox", std::make_shared<VLocalConfig>());
        auto category = std::make_shared<VCategory>();
        category->guid = QStringLiteral("cat-1");
        category->name = QStringLiteral("Coffee");
        category->color = QStringLiteral("795548");
        add("categoryBox", category);
        auto customer = std::make_shared<Community>();
        customer->guid = QStringLiteral("cm-1");
        customer->name = QStringLiteral("Cara Client");
        customer->fname = QStringLiteral("Cara");
        customer->sname = QStringLiteral("Client");
        add("communityBox", customer);

        // Kept as a member because the constructor hands this same basket to the screen.
        m_sale = std::make_shared<Basket>();
        m_sale->guid = QStringLiteral("b-1");
        m_sale->status = 3;
        m_sale->documentNumber = QStringLiteral("S-MA-L-12");
        m_sale->cashierGuid = user->guid;
        m_sale->communityGuid = customer->guid;
        // The amounts agree with each other: 95.65 + 14.35 = 110.00, the tax being 15% of the
        // first.
        m_sale->excl = 95.65;
        m_sale->vat = 14.35;
        m_sale->incl = 110.0;
        m_sale->discount = 12.0;
        m_sale->tip = 2.0;
        // The sum of the two tenders below, 100 + 20. The change is stored as a negative number:
        // 110 - 120 = -10.
        m_sale->tenderTotal = 120.0;
        m_sale->tenderChange = -10.0;
        m_sale->note = QStringLiteral("Table 4");
        // A fixed time keeps the picture the same from run to run.
        m_sale->updatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31));
        add("basketBox", m_sale);

        // productSell is the price on the product and sell the price on the line. A null parent
        // marks a line that stands on its own.
        struct Row {
            const char *guid;
            const char *name;
            double productSell;
            qint64 type;
            double qty;
            double sell;
            const char *parent;
        };
        // The parent names a line, not a product: "l-p-2" is the guid the loop below makes for the
        // combo's line from "l-" and "p-2". Renaming p-2 means changing it here as well.
        const Row rows[] = {{"p-1", "Cafe Latte", 32.0, 1, 2, 28.8, nullptr},
                            {"p-2", "Breakfast combo", 60.0, 2, 1, 60.0, nullptr},
                            {"p-3", "Croissant", 0.0, 1, 1, 0.0, "l-p-2"},
                            {"p-4", "x", 0.0, 1, 1, 0.0, nullptr}};
        for (const Row &row : rows) {
            auto product = std::make_shared<Product>();
            product->guid = QLatin1String(row.guid);
            product->name = QLatin1String(row.name);
            product->sell = row.productSell;
            product->type = row.type;
            product->categoryGuid = category->guid;
            add("productBox", product);
            auto line = std::make_shared<BasketLine>();
            line->guid = QStringLiteral("l-") + QLatin1String(row.guid);
            line->basketGuid = m_sale->guid;
            line->productGuid = product->guid;
            line->qty = row.qty;
            line->sell = row.sell;
            // Only the latte passes this test: 32.0 - 28.8 = 3.2, which is 10% of 32. The
            // percentage is a constant, so another reduced row would have to be reduced by a tenth
            // too, or bring its own figure.
            if (row.sell < row.productSell) {
                line->discount = row.productSell - row.sell;
                line->discountPercentage = 10.0;
            }
            if (row.parent)
                line->parent = QLatin1String(row.parent);
            add("basketLineBox", line);
        }
        // The title also makes the guid (t-Cash, t-Card), so titles must differ. A changed amount
        // has to be carried over to tenderTotal and tenderChange.
        for (const auto &[title, amount] : {std::pair{"Cash", 100.0}, std::pair{"Card", 20.0}}) {
            auto tender = std::make_shared<Tender>();
            tender->guid = QStringLiteral("t-") + QLatin1String(title);
            tender->basketGuid = m_sale->guid;
            tender->title = QLatin1String(title);
            tender->amount = amount;
            add("tenderBox", tender);
        }
        // The refund is tied to the sale by originalGuid alone, and its total is the sale's with
        // the sign turned. It has no lines or tenders of its own.
        auto refund = std::make_shared<Basket>();
        refund->guid = QStringLiteral("b-2");
        refund->status = 1;
        refund->documentNumber = QStringLiteral("B-MA-L-13");
        refund->originalGuid = m_sale->guid;
        refund->incl = -110.0;
        add("basketBox", refund);
    }

    // Declared first, so destroyed last: the folder is still there while the database and the
    // fakes, which were given its path, go away.
    QTemporaryDir m_dir;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    db::BoxDatabase m_database;
    // A plain member without a parent. The destructor resets the router built on it before the
    // stack itself goes.
    QStackedWidget m_stack;
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    std::shared_ptr<Basket> m_sale;
    SaleDetailScreen *m_screen = nullptr;
};

} // namespace sale_detail_gallery_detail

// Nothing is built here. Each entry holds a function that makes a new world, with its own folder
// and stores, when it is called, and the widget it returns has no parent.
void addSaleDetailShots(std::vector<Shot> &shots) {
    using sale_detail_gallery_detail::SaleDetailWorld;
    shots.push_back({QStringLiteral("sale_detail_wide"),
                     [](ToastPresenter &toasts) -> QWidget * { return new SaleDetailWorld(toasts, 900); }});
    shots.push_back({QStringLiteral("sale_detail_compact"),
                     [](ToastPresenter &toasts) -> QWidget * { return new SaleDetailWorld(toasts, 560); }});
    // Over the page of a window 800 high, under the navigation bar.
    shots.push_back({QStringLiteral("sale_detail_short"),
                     [](ToastPresenter &toasts) -> QWidget * { return new SaleDetailWorld(toasts, 1440, 715); }});
}

} // namespace vantro::shots
