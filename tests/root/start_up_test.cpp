// Start-up: the boxes with their recovery, the three displays, the registry, the title and routes.
#include "blocs/store_registry.h"
#include "blocs/tax_type_bloc.h"
#include "db/box.h"
#include "db/box_database.h"
#include "db/box_format.h"
#include "models/basket.h"
#include "models/brand.h"
#include "models/check_sum.h"
#include "models/company.h"
#include "models/product.h"
#include "models/site.h"
#include "models/user.h"
#include "models/receipt_printer.h"
#include "models/record_types.h"
#include "models/tax_type.h"
#include "models/tender.h"
#include "platform/errors.h"
#include "root/main_screen.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/tab_navigator.h"
#include "shell_test_fixture.h"
#include "till/till_screen.h"
#include "support/file_size_limit.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace vantro;

namespace {

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One frame whose check value is right but whose value uses a reserved type byte: the box cannot
// be decoded, so opening it fails (a damaged tail would only be cut off).
QByteArray undecodableFrame() {
    QByteArray frame(4, '\0');
    frame.append(char(db::format::IntegerKey));
    frame.append(QByteArray(4, '\0'));
    frame.append(char(13));
    frame.append(QByteArray(4, '\0'));
    qToLittleEndian<quint32>(quint32(frame.size()), frame.data());
    const quint32 check = db::frameChecksum(frame.constData(), frame.size() - 4);
    qToLittleEndian<quint32>(check, frame.data() + frame.size() - 4);
    return frame;
}

QStringList recoveryFolders(const QString &dataFolder) {
    return QDir(QDir(dataFolder).filePath(QStringLiteral("recovery")))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

class StartUpTest : public test::ShellTest {
protected:
    // A company saved in the company box, the way a till that ran before left it (with a file for
    // every box); `more` completes the company and stores what else the till held.
    void storeCompany(const std::function<void(db::BoxDatabase &, Company &)> &more = {}) {
        db::BoxDatabase earlier;
        earlier.setDirectory(path());
        registerRecordAdapters(earlier.registry());
        initializeBoxes(earlier);
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->name = QStringLiteral("Corner Shop");
        if (more)
            more(earlier, *company);
        earlier.box<Company>(QStringLiteral("companyBox")).add(company);
    }

    void writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(StartUpTest, FirstStartOpensEveryBoxEmptyAndShowsTheSignInRoute) {
    AppRoot &root = startShell();
    ASSERT_EQ(root.state(), AppRoot::State::Ready);
    ASSERT_EQ(shellBoxes().size(), 41u);
    for (const ShellBox &box : shellBoxes())
        EXPECT_TRUE(root.database().isBoxOpen(QLatin1String(box.name))) << box.name;
    EXPECT_TRUE(recoveryFolders(path()).isEmpty());
    EXPECT_FALSE(log.lines().join(u'\n').contains(QStringLiteral("recover")));

    EXPECT_EQ(router(root).routeNames(), QStringList{QStringLiteral("/sign-in")});
    EXPECT_EQ(router(root).top()->objectName(), QStringLiteral("SignInScreen"));
    EXPECT_EQ(root.component()->rootStack().currentWidget(), router(root).top());
    EXPECT_EQ(host.mainWindow().windowTitle(), QStringLiteral("Vantro 2.0"));
    // The production flavour reports the page that came to the top.
    EXPECT_TRUE(fileBytes(filePath(QStringLiteral("analytics.jsonl"))).contains("\"screen\":\"/sign-in\""));
}

// A till that was signed in when it closed goes on from the sign-in screen to the loading screen
// at once, with the window on the screen, before the other boxes have all been read: the loading
// reads them (each waited for), and the App comes to the ready state.
TEST_F(StartUpTest, ASignedInTillResumesIntoLoadingWhileTheLaterBoxesOpen) {
    storeCompany([](db::BoxDatabase &earlier, Company &company) {
        company.OnBoarded = 1;
        company.isSignedIn = true;
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->cguid = QStringLiteral("c-1");
        site->isSignedIn = true;
        earlier.box<Site>(QStringLiteral("siteBox")).add(site);
        // A used till keeps the users who signed out before the one still signed in.
        for (const bool signedIn : {false, true}) {
            auto user = std::make_shared<User>();
            user->guid = signedIn ? QStringLiteral("u-2") : QStringLiteral("u-1");
            user->cguid = QStringLiteral("c-1");
            user->isSignedIn = signedIn;
            earlier.box<User>(QStringLiteral("userBox")).add(user);
        }
        auto stamps = std::make_shared<CheckSum>();
        stamps->cguid = QStringLiteral("c-1");
        stamps->sguid = QStringLiteral("s-1");
        earlier.box<CheckSum>(QStringLiteral("checkSumBox")).add(stamps);
    });
    // On the screen but not drawn yet (as a window whose first frame is late): nothing waits for a
    // paint.
    host.mainWindow().show();
    host.mainWindow().setUpdatesEnabled(false);
    AppRoot &root = startShell();
    host.mainWindow().setUpdatesEnabled(true);
    ASSERT_TRUE(test::waitFor([&root] { return root.state() == AppRoot::State::Ready; }, 20000));
    ASSERT_NE(root.component(), nullptr);
    EXPECT_TRUE(test::waitFor([&] { return router(root).routeNames().contains(QStringLiteral("/loading")); }, 20000))
        << router(root).routeNames().join(u' ').toStdString();
    const QString lines = log.lines().join(u'\n');
    EXPECT_FALSE(lines.contains(QStringLiteral("is not open"))) << lines.toStdString();
}

// A box that the sign-in reads fails before the sign-in screen shows; any other once it shows, and
// the screen is made again. Either way only the file of the box that failed moves (marked as moved
// whole), every box opens, and the others keep their records.
class CorruptBoxTest : public StartUpTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CorruptBoxTest, MovesOnlyTheFailedBoxIntoARecoveryFolder) {
    const QString corrupt = QString::fromLatin1(GetParam());
    storeCompany([](db::BoxDatabase &earlier, Company &) {
        auto tender = std::make_shared<Tender>();
        tender->guid = QStringLiteral("t-1");
        tender->basketGuid = QStringLiteral("b-1");
        tender->amount = 26.0;
        earlier.box<Tender>(QStringLiteral("tenderBox")).add(tender);
    });
    const QByteArray undecodable = undecodableFrame();
    if (corrupt == QLatin1String("tenderbox.box")) {
        // A tender before the frame that cannot be decoded: the moved box reads it back.
        QFile file(filePath(corrupt));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(undecodable);
    } else {
        writeFile(corrupt, undecodable);
    }
    const QByteArray corruptFile = fileBytes(filePath(corrupt));

    AppRoot &root = startShell();
    ASSERT_TRUE(test::waitFor([&root] { return root.state() == AppRoot::State::Ready; }, 20000));

    const QStringList folders = recoveryFolders(path());
    ASSERT_EQ(folders.size(), 1);
    const QDir moved(filePath(QStringLiteral("recovery/") + folders.first()));
    EXPECT_EQ(fileBytes(moved.filePath(corrupt)), corruptFile);
    EXPECT_EQ(moved.entryList({QStringLiteral("*.box")}, QDir::Files), QStringList{corrupt});
    EXPECT_TRUE(moved.exists(QFileInfo(corrupt).completeBaseName() + QStringLiteral(".moved")));

    const bool companyLost = corrupt == QLatin1String("companybox.box");
    EXPECT_EQ(root.database().box<Company>(QStringLiteral("companyBox")).isEmpty(), companyLost);
    EXPECT_EQ(root.database().box<Tender>(QStringLiteral("tenderBox")).length(), 1)
        << "kept, or read back from the moved file";
    const QString lines = log.lines().join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Opening the local database failed, trying to recover: ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Moved the box files to ") + moved.path()));
    EXPECT_FALSE(lines.contains(QStringLiteral("Failed to clear box")));
    for (const ShellBox &box : shellBoxes())
        EXPECT_TRUE(root.database().isBoxOpen(QLatin1String(box.name))) << box.name;
}

INSTANTIATE_TEST_SUITE_P(SignInAndLater, CorruptBoxTest,
                         ::testing::Values("companybox.box", "tenderbox.box", "basketlinebox.box"));

// A product box cut at a damaged frame loses the products after it while the change stamps still
// match the back end's: the stamps of the kinds it holds go (the next load fetches them whole), the
// whole file is kept in the recovery folder, and the screen says so.
TEST_F(StartUpTest, ACutBoxIsKeptTheScreenSaysSoAndItsKindsAreFetchedWhole) {
    const QDateTime stamp(QDate(2026, 3, 1), QTime(9, 0));
    storeCompany([&](db::BoxDatabase &earlier, Company &) {
        for (int i = 0; i < 3; ++i) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("p-%1").arg(i);
            product->name = QStringLiteral("Double Espresso");
            earlier.box<Product>(QStringLiteral("productBox")).add(product);
        }
        auto stamps = std::make_shared<CheckSum>();
        stamps->cguid = QStringLiteral("c-1");
        stamps->products = stamp;
        stamps->variants = stamp;
        stamps->brands = stamp;
        earlier.box<CheckSum>(QStringLiteral("checkSumBox")).add(stamps);
    });
    const QString productFile = filePath(QStringLiteral("productbox.box"));
    QByteArray bytes = fileBytes(productFile);
    ASSERT_FALSE(bytes.isEmpty());
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04);
    writeFile(QStringLiteral("productbox.box"), bytes);

