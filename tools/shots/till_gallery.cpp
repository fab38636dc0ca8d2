// The till page over a small till of its own (boxes in a temporary folder): wide and narrow, with
// and without products and a basket, the favourites in edit mode and the add-favourite sheet.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/company.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/file_opener.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "platform/toasts.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "till/favorites_grid.h"
#include "till/products_and_search.h"
#include "till/till_screen.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// The five small services from here on satisfy PlatformServices without touching the machine: each
// coroutine awaits nothing and returns a default-constructed or empty result, so no shot depends
// on the host it is taken on.
class QuietDevice final : public DeviceInfoService {
public:
    QCoro::Task<DeviceFacts> deviceFacts() override { co_return DeviceFacts{}; }
};
class NoDocuments final : public DocumentsFolder {
public:
    QCoro::Task<QString> path() override { co_return QString(); }
};
class NoOpener final : public FileOpener {
public:
    QCoro::Task<> open(QString) override { co_return; }
};
class NoSaver final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray, QString) override { co_return; }
};
// An empty optional, not an empty byte array, is the answer here, so a caller can tell that no
// image was picked.
class NoImages final : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage() override { co_return std::nullopt; }
};

// A till with its own boxes; the page is its one child, which goes before the stores do.
class TillWorld : public QWidget {
public:
    // Builds the world from the bottom up: boxes, records, stores, router and context, then the
    // page. Each step uses the ones before it, so the order matters. withBasket writes no basket
    // record itself; it adds a signed-in company, site and user. The world is sized here but not
    // shown, which is left to whoever builds it.
    TillWorld(bool withProducts, bool withBasket, int width, ToastPresenter &toasts)
        : m_toasts(toasts) {
        // This changes the environment of the whole process and is not undone, so worlds built
        // later see it too. The address is on the local machine, and it is set before the stores
        // are created.
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        // 3600 * 1000 is 3,600,000 ms, one hour, against pauses of at most half a second in the
        // shots below. The setting is not put back by the destructor.
        tillTimings().fetchDelayMs = 3600 * 1000;
        // The folder and the record adapters are in place before the boxes are initialized, and
        // the boxes before the first add() below.
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // The three records are each marked as signed in. Without this block, as in till-empty,
        // the boxes hold no company, site or user at all.
        if (withBasket) {
            auto company = std::make_shared<Company>();
            company->guid = QStringLiteral("c1");
            company->isSignedIn = true;
            m_database.box<Company>(QStringLiteral("companyBox")).add(company);
            auto site = std::make_shared<Site>();
            site->guid = QStringLiteral("s1");
            site->name = QStringLiteral("Main");
            site->isSignedIn = true;
            m_database.box<Site>(QStringLiteral("siteBox")).add(site);
            auto user = std::make_shared<User>();
            user->guid = QStringLiteral("u1");
            user->fname = QStringLiteral("Thandi");
            user->sname = QStringLiteral("Mokoena");
            user->isSignedIn = true;
            m_database.box<User>(QStringLiteral("userBox")).add(user);
        }
        // The catalogue is written before the registry is created over the same database, so the
        // stores never see it half filled.
        if (withProducts)
            fill();
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(ScreenContext{*m_registry, *m_router, m_toasts, m_platform});
        // The router receives a plain pointer and the world keeps the ownership. The destructor
        // resets the router while m_context still exists.
        m_router->setContext(m_context.get());
        m_till = new TillScreen(*m_context);
        m_router->push(m_till);
        resize(width, 760);
    }
    // The stack is deleted by hand because Qt would otherwise delete it as a child in the QWidget
    // destructor, which runs after the members of this class are gone. The page would then outlive
    // the registry, the database and the services it was built on.
    ~TillWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }
    // The pointer is good only as long as the world, whose destructor takes the page down with the
    // stack.
    TillScreen *till() const { return m_till; }

