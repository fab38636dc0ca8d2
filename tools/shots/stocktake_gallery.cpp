// The stocktake screens over a small till of its own (boxes in a temporary folder): the count screen
// at three widths, blind or not, with the changed-quantities banner, and with its loading panel
// (some lines are counted, one scanned so its row is tinted); the start dialog (full and partial)
// over the stocktake list; the list with finished stocktakes of two locations, its filters open at
// the narrow width; and the detail of a completed stocktake.
#include "blocs/general_setting_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/tender.h"
#include "models/user.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "stocktake/stocktake_count_screen.h"
#include "stocktake/stocktake_detail_screen.h"
#include "stocktake/stocktake_manage_screen.h"
#include "stocktake/stocktake_type_screen.h"
#include "stocktake/v_table_stocktake_lines.h"
#include "support/platform_fakes.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace vantro::shots {

namespace {

// Only count is handled in the constructor of StockTakeWorld. The other values go to showOther,
// which singles out detail and listFilters and shows the plain list for the rest.
enum class StockTakeView { count, startFull, startPartial, list, listFilters, detail };

// addStockTakeShots fills this by position, as in {width, blind, banner, loading, view}. The three
// flags in the middle share a type, so swapping or inserting a field would compile and quietly
// give the wrong shots.
struct StockTakeShotOptions {
    int width = 1400;
    bool blind = false;
    bool banner = false;
    bool loading = false;
    StockTakeView view = StockTakeView::count;
};

// Builds a filled till and one stocktake screen in a single widget. The constructor goes from
// boxes to blocs to stocktake to page stack, and pushes the first screen itself. The static
// functions are the later steps, run on the built widget once it is on show, because they need
// focus, key presses or an open dialog.
class StockTakeWorld : public QWidget {
public:
    StockTakeWorld(StockTakeShotOptions options, ToastPresenter &toasts)
        : m_toasts(toasts) {
        // The variable belongs to the whole process, so it is set before the services exist and
        // stays set after this widget is gone.
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // The records go in before the registry is made, so the blocs find a signed-in company,
        // site and user, and the blind setting if asked for, from their first use.
        fill(options);
        // The services get m_quiet, while the screens get m_toasts through the context, so the two
        // sources of toasts stay apart.
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        auto &stocks = m_registry->get<StockTakeBloc>();
        // waitFor blocks until the coroutine has finished, so the current stocktake can be read on
        // the next line.
        QCoro::waitFor(stocks.createFullStockTake());
        auto stockTake = stocks.currentStockTake();
        // A fixed start time replaces the real one, so that shots taken on different days show the
        // same text.
        stockTake->createdAt = QDateTime(QDate(2024, 3, 7), QTime(8, 30, 12));
        stockTake->save();
        const auto lines = stocks.linesOf(*stockTake);
        // The counts go to the first four lines in the order of linesOf, and the other lines stay
        // as they were created. The 0.0 is passed on as a count like the others, not skipped.
        const double counts[] = {12.0, 7.0, 0.0, 24.0};
        for (int i = 0; i < 4 && i < int(lines.size()); ++i)
            QCoro::waitFor(stocks.updateStockTakeLine(stockTake, lines[size_t(i)], counts[i]));
        // The tender is stamped 09:15, some 45 minutes after the stocktake's start at 08:30:12,
        // and is in its box before the count screen is built.
        if (options.banner) {
            auto tender = std::make_shared<Tender>();
            tender->guid = QStringLiteral("t1");
            tender->updatedAt = QDateTime(QDate(2024, 3, 7), QTime(9, 15));
            m_database.box<Tender>(QStringLiteral("tenderBox")).add(tender);
        }

        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        // The router and the context need each other: the context is built from the router, and
        // the router is then handed the context. Both steps come before the first push, since the
        // screens are constructed with the context.
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        resize(options.width, 900);
        // These views leave early, so screen stays null for them, and scanned and refused can only
        // follow a count view.
        if (options.view != StockTakeView::count) {
            showOther(options, stocks, stockTake);
            return;
        }
        screen = new StockTakeCountScreen(
            *m_context, [] {}, [] {}, [](const std::shared_ptr<StockTake> &) {});
        m_router->push(screen);
        if (options.loading)
            screen->setLoading(true);
    }

