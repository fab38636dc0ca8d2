// The sale detail over a till's stores and the stand-in back end: what a sale, a refund and a
// refunded sale show with their links, which actions each user and basket gets, the void of a sale
// and of a refund with its uploads in order, the return to stock, and a refund that puts a fresh
// till page on the tab.
#include "blocs/local_config_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/tender_bloc.h"
#include "components/v_popup_menu.h"
#include "models/onhand.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/user_permission.h"
#include "payment_fixture.h"
#include "platform/durations.h"
#include "shell/permissions.h"
#include "shell/tab_navigator.h"
#include "support/wait.h"
#include "till/sale_detail.h"
#include "till/sale_detail_screen.h"
#include "till/till_basket.h"
#include "till/till_screen.h"

#include <QHash>
#include <QLabel>
#include <QTest>
#include <optional>

using namespace vantro;

namespace {

// Holds the helpers that build a finished sale record by record and read the opened detail by
// object name. Baskets, lines, tenders and on-hand rows are stored as already synced and uploaded,
// so the writes a test counts come from the action it performs.
class SaleDetailTest : public test::PaymentFixture {
protected:
    void SetUp() override {
        PaymentFixture::SetUp();
        backend.addReadEndpoints();
        // The cashier made in the fixture is the one signed in; its records count as uploaded.
        for (const auto &user : box<User>(QStringLiteral("userBox")).values()) {
            // A cashier still waiting for upload could add a request of its own to those the tests
            // count.
            user->isSynced = user->isUploaded = true;
            user->save();
        }
    }

    // A right takes two records: the permission with its name, and a link from user u-1 to that
    // permission's guid. The cashier is u-1, the same guid the stored baskets carry as
    // cashierGuid.
    void grant(const QStringList &names) {
        for (const QString &name : names) {
            const QString guid = QStringLiteral("perm-") + name;
            box<Permission>(QStringLiteral("permissionBox"))
                .add(test::makeRecord<Permission>([&](Permission &p) {
                    p.guid = guid;
                    p.name = name;
                }));
            box<UserPermission>(QStringLiteral("userPermissionBox"))
                .add(test::makeRecord<UserPermission>([&](UserPermission &l) {
                    l.guid = QStringLiteral("link-") + name;
                    l.userGuid = QStringLiteral("u-1");
                    l.permissionGuid = guid;
                }));
        }
    }

    // Stores a basket paid to the cent: the tender total equals incl and the change is 0. The
    // tests pass negative amounts for a refund. Fields changed on the returned record afterwards
    // are followed by a save() in the tests.
    std::shared_ptr<Basket> stored(const QString &guid, qint64 status, std::optional<double> excl,
                                   std::optional<double> incl, const QString &number) {
        auto basket = test::makeRecord<Basket>([&](Basket &b) {
            b.guid = guid;
            b.sguid = QStringLiteral("Main");
            b.status = status;
            b.documentNumber = number;
            b.cashierGuid = QStringLiteral("u-1");
            b.excl = excl;
            b.incl = incl;
            // VAT is derived from the two totals, for example 115 - 100 = 15, and stays unset when
            // either is missing.
            b.vat = incl && excl ? std::optional<double>(*incl - *excl) : std::nullopt;
            b.tenderTotal = incl;
            b.tenderChange = 0.0;
            // A fixed time, so the text shown for the sale's time can be compared exactly.
            b.updatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31));
            b.isSynced = b.isUploaded = true;
        });
        box<Basket>(QStringLiteral("basketBox")).add(basket);
        return basket;
    }
    // The type defaults to 1, a plain product; 2 makes it a composite. The price given here is the
    // catalogue price, which a sale's line may differ from.
    std::shared_ptr<Product> product(const QString &guid, std::optional<QString> name, double sell,
                                     qint64 type = 1) {
        auto p = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = name;
            p.sell = sell;
            p.type = type;
            p.live = QStringLiteral("1");
        });
        box<Product>(QStringLiteral("productBox")).add(p);
        return p;
    }
    // sell is the price of one unit as sold, and vat is a rate in percent, not an amount. parent
    // names the line of the composite this one belongs to, and such a line is not shown as a row
    // of its own.
    std::shared_ptr<BasketLine> line(const QString &basketGuid, const QString &guid,
                                     const QString &productGuid, double qty, double sell,
                                     std::optional<QString> parent = {}) {
        auto l = test::makeRecord<BasketLine>([&](BasketLine &l) {
            l.guid = guid;
            l.basketGuid = basketGuid;
            l.productGuid = productGuid;
            l.qty = qty;
            l.sell = sell;
            l.vat = 15.0;
            l.parent = parent;
            l.isSynced = l.isUploaded = true;
        });
        box<BasketLine>(QStringLiteral("basketLineBox")).add(l);
        return l;
    }
    std::shared_ptr<Tender> tender(const QString &basketGuid, const QString &title, double amount) {
        auto t = test::makeRecord<Tender>([&](Tender &t) {
            // The guid is made of the basket and the title, so two tenders of the same basket need
            // different titles to stay distinct.
            t.guid = QStringLiteral("t-") + basketGuid + title;
            t.basketGuid = basketGuid;
            t.title = title;
            t.amount = amount;
            t.isSynced = t.isUploaded = true;
        });
        box<Tender>(QStringLiteral("tenderBox")).add(t);
        return t;
    }

    // A cash sale of one Tea for 100.00, with a receipt printer and the right to reprint, opened.
    // The receipt names the product of every line, so the sale's product is stored.
    SaleDetailScreen &openReprintableSale() {
        grant({QStringLiteral("Allow Reprint")});
        storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
        product(QStringLiteral("p-1"), QStringLiteral("Tea"), 100.0);
        // 86.96 plus 15 % VAT is 100.00, so the totals, the single line and the tender all agree.
        auto sale = stored(QStringLiteral("s-1"), 3, 86.96, 100.0, QStringLiteral("S-1"));
        line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-1"), 1, 100.0);
        tender(QStringLiteral("s-1"), QStringLiteral("Cash"), 100.0);
        return open(sale);
    }
    SaleDetailScreen &open(const std::shared_ptr<Basket> &basket) { return openSaleDetail(basket); }
    // Null when no dialog is open and also when the topmost one is something else, so it can show
    // that the detail has closed.
    SaleDetailScreen *shownDetail() {
        DialogLayer *layer = topDialog(host);
        return layer ? qobject_cast<SaleDetailScreen *>(layer->content()) : nullptr;
    }
    // Several rounds, because handling one event can queue the next, such as a rebuild of the
    // screen. It waits for no timer or network answer; for those the tests use the waiting macros.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static QString text(QWidget &screen, const QString &name) {
        auto *label = screen.findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QStringList texts(QWidget &parent, const QString &name) {
        QStringList found;
        for (auto *label : parent.findChildren<QLabel *>(name))
            found << label->text();
        return found;
    }
    // The wide buttons on show, in their order.
    static QStringList buttons(QWidget &screen) {
        // A button counts when it exists below the screen, whether or not it is enabled. The
        // result follows the order of this list of names.
        QStringList shown;
        for (const char *name :
             {"emailButton", "printButton", "kitchenOrderButton", "refundButton", "voidButton"})
            if (screen.findChild<QWidget *>(QLatin1String(name)))
                shown << QLatin1String(name);
        return shown;
    }
    // Lists the labels in the menu's own order. A screen without a menu gives "<no menu>", which
    // differs from a menu that has no entries.
    static QStringList menuEntries(QWidget &screen) {
        QStringList labels;
        auto *menu = screen.findChild<VPopupMenuButton *>(QStringLiteral("actionsMenu"));
        if (!menu)
            return {QStringLiteral("<no menu>")};
        for (VPopupMenuItem *item : menu->menu()->items())
            labels << item->text();
        return labels;
    }
    // The assertion leaves this helper and not the test that called it. The button's own click()
    // is used, so the button need not be visible or uncovered, but a disabled one does nothing.
    static void click(QWidget &parent, const char *name) {
        auto *button = parent.findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // Looks at the topmost dialog alone. The tests wait on it in both directions: for a dialog to
    // come up, and for it to be gone.
    QWidget *dialogNamed(const char *name) {
        DialogLayer *layer = topDialog(host);
        return layer && layer->content()->objectName() == QLatin1String(name) ? layer->content() : nullptr;
    }
    // Takes the PATCH requests in the order received. New records and stock updates go out as POST
    // and are looked up separately where a test needs them.
    std::vector<test::RecordedRequest> writes() const {
        std::vector<test::RecordedRequest> found;
        for (const auto &request : backend.requests())
            if (request.method == QStringLiteral("PATCH"))
                found.push_back(request);
        return found;
    }
    // The row belongs to the same store, "Main", as the baskets made by stored(). A product
    // without such a row has no stock figure to change.
    std::shared_ptr<Onhand> onhand(const QString &productGuid, double qty) {
        auto row = test::makeRecord<Onhand>([&](Onhand &o) {
            o.sguid = QStringLiteral("Main");
            o.productGuid = productGuid;
            o.onhandQty = qty;
            o.isSynced = o.isUploaded = true;
        });
        box<Onhand>(QStringLiteral("onhandBox")).add(row);
        return row;
    }
    std::vector<test::RecordedRequest> basketLineReads() const {
        return backend.requests("GET", "/basketlines");
    }

    // Cuts the scaled durations to a hundredth for as long as the test object lives, so timers and
    // pauses do not slow the tests. A test may set another scale on top of it.
    ScopedDurationScale fast{0.01};
};

