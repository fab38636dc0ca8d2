// The basket panel with a line's editing area open, over a small till of its own (boxes in a
// temporary folder): a cashier who may change everything on a wide till and on a narrow one, and
// one who still needs a manager's PIN. The panel's health checks go to a closed port on 127.0.0.1.
#include "blocs/store_registry.h"
#include "components/page_stack.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/company.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/analytics_service.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "shot_records.h"
#include "support/platform_fakes.h"
#include "till/basket_product.h"
#include "till/till_basket.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace vantro::shots {

namespace basket_product_gallery_detail {

// A till with one open sale of four lines: a plain one, one sold below its price, a composite with
// two components and a returned item.
class LineEditorTill : public QWidget {
public:
    // `paidCents`: what the sale holds already, as a payment a restart left unfinished.
    LineEditorTill(ToastPresenter &toasts, const QStringList &permissions, int width, qint64 paidCents = 0) {
        // Set before the registry and the panel are built. The variable belongs to the whole
        // process, so it stays set after this widget is gone.
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        // The folder and the record adapters are in place before the boxes are initialised, and
        // the boxes before seed() adds the first record.
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        seed(permissions);
        // Runs after seed(), which creates the sale whose guid ties the payment to it.
        if (paidCents != 0) {
            auto paid = std::make_shared<Tender>();
            paid->guid = QStringLiteral("t-paid");
            paid->basketGuid = sale->guid;
            paid->tenderTypeGuid = QStringLiteral("tt-cash");
            paid->category = QStringLiteral("0");
            paid->title = QStringLiteral("Cash");
            // Dividing by a floating-point 100 keeps the cents: 5000 becomes 50.00 and 1250 would
            // become 12.50.
            paid->amount = double(paidCents) / 100.0;
            paid->updatedAt = QDateTime(QDate(2024, 3, 5), QTime(10, 12, 40));
            add("tenderBox", paid);
        }
        // Built only once every record is in its box, the payment included, so the stores start
        // from the finished sale.
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, quiet));
        router = std::make_unique<Router>(*stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, fakes.platform});
        // The context is built from the router, so the router has to exist first and is given its
        // context afterwards, before the first page is pushed.
        router->setContext(context.get());
        auto *page = new QWidget;
        router->push(page);
        auto *layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // The product panel's place on a wide till.
        if (width >= 930)
            layout->addStretch(1);
        // From 930 wide the panel keeps a fixed 520 at the right and the stretch before it takes
        // the rest, about 880 of 1400. Below that, as at 900, there is no stretch item and the
        // panel fills the width.
        panel = new VTillBasket(*context, sale, page);
        if (width >= 930)
            panel->setFixedWidth(520);
        layout->addWidget(panel, width >= 930 ? 0 : 1);
        auto *outer = new QHBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(stack);
        resize(width, 760);
    }
    // The stack goes first because its pages, the panel among them, were built on the context; the
    // rest follows in reverse order of construction. Left to the QWidget destructor, the stack
    // would be deleted only after the members it depends on.
    ~LineEditorTill() override {
        delete stack;
        context.reset();
        router.reset();
        registry.reset();
    }

    // Opens the editing area of the sale's line of the product.
    void open(const QString &productGuid) {
        // Lets the event loop run so that the panel can make its rows before they are searched
        // for. Callers show the till first.
        pause(50);
        // Each row with this product is expanded, not just the first; a product without a row
        // leaves the panel as it is.
        for (auto *row : panel->findChildren<BasketProduct *>())
            if (row->basketLine()->productGuid == productGuid)
                row->setExpanded(true);
        pause(300); // the area opens
    }

    // Owned by its page through Qt's parent link, so it is gone once the stack is deleted.
    VTillBasket *panel = nullptr;

