// The basket panel over a till's stores (every box open, in a temporary directory), a signed-in
// site and cashier, the stand-in back end on 127.0.0.1 (writes kept; the health check answered as
// offline, so no upload pass runs between the sends a test checks) and network printers faked on
// loopback addresses.
#pragma once

#include "blocs/basket_bloc.h"
#include "components/dialog_presenter.h"
#include "components/durations.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/permission.h"
#include "models/receipt_printer.h"
#include "models/user_permission.h"
#include "models/v_category.h"
#include "platform/channels/binary_messenger.h"
#include "printing/extension_service.h"
#include "signin/signin_fixture.h"
#include "support/fake_printer.h"
#include "till/till_basket.h"

#include <QLabel>
#include <QSignalSpy>

namespace vantro::test {

// Sets up a signed-in till and gives tests short helpers to fill its boxes, build one sale and
// draw the panel on a host window. A test first adds products, printers and permissions, then
// calls makePanel(), and reads the result by widget name through shows() and labelText().
// openBasket() keeps the basket it first gets, so the helpers and the panel share one record.
// Drawing and text changes pass through the event loop, which redrawn() runs. TearDown() deletes
// the panel before the base fixture takes down what the panel uses.
class TillBasketFixture : public SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        // A test that needs a fetch to go through routes this path again with a 200.
        backend.route("GET", "/health", Answer::json(503, "{}"));
        backend.route("GET", "/validation", Answer::json(200, "{}"));
        backend.addWriteEndpoints();
        box<Site>("siteBox").add(makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.name = QStringLiteral("Main");
            s.isSignedIn = true;
        }));
        // The guid must stay the one grant() links to, or the signed-in cashier would hold none of
        // the granted permissions.
        box<User>("userBox").add(makeRecord<User>([](User &u) {
            u.guid = QStringLiteral("u-1");
            u.fname = QStringLiteral("Thandi");
            u.sname = QStringLiteral("Mokoena");
            u.isSignedIn = true;
        }));
        host.resize(1200, 800);
    }
    void TearDown() override {
        // A test may have deleted the panel already and set the pointer to null, which delete
        // accepts. The host drops a deleted child, so it is not deleted twice.
        delete panel;
        panel = nullptr;
        QCoreApplication::processEvents();
        SignInFixture::TearDown();
    }

    BasketBloc &baskets() { return registry->get<BasketBloc>(); }

    // The signed-in cashier holds these permissions.
    void grant(const QStringList &names) {
        for (const QString &name : names) {
            const QString guid = QStringLiteral("p-") + name;
            box<Permission>("permissionBox").add(makeRecord<Permission>([&](Permission &p) {
                p.guid = guid;
                p.name = name;
            }));
            // This link is what gives the cashier the permission. A test takes permissions back by
            // removing the links and leaving the permission records.
            box<UserPermission>("userPermissionBox").add(makeRecord<UserPermission>([&](UserPermission &l) {
                l.guid = QStringLiteral("l-") + name;
                l.userGuid = QStringLiteral("u-1");
                l.permissionGuid = guid;
            }));
        }
    }
    // "Require Manager PIN" is left out because it restricts the cashier; tests that want it name
    // it themselves.
    static QStringList everyPermission() {
        return {QStringLiteral("Allow Sale"),
                QStringLiteral("Allow Add Customer to Sale"),
                QStringLiteral("Allow Basket Discount in Till"),
                QStringLiteral("Allow All Stored Sales"),
                QStringLiteral("Allow Delete Sale in Till"),
                QStringLiteral("Allow Open Cash Drawer"),
                QStringLiteral("Allow Petty Cash Transactions"),
                QStringLiteral("Allow Customer Payment Transactions"),
                QStringLiteral("Allow Sales History")};
    }

    std::shared_ptr<Product> product(const QString &guid, double sell, std::optional<QString> category = {},
                                     qint64 type = 1, std::optional<QString> parent = {}) {
        auto p = makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = QStringLiteral("Item ") + guid;
            p.sku = QStringLiteral("SKU-") + guid;
            p.sell = sell;
            p.cost = 1.0;
            // Prices include this VAT: a line of 30 splits into about 26.09 and 3.91.
            p.vat = 15.0;
            p.type = type;
            p.categoryGuid = category;
            p.parent = parent;
            p.live = QStringLiteral("1");
        });
        box<Product>("productBox").add(p);
        return p;
    }
    void category(const QString &guid) {
        box<VCategory>("categoryBox").add(makeRecord<VCategory>([&](VCategory &c) {
            c.guid = guid;
            c.name = guid;
        }));
    }
    // One payment method is enough for the panel's checks; leaving it out is how a test gets the
    // refusal toast.
    void tenderType() {
        box<TenderType>("tenderTypeBox").add(makeRecord<TenderType>([](TenderType &t) {
            t.guid = QStringLiteral("tt-cash");
            t.name = QStringLiteral("Cash");
            t.category = 0;
        }));
    }

    std::shared_ptr<Basket> openBasket() {
        // Fetched once. After the panel moves to another sale this is still the first basket, so
        // such tests look at the panel's basket() instead.
        if (!basket)
            basket = runTask(baskets().getMostRecentBasket());
        return basket;
    }
    void addLine(const std::shared_ptr<Product> &p, double qty) {
        runTask(baskets().addOrUpdateBasketLine(openBasket(), p, qty));
    }
    // Tests index the result, counting on the order in which the lines were added.
    std::vector<std::shared_ptr<BasketLine>> lines() { return baskets().basketLines(*openBasket()->guid); }

    // The panel on the host window, drawn.
    VTillBasket &makePanel(int width = 1200, int height = 800) {
        host.resize(width, height);
        // Delete an earlier panel first: the pointer is overwritten, and lookups under the host
        // could find the old panel's widgets.
        panel = new VTillBasket(*context, openBasket(), &host);
        panel->resize(width, height);
        // Records each call in place of working out a promotion, so tests can check for which
        // products and in which order it ran.
        panel->setPromotionRoutine([this](std::shared_ptr<Basket> b, QString productGuid) -> QCoro::Task<> {
            promoted.push_back({b ? b->guid.value_or(QString()) : QString(), productGuid});
            co_return;
        });
        panel->setPrintService(&printService);
        host.show();
        panel->show();
        redrawn();
        return *panel;
    }
    // Waits for the pending redraw to be done.
    void redrawn() {
        // The second pass gives work queued during the first its turn. Neither waits for a timer
        // or the network.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    bool shows(const char *name) {
        auto *widget = host.findChild<QWidget *>(QLatin1String(name));
        // Asks whether the widget would show if the host did, so the answer does not depend on the
        // window itself. A missing widget counts as not shown.
        return widget && widget->isVisibleTo(&host);
    }
    QString labelText(const char *name) {
        auto *label = host.findChild<QLabel *>(QLatin1String(name));
        // The text for a missing label differs from an empty one, which some tests expect.
        return label ? label->text() : QStringLiteral("<none>");
    }
    DialogLayer *dialog() { return topDialog(&host); }

    // Network printers on loopback addresses; all of them share one port.
    std::unique_ptr<FakePrinter> fakePrinter(const QString &address) {
        // The first printer passes port 0 and the port it got is kept for the later ones, as the
        // environment has a single port. Printers therefore differ by address.
        auto printer = std::make_unique<FakePrinter>(address, m_printerPort);
        EXPECT_TRUE(printer->listening());
        m_printerPort = printer->port();
        printerEnvironment.network.port = m_printerPort;
        return printer;
    }
    // The guid comes from the description, so descriptions must differ. Absent categories mean a
    // kitchen printer takes all of them.
    std::shared_ptr<ReceiptPrinter> storePrinter(const QString &description, const QString &address,
                                                 std::optional<bool> kitchen = {},
                                                 std::optional<QStringList> categories = {}) {
        auto printer = makeRecord<ReceiptPrinter>([&](ReceiptPrinter &p) {
            p.guid = QStringLiteral("pr-") + description;
            p.description = description;
            p.type = QStringLiteral("ip");
            p.address = address;
            p.isKitchenPrinter = kitchen;
            p.kitchenPrinterCategories = categories;
        });
        box<ReceiptPrinter>("receiptPrinterBox").add(printer);
        return printer;
    }

    QWidget host;
    VTillBasket *panel = nullptr;
    std::shared_ptr<Basket> basket;
    std::vector<std::pair<QString, QString>> promoted; // basket guid, product guid
    // The order of these three matters: each is built from the one before and must outlive the
    // next.
    BinaryMessenger messenger;
    PrinterEnvironment printerEnvironment{messenger};
    ExtensionService printService{printerEnvironment};
    ScopedDurationScale fast{0.01};

private:
    quint16 m_printerPort = 0;
};

} // namespace vantro::test
