// The suppliers list (pictures and initials at four widths, and empty) and the supplier editor
// (new and stored, at three widths), over a small till of their own (boxes in a temporary folder)
// and the stand-in back end, which serves the suppliers' pictures. The shots are taken before the
// refresh's 2-second pause ends.
#include "blocs/community_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/page_stack.h"
#include "components/picker_images.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "support/event_wait.h"
#include "models/community.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/record_types.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "suppliers/supplier_editor_screen.h"
#include "suppliers/suppliers_manage_screen.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QBuffer>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// A square picture: a coloured ground with a lighter disc, as a logo might be.
QByteArray supplierPicture(const QColor &ground) {
    QImage image(160, 160, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the ground is filled before anything is drawn.
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground.lighter(150));
    painter.drawEllipse(QRect(40, 30, 80, 80));
    painter.setBrush(ground.darker(130));
    // The darker band covers the bottom quarter, from 120 to 160, and stays clear of the disc,
    // which ends at 110. Both shades come from the ground colour, so one argument sets the whole
    // picture.
    painter.drawRect(QRect(0, 120, 160, 40));
    // The painter must let go of the image before it is saved, so that the drawing is complete.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded in memory, and save needs a device that is already open for writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Holds a till with its own back end and an empty page stack. Unlike a widget that picks its
// screen while being built, it waits for openList or openEditor to push one, and
// whenPicturesArrived then holds the shot until the pictures are settled.
class SuppliersWorld : public QWidget {
public:
    SuppliersWorld(bool withSuppliers, int width, ToastPresenter &toasts)
        : m_toasts(toasts) {
        // The back end answers, so the list shows Import and Export to the technician.
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), test::Answer::json(200, "{}"));
        // The picture names in the rows of fill must match these two paths, since the addresses
        // are put together there from the same file names.
        m_backend.route(
            QStringLiteral("GET"), QStringLiteral("/pictures/karoo.png"),
            test::Answer{
                test::Answer::Kind::reply, 200, supplierPicture(QColor(0xC0, 0x6A, 0x2B)), "image/png", {}});
        m_backend.route(
            QStringLiteral("GET"), QStringLiteral("/pictures/blue-crane.png"),
            test::Answer{
                test::Answer::Kind::reply, 200, supplierPicture(QColor(0x2E, 0x6F, 0x95)), "image/png", {}});
        // The folder and the record adapters are set before the boxes are opened, and fill runs
        // before the registry, so the blocs start on complete data.
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        fill(withSuppliers);
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        // The router gets the context only now because the context was built from the router. No
        // screen may be pushed before this line.
        m_router->setContext(m_context.get());
        resize(width, 760);
    }
    ~SuppliersWorld() override {
        // Deletes the screens while the context, router and registry they were built on still
        // exist. As a child widget the stack would otherwise be deleted only after those members.
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    void openList() { m_router->push(new SuppliersManageScreen(*m_context, {}, {})); }
    // A null supplier opens the editor for a new one. The stored one is found by its name in fill,
    // so if that name changes, the stored shot turns into a new-supplier shot without an error.
    void openEditor(bool stored) {
        std::shared_ptr<Community> supplier;
        if (stored)
            for (const auto &each : m_registry->get<CommunityBloc>().communityBox().values())
                if (each->name == QLatin1String("Karoo Farm Produce"))
                    supplier = each;
        m_router->push(new SupplierEditorScreen(
            *m_context, supplier, [] {}, [] {}));
    }
    // Waits (a while at most) until every picture on show has arrived.
    QWidget *whenPicturesArrived() {
        // The addresses are taken one after another, each for up to 3000 ms. A picture that has
        // failed also ends its wait, since only the loading state keeps it going. The result is
        // dropped, so a timeout still lets the shot be taken.
        for (const QString &address : m_pictures)
            (void)test::waitFor(
                [&] {
                    return PickerImageCache::shared().request(address) != PickerImageCache::State::loading;
                },
                3000);
        // The cache having a picture does not mean it is painted yet, so the widgets get a moment
        // to draw it. With no addresses this pause is the whole wait.
        pause(300);
        return this;
    }

private:
    void fill(bool withSuppliers) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->isSignedIn = true;
        user->technician = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        m_database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        // The empty list still needs the company, user and configuration above. The customer at
        // the end is left out as well, so the box of communities stays empty.
        if (!withSuppliers)
            return;
        struct Row {
            const char *name;
            const char *fname;
            const char *sname;
            const char *picture;
            bool live;
        };
        // The rows cover the cases the list has to draw: a picture or none (null), a name too long
        // for one line at narrow widths, an empty sname, and one row that is not live.
        const Row rows[] = {
            {"Karoo Farm Produce", "Anna", "Botha", "karoo.png", true},
            {"Blue Crane Dairy", "Sipho", "Dlamini", "blue-crane.png", true},
            {"Cape Bakery Supplies", "Thandi", "Naidoo", nullptr, true},
            {"Umhlanga Spice Company of Fine Blends, Rubs and Marinades for the Trade", "Priya", "Govender",
             nullptr, true},
            {"Highveld Packaging", "Johan", "van der Merwe", nullptr, false},
            {"Mountain Roast Coffee", "Lerato", "", nullptr, true},
        };
        int i = 0;
        for (const Row &row : rows) {
            auto supplier = std::make_shared<Community>();
            // i goes up here, so the values below are one ahead of the guid: the first supplier is
            // sup-0 but gets 11 as its street number, and its padded numbers end in 01.
            supplier->guid = QStringLiteral("sup-%1").arg(i++);
            supplier->cguid = company->guid;
            supplier->type = QStringLiteral("1");
            supplier->name = QString::fromUtf8(row.name);
            supplier->fname = QString::fromUtf8(row.fname);
            supplier->sname = QString::fromUtf8(row.sname);
            supplier->email = QStringLiteral("orders@%1.example").arg(i);
            supplier->number = QStringLiteral("021 555 01%1").arg(i, 2, 10, QLatin1Char('0'));
            supplier->taxReference = QStringLiteral("40001112%1").arg(i, 2, 10, QLatin1Char('0'));
            supplier->address1 = QStringLiteral("%1 Voortrekker Road").arg(10 + i);
            supplier->city = QStringLiteral("Beaufort West");
            supplier->states = QStringLiteral("Western Cape");
            supplier->zip = QStringLiteral("6970");
            supplier->countryCode = QStringLiteral("ZA");
            supplier->live = row.live ? QStringLiteral("1") : QStringLiteral("0");
            // The back end's base address is known only at run time, so the full address is made
            // here. It is also kept in m_pictures, which is the list whenPicturesArrived goes
            // through.
            if (row.picture) {
                const QString address =
                    m_backend.baseUrl() + QStringLiteral("/pictures/") + QLatin1String(row.picture);
                supplier->imagePath = address;
                m_pictures << address;
            }
            supplier->isSynced = supplier->isUploaded = true;
            supplier->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            m_database.box<Community>(QStringLiteral("communityBox")).add(supplier);
        }
        // A customer shares the box with the suppliers and differs by its type, "0" against their
        // "1". It shows up in the shot if the supplier list stops filtering by type.
        auto customer = std::make_shared<Community>();
        customer->guid = QStringLiteral("cu-1");
        customer->type = QStringLiteral("0");
        customer->name = QStringLiteral("A Customer");
        customer->isSynced = customer->isUploaded = true;
        customer->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        m_database.box<Community>(QStringLiteral("communityBox")).add(customer);
    }

    ToastPresenter &m_toasts;
    test::FakeBackend m_backend;
    // Declared before the database and the fakes, which use its path, so the folder is removed
    // only after both are destroyed.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
    // Filled by fill in the constructor's body and empty without suppliers.
    QStringList m_pictures;
};