    // The count finished as Complete leaves it, earlier stocktakes of both locations, and the
    // screen of the view.
    void showOther(const StockTakeShotOptions &options, StockTakeBloc &stocks,
                   std::shared_ptr<StockTake> stockTake) {
        // The bloc finishes the stocktake first. The status, the sync marks and the time are set
        // by hand afterwards, so they hold whatever the bloc wrote, and save then stores them.
        QCoro::waitFor(stocks.finaliseStockTake(stockTake));
        stockTake->status = kStockTakeComplete;
        stockTake->isSynced = stockTake->isUploaded = true;
        stockTake->updatedAt = QDateTime(QDate(2024, 3, 7), QTime(10, 2, 45));
        stockTake->save();
        // The sites are guids from fill, and day is a day of the month whose month is worked out
        // below. The totals cover a shortfall (140 against 62, so 78 short), an exact match (96
        // and 96) and a surplus (240 against 233, so 7 over).
        const struct {
            const char *site;
            qint64 status;
            qint64 type;
            int day;
            double expected;
            double actual;
        } earlier[] = {{"s1", 2, 1, 5, 140.0, 62.0},
                       {"s2", 1, 0, 3, 812.0, 798.5},
                       {"s1", 1, 1, 1, 96.0, 96.0},
                       {"s2", 3, 0, 28, 410.0, 402.0},
                       {"s1", -1, 2, 26, 233.0, 240.0}};
        int n = 0;
        for (const auto &row : earlier) {
            auto record = std::make_shared<StockTake>();
            // n goes up here and is used again for the minutes below, so the first record is
            // earlier1 at 16:06:12 and the fifth is earlier5 at 16:10:12.
            record->guid = QStringLiteral("earlier%1").arg(++n);
            record->sguid = QString::fromLatin1(row.site);
            record->status = row.status;
            record->type = row.type;
            record->expected = row.expected;
            record->actual = row.actual;
            // Days above 20 fall in February and the others in March: 28 gives 28 February and 5
            // gives 5 March. All of them thus lie before the current stocktake of 7 March, and the
            // rows run from newest to oldest.
            record->updatedAt = QDateTime(QDate(2024, row.day > 20 ? 2 : 3, row.day), QTime(16, 5 + n, 12));
            record->isSynced = record->isUploaded = true;
            // The record goes straight into the box without the bloc's create step, and no lines
            // are added for it here. The detail view therefore opens the counted stocktake and not
            // one of these.
            stocks.stockTakeBox().add(record);
        }
        if (options.view == StockTakeView::detail) {
            m_router->push(new StockTakeDetailScreen(
                *m_context, stockTake, [] {}, [] {}));
            return;
        }
        auto *list = new StockTakeManageScreen(
            *m_context, [] {}, [] {}, [](const std::shared_ptr<StockTake> &) {});
        m_router->push(list);
        // This is a toggle, so it opens the filters only because the new screen starts with them
        // closed.
        if (options.view == StockTakeView::listFilters)
            list->toggleFilters();
    }

    // The start dialog over the list once the window is up.
    static QWidget *withStartDialog(QWidget *built, bool partial) {
        // The cast is unchecked: the builder paired with this step in the shot must return a
        // StockTakeWorld. The same goes for scanned and refused.
        auto *world = static_cast<StockTakeWorld *>(built);
        showStocktakeTypeModal(world->m_stack->currentWidget(), *world->m_context, [] {});
        // The dialog gets time to come up before topDialog looks for it.
        pause(400);
        // The dialog starts on the full type, so one toggle gives the partial one. If no layer or
        // dialog is found, nothing is toggled and the shot goes on.
        if (DialogLayer *layer = topDialog(world))
            if (auto *dialog = layer->findChild<StocktakeTypeScreen *>(); dialog && partial)
                dialog->toggleStocktakeType();
        pause(50);
        return world;
    }
    // The stack goes first because its screens were built on the context, router and registry.
    // Left to QWidget's own destructor, it would be deleted after the members, and the screens
    // would outlive what they refer to.
    ~StockTakeWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    // Set for the count view only. scanned and refused use it without a null check.
    StockTakeCountScreen *screen = nullptr;