    AppRoot &root = startShell();
    ASSERT_TRUE(test::waitFor([&root] { return root.state() == AppRoot::State::Ready; }, 20000));

    const QStringList folders = recoveryFolders(path());
    ASSERT_EQ(folders.size(), 1);
    const QString kept = filePath(QStringLiteral("recovery/") + folders.first() + QStringLiteral("/productbox.box"));
    EXPECT_EQ(fileBytes(kept), bytes);
    EXPECT_LT(root.database().box<Product>(QStringLiteral("productBox")).length(), 3);
    const auto stamps = root.database().box<CheckSum>(QStringLiteral("checkSumBox")).values();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_FALSE(stamps.front()->products.has_value());
    EXPECT_FALSE(stamps.front()->variants.has_value());
    EXPECT_EQ(stamps.front()->brands, stamp) << "a kind of a box that was not cut keeps its stamp";

    QLabel *title = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            title = host.mainWindow().findChild<QLabel *>(QStringLiteral("toastTitle"));
            return title != nullptr;
        },
        20000));
    EXPECT_EQ(title->text(), QStringLiteral("Damaged Local Data"));
    const auto *message = host.mainWindow().findChild<QLabel *>(QStringLiteral("toastMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QFileInfo(kept).absolutePath())) << message->text().toStdString();
}

// The notice names what the damaged boxes hold and gives the advice that fits each: the sales
// advice for a box of selling, "fetched again" for a kind that the back end keeps, and a check for
// what nothing fetches again. Each box holds three records of one size; a byte flipped in the
// middle of its file damages the second, and the third is read back.
struct NoticeCase {
    const char *name;
    std::vector<QString> boxes; // the lower-cased names of the boxes damaged
    const char *text;           // %1: the folders of the kept copies
};

void PrintTo(const NoticeCase &c, std::ostream *out) {
    *out << c.name;
}

class DamagedBoxNoticeTest : public StartUpTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(DamagedBoxNoticeTest, SaysWhatWasDamagedAndWhatToDo) {
    const NoticeCase &c = GetParam();
    storeCompany([&c](db::BoxDatabase &earlier, Company &) {
        for (const QString &box : c.boxes) {
            for (int i = 1; i <= 3; ++i) {
                const QString guid = QStringLiteral("guid-%1").arg(i);
                if (box == QLatin1String("basketbox")) {
                    auto sale = std::make_shared<Basket>();
                    sale->guid = guid;
                    sale->status = 3;
                    sale->documentNumber = QStringLiteral("S-A%1").arg(i);
                    earlier.box<Basket>(QStringLiteral("basketBox")).add(sale);
                } else if (box == QLatin1String("tenderbox")) {
                    auto tender = std::make_shared<Tender>();
                    tender->guid = guid;
                    tender->basketGuid = QStringLiteral("b-1");
                    tender->amount = 26.0;
                    earlier.box<Tender>(QStringLiteral("tenderBox")).add(tender);
                } else if (box == QLatin1String("brandbox")) {
                    auto brand = std::make_shared<Brand>();
                    brand->guid = guid;
                    brand->name = QStringLiteral("Karoo Roasters");
                    earlier.box<Brand>(QStringLiteral("brandBox")).add(brand);
                } else if (box == QLatin1String("receiptprinterbox")) {
                    auto printer = std::make_shared<ReceiptPrinter>();
                    printer->guid = guid;
                    printer->description = QStringLiteral("Front counter");
                    earlier.box<ReceiptPrinter>(QStringLiteral("receiptPrinterBox")).add(printer);
                } else {
                    FAIL() << box.toStdString();
                }
            }
        }
    });
    for (const QString &box : c.boxes) {
        QByteArray bytes = fileBytes(filePath(box + QStringLiteral(".box")));
        ASSERT_FALSE(bytes.isEmpty());
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04);
        writeFile(box + QStringLiteral(".box"), bytes);
    }

    AppRoot &root = startShell();
    ASSERT_TRUE(test::waitFor([&root] { return root.state() == AppRoot::State::Ready; }, 20000));
    QLabel *title = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            title = host.mainWindow().findChild<QLabel *>(QStringLiteral("toastTitle"));
            return title != nullptr;
        },
        20000));
    EXPECT_EQ(title->text(), QStringLiteral("Damaged Local Data"));
    // The copies in the order of the cuts, by box name.
    std::vector<QString> boxes = c.boxes;
    std::sort(boxes.begin(), boxes.end());
    QStringList folders;
    for (const QString &box : boxes)
        for (const QString &folder : recoveryFolders(path()))
            if (const QString kept = filePath(QStringLiteral("recovery/") + folder);
                QFileInfo::exists(kept + u'/' + box + QStringLiteral(".box")) && !folders.contains(kept))
                folders.append(kept);
    ASSERT_EQ(folders.size(), qsizetype(c.boxes.size())) << "a folder of its own for each copy";
    const auto *message = host.mainWindow().findChild<QLabel *>(QStringLiteral("toastMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromUtf8(c.text).arg(folders.join(QStringLiteral(", "))));
}

INSTANTIATE_TEST_SUITE_P(
    BoxKinds, DamagedBoxNoticeTest,
    ::testing::Values(
        NoticeCase{"Sales",
                   {QStringLiteral("basketbox")},
                   "Part of the data on this till was damaged and could not be read: sales. 1 record "
                   "after the damage was read back. A copy of the damaged files was kept in %1. Before "
                   "you cash up, check the open sale and Sales History: complete or give up a sale that "
                   "is not finished, and ring up again a sale that is missing."},
        NoticeCase{"Brands",
                   {QStringLiteral("brandbox")},
                   "Part of the data on this till was damaged and could not be read: brands. 1 record "
                   "after the damage was read back. A copy of the damaged files was kept in %1. The till "
                   "fetches brands again from the back end; a change made on this till and not sent yet "
                   "may need to be made again."},
        NoticeCase{"PaymentsAndBrands",
                   {QStringLiteral("tenderbox"), QStringLiteral("brandbox")},
                   "Part of the data on this till was damaged and could not be read: brands and payments. "
                   "2 records after the damage were read back. A copy of the damaged files was kept in "
                   "%1. Before you cash up, check the open sale and Sales History: complete or give up a "
                   "sale that is not finished, and ring up again a sale that is missing. The till fetches "
                   "brands again from the back end; a change made on this till and not sent yet may need "
                   "to be made again."},
        NoticeCase{"ReceiptPrinters",
                   {QStringLiteral("receiptprinterbox")},
                   "Part of the data on this till was damaged and could not be read: receipt printers. 1 "
                   "record after the damage was read back. A copy of the damaged files was kept in %1. "
                   "Check receipt printers before you go on, and call support if something is missing."}),
    [](const ::testing::TestParamInfo<NoticeCase> &info) { return std::string(info.param.name); });

// A damaged basket box on a full disk: its copy cannot be written, so it is not cut but moved
// aside whole, and the basket box that opens in its place can take nothing. The Till panel says
// that the disk is full and what to do; the copy that failed leaves no folder behind, and the
// moved file holds every byte of the sale.
TEST_F(StartUpTest, ADamagedBasketBoxOnAFullDiskTellsTheTillThatTheDiskIsFull) {
    storeCompany([](db::BoxDatabase &earlier, Company &company) {
        company.OnBoarded = 1;
        company.isSignedIn = true;
        auto cashier = std::make_shared<User>();
        cashier->guid = QStringLiteral("u-1");
        cashier->cguid = QStringLiteral("c-1");
        cashier->isSignedIn = true;
        earlier.box<User>(QStringLiteral("userBox")).add(cashier);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->cguid = QStringLiteral("c-1");
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        earlier.box<Site>(QStringLiteral("siteBox")).add(site);
        for (int i = 1; i <= 6; ++i) {
            auto sale = std::make_shared<Basket>();
            sale->guid = QStringLiteral("b-%1").arg(i);
            sale->status = i == 6 ? 1 : 3;
            sale->documentNumber = QStringLiteral("S-A%1").arg(i);
            earlier.box<Basket>(QStringLiteral("basketBox")).add(sale);
        }
    });
    QByteArray bytes = fileBytes(filePath(QStringLiteral("basketbox.box")));
    ASSERT_FALSE(bytes.isEmpty());
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04);
    writeFile(QStringLiteral("basketbox.box"), bytes);

    QString shown;
    {
        // No file may grow: the disk is full.
        const test::FileSizeLimit full(0);
        AppRoot &root = startShell();
        ASSERT_TRUE(test::waitFor([&root] { return root.state() == AppRoot::State::Ready; }, 20000));
        auto *till = qobject_cast<TillScreen *>(router(root).pushNamed(QStringLiteral("/till")));
        ASSERT_NE(till, nullptr);
        ASSERT_TRUE(test::waitFor(
            [till] { return till->basketState() == TillScreen::BasketState::failed; }, 20000));
        shown = till->basketArea()->findChild<QLabel *>(QStringLiteral("basketMessage"))->text();
    }
    EXPECT_EQ(shown, QStringLiteral("Error loading basket\nThe disk of this till is full. Free space on the "
                                    "till's disk or call support, then restart the till: nothing of the sale "
                                    "was thrown away."))
        << log.lines().join(u'\n').toStdString();
    const QString lines = log.lines().join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Could not keep the damaged box basketbox")))
        << lines.toStdString();
    const QStringList folders = recoveryFolders(path());
    ASSERT_EQ(folders.size(), 1) << folders.join(u' ').toStdString();
    const QDir moved(filePath(QStringLiteral("recovery/") + folders.first()));
    EXPECT_EQ(fileBytes(moved.filePath(QStringLiteral("basketbox.box"))), bytes);
}

