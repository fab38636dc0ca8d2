// A back end that takes every connection and never answers: the loading page opens the till on
// the stored data, sales complete from the box without waiting on it, and once the back end
// answers again the health check's upload pass sends each waiting record once.
#include "blocs/local_config_bloc.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/local_config.h"
#include "models/product.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "net/http_client.h"
#include "root/loading_screen.h"
#include "shell/connection_check.h"
#include "site_screens_fixture.h"
#include "support/scoped_env.h"
#include "support/wait.h"
#include "till/sale_completion.h"
#include "till/till_dialogs.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

using namespace vantro;
using test::makeRecord;

namespace {

// Listens on 127.0.0.1, accepts every connection and reads what comes, and never writes a byte.
class SilentServer {
public:
    SilentServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                m_received.push_back(received);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket, received] { *received += socket->readAll(); });
            }
        });
    }

    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }

    // The method and path of each request received, one per connection (nothing is answered, so
    // no connection carries a second one).
    QStringList requests() const {
        QStringList lines;
        for (const auto &received : m_received) {
            const QList<QByteArray> words = received->left(received->indexOf("\r\n")).split(' ');
            if (words.size() >= 2)
                lines << QString::fromLatin1(words[0] + ' ' + words[1].split('?').constFirst());
        }
        return lines;
    }

private:
    QTcpServer m_server;
    std::vector<std::shared_ptr<QByteArray>> m_received;
};

class HungBackEndTest : public test::SiteScreensTest {
protected:
    void SetUp() override {
        SiteScreensTest::SetUp();
        signIn();
        box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        cash = makeRecord<TenderType>([](TenderType &t) {
            t.guid = QStringLiteral("tt-cash");
            t.name = QStringLiteral("Cash");
            t.category = 0;
            t.live = QStringLiteral("1");
        });
        box<TenderType>(QStringLiteral("tenderTypeBox")).add(cash);
        router->addRoute(QStringLiteral("/loading"), [](const ScreenContext &screenContext) -> QWidget * {
            return new LoadingScreen(screenContext, [](StoreRegistry &) { return false; });
        });
    }

    bool isOnline() { return !registry->get<LocalConfigBloc>().knownOffline(); }

    // One open sale of 10.00 with one line, paid in cash to the cent.
    AttemptOutcome ringSale(int number) {
        const QString guid = QStringLiteral("sale-%1").arg(number);
        auto sale = makeRecord<Basket>([&](Basket &b) {
            b.guid = guid;
            b.sguid = QStringLiteral("s-1");
            b.status = 1;
            b.cashierGuid = QStringLiteral("u-1");
            b.incl = 10;
            b.tenderTotal = 0;
        });
        box<Basket>(QStringLiteral("basketBox")).add(sale);
        box<BasketLine>(QStringLiteral("basketLineBox")).add(makeRecord<BasketLine>([&](BasketLine &l) {
            l.guid = guid + QStringLiteral("-line");
            l.basketGuid = guid;
            l.productGuid = QStringLiteral("p-1");
            l.qty = 1;
            l.sell = 10;
        }));
        SaleFigures figures;
        figures.basket = sale;
        figures.subtotal = 10;
        figures.total = 10;
        auto payment = std::make_shared<SalePayment>(*context, std::move(figures));
        std::vector<TenderChoice> choices{{cash, QStringLiteral("10.00")}};
        return test::runTask(payment->completeNUEFTTransaction(std::move(choices)));
    }

    std::size_t heldAtTheBackEnd(const char *collection) { return backend.data().records(QString::fromLatin1(collection)).size(); }

    // Each sale is at the back end once with its line and its tender, also after a further pass.
    void expectEverySaleSentOnce() {
        const auto uploaded = [this] {
            return heldAtTheBackEnd("baskets") == 3 && heldAtTheBackEnd("basketlines") == 3 &&
                   heldAtTheBackEnd("tenders") == 3;
        };
        QWidget screen;
        test::runTask(checkConnection(*registry, &screen, {}, true));
        EXPECT_TRUE(isOnline());
        ASSERT_TRUE(test::waitFor(uploaded, 20000));
        ASSERT_TRUE(test::waitFor([] { return httpRequestsInFlight() == 0; }, 20000));
        test::runTask(checkConnection(*registry, &screen, {}, true));
        ASSERT_TRUE(test::waitFor([] { return httpRequestsInFlight() == 0; }, 20000));
        EXPECT_TRUE(uploaded());
        for (const char *path : {"/baskets", "/basketlines", "/tenders"})
            EXPECT_EQ(backend.requests(QStringLiteral("POST"), QString::fromLatin1(path)).size(), 3u) << path;
        for (const auto &sale : box<Basket>(QStringLiteral("basketBox")).values()) {
            EXPECT_EQ(sale->status, 3);
            EXPECT_TRUE(sale->isSynced);
        }
    }

    std::shared_ptr<TenderType> cash;
};

TEST_F(HungBackEndTest, ARestartOpensTheTillOnTheStoredDataAndSellsFromTheBox) {
    storeRightOfTheSignedInUser();
    box<Product>(QStringLiteral("productBox")).add(makeRecord<Product>([](Product &p) {
        p.guid = QStringLiteral("p-1");
        p.name = QStringLiteral("Tea");
        p.sku = QStringLiteral("T1");
        p.sell = 10;
        p.cost = 4;
        p.type = 1;
        p.isSynced = true;
    }));
    {
        SilentServer silent;
        test::ScopedEnv towardsTheSilentServer("VANTRO_BACKEND_URL", silent.url());
        router->pushNamed(QStringLiteral("/loading"));
        ASSERT_TRUE(test::waitFor([this] { return topRoute() == QStringLiteral("/home"); }, 30000))
            << topRoute().toStdString() << "\n" << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(isOnline());
        // Only the health check waited on the back end; no step fetched.
        EXPECT_EQ(silent.requests(), QStringList{QStringLiteral("GET /health")});
        EXPECT_EQ(box<Product>(QStringLiteral("productBox")).length(), 1);

        for (int number = 1; number <= 3; ++number)
            EXPECT_EQ(ringSale(number), AttemptOutcome::completed) << number;
        // Known offline, no sale tried to reach the back end.
        EXPECT_EQ(silent.requests(), QStringList{QStringLiteral("GET /health")});
        for (const auto &sale : box<Basket>(QStringLiteral("basketBox")).values())
            EXPECT_FALSE(sale->isSynced);
    }
    expectEverySaleSentOnce();
}

TEST_F(HungBackEndTest, AfterTheFirstTimeOutFurtherSalesDoNotWait) {
    {
        SilentServer silent;
        test::ScopedEnv towardsTheSilentServer("VANTRO_BACKEND_URL", silent.url());
        ASSERT_TRUE(isOnline());
        // The first sale, complete in the box, is waited for (its first line) until the sale's
        // wait or the request's time limit ends; the till then knows it is offline.
        EXPECT_EQ(ringSale(1), AttemptOutcome::completed);
        EXPECT_FALSE(isOnline());
        EXPECT_EQ(silent.requests(), QStringList{QStringLiteral("POST /basketlines")});
        EXPECT_EQ(ringSale(2), AttemptOutcome::completed);
        EXPECT_EQ(ringSale(3), AttemptOutcome::completed);
        EXPECT_EQ(silent.requests(), QStringList{QStringLiteral("POST /basketlines")});
        ASSERT_TRUE(test::waitFor([] { return httpRequestsInFlight() == 0; }, 20000));
    }
    expectEverySaleSentOnce();
}

} // namespace