    // A scan of the second line once the window is up, so that its row shows tinted.
    static QWidget *scanned(QWidget *built) {
        auto *world = static_cast<StockTakeWorld *>(built);
        // Keyboard focus takes effect only in the active window, so this comes before setFocus.
        QApplication::setActiveWindow(world);
        world->screen->table().view()->setFocus();
        // The keys go to the table and not to a field, as from a scanner that types the code and
        // ends with Return. The code is the sku of Brown Bread in fill, so changing it there
        // breaks this step.
        QTest::keyClicks(world->screen->table().view(), QStringLiteral("BRD-002"));
        QTest::keyClick(world->screen->table().view(), Qt::Key_Return);
        pause(50);
        return world;
    }

    // A count the rule refuses on the second line: its message under its field, its row grown to
    // hold it above the next rows.
    static QWidget *refused(QWidget *built) {
        auto *world = static_cast<StockTakeWorld *>(built);
        QApplication::setActiveWindow(world);
        VTableStockTakeLines &table = world->screen->table();
        // The field is looked up by the guid of the line, so the table needs at least two lines.
        // If there is no field for it, nothing is typed and the shot shows the plain count.
        if (VTextFieldBase *field = table.quantityField(table.lines().at(1)->guid.value_or(QString()))) {
            field->setFocus();
            // Typing must replace the count already there: a field holding 7 would otherwise
            // become something like 7-5 instead of -5.
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("-5"));
            QTest::keyClick(field, Qt::Key_Return);
        }
        pause(50);
        return world;
    }

private:
    // Writes the records straight into the boxes, linked by guid: products to the company and a
    // category, on-hand quantities to a product and a site. Everything has a fixed guid, which the
    // constructor and showOther rely on.
    void fill(const StockTakeShotOptions &options) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->name = QStringLiteral("Main Street");
        site->isSignedIn = true;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        // The second site is not signed in and has no stock. It is there for the earlier
        // stocktakes that carry s2.
        auto harbour = std::make_shared<Site>();
        harbour->guid = QStringLiteral("s2");
        harbour->name = QStringLiteral("Harbour Warehouse");
        m_database.box<Site>(QStringLiteral("siteBox")).add(harbour);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->isSignedIn = true;
        user->technician = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        // The setting belongs to site s1, the signed-in one. Without the option no record is
        // written at all, rather than one with another value.
        if (options.blind) {
            auto setting = std::make_shared<GeneralSetting>();
            setting->guid = QStringLiteral("g1");
            setting->sguid = QStringLiteral("s1");
            setting->setting = QStringLiteral("blind_stocktake");
            setting->value = QStringLiteral("1");
            setting->active = 1;
            m_database.box<GeneralSetting>(QStringLiteral("generalSettingBox")).add(setting);
        }
        const char *colours[] = {"4CAF50", "2196F3", "FF9800"};
        for (int i = 0; i < 3; ++i) {
            auto category = std::make_shared<VCategory>();
            category->guid = QStringLiteral("cat%1").arg(i);
            category->name = QStringLiteral("Category %1").arg(i);
            category->color = QString::fromLatin1(colours[i]);
            m_database.box<VCategory>(QStringLiteral("categoryBox")).add(category);
        }
        const char *names[] = {"Apple Juice 1L",
                               "Brown Bread",
                               "Cheddar Cheese 400g",
                               "Dried Mango Slices",
                               "Espresso Beans 1kg",
                               "Free Range Eggs (18)",
                               "Karoo Provisions T-Shirt - Medium / Charcoal",
                               "Honey Squeeze Bottle",
                               "Instant Oats",
                               "Jasmine Rice 2kg",
                               "Kale Chips",
                               "Lemonade 2L"};
        // The skus match the names by position, and the loop below runs to 12, so both arrays must
        // keep twelve entries.
        const char *skus[] = {"APJ-001", "BRD-002", "CHE-003", "MNG-004", "ESP-005", "EGG-006",
                              "YOG-007", "HON-008", "OAT-009", "RCE-010", "KAL-011", "LEM-012"};
        for (int i = 0; i < 12; ++i) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("p%1").arg(i);
            product->cguid = QStringLiteral("c1");
            product->name = QString::fromUtf8(names[i]);
            product->sku = QString::fromLatin1(skus[i]);
            product->type = 1;
            product->isPhysical = 1;
            product->live = QStringLiteral("1");
            // The remainder deals the products out in turn, so each of the three categories gets
            // four: products 0, 3, 6 and 9 go to cat0.
            product->categoryGuid = QStringLiteral("cat%1").arg(i % 3);
            m_database.box<Product>(QStringLiteral("productBox")).add(product);
            auto onhand = std::make_shared<Onhand>();
            onhand->sguid = QStringLiteral("s1");
            onhand->productGuid = product->guid;
            // This gives varied quantities that are the same on each run: product 2 gets 6 + 14 =
            // 20, and product 3 gets 6 + 21 % 19 = 8. They lie between 6 and 24, so none is zero.
            onhand->onhandQty = double(6 + (i * 7) % 19);
            m_database.box<Onhand>(QStringLiteral("onhandBox")).add(onhand);
        }
    }

    ToastPresenter &m_toasts;
    // The order of the members matters. The folder is declared before the database and the fakes
    // that use its path, so it is made before them and removed after them.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    // These are pointers because they can only be built in the constructor's body, once the boxes
    // are open and filled.
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
};

} // namespace