private:
    // Writes three categories and eight products. It needs initialized boxes and must run once per
    // world, as a second run would add the same guids again.
    void fill() {
        // Each row is guid, name and colour, the colour being six hex digits without a leading
        // "#".
        const char *categories[][3] = {{"cat-1", "Coffee", "795548"}, {"cat-2", "Bakery", "FF9800"},
                                       {"cat-3", "Cold drinks", "2196F3"}};
        for (const auto &row : categories) {
            auto category = std::make_shared<VCategory>();
            category->guid = QString::fromLatin1(row[0]);
            category->name = QString::fromLatin1(row[1]);
            category->color = QString::fromLatin1(row[2]);
            category->live = QStringLiteral("1");
            m_database.box<VCategory>(QStringLiteral("categoryBox")).add(category);
        }
        struct Row {
            const char *name;
            double sell;
            const char *category;
            qint64 type;
            qint64 favourite;
        };
        // The rows mix ordinary products with awkward ones: a price of 0.0, a name too long for a
        // small tile and an empty name. Five carry the distinct favourite values 1 to 5 and three
        // carry 0. Four of the eight belong to cat-2, the category that till-category selects.
        const Row rows[] = {{"Flat white", 32.0, "cat-1", 1, 1},     {"Cappuccino", 34.5, "cat-1", 1, 2},
                            {"Breakfast combo", 0.0, "cat-2", 2, 3}, {"T-Shirt", 180.0, "cat-3", 3, 0},
                            {"Croissant", 22.0, "cat-2", 1, 4},      {"Orange juice with a very long name", 28.0, "cat-3", 1, 5},
                            {"", 12.5, "cat-2", 1, 0},               {"Muffin", 18.0, "cat-2", 1, 0}};
        int i = 0;
        for (const Row &row : rows) {
            auto product = std::make_shared<Product>();
            // The counter gives every product its own guid in table order, from p0 for "Flat
            // white" to p7 for "Muffin".
            product->guid = QStringLiteral("p%1").arg(i++);
            // For an empty name the field is left as the Product constructor made it, while the
            // price of 12.5 is still set.
            if (*row.name)
                product->name = QString::fromLatin1(row.name);
            product->sell = row.sell;
            product->categoryGuid = QString::fromLatin1(row.category);
            product->type = row.type;
            product->favourite = row.favourite;
            product->live = QStringLiteral("1");
            m_database.box<Product>(QStringLiteral("productBox")).add(product);
        }
    }

    // Only a reference is kept, so the presenter handed to the builder has to outlive the world.
    ToastPresenter &m_toasts;
    // Declared before the database so that it is destroyed after it: the temporary folder is
    // removed only once the database object is gone.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    QuietDevice m_deviceService;
    DeviceInfo m_deviceInfo{m_deviceService};
    NoImages m_images;
    NoSaver m_saver;
    NoDocuments m_documents;
    NoOpener m_opener;
    // Members are initialized in the order of declaration, so the five services passed here must
    // stay above this line.
    PlatformServices m_platform{m_deviceInfo, m_images, m_saver, m_documents, m_opener};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
    TillScreen *m_till = nullptr;
};

} // namespace

// Adds seven shots, four from the table and three with steps of their own. Nothing is built here:
// each builder makes a fresh world when it is called, so no records carry over from one shot to
// another. The world is returned as a plain pointer and not deleted here.
void addTillShots(std::vector<Shot> &shots) {
    const struct {
        const char *name;
        bool products;
        bool basket;
        int width;
    } pages[] = {{"till-wide", true, true, 1400}, {"till-medium", true, true, 1000},
                 {"till-narrow", true, true, 900}, {"till-empty", false, false, 1400}};
    for (const auto &page : pages) {
        // The row is captured by copy because the table is a local that is gone by the time the
        // builder runs. Its name points to a string literal, which stays valid.
        shots.push_back({QString::fromLatin1(page.name), [page](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new TillWorld(page.products, page.basket, page.width, toasts);
                             pause(50);
                             return world;
                         }});
    }
    shots.push_back({QStringLiteral("till-category"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new TillWorld(true, true, 1400, toasts);
                         // The category is chosen before show(), so the page is laid out with the
                         // selection already made.
                         world->till()->productPanel()->selectCategoryGuid(QStringLiteral("cat-2"));
                         world->show();
                         pause(300); // the grid lays its tiles out after the resize
                         return world;
                     }});
    shots.push_back({QStringLiteral("till-favourites-edit"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new TillWorld(true, true, 1400, toasts);
                         world->till()->productPanel()->favoritesGrid()->setEditing(true);
                         world->show();
                         pause(300);
                         return world;
                     }});
    shots.push_back({QStringLiteral("till-favourite-sheet"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new TillWorld(true, true, 1400, toasts);
                         world->show();
                         FavoritesGrid *grid = world->till()->productPanel()->favoritesGrid();
                         grid->setEditing(true);
                         // The button is found by its object name after edit mode is on.
                         // mouseClick() sends real mouse events to the middle of the widget, which
                         // is why the world is shown first.
                         QTest::mouseClick(grid->findChild<QWidget *>(QStringLiteral("favoritesAdd")), Qt::LeftButton);
                         pause(500); // the sheet slides in
                         return world;
                     }});
}

} // namespace vantro::shots