private:
    // T is deduced from the record, but the box name is a plain string: the caller must pair the
    // two correctly.
    template <class T> void add(const char *boxName, std::shared_ptr<T> record) {
        database.box<T>(QLatin1String(boxName)).add(std::move(record));
    }

    // Stores the signed-in user, the permissions, the sale, the products and the lines in that
    // order, since later records refer to the guids of earlier ones.
    void seed(const QStringList &permissions) {
        const auto user = storeSignedInTill(database);
        for (const QString &name : permissions) {
            // A permission reaches the user through a link record. "Allow Sale" gives the
            // permission "p-Allow Sale" and the link "l-Allow Sale", so a name listed twice would
            // produce the same guids twice.
            auto permission = std::make_shared<Permission>();
            permission->guid = QStringLiteral("p-") + name;
            permission->name = name;
            add("permissionBox", permission);
            auto link = std::make_shared<UserPermission>();
            link->guid = QStringLiteral("l-") + name;
            link->userGuid = user->guid;
            link->permissionGuid = permission->guid;
            add("userPermissionBox", link);
        }

        // Kept as a member as well, because the constructor needs it for the payment and for the
        // panel.
        sale = std::make_shared<Basket>();
        sale->guid = QStringLiteral("b-1");
        sale->status = 1;
        sale->documentNumber = QStringLiteral("B-MA-L-7");
        sale->cashierGuid = user->guid;
        add("basketBox", sale);

        struct Item {
            const char *guid, *name;
            double sell;
            qint64 type;
        };
        // The guids are what the rows below and the shots' product names refer to. The combo is
        // the only product of type 2.
        const Item items[] = {{"flat-white", "Flat white", 32.0, 1},  {"croissant", "Almond croissant", 28.0, 1},
                              {"combo", "Breakfast combo", 75.0, 2}, {"egg", "Fried egg", 15.0, 1},
                              {"toast", "Sourdough toast", 25.0, 1}, {"muffin", "Blueberry muffin", 18.0, 1}};
        for (const Item &item : items) {
            auto product = std::make_shared<Product>();
            product->guid = QLatin1String(item.guid);
            product->name = QLatin1String(item.name);
            product->sell = item.sell;
            product->type = item.type;
            product->vat = 15.0;
            product->live = QStringLiteral("1");
            add("productBox", product);
        }
        struct Row {
            const char *guid, *product;
            double qty, sell, discount, percentage;
            const char *parent;
            const char *note;
        };
        // For l-2, sell is the price after the discount: 28.00 less 10 percent (2.80) leaves
        // 25.20. Components point to the guid of their parent line, here l-3, and carry prices of
        // their own. The returned muffin has a negative quantity and a positive price.
        const Row rows[] = {{"l-1", "flat-white", 2, 32.0, 0, 0, nullptr, nullptr},
                            {"l-2", "croissant", 1, 25.2, 2.8, 10, nullptr, "Warm it up"},
                            {"l-3", "combo", 1, 75.0, 0, 0, nullptr, nullptr},
                            {"l-4", "egg", 1, 15.0, 0, 0, "l-3", nullptr},
                            {"l-5", "toast", 1, 25.0, 0, 0, "l-3", nullptr},
                            {"l-6", "muffin", -1, 18.0, 0, 0, nullptr, nullptr}};
        qint64 number = 0;
        for (const Row &row : rows) {
            auto line = std::make_shared<BasketLine>();
            line->guid = QLatin1String(row.guid);
            line->basketGuid = sale->guid;
            // Incremented before use, so the lines are numbered from 1.
            line->lineNumber = ++number;
            line->productGuid = QLatin1String(row.product);
            line->qty = row.qty;
            line->sell = row.sell;
            line->discount = row.discount;
            line->discountPercentage = row.percentage;
            line->vat = 15.0;
            // A null parent or note leaves the field at the record's default.
            if (row.parent)
                line->parent = QLatin1String(row.parent);
            if (row.note)
                line->note = QLatin1String(row.note);
            add("basketLineBox", line);
        }
        // Counts lines, not units: 6, with the components and the return included, whereas the
        // quantities add up to 5. It can only be set once the loop is done.
        sale->lineQty = number;
    }

    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // fakes take its path and the database keeps its files there, so it is removed last.
    QTemporaryDir dir;
    db::BoxDatabase database;
    ShotAnalytics silent;
    AnalyticsService analytics{silent};
    ShotToasts quiet;
    test::FakePlatformServices fakes{dir.path()};
    QStackedWidget *stack = new PageStack(this);
    // These three are pointers because they can only be built in the constructor body, after the
    // boxes are filled.
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    std::shared_ptr<Basket> sale;
};

} // namespace basket_product_gallery_detail

// Adds three shots with an open editing area and two of a part-paid sale. Everything the lambdas
// need is captured by value, as they are stored in the shots and can run after this function has
// returned.
void addBasketProductShots(std::vector<Shot> &shots) {
    using basket_product_gallery_detail::LineEditorTill;
    const QStringList everything{QStringLiteral("Allow Sale"), QStringLiteral("Allow Change Quantity in Till"),
                                 QStringLiteral("Allow Item Discount in Till"), QStringLiteral("Allow Unit Price Change"),
                                 QStringLiteral("Allow Delete Sale Item in Till")};
    const struct {
        const char *name;
        bool managerPin;
        int width;
        const char *product;
    } pages[] = {{"basket-line-editor-wide", false, 1400, "croissant"},
                 {"basket-line-editor-narrow", false, 900, "combo"},
                 {"basket-line-editor-locked", true, 1400, "flat-white"}};
    for (const auto &page : pages) {
        // A fresh copy for each page, so that the PIN permission added for one does not carry over
        // to the next.
        QStringList permissions = everything;
        if (page.managerPin)
            permissions << QStringLiteral("Require Manager PIN");
        shots.push_back({QString::fromLatin1(page.name), [page, permissions](ToastPresenter &toasts) -> QWidget * {
                             auto *till = new LineEditorTill(toasts, permissions, page.width);
                             // Shown before open(), which looks for rows that the panel must
                             // already have made.
                             till->show();
                             till->open(QLatin1String(page.product));
                             return till;
                         }});
    }
    // A sale a restart left part paid, as the till shows it first: the notice over the Pay bar, in
    // the panel's layout below the lines, and the Pay bar showing what is still due.
    for (const int width : {1280, 560}) {
        shots.push_back({QStringLiteral("basket-unfinished-payment-%1").arg(width),
                         [everything, width](ToastPresenter &toasts) -> QWidget * {
                             // 5000 cents puts a cash payment of 50.00 on the sale. At 1280 the
                             // panel takes its fixed place at the right; at 560 it fills the till.
                             auto *till = new LineEditorTill(toasts, everything, width, 5000);
                             till->show();
                             pause(50);
                             return till;
                         }});
    }
}

} // namespace vantro::shots