TEST_F(StartUpTest, ABoxThatFailsAgainAfterTheRecoveryGivesTheFailedDisplayAndNoStores) {
    const QString tenderFile = db::BoxPaths(path(), QStringLiteral("tenderbox")).box;
    AppOptions options;
    options.boxFileOpener = [tenderFile](const QString &file, db::FileMode mode) {
        if (file == tenderFile)
            throw DbError(QStringLiteral("The disk is unreadable"));
        return db::openPosixBoxFile(file, mode);
    };
    AppRoot &root = startShell(options);

    ASSERT_EQ(root.state(), AppRoot::State::Failed);
    EXPECT_EQ(root.registry(), nullptr);
    EXPECT_EQ(root.component(), nullptr);
    auto *message = root.findChild<QLabel *>(QStringLiteral("failedMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->text(), QStringLiteral("The local database failed to initialise."));
    EXPECT_EQ(recoveryFolders(path()).size(), 1);
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral(
        "Opening the local database failed again after the recovery: The disk is unreadable")));
    // It stays there: nothing tries a third time.
    QTest::qWait(50);
    EXPECT_EQ(root.state(), AppRoot::State::Failed);
    EXPECT_EQ(recoveryFolders(path()).size(), 1);
}

TEST_F(StartUpTest, AStoreIsCreatedAtItsFirstLookUpOnly) {
    AppRoot &root = startShell();
    ASSERT_EQ(root.state(), AppRoot::State::Ready);
    StoreRegistry &registry = *root.registry();
    // The sign-in screen looks up the stores it reads; every other store waits for its first use.
    const auto createdAtStart = registry.createdCount();
    EXPECT_FALSE(registry.isCreated<TaxTypeBloc>());
    EXPECT_TRUE(root.database().box<TaxType>(QStringLiteral("taxTypeBox")).isEmpty());

    TaxTypeBloc &taxTypes = registry.get<TaxTypeBloc>();
    EXPECT_TRUE(registry.isCreated<TaxTypeBloc>());
    EXPECT_EQ(registry.createdCount(), createdAtStart + 1);
    // Created now, it seeds the built-in tax types into its empty box.
    EXPECT_FALSE(root.database().box<TaxType>(QStringLiteral("taxTypeBox")).isEmpty());
    EXPECT_EQ(&registry.get<TaxTypeBloc>(), &taxTypes);
}