TEST_F(SaleDetailTest, ShowsASaleWithItsLinesPeopleTotalsAndTenders) {
    grant({QStringLiteral("Allow Reprint"), QStringLiteral("Allow Sale")});
    product(QStringLiteral("p-latte"), QStringLiteral("Cafe Latte"), 30.0);
    product(QStringLiteral("p-x"), QStringLiteral("x"), 10.0);
    // The composite's catalogue price of 40 differs from the 35 it is sold at below. A plain
    // product would then show a struck-through price, which is what the composite must not do.
    product(QStringLiteral("p-combo"), QStringLiteral("Combo"), 40.0, 2);
    product(QStringLiteral("p-milk"), QStringLiteral("Milk"), 0.0);
    auto sale = stored(QStringLiteral("s-1"), 3, 100.0, 115.0, QStringLiteral("S-MAT-1"));
    sale->discount = 5.0;
    sale->tip = 2.5;
    sale->tenderTotal = 120.0;
    sale->tenderChange = -5.0;
    sale->note = QStringLiteral("Table 4");
    sale->communityGuid = QStringLiteral("c-cara");
    sale->save();
    auto cara = storeCustomer(QStringLiteral("c-cara"), 0);
    cara->name = QStringLiteral("Cara Client");
    cara->save();
    // Two at 27.00: the catalogue price of 30.00 less 3.00, or 10 %, per unit. The row's total is
    // therefore 54.00, beside a catalogue total of 60.00.
    auto latte = line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-latte"), 2, 27.0);
    latte->discount = 3.0;
    latte->discountPercentage = 10.0;
    latte->note = QStringLiteral("Oat milk");
    latte->save();
    line(QStringLiteral("s-1"), QStringLiteral("l-2"), QStringLiteral("p-x"), 1.5, 10.0);
    line(QStringLiteral("s-1"), QStringLiteral("l-3"), QStringLiteral("p-combo"), 1, 35.0);
    line(QStringLiteral("s-1"), QStringLiteral("l-4"), QStringLiteral("p-milk"), 1, 0.0,
         QStringLiteral("l-3"));
    // No product "p-gone" is stored. The line must still be shown, under the title "Unknown
    // Product", because it is part of what was paid.
    line(QStringLiteral("s-1"), QStringLiteral("l-5"), QStringLiteral("p-gone"), 1, 4.0);
    tender(QStringLiteral("s-1"), QStringLiteral("Cash"), 100.0);
    tender(QStringLiteral("s-1"), QStringLiteral("Card"), 20.0);

    SaleDetailScreen &screen = open(sale);
    // The lines of a completed sale are fetched at opening.
    ASSERT_EQ(basketLineReads().size(), 1u);
    EXPECT_EQ(basketLineReads()[0].queryValue(QStringLiteral("basket_guid")), QStringLiteral("s-1"));

    EXPECT_EQ(text(screen, QStringLiteral("documentNumber")), QStringLiteral("S-MAT-1"));
    EXPECT_EQ(text(screen, QStringLiteral("statusLabel")), QStringLiteral("Complete"));
    EXPECT_EQ(
        screen.findChild<QLabel *>(QStringLiteral("statusLabel"))->property("statusColor").value<QColor>(),
        QColor(0xFF4CAF50));
    EXPECT_EQ(
        text(screen, QStringLiteral("saleTime")),
        QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31)).toLocalTime().toString("yyyy-MM-dd 'at' HH:mm:ss"));
    EXPECT_EQ(screen.findChild<QWidget *>(QStringLiteral("notSyncedIcon")), nullptr);

    auto rows = screen.findChildren<QWidget *>(QStringLiteral("saleLine"));
    ASSERT_EQ(rows.size(), 4); // the component line is shown inside its composite
    QStringList titles;
    // The title is read from the label's fullText property and not from its shown text, so the
    // check holds however much of the title fits.
    for (QWidget *row : rows)
        titles << row->findChild<QLabel *>(QStringLiteral("lineTitle"))->property("fullText").toString();
    EXPECT_EQ(titles, (QStringList{"Cafe Latte", "x", "Combo", "Unknown Product"}));
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineThumbnail")), QStringList{"CL"});
    EXPECT_EQ(texts(*rows[1], QStringLiteral("lineThumbnail")), QStringList{"X"});
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineQuantity")), QStringList{"Quantity: 2.0"});
    EXPECT_EQ(texts(*rows[1], QStringLiteral("lineQuantity")), QStringList{"Quantity: 1.5"});
    // The line has both an amount and a percentage of discount; the percentage is the one shown.
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineDiscount")), QStringList{"Discount: 10.0%"});
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineNote")), QStringList{"Note: Oat milk"});
    EXPECT_EQ(texts(*rows[2], QStringLiteral("lineComponents")), QStringList{"Components: (Milk)"});
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineTotal")), QStringList{"54.00"});
    // The catalogue price, struck through, where the sale's price differs; never for a composite.
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineListTotal")), QStringList{"60.00"});
    // Sold at the catalogue price of 10.00, so there is no second price to strike through.
    EXPECT_TRUE(texts(*rows[1], QStringLiteral("lineListTotal")).isEmpty());
    EXPECT_TRUE(texts(*rows[2], QStringLiteral("lineListTotal")).isEmpty());
    EXPECT_EQ(texts(*rows[1], QStringLiteral("lineTotal")), QStringList{"15.00"});

    EXPECT_EQ(text(screen, QStringLiteral("cashierName")), QStringLiteral("Ann Till"));
    EXPECT_NE(screen.findChild<QLabel *>(QStringLiteral("cashierNameAvatar")), nullptr);
    EXPECT_EQ(text(screen, QStringLiteral("customerName")), QStringLiteral("Cara Client"));
    EXPECT_EQ(text(screen, QStringLiteral("saleNote")), QStringLiteral("Table 4"));

    EXPECT_EQ(text(screen, QStringLiteral("subtotal")), QStringLiteral("100.00"));
    // The discount is stored as 5.0 and gets its minus when shown. The change further down is
    // different: it is already stored negative, 115 - 120 = -5, and shown as it is.
    EXPECT_EQ(text(screen, QStringLiteral("discount")), QStringLiteral("-5.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tip")), QStringLiteral("2.50"));
    EXPECT_EQ(text(screen, QStringLiteral("vat")), QStringLiteral("15.00"));
    EXPECT_EQ(text(screen, QStringLiteral("total")), QStringLiteral("115.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tender0Title")), QStringLiteral("Cash Tendered"));
    EXPECT_EQ(text(screen, QStringLiteral("tender0")), QStringLiteral("100.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tender1Title")), QStringLiteral("Card Tendered"));
    EXPECT_EQ(text(screen, QStringLiteral("tenderTotal")), QStringLiteral("120.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tenderChange")), QStringLiteral("-5.00"));

    click(screen, "backButton");
    settle();
    EXPECT_EQ(shownDetail(), nullptr);
}