// Turns the method into a plain function that a shot can take as its later step. The cast is
// unchecked, so it may only follow a builder that returns a SuppliersWorld.
QWidget *whenReady(QWidget *built) {
    return static_cast<SuppliersWorld *>(built)->whenPicturesArrived();
}

} // namespace

// Each builder makes a new world and pushes one screen, so no shot sees the records or the page
// stack of another. The lambdas copy width and stored because they run after the loops.
void addSupplierShots(std::vector<Shot> &shots) {
    for (const int width : screenWidths({1100, 599})) {
        shots.push_back({QStringLiteral("suppliers-list-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new SuppliersWorld(true, width, toasts);
                             world->openList();
                             return world;
                         },
                         whenReady});
        // No supplier means no picture to wait for, so this shot has no later step.
        shots.push_back({QStringLiteral("suppliers-list-empty-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new SuppliersWorld(false, width, toasts);
                             world->openList();
                             return world;
                         }});
    }
    for (const int width : screenWidths({768})) {
        // Both editors get the filled till, so the new one differs only in the null supplier it is
        // given. The names read like supplier-editor-stored-768.
        for (const bool stored : {false, true}) {
            shots.push_back(
                {QStringLiteral("supplier-editor-%1-%2").arg(stored ? "stored" : "new").arg(width),
                 [width, stored](ToastPresenter &toasts) -> QWidget * {
                     auto *world = new SuppliersWorld(true, width, toasts);
                     world->openEditor(stored);
                     return world;
                 },
                 whenReady});
        }
    }
}

} // namespace vantro::shots