struct TitleCase {
    Flavor flavor;
    const char *title;
    bool reportsScreenViews;
};

class WindowTitleTest : public test::ShellTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(WindowTitleTest, FollowsTheFlavour) {
    AppOptions options;
    options.flavor = GetParam().flavor;
    AppRoot &root = startShell(options);
    ASSERT_EQ(root.state(), AppRoot::State::Ready);
    EXPECT_EQ(host.mainWindow().windowTitle(), QString::fromLatin1(GetParam().title));
    // The desktop adds " — " and the display name to a title that does not end with it; as the
    // display name, the title is shown as it stands.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString::fromLatin1(GetParam().title));
    EXPECT_EQ(currentFlavor(), GetParam().flavor);
    // The reporter writes before the page is back with its caller.
    router(root).pushNamed(QStringLiteral("/loading"));
    EXPECT_EQ(fileBytes(filePath(QStringLiteral("analytics.jsonl"))).contains("\"screen\":\"/loading\""),
              GetParam().reportsScreenViews);
}

INSTANTIATE_TEST_SUITE_P(Flavours, WindowTitleTest,
                         ::testing::Values(TitleCase{Flavor::production, "Vantro 2.0", true},
                                           TitleCase{Flavor::qa, "Vantro 2.0 QA", false}));