// The detail's health check finding the back end away: the sale shows the lines the box has and
// fetches none, so nothing waits out a fetch's time limit.
TEST_F(SaleDetailTest, OfflineTheDetailShowsTheStoredLinesWithoutFetching) {
    box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
    // A health check answered with 503 counts as the back end being away, even though the
    // connection itself works.
    backend.route("GET", "/health", test::Answer::json(503, "{}"));
    product(QStringLiteral("p-x"), QStringLiteral("x"), 10.0);
    auto sale = stored(QStringLiteral("s-1"), 3, 100.0, 115.0, QStringLiteral("S-MAT-1"));
    line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-x"), 1, 10.0);
    SaleDetailScreen &screen = open(sale);
    EXPECT_TRUE(registry->get<LocalConfigBloc>().knownOffline());
    EXPECT_TRUE(basketLineReads().empty());
    EXPECT_EQ(screen.findChildren<QWidget *>(QStringLiteral("saleLine")).size(), 1);
}

// A sale the back end refused says so, with the back end's reason, until a write of it is taken.
TEST_F(SaleDetailTest, ARefusedSaleShowsTheBackEndsReason) {
    box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
    auto sale = stored(QStringLiteral("s-1"), 3, 100.0, 115.0, QStringLiteral("S-MAT-1"));
    sale->isSynced = sale->isUploaded = false;
    sale->save();
    // Looks the label up on each call, since the notice is added and removed while the screen
    // stays open and a kept pointer would go stale.
    const auto notice = [](const SaleDetailScreen &screen) {
        return screen.findChild<QLabel *>(QStringLiteral("refusedNotice"));
    };
    SaleDetailScreen &screen = open(sale);
    // Waiting for upload is not the same as refused: the sale is unsynced here and still shows no
    // notice.
    EXPECT_EQ(notice(screen), nullptr);

    LocalConfigBloc &config = registry->get<LocalConfigBloc>();
    // A refusal belongs to a record by its path and guid together. The open screen picks it up
    // without being opened again.
    config.noteRefused({QStringLiteral("/baskets"), QStringLiteral("s-1"), 422, QDateTime::currentDateTimeUtc(),
                        QStringLiteral("Sale total does not match its lines")});
    TRY_VERIFY(notice(screen) != nullptr);
    EXPECT_EQ(notice(screen)->text(),
              QStringLiteral("Refused by the back end: Sale total does not match its lines"));
    // Clearing with the same path and guid takes the notice away again, also while the screen is
    // open.
    config.clearRefusal(QStringLiteral("/baskets"), QStringLiteral("s-1"));
    TRY_VERIFY(notice(screen) == nullptr);
}

TEST_F(SaleDetailTest, ReprintsTheReceiptWithoutOpeningTheDrawer) {
    SaleDetailScreen &screen = openReprintableSale();
    click(screen, "printButton");
    ASSERT_TRUE(test::waitFor([this] { return printer.jobs().size() == 1; }, 15000));
    EXPECT_TRUE(printer.jobs().front().contains("TAX INVOICE"));
    // The length is given because the sequence has a zero byte in the middle; without it the array
    // would end there, after two bytes, and the check would look for something else.
    EXPECT_FALSE(printer.jobs().front().endsWith(QByteArray("\x1bp\x00\x32\x32", 5)));
}

// A burst of presses on the print icon prints one set: the second tap comes while the reprint
// runs, and a double click and one more tap come after it has ended but within the settle time;
// each is refused with the same notice. A press after the settle time prints the set again.
TEST_F(SaleDetailTest, ABurstOfPressesOnThePrintIconPrintsOneSet) {
    SaleDetailScreen &screen = openReprintableSale();
    // The icon is looked up before each press, as the screen may have rebuilt its buttons in
    // between.
    const auto icon = [&screen] { return screen.findChild<QWidget *>(QStringLiteral("printButton")); };
    ASSERT_NE(icon(), nullptr);
    // The settle time outlasts the burst however slow the machine: 15 seconds.
    std::optional<ScopedDurationScale> slowSettle(std::in_place, 10.0);
    // Starts the count of notices at zero, so that the three expected below all come from this
    // burst.
    sink.toasts.clear();
    QTest::mouseClick(icon(), Qt::LeftButton);
    // The reprint has already begun when the click returns. That is what lets the next press be
    // refused for a running print and not by the settle time.
    EXPECT_TRUE(screen.isReprinting());
    QTest::mouseClick(icon(), Qt::LeftButton);
    TRY_VERIFY_WITH_TIMEOUT(!screen.isReprinting(), 15000);
    TRY_VERIFY_WITH_TIMEOUT(printer.jobs().size() == 1, 15000);

    // The set has gone; a double click and one more tap start nothing. (The double click's second
    // press comes as a double-click event, which the button takes for no press at all.)
    EXPECT_FALSE(screen.takesReprint());
    QTest::mouseClick(icon(), Qt::LeftButton);
    QTest::mouseDClick(icon(), Qt::LeftButton);
    QTest::mouseRelease(icon(), Qt::LeftButton);
    QTest::mouseClick(icon(), Qt::LeftButton);
    EXPECT_FALSE(screen.isReprinting());
    QTest::qWait(200); // the turns on which a second set would go out
    EXPECT_EQ(printer.connectionCount(), 1);
    // One notice for the tap during the run, one for the first press of the double click and one
    // for the last tap.
    ASSERT_EQ(sink.toasts.size(), 3u);
    for (const Toast &toast : sink.toasts) {
        EXPECT_EQ(toast.title, QStringLiteral("Printing"));
        EXPECT_EQ(toast.message, QStringLiteral("The receipt is still being printed."));
    }

    // Once the settle time has passed, the next press prints the set once more.
    slowSettle.reset();
    const ScopedDurationScale quickSettle(0.01);
    // The screen does not turn from refusing to accepting by a visible change here, so the test
    // asks it directly before pressing again.
    TRY_VERIFY_WITH_TIMEOUT(screen.takesReprint(), 15000);
    QTest::mouseClick(icon(), Qt::LeftButton);
    EXPECT_TRUE(screen.isReprinting());
    TRY_VERIFY_WITH_TIMEOUT(!screen.isReprinting(), 15000);
    TRY_VERIFY_WITH_TIMEOUT(printer.jobs().size() == 2, 15000);
    EXPECT_TRUE(printer.jobs()[1].contains("TAX INVOICE"));
    EXPECT_EQ(printer.connectionCount(), 2);
    // Still three: the accepted press raised no notice.
    EXPECT_EQ(sink.toasts.size(), 3u);
}

// The sign of excl makes the basket a sale or a refund, discount is the value as stored, and shown
// is the text expected on the screen.
struct DiscountCase {
    double excl;
    double discount;
    const char *shown;
};

// The rows add up to the total: a sale's discount comes off it, a refund's lowers what it pays back
// (also one stored negated by an earlier version of the till).
TEST_F(SaleDetailTest, TheDiscountCarriesOneSign) {
    for (const DiscountCase &c :
         {DiscountCase{100, 5, "-5.00"}, DiscountCase{-100, -5, "-5.00"}, DiscountCase{-100, 5, "-5.00"}}) {
        // The guid is put together from both figures, so the three baskets of the loop are
        // separate records.
        auto basket = stored(QStringLiteral("d-") + QString::number(c.excl) + QString::number(c.discount), 2,
                             c.excl, c.excl * 1.15, QStringLiteral("B-1"));
        basket->discount = c.discount;
        basket->save();
        SaleDetailScreen &screen = open(basket);
        EXPECT_EQ(text(screen, QStringLiteral("discount")), QLatin1String(c.shown))
            << c.excl << " " << c.discount;
        // Closes this detail before the next one opens, so the dialogs of the loop do not pile up.
        click(screen, "backButton");
        settle();
    }
}