// Adds the shots in groups: a name, a function that builds the widget and, where needed, a step to
// run on it afterwards. The lambdas run after the loops have moved on, so they capture width and
// the flags by value.
void addStockTakeShots(std::vector<Shot> &shots) {
    for (const int width : screenWidths()) {
        for (const bool blind : {false, true}) {
            // A blind shot 560 wide is named stocktake-count-560-blind, and the open one has no
            // suffix. The scan step runs for both.
            shots.push_back({QStringLiteral("stocktake-count-%1%2").arg(width).arg(blind ? "-blind" : ""),
                             [width, blind](ToastPresenter &toasts) -> QWidget * {
                                 return new StockTakeWorld({width, blind, false, false}, toasts);
                             },
                             &StockTakeWorld::scanned});
        }
    }
    for (const int width : {1280, 560}) {
        shots.push_back({QStringLiteral("stocktake-count-refused-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             return new StockTakeWorld({width, false, false, false}, toasts);
                         },
                         &StockTakeWorld::refused});
    }
    for (const int width : screenWidths()) {
        shots.push_back({QStringLiteral("stocktake-count-banner-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             return new StockTakeWorld({width, false, true, false}, toasts);
                         }});
    }
    shots.push_back({QStringLiteral("stocktake-count-loading"), [](ToastPresenter &toasts) -> QWidget * {
                         return new StockTakeWorld({1400, false, false, true}, toasts);
                     }});
    // The world is built with the plain list, and the dialog is opened over it in the later step.
    // Two widths and two types make four shots, such as stocktake-start-partial-600.
    for (const int width : {1000, 600}) {
        for (const bool partial : {false, true}) {
            shots.push_back(
                {QStringLiteral("stocktake-start-%1-%2").arg(partial ? "partial" : "full").arg(width),
                 [width](ToastPresenter &toasts) -> QWidget * {
                     return new StockTakeWorld({width, false, false, false, StockTakeView::list}, toasts);
                 },
                 [partial](QWidget *built) { return StockTakeWorld::withStartDialog(built, partial); }});
        }
    }
    for (const int width : screenWidths({1000})) {
        // Only the 560 width opens the filters. The name does not show this, as both kinds are
        // called stocktake-list with the width.
        const auto view = width == 560 ? StockTakeView::listFilters : StockTakeView::list;
        shots.push_back({QStringLiteral("stocktake-list-%1").arg(width),
                         [width, view](ToastPresenter &toasts) -> QWidget * {
                             return new StockTakeWorld({width, false, false, false, view}, toasts);
                         }});
    }
    for (const int width : screenWidths()) {
        shots.push_back(
            {QStringLiteral("stocktake-detail-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 return new StockTakeWorld({width, false, false, false, StockTakeView::detail}, toasts);
             }});
    }
}

} // namespace vantro::shots