TEST_F(StartUpTest, NamedRoutesOnTheRootStack) {
    AppRoot &root = startShell();
    ASSERT_EQ(root.state(), AppRoot::State::Ready);
    Router &routes = router(root);
    EXPECT_FALSE(routes.pop()); // the sign-in page is the first page

    routes.pushNamed(QStringLiteral("/loading"));
    EXPECT_EQ(routes.top()->objectName(), QStringLiteral("LoadingScreen"));
    auto *home = qobject_cast<MainScreen *>(routes.replaceNamed(QStringLiteral("/home")));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(routes.routeNames(), QStringList({QStringLiteral("/sign-in"), QStringLiteral("/home")}));
    // "/home" opens the main navigator on the Till tab.
    EXPECT_EQ(home->currentIndex(), 0);
    EXPECT_EQ(home->tabNavigator(0)->root()->objectName(), QStringLiteral("TillScreen"));

    // Back on the Till tab at its root page goes on to the root stack, which pops the navigator.
    EXPECT_TRUE(routes.back());
    EXPECT_EQ(routes.routeNames(), QStringList{QStringLiteral("/sign-in")});
    EXPECT_FALSE(routes.back());

    routes.pushNamed(QStringLiteral("/till/history"));
    routes.replaceAllNamed(QStringLiteral("/sign-out"));
    EXPECT_EQ(routes.routeNames(), QStringList{QStringLiteral("/sign-out")});
    EXPECT_EQ(routes.top()->objectName(), QStringLiteral("SignOutScreen"));
    EXPECT_THROW(routes.pushNamed(QStringLiteral("/nowhere")), ArgumentError);
    EXPECT_EQ(routes.depth(), 1);
    // The sign-out runs to its end before the test's boxes go.
    TRY_COMPARE_WITH_TIMEOUT(routes.routeNames(), QStringList{QStringLiteral("/sign-in")}, 30000);
}