TEST_F(SaleDetailTest, ARefundAndItsSaleLinkToEachOther) {
    grant({QStringLiteral("Allow Reprint"), QStringLiteral("Allow Sale")});
    auto sale = stored(QStringLiteral("s-1"), 3, 21.74, 25.0, QStringLiteral("S-1"));
    auto refund = stored(QStringLiteral("r-1"), 3, -21.74, -25.0, QStringLiteral("R-1"));
    // This one field makes the link. The refund names its sale, and the sale finds its refund by
    // looking for a basket that names it; nothing is stored on the sale itself.
    refund->originalGuid = QStringLiteral("s-1");
    refund->isSynced = false;
    refund->save();

    SaleDetailScreen &shown = open(refund);
    EXPECT_EQ(text(shown, QStringLiteral("statusLabel")), QStringLiteral("Refund"));
    EXPECT_EQ(
        shown.findChild<QLabel *>(QStringLiteral("statusLabel"))->property("statusColor").value<QColor>(),
        QColor(0xFFFF9800));
    // The refunded sale's lines first, then its own.
    const auto reads = basketLineReads();
    // Two fetches, because opening a refund also asks for the lines of the sale it refunds.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].queryValue(QStringLiteral("basket_guid")), QStringLiteral("s-1"));
    EXPECT_EQ(reads[1].queryValue(QStringLiteral("basket_guid")), QStringLiteral("r-1"));
    auto *notice = shown.findChild<QWidget *>(QStringLiteral("refundOfSaleNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(text(*notice, QStringLiteral("noticeText")), QStringLiteral("Refund of Sale (S-1)."));
    EXPECT_EQ(shown.findChild<QWidget *>(QStringLiteral("refundedNotice")), nullptr);
    // A completed refund may be voided, never refunded.
    EXPECT_EQ(buttons(shown), (QStringList{"emailButton", "printButton", "voidButton"}));

    // Becomes null should the first screen be deleted, so the comparison below never works with a
    // dangling pointer.
    QPointer<SaleDetailScreen> first(&shown);
    click(*notice, "noticeButton");
    settle();
    SaleDetailScreen *original = shownDetail();
    ASSERT_NE(original, nullptr);
    EXPECT_NE(original, first.data());
    EXPECT_EQ(original->basket(), sale);
    // This screen was opened by the notice's button and not through open(), so the test itself has
    // to wait for its fetch to end.
    EXPECT_TRUE(test::waitFor([original] { return !original->isFetching(); }, 15000));
    settle();
    EXPECT_EQ(text(*original, QStringLiteral("statusLabel")), QStringLiteral("Complete"));
    auto *refunded = original->findChild<QWidget *>(QStringLiteral("refundedNotice"));
    ASSERT_NE(refunded, nullptr);
    EXPECT_EQ(text(*refunded, QStringLiteral("noticeText")),
              QStringLiteral("This sale has been refunded. View Refund (R-1)."));
    // A refunded sale loses its refund button so that it cannot be paid back twice, but it may
    // still be voided.
    EXPECT_EQ(buttons(*original), (QStringList{"emailButton", "printButton", "voidButton"}));

    click(*refunded, "noticeButton");
    settle();
    ASSERT_NE(shownDetail(), nullptr);
    // The way back leads to the same record that the test opened first, so the two notices point
    // at each other.
    EXPECT_EQ(shownDetail()->basket(), refund);
}

TEST_F(SaleDetailTest, StatusLabelsFollowTheStatus) {
    const std::vector<std::pair<qint64, QString>> expected{
        {1, "Basket"},          {2, "Parked"},     {3, "Complete"}, {4, "Void"},
        {5, "Account Payment"}, {6, "Petty Cash"}, {9, "Basket"}};
    for (const auto &[status, label] : expected)
        EXPECT_EQ(SaleDetailScreen::statusInfo(status).label, label) << status;
    // A status outside the known ones, such as 9, is shown as "Basket" in black instead of
    // failing.
    EXPECT_EQ(SaleDetailScreen::statusInfo(9).color, QColor(Qt::black));
    Basket refund;
    refund.status = 3;
    refund.excl = -1.0;
    // A refund has no status of its own. It is a completed basket with a negative excl, and
    // without an excl it counts as an ordinary completed sale.
    EXPECT_EQ(SaleDetailScreen::pillInfo(refund).label, QStringLiteral("Refund"));
    refund.excl.reset();
    EXPECT_EQ(SaleDetailScreen::pillInfo(refund).label, QStringLiteral("Complete"));
}

// The flags describe the user's rights, the connection, a printer and an existing refund. wide
// holds the object names of the icons, menu the labels of the compact menu; they are separate
// lists because the menu starts with printing and the icons with e-mail.
struct GateCase {
    const char *name;
    qint64 status;
    double incl;
    bool reprint;
    bool sale;
    bool online;
    bool printer;
    bool refunded;
    std::vector<const char *> wide;
    std::vector<const char *> menu;
};

// An open sale that holds money keeps its place: the refund does not replace it, and the cashier
// is told to give the money back or complete the sale first.
TEST_F(SaleDetailTest, ARefundWaitsWhileTheOpenSaleHoldsMoney) {
    grant({QStringLiteral("Allow Sale")});
    product(QStringLiteral("p-1"), QStringLiteral("Tea"), 20.0);
    auto sale = stored(QStringLiteral("s-1"), 3, 17.39, 20.0, QStringLiteral("S-1"));
    line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-1"), 1, 20.0);
    auto inProgress = storeSale(12.0); // the open basket b-1, part paid
    line(QStringLiteral("b-1"), QStringLiteral("l-open"), QStringLiteral("p-1"), 1, 12.0);
    // A part payment of 5.00 against the open basket of 12.00. Without such a tender the refund
    // would replace the basket, as a later test shows.
    registry->get<TenderBloc>().addPaymentTender(QStringLiteral("b-1"), QStringLiteral("tt-cash"), 0,
                                                 QStringLiteral("Cash"), 5.0);
    SaleDetailScreen &shown = open(sale);
    click(shown, "refundButton");
    TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty() && sink.toasts.back().title == QStringLiteral("Refund Not Started"),
                            15000);
    // Three signs that nothing was replaced: the open basket is still in its box, its line is
    // still there, and no basket names s-1 as its original.
    EXPECT_TRUE(inProgress->isInBox());
    EXPECT_EQ(registry->get<BasketBloc>().basketLines(QStringLiteral("b-1")).size(), 1u);
    for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
        EXPECT_NE(basket->originalGuid, QStringLiteral("s-1"));
}

// Runs the same steps for each case: set up rights and records, then open the same basket once in
// the wide and once in the compact layout.
class SaleDetailGateTest : public SaleDetailTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SaleDetailGateTest, OffersTheActionsTheUserAndBasketAllow) {
    const GateCase &c = GetParam();
    QStringList granted;
    if (c.reprint)
        granted << QStringLiteral("Allow Reprint");
    if (c.sale)
        granted << QStringLiteral("Allow Sale");
    grant(granted);
    if (!c.online)
        backend.route("GET", "/health", test::Answer::json(503, "{}"));
    if (c.printer)
        storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
    // excl is worked out from incl at 15 % VAT, so the cases need to give one amount.
    auto basket = stored(QStringLiteral("b-9"), c.status, c.incl / 1.15, c.incl, QStringLiteral("B-9"));
    if (c.refunded) {
        // The refund has status 1, so it is not completed yet. It is still enough to take the
        // refund action away from the sale.
        auto refund = stored(QStringLiteral("r-9"), 1, -c.incl / 1.15, -c.incl, QStringLiteral("R-9"));
        refund->originalGuid = QStringLiteral("b-9");
        refund->save();
    }

    // The width decides the layout and is set before the detail opens: 1024 gives the row of
    // icons, 600 the menu. The assertions on isCompact() make sure the right one is checked.
    stack.resize(1024, 768);
    SaleDetailScreen &wide = open(basket);
    ASSERT_FALSE(wide.isCompact());
    QStringList expectedWide;
    for (const char *name : c.wide)
        expectedWide << QLatin1String(name);
    EXPECT_EQ(buttons(wide), expectedWide);
    // Each icon is named as the compact menu names its action: on hover, and to a screen reader.
    const QHash<QString, QString> named{
        {QStringLiteral("emailButton"), QStringLiteral("Email")},
        {QStringLiteral("printButton"), QStringLiteral("Print")},
        {QStringLiteral("kitchenOrderButton"), QStringLiteral("Reprint Kitchen Order")},
        {QStringLiteral("refundButton"), QStringLiteral("Refund")},
        {QStringLiteral("voidButton"), QStringLiteral("Void")}};
    // The icons carry no text to check, so the name has to be found in the tool tip and in the
    // accessible name.
    for (const QString &name : expectedWide) {
        auto *button = wide.findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_EQ(button->toolTip(), named.value(name)) << name.toStdString();
        EXPECT_EQ(button->accessibleName(), named.value(name)) << name.toStdString();
    }
    click(wide, "backButton");
    settle();