// A second start of the program on the data folder of a till that is running: every box is held
// by the first, which is not damage. Nothing moves, the second says so, and the first writes on.
TEST_F(StartUpTest, ASecondStartOnTheDataFolderOfARunningTillTouchesNothing) {
    storeCompany();
    db::BoxDatabase running;
    running.setDirectory(path());
    registerRecordAdapters(running.registry());
    initializeBoxes(running);
    const QByteArray companyFile = fileBytes(filePath(QStringLiteral("companybox.box")));

    AppRoot &second = startShell();
    ASSERT_EQ(second.state(), AppRoot::State::Failed);
    EXPECT_EQ(second.registry(), nullptr);
    auto *message = second.findChild<QLabel *>(QStringLiteral("failedMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Vantro is already running"));
    EXPECT_TRUE(recoveryFolders(path()).isEmpty());
    EXPECT_EQ(fileBytes(filePath(QStringLiteral("companybox.box"))), companyFile);
    const QString lines = log.lines().join(u'\n');
    EXPECT_FALSE(lines.contains(QStringLiteral("trying to recover"))) << lines.toStdString();

    // The running till is unaffected: what it writes now is there at its next start.
    auto tender = std::make_shared<Tender>();
    tender->guid = QStringLiteral("t-after");
    running.box<Tender>(QStringLiteral("tenderBox")).add(tender);
    running.closeAll();
    db::BoxDatabase restarted;
    restarted.setDirectory(path());
    registerRecordAdapters(restarted.registry());
    ASSERT_EQ(initOrClearBoxes(restarted), OpeningOutcome::Opened);
    EXPECT_EQ(restarted.box<Tender>(QStringLiteral("tenderBox")).length(), 1);
    EXPECT_EQ(restarted.box<Company>(QStringLiteral("companyBox")).length(), 1);
}