    stack.resize(600, 768);
    settle();
    SaleDetailScreen &compact = open(basket);
    ASSERT_TRUE(compact.isCompact());
    QStringList expectedMenu;
    for (const char *label : c.menu)
        expectedMenu << QLatin1String(label);
    EXPECT_EQ(menuEntries(compact), expectedMenu);
}

// Refund and void need both "Allow Sale" and the connection, while print, e-mail and kitchen order
// need "Allow Reprint" and stay offline. A parked basket can be refunded but not voided, a
// refunded sale the other way round. Account payments, petty cash and voided sales offer neither.
INSTANTIATE_TEST_SUITE_P(
    Baskets, SaleDetailGateTest,
    ::testing::Values(
        GateCase{"sale",
                 3,
                 115,
                 true,
                 true,
                 true,
                 true,
                 false,
                 {"emailButton", "printButton", "kitchenOrderButton", "refundButton", "voidButton"},
                 {"Print", "Email", "Reprint Kitchen Order", "Refund", "Void"}},
        GateCase{"offline",
                 3,
                 115,
                 true,
                 true,
                 false,
                 true,
                 false,
                 {"emailButton", "printButton", "kitchenOrderButton"},
                 {"Print", "Email", "Reprint Kitchen Order"}},
        // Without "Allow Reprint" there is no e-mail in either layout, and no kitchen order either.
        GateCase{"noReprint",
                 3,
                 115,
                 false,
                 true,
                 true,
                 true,
                 false,
                 {"refundButton", "voidButton"},
                 {"Refund", "Void"}},
        GateCase{"noSale",
                 3,
                 115,
                 true,
                 false,
                 true,
                 false,
                 false,
                 {"emailButton", "printButton"},
                 {"Print", "Email"}},
        GateCase{"refunded",
                 3,
                 115,
                 true,
                 true,
                 true,
                 false,
                 true,
                 {"emailButton", "printButton", "voidButton"},
                 {"Print", "Email", "Void"}},
        GateCase{
            "void", 4, 0, true, true, true, false, false, {"emailButton", "printButton"}, {"Print", "Email"}},
        GateCase{"accountPayment",
                 5,
                 50,
                 true,
                 true,
                 true,
                 false,
                 false,
                 {"emailButton", "printButton"},
                 {"Print", "Email"}},
        GateCase{"pettyCash",
                 6,
                 50,
                 true,
                 true,
                 true,
                 false,
                 false,
                 {"emailButton", "printButton"},
                 {"Print", "Email"}},
        GateCase{"parked",
                 2,
                 30,
                 true,
                 true,
                 true,
                 false,
                 false,
                 {"emailButton", "printButton", "refundButton"},
                 {"Print", "Email", "Refund"}}),
    [](const ::testing::TestParamInfo<GateCase> &info) { return std::string(info.param.name); });

// sign is 1 for a sale and -1 for a refund and multiplies the amounts and quantities below, so
// both kinds go through the same steps.
struct VoidCase {
    const char *name;
    double sign;
    const char *title;
};

class SaleDetailVoidTest : public SaleDetailTest, public ::testing::WithParamInterface<VoidCase> {};

TEST_P(SaleDetailVoidTest, ZeroesTheSaleAndUploadsLinesBasketAndTenders) {
    const VoidCase &c = GetParam();
    grant({QStringLiteral("Allow Reprint"), QStringLiteral("Allow Sale")});
    product(QStringLiteral("p-1"), QStringLiteral("Tea"), 20.0);
    product(QStringLiteral("p-2"), QStringLiteral("Cake"), 30.0);
    auto sale = stored(QStringLiteral("s-1"), 3, c.sign * 86.96, c.sign * 100.0, QStringLiteral("S-1"));
    // Tendered 110 for a total of 100, so the change is -10. The two tenders below, 60 and 50,
    // make up the 110.
    sale->tenderTotal = c.sign * 110.0;
    sale->tenderChange = c.sign * -10.0;
    sale->discount = 4.0;
    sale->save();
    line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-1"), c.sign * 2, 20.0);
    line(QStringLiteral("s-1"), QStringLiteral("l-2"), QStringLiteral("p-2"), c.sign * 1, 30.0);
    line(QStringLiteral("s-1"), QStringLiteral("l-3"), QStringLiteral("p-2"), c.sign * 1, 30.0);
    tender(QStringLiteral("s-1"), QStringLiteral("Cash"), c.sign * 60.0);
    tender(QStringLiteral("s-1"), QStringLiteral("Card"), c.sign * 50.0);
    SaleDetailScreen &screen = open(sale);
    // Drops what opening the detail sent, so the requests checked below belong to the void.
    backend.clearRequests();

    click(screen, "voidButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("voidConfirmation") != nullptr, 10000);
    QWidget *confirmation = dialogNamed("voidConfirmation");
    EXPECT_EQ(text(*confirmation, QStringLiteral("confirmTitle")), QLatin1String(c.title));
    // A second press while the void runs starts nothing.
    click(*confirmation, "confirmButton");
    click(*confirmation, "confirmButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("stockReturnQuestion") != nullptr, 15000);

    // The six writes are three lines, the basket and two tenders. A void started a second time by
    // the second press would have sent more.
    const auto sent = writes();
    QStringList paths;
    for (const auto &request : sent)
        paths << request.path;
    EXPECT_EQ(paths, (QStringList{"/basketlines", "/basketlines", "/basketlines", "/baskets", "/tenders",
                                  "/tenders"}));
    ASSERT_EQ(sent.size(), 6u);
    // The order counts: the lines go first, the basket with its status 4 is the fourth request,
    // and the tenders follow once the basket has been taken.
    EXPECT_EQ(sent[0].formValue(QStringLiteral("basket_guid")), QStringLiteral("s-1"));
    EXPECT_EQ(sent[3].formValue(QStringLiteral("status")), QStringLiteral("4"));

    // The record shown is the one voided.
    EXPECT_EQ(sale->status, 4);
    // The void zeroes the total and the tenders but leaves excl and the discount, so the subtotal
    // on the screen still tells what the sale was.
    EXPECT_EQ(sale->excl, c.sign * 86.96);
    EXPECT_EQ(sale->discount, 4.0);
    settle();
    EXPECT_EQ(text(screen, QStringLiteral("statusLabel")), QStringLiteral("Void"));
    EXPECT_EQ(text(screen, QStringLiteral("total")), QStringLiteral("0.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tenderTotal")), QStringLiteral("0.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tenderChange")), QStringLiteral("0.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tender0")), QStringLiteral("0.00"));
    EXPECT_EQ(text(screen, QStringLiteral("tender1")), QStringLiteral("0.00"));
    EXPECT_EQ(text(screen, QStringLiteral("subtotal")), centsText(toCents(c.sign * 86.96)));
    auto rows = screen.findChildren<QWidget *>(QStringLiteral("saleLine"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineTotal")), QStringList{"0.00"});
    // The line's own total is zero now, so it differs from the catalogue price and the
    // struck-through figure appears: 2 × 20 = 40.00, negative for a refund.
    EXPECT_EQ(texts(*rows[0], QStringLiteral("lineListTotal")),
              QStringList{centsText(toCents(c.sign * 40.0))});
    // Searches the button names for "void", so the check stands whatever other actions are
    // offered.
    EXPECT_TRUE(buttons(screen).filter(QStringLiteral("void")).isEmpty());
}

// The last argument names the tests after the cases. Those names have to be unique and made of
// letters, digits and underscores for the test framework to accept them.
INSTANTIATE_TEST_SUITE_P(Kinds, SaleDetailVoidTest,
                         ::testing::Values(VoidCase{"sale", 1, "Confirm Void Sale"},
                                           VoidCase{"refund", -1, "Confirm Void Refund"}),
                         [](const ::testing::TestParamInfo<VoidCase> &info) {
                             return std::string(info.param.name);
                         });

// The back end refuses the void: it still holds the sale as a sale, so its tenders keep their money
// there and no zeroed tender goes.
TEST_F(SaleDetailTest, AVoidTheBackEndRefusesSendsNoZeroedTender) {
    grant({QStringLiteral("Allow Sale")});
    auto sale = stored(QStringLiteral("s-1"), 3, 86.96, 100.0, QStringLiteral("S-1"));
    tender(QStringLiteral("s-1"), QStringLiteral("Cash"), 100.0);
    SaleDetailScreen &screen = open(sale);
    backend.clearRequests();
    // Set after the detail has opened, so that nothing but the void's own upload of the basket
    // meets the refusal.
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/baskets"), test::Answer::json(422, "{}"));

    click(screen, "voidButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("voidConfirmation") != nullptr, 10000);
    click(*dialogNamed("voidConfirmation"), "confirmButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("stockReturnQuestion") != nullptr, 15000);

    // Sent once, without a second attempt while the dialog goes on. The question about the stock
    // comes all the same, as the void does not depend on the answer.
    EXPECT_EQ(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/baskets")).size(), 1u);
    EXPECT_TRUE(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/tenders")).empty());
    EXPECT_EQ(sale->status, 4);
    // On the till the sale is void, but it stays marked as unsynced, since the back end has not
    // taken the change.
    EXPECT_FALSE(sale->isSynced);
}

TEST_F(SaleDetailTest, CancellingTheVoidChangesNothing) {
    grant({QStringLiteral("Allow Sale")});
    auto sale = stored(QStringLiteral("s-1"), 3, 86.96, 100.0, QStringLiteral("S-1"));
    SaleDetailScreen &screen = open(sale);
    click(screen, "voidButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("voidConfirmation") != nullptr, 10000);
    click(*dialogNamed("voidConfirmation"), "cancelButton");
    settle();
    EXPECT_EQ(dialogNamed("voidConfirmation"), nullptr);
    // The void begins with the confirmation. Until then neither the record nor the back end is
    // touched.
    EXPECT_EQ(sale->status, 3);
    EXPECT_TRUE(writes().empty());
}

TEST_F(SaleDetailTest, ARefusedManagerPinStopsVoidRefundAndKitchenOrder) {
    // The manager PIN is switched on like a right, by a permission of that name granted to the
    // cashier.
    grant({QStringLiteral("Allow Reprint"), QStringLiteral("Allow Sale"),
           QString::fromLatin1(kRequireManagerPin)});
    // The printer is stored as one for the kitchen, so that the kitchen order's button is there to
    // be pressed.
    storePrinter(QStringLiteral("Kitchen"), QStringLiteral("127.0.0.1"), true);
    auto sale = stored(QStringLiteral("s-1"), 3, 86.96, 100.0, QStringLiteral("S-1"));
    line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-1"), 1, 100.0);
    SaleDetailScreen &screen = open(sale);
    // A refund would add a basket, so an unchanged count shows that none was begun.
    const size_t baskets = box<Basket>(QStringLiteral("basketBox")).values().size();
    for (const char *action : {"voidButton", "refundButton", "kitchenOrderButton"}) {
        SCOPED_TRACE(action);
        click(screen, action);

        // The PIN dialog covers the whole window, above the detail.
        auto pinDialog = [&]() -> QWidget * {
            DialogLayer *layer = topDialog(screen.window());
            return layer && layer->content()->objectName() == QLatin1String("managerPinDialog")
                       ? layer->content()
                       : nullptr;
        };
        TRY_VERIFY_WITH_TIMEOUT(pinDialog() != nullptr, 10000);
        click(*pinDialog(), "managerPinCancelButton");
        settle();
        // After the PIN is cancelled the detail is on top again, with no confirmation of the
        // action above it. The next action of the loop starts from the same state.
        EXPECT_EQ(topDialog(host)->content(), &screen) << action;
    }
    EXPECT_EQ(sale->status, 3);
    EXPECT_EQ(box<Basket>(QStringLiteral("basketBox")).values().size(), baskets);
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(SaleDetailTest, ReturningStockAddsEachLineAndWarnsWhenAnUpdateFails) {
    grant({QStringLiteral("Allow Sale")});
    product(QStringLiteral("p-1"), QStringLiteral("Tea"), 20.0);
    product(QStringLiteral("p-2"), QStringLiteral("Cake"), 30.0);
    product(QStringLiteral("p-3"), QStringLiteral("Gift card"), 50.0);
    auto sale = stored(QStringLiteral("s-1"), 3, 86.96, 100.0, QStringLiteral("S-1"));
    line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-1"), 2, 20.0);
    line(QStringLiteral("s-1"), QStringLiteral("l-2"), QStringLiteral("p-2"), 1, 30.0);
    line(QStringLiteral("s-1"), QStringLiteral("l-3"), QStringLiteral("p-3"), 1, 50.0);
    auto tea = onhand(QStringLiteral("p-1"), 5);
    auto cake = onhand(QStringLiteral("p-2"), 0);
    SaleDetailScreen &screen = open(sale);
    click(screen, "voidButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("voidConfirmation") != nullptr, 10000);
    click(*dialogNamed("voidConfirmation"), "confirmButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("stockReturnQuestion") != nullptr, 15000);

    // The last argument limits the failure to one request: the update for the tea fails and the
    // one for the cake goes through.
    backend.failWith("POST", "/onhand", test::Answer::json(500, "down"), 1);
    click(*dialogNamed("stockReturnQuestion"), "confirmButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("stockReturnQuestion") == nullptr, 15000);
    // The line without an on-hand row is skipped; the failed one keeps its figure locally.
    const auto posts = backend.requests("POST", "/onhand");
    // Two updates for three lines, as the gift card has no on-hand row. The cake's is sent
    // although the tea's failed before it, so one failure does not stop the rest.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].formValue(QStringLiteral("pguid")), QStringLiteral("p-1"));
    EXPECT_EQ(posts[1].formValue(QStringLiteral("pguid")), QStringLiteral("p-2"));
    // 5 + 2 = 7 although the back end refused this update, and 0 + 1 = 1 for the cake. The figures
    // in the box are changed whatever the answer.
    EXPECT_EQ(tea->onhandQty, 7.0);
    EXPECT_EQ(cake->onhandQty, 1.0);
    // One warning for the whole return, however many lines it covers. The row that was skipped is
    // not a failure and would not raise one by itself.
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].message,
              QStringLiteral("Some items could not be returned to stock, please check stock levels."));
    EXPECT_EQ(sink.toasts[0].type, ToastType::Warning);
}

TEST_F(SaleDetailTest, VoidingARefundTakesItsItemsOutOfStockAgain) {
    grant({QStringLiteral("Allow Sale")});
    product(QStringLiteral("p-1"), QStringLiteral("Tea"), 20.0);
    auto refund = stored(QStringLiteral("r-1"), 3, -34.78, -40.0, QStringLiteral("R-1"));
    line(QStringLiteral("r-1"), QStringLiteral("l-1"), QStringLiteral("p-1"), -2, 20.0);
    auto tea = onhand(QStringLiteral("p-1"), 5);
    SaleDetailScreen &screen = open(refund);
    click(screen, "voidButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("voidConfirmation") != nullptr, 10000);
    click(*dialogNamed("voidConfirmation"), "confirmButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("stockReturnQuestion") != nullptr, 15000);
    click(*dialogNamed("stockReturnQuestion"), "confirmButton");
    TRY_VERIFY_WITH_TIMEOUT(dialogNamed("stockReturnQuestion") == nullptr, 15000);
    // The line's quantity is added with its sign, 5 + (-2) = 3, so voiding a refund needs no case
    // of its own.
    EXPECT_EQ(tea->onhandQty, 3.0);
    EXPECT_EQ(backend.requests("POST", "/onhand").size(), 1u);
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(SaleDetailTest, ARefundReplacesTheOpenBasketAndOpensAFreshTillOnTheTab) {
    grant({QStringLiteral("Allow Sale")});
    product(QStringLiteral("p-1"), QStringLiteral("Tea"), 20.0);
    product(QStringLiteral("p-2"), QStringLiteral("Cake"), 30.0);
    // Lines 2 × 20 + 30 = 70, less a discount of 7, plus a tip of 3.
    auto sale = stored(QStringLiteral("s-1"), 3, 57.39, 66.0, QStringLiteral("S-1"));
    // The sale's own discount and tip are set beside its lines, so the refund has to carry over
    // more than the line prices.
    sale->discount = 7.0;
    sale->discountPercentage = 10.0;
    sale->tip = 3.0;
    sale->save();
    line(QStringLiteral("s-1"), QStringLiteral("l-1"), QStringLiteral("p-1"), 2, 20.0);
    line(QStringLiteral("s-1"), QStringLiteral("l-2"), QStringLiteral("p-2"), 1, 30.0);
    // No payment has been made on this basket, so the refund is free to replace it.
    auto inProgress = storeSale(12.0); // the open basket b-1
    line(QStringLiteral("b-1"), QStringLiteral("l-open"), QStringLiteral("p-1"), 1, 12.0);

    // The history page on the Till tab's stack.
    TabNavigator tab([](TabNavigator &) { return new QWidget; });
    tab.resize(1024, 768);
    // Tells the test when the page has been deleted. The navigator takes the page over with push,
    // so the test does not delete it itself.
    QPointer<QWidget> history = new QWidget;
    tab.push(history);
    tab.show();
    // A copy of the context with another tab, so the refund acts on this navigator while the
    // context kept by the fixture stays as it was.
    ScreenContext onTab = *context;
    onTab.tab = &tab;
    showSaleDetailModal(onTab, sale);
    auto *screen = qobject_cast<SaleDetailScreen *>(topDialog(history)->content());
    ASSERT_NE(screen, nullptr);
    // Opened without the open() helper, so the wait for the fetch has to be done here.
    TRY_VERIFY_WITH_TIMEOUT(!screen->isFetching(), 15000);
    settle();

    click(*screen, "refundButton");
    TRY_VERIFY_WITH_TIMEOUT(qobject_cast<TillScreen *>(tab.top()) != nullptr, 15000);
    // The root page and the till: the new till took the place of the history page. Had it been
    // pushed on top, the depth would be 3.
    EXPECT_EQ(tab.depth(), 2);
    TRY_VERIFY_WITH_TIMEOUT(history.isNull(), 10000);

    std::shared_ptr<Basket> refund;
    for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values()) {
        // The basket in progress is removed and not parked, so no record with its guid may be
        // left.
        EXPECT_NE(basket->guid, QStringLiteral("b-1")); // the basket in progress is gone
        if (basket->originalGuid == QStringLiteral("s-1"))
            refund = basket;
    }
    ASSERT_NE(refund, nullptr);
    EXPECT_EQ(refund->status, 1);
    // Compared in cents, -6600 against 6600, so that rounding in the floating-point amounts cannot
    // upset the check.
    EXPECT_EQ(toCents(*refund->incl), -toCents(*sale->incl));
    EXPECT_EQ(refund->discount, 7.0); // with the sale's sign
    EXPECT_EQ(refund->tip, -3.0);
    EXPECT_EQ(refund->cashierGuid, QStringLiteral("u-1"));
    // Its lines at the sale's prices add up, the discount lowering what it pays back and plus the
    // tip, to its total.
    qint64 lines = 0;
    for (const auto &l : registry->get<BasketBloc>().basketLines(*refund->guid))
        lines += toCents(l->sell.value_or(0) * l->qty.value_or(0));
    // 2 × 20.00 + 30.00 = 70.00, negative because the refund's quantities are.
    EXPECT_EQ(lines, -7000);
    // In cents: -7000 + 700 - 300 = -6600. The discount keeps the sale's sign and so brings the
    // payback nearer to zero, while the tip is negated and paid back with the rest.
    EXPECT_EQ(lines + toCents(*refund->discount) + toCents(*refund->tip), toCents(*refund->incl));
    auto *till = qobject_cast<TillScreen *>(tab.top());
    TRY_VERIFY_WITH_TIMEOUT(till->shownBasket() && till->shownBasket()->guid == refund->guid, 15000);

    // The sale now names its refund and offers no second one.
    showSaleDetailModal(onTab, sale);
    auto *again = qobject_cast<SaleDetailScreen *>(topDialog(tab.top())->content());
    ASSERT_NE(again, nullptr);
    TRY_VERIFY_WITH_TIMEOUT(!again->isFetching(), 15000);
    settle();
    auto *notice = again->findChild<QWidget *>(QStringLiteral("refundedNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(text(*notice, QStringLiteral("noticeText")),
              QStringLiteral("This sale has been refunded. View Refund (") + *refund->documentNumber +
                  QStringLiteral(")."));
    EXPECT_EQ(again->findChild<QWidget *>(QStringLiteral("refundButton")), nullptr);
}

// ---- Sales stored by the real completion -----------------------------------------------------

class CompletedSaleTest : public SaleDetailTest {
protected:
    // An open basket with its lines, as the till holds it: each line's sell already less its own
    // discount (per unit), VAT 15 % inside.
    struct LineSpec {
        const char *product;
        double qty, sell, discount;
    };
    // The line guids are the basket's guid followed by a counter. Unlike in the other helpers the
    // lines are marked as unsynced, since an open basket has not been sent yet.
    std::shared_ptr<Basket> openSale(const QString &guid, const std::vector<LineSpec> &specs,
                                     double saleDiscount = 0, double tip = 0) {
        auto basket = test::makeRecord<Basket>([&](Basket &b) {
            b.guid = guid;
            b.sguid = QStringLiteral("Main");
            b.status = 1;
            b.documentNumber = QStringLiteral("S-MAT-1");
            b.cashierGuid = QStringLiteral("u-1");
            b.discount = saleDiscount;
            b.tip = tip;
        });
        box<Basket>(QStringLiteral("basketBox")).add(basket);
        int n = 0;
        for (const LineSpec &spec : specs) {
            auto l = line(guid, guid + QString::number(++n), QString::fromLatin1(spec.product), spec.qty,
                          spec.sell);
            l->discount = spec.discount;
            l->isSynced = l->isUploaded = false;
            l->save();
        }
        return basket;
    }
    // The figures the basket panel hands the payment dialog.
    SaleFigures panelFigures(const std::shared_ptr<Basket> &basket) {
        // Subtotal and VAT come from the lines. Whether the basket is a refund decides how its
        // discount counts in the figure shown and in the total, so that has to be known before
        // both are worked out.
        const auto lines = registry->get<BasketBloc>().basketLines(*basket->guid);
        SaleFigures figures;
        figures.basket = basket;
        figures.subtotal = basket_totals::subtotalOf(lines);
        figures.vat = basket_totals::vatOf(lines);
        const bool refund = registry->get<BasketBloc>().isRefundBasket(*basket);
        figures.discount = basket_totals::discountGivenOf(*basket, lines, refund);
        figures.tip = basket->tip.value_or(0);
        figures.total = basket_totals::roundedToTwo(
            basket_totals::totalOf(figures.subtotal + figures.vat, *basket, refund));
        // The payment reads the basket as well as the figures, so both must agree. The tests also
        // compare the saved totals with those of the refund later.
        basket->excl = figures.subtotal;
        basket->vat = figures.vat;
        basket->incl = figures.total;
        basket->save();
        return figures;
    }
    // Pays the whole total with one tender type and waits for the payment-complete screen.
    void payWith(const std::shared_ptr<Basket> &basket, const QString &type) {
        auto &screen = openPayment(panelFigures(basket));
        choose(screen, type);
        pay(screen);
        TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
        EXPECT_EQ(basket->status, 3);
        test::finishOpenDialogs();
    }
    // Goes through the screen as a cashier would and declines the return to stock, so these tests
    // need no on-hand rows and see no stock updates.
    void voidThroughTheDetail(const std::shared_ptr<Basket> &sale) {
        SaleDetailScreen &screen = open(sale);
        click(screen, "voidButton");
        TRY_VERIFY_WITH_TIMEOUT(dialogNamed("voidConfirmation") != nullptr, 10000);
        click(*dialogNamed("voidConfirmation"), "confirmButton");
        TRY_VERIFY_WITH_TIMEOUT(dialogNamed("stockReturnQuestion") != nullptr, 15000);
        click(*dialogNamed("stockReturnQuestion"), "cancelButton");
        test::finishOpenDialogs();
        EXPECT_EQ(sale->status, 4);
    }
    // The right to sell is granted for all tests of this class, and the two products are those
    // named in their line specs.
    void SetUp() override {
        SaleDetailTest::SetUp();
        grant({QStringLiteral("Allow Sale")});
        product(QStringLiteral("p-1"), QStringLiteral("Tea"), 100.0);
        product(QStringLiteral("p-2"), QStringLiteral("Cake"), 30.5);
    }
};

TEST_F(CompletedSaleTest, SaleNumbersStartAtOneAndAVoidedSaleKeepsItsNumber) {
    auto first = openSale(QStringLiteral("b-1"), {{"p-2", 1, 30.5, 0}});
    payWith(first, QStringLiteral("Cash"));
    // The number comes from the completion. It replaces the one that openSale put on the open
    // basket, which does not count as used.
    EXPECT_EQ(first->documentNumber, QStringLiteral("S-MATL-1"));

    voidThroughTheDetail(first);
    auto second = openSale(QStringLiteral("b-2"), {{"p-2", 2, 30.5, 0}});
    payWith(second, QStringLiteral("Cash"));
    // The voided sale still holds number 1, so the next one gets 2. Counting only sales that are
    // not void would give the same number out twice.
    EXPECT_EQ(second->documentNumber, QStringLiteral("S-MATL-2"));
}

TEST_F(CompletedSaleTest, VoidingAnAccountSaleTakesBackItsChargeOnce) {
    auto customer = storeCustomer(QStringLiteral("k-1"), 50.0);
    auto sale = openSale(QStringLiteral("b-1"), {{"p-2", 1, 30.5, 0}});
    sale->communityGuid = QStringLiteral("k-1");
    sale->save();
    payWith(sale, QStringLiteral("Account"));
    // 50.00 already owed plus 30.50 for this sale gives 80.50, or 8050 cents.
    EXPECT_EQ(toCents(customer->currentBalance.value_or(0)), 8050);
    backend.clearRequests();

    voidThroughTheDetail(sale);
    // The void takes off exactly what the account tender had charged, 80.50 - 30.50 = 50.00.
    EXPECT_EQ(toCents(customer->currentBalance.value_or(0)), 5000);
    // Sent as a charge sends it, after the void's own uploads.
    const auto sent = backend.requests("PATCH", "/communities");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue(QStringLiteral("current_balance")).toDouble(), 50.0);
    EXPECT_TRUE(customer->isSynced);

    // The tenders are zero now: voiding again takes nothing more.
    std::vector<std::shared_ptr<Tender>> tenders;
    std::shared_ptr<Community> credited;
    // Called directly, because the detail offers no void for a sale that is void already. The
    // customer would be handed back through the last argument, so a null there means that no
    // charge was found to take back.
    zeroSale(*registry, sale, tenders, &credited);
    EXPECT_EQ(credited, nullptr);
    EXPECT_EQ(toCents(customer->currentBalance.value_or(0)), 5000);
}

TEST_F(CompletedSaleTest, ARefundPaysBackExactlyWhatTheSaleTookWithLineAndSaleDiscountsAndATip) {
    // 2 × 90 (10 off each) + 1 × 30.50, less a sale discount of 12.73, plus a tip of 5.
    auto sale = openSale(QStringLiteral("b-1"), {{"p-1", 2, 90.0, 10.0}, {"p-2", 1, 30.5, 0}}, 12.73, 5.0);
    payWith(sale, QStringLiteral("Cash"));
    // 2 × 90.00 + 30.50 = 210.50, less 12.73 and plus 5.00 makes 202.77.
    ASSERT_EQ(toCents(*sale->incl), 20277);
    // 2 × 10.00 from the lines and 12.73 from the sale make 32.73.
    EXPECT_EQ(toCents(*sale->discount), 3273); // the sale keeps both discounts together

    const BasketBloc::Lines lines = registry->get<BasketBloc>().basketLines(*sale->guid);
    test::runTask(registry->get<BasketBloc>().refundBasket({}, sale, lines));
    std::shared_ptr<Basket> refund;
    for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
        if (basket->originalGuid == sale->guid)
            refund = basket;
    ASSERT_NE(refund, nullptr);
    // The refund basket holds the sale's discount of 12.73 alone. The line discounts are already
    // inside the line prices it takes over, so counting them here too would pay back too little.
    EXPECT_EQ(toCents(*refund->discount), 1273);
    EXPECT_EQ(toCents(*refund->tip), -500);
    // What the till works out for the refund and hands its payment is the sale's total negated,
    // and the sale's discount with its sign.
    const SaleFigures figures = panelFigures(refund);
    EXPECT_EQ(toCents(figures.total), -20277);
    // The figures handed to the payment join the two discounts again, 20.00 + 12.73 = 32.73,
    // positive although the total is negative.
    EXPECT_EQ(toCents(figures.discount), 3273);
}

// Sale A with a sale discount, sale B with one of its own through the basket panel, then A
// refunded and paid on that panel: the refund keeps A's discount (its lines as the back end sends
// them, with no item percentage), shown, stored and sent, and the panel's texts of B touch neither.
TEST_F(CompletedSaleTest, ARefundAfterAnotherDiscountedSaleKeepsTheSoldSalesDiscount) {
    // Needed for the discount typed into the panel further down.
    grant({QStringLiteral("Allow Basket Discount in Till")});
    auto &baskets = registry->get<BasketBloc>();
    auto saleA = openSale(QStringLiteral("b-1"), {{"p-2", 2, 30.5, 0}}, 6.1);
    payWith(saleA, QStringLiteral("Cash"));
    // 2 × 30.50 = 61.00, less the sale's discount of 6.10, is 54.90.
    ASSERT_EQ(toCents(*saleA->incl), 5490);

    // One panel serves sale B and then the refund. That is the point of the test, as its discount
    // field still knows B's text when the refund is set.
    auto *panel = new VTillBasket(*context, nullptr, host);
    panel->resize(1200, 800);
    panel->show();
    const auto payOnPanel = [&] {
        // Started and not waited for, since the payment goes on in a dialog that the next lines
        // have to work through themselves.
        fireAndForget(panel->payTapped());
        auto *screen = qobject_cast<TillPaymentScreen *>(topDialog(host)->content());
        ASSERT_NE(screen, nullptr);
        // The payment may not be completed until its button is enabled, so choosing and paying
        // wait for that.
        TRY_VERIFY_WITH_TIMEOUT(
            screen->findChild<QAbstractButton *>(QStringLiteral("completeButton"))->isEnabled(), 15000);
        choose(*screen, QStringLiteral("Cash"));
        pay(*screen);
        TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 15000);
        test::finishOpenDialogs();
        settle();
    };
    auto saleB = test::runTask(baskets.createBasket());
    // One Tea at 100.00, so the 30 typed below stays well under the basket's value.
    test::runTask(baskets.addOrUpdateBasketLine(saleB, registry->get<ProductBloc>().productByGuid("p-1"), 1));
    panel->setBasket(saleB);
    settle();
    // Set through the text field, as a cashier would, so that the panel's own handling writes the
    // discount to the basket.
    panel->discountText().setText(QStringLiteral("30"));
    settle();
    ASSERT_EQ(toCents(*saleB->discount), 3000);
    // An assertion inside the lambda ends the lambda alone; this wrapper ends the test as well
    // when one has failed there.
    ASSERT_NO_FATAL_FAILURE(payOnPanel());
    EXPECT_EQ(toCents(*saleB->discount), 3000);

    test::runTask(baskets.refundBasket({}, saleA, baskets.basketLines(*saleA->guid)));
    std::shared_ptr<Basket> refund;
    for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
        if (basket->originalGuid == saleA->guid)
            refund = basket;
    ASSERT_NE(refund, nullptr);
    panel->setBasket(refund);
    settle();
    // A's 6.10 and not B's 30.00: showing the refund refills the panel's texts from the basket and
    // does not write the old ones into it.
    EXPECT_EQ(toCents(*refund->discount), 610);
    // Shown as the sale's discount is.
    EXPECT_EQ(host->findChild<QLabel *>(QStringLiteral("discountRowAmount"))->text(), QStringLiteral("-6.10"));
    // Forgets the uploads of the two sales, so the single POST found below is the refund's.
    backend.clearRequests();
    ASSERT_NO_FATAL_FAILURE(payOnPanel());

    EXPECT_EQ(refund->status, 3);
    EXPECT_EQ(toCents(*refund->discount), 610);
    EXPECT_EQ(toCents(*refund->incl), -5490);
    const auto sent = backend.requests("POST", "/baskets");
    ASSERT_EQ(sent.size(), 1u);
    // The discount is sent positive and the total negative, the same signs as in the stored
    // record.
    EXPECT_EQ(toCents(sent[0].formValue(QStringLiteral("discount")).toDouble()), 610);
    EXPECT_EQ(toCents(sent[0].formValue(QStringLiteral("incl")).toDouble()), -5490);
    EXPECT_TRUE(refund->isSynced);
    // The host is its parent and would delete it later; it goes here, before the fixture takes
    // down what the panel works with.
    delete panel;
}

} // namespace