// The same from another process: this test program started again with VANTRO_SECOND_TILL set
// opens the folder as the program does and reports the outcome through its exit code.
namespace {
const bool secondTillRan = [] {
    const QByteArray folder = qgetenv("VANTRO_SECOND_TILL");
    if (folder.isEmpty())
        return false;
    int code = 9;
    try {
        db::BoxDatabase database;
        database.setDirectory(QString::fromLocal8Bit(folder));
        registerRecordAdapters(database.registry());
        code = int(initOrClearBoxes(database));
    } catch (...) {
    }
    std::_Exit(code);
}();
} // namespace

TEST_F(StartUpTest, ASecondProgramOnARunningTillsFolderMovesNothing) {
    ASSERT_FALSE(secondTillRan);
    storeCompany();
    db::BoxDatabase running;
    running.setDirectory(path());
    registerRecordAdapters(running.registry());
    initializeBoxes(running);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTRO_SECOND_TILL"), path());
    second.setProcessEnvironment(environment);
    second.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), int(OpeningOutcome::HeldElsewhere));
    EXPECT_TRUE(recoveryFolders(path()).isEmpty());
    EXPECT_EQ(running.box<Company>(QStringLiteral("companyBox")).length(), 1);
    running.closeAll();

    second.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), int(OpeningOutcome::Opened)) << "once the first has closed";
}

TEST(ZoneFileTest, SetsTheSystemZoneFileOnlyWhenTheZoneIsUnset) {
    {
        test::ScopedEnv unset("TZ", QByteArray());
        ASSERT_TRUE(QFile::exists(QStringLiteral("/etc/localtime")));
        EXPECT_TRUE(useSystemZoneFile());
        EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    }
    {
        test::ScopedEnv set("TZ", QByteArray("Europe/Berlin"));
        EXPECT_FALSE(useSystemZoneFile());
        EXPECT_EQ(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    }
    ::tzset();
}

} // namespace
