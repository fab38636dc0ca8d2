// Sales through the real payment and payment-complete screens with the back end hung: it takes every
// connection on 127.0.0.1 and never answers. The till believes it is online when the first sale
// starts (the back end hung just before the payment screen opened), so the first sale meets the
// hang itself; the later ones find the till offline. Each sale is three lines, the payment screen
// opened, Cash (or the card terminal's method, approved by the terminal stand-in on 127.0.0.1) chosen
// with the amount due and Complete Sale tapped at once; the time runs from the tap to the
// payment-complete screen, then Done is tapped.
//
//   HungSale/Cash, HungSale/Card: the first sale's time and the later sales' median and longest,
//             with the durations as a till has them (no scaling).
//
// Goals: the first sale under 5 s, the later ones under 2 s.
#include "blocs/basket_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "models/advise.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "net/http_client.h"
#include "net/analytics_service.h"
#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/file_opener.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "platform/uncaught.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "shell/local_database.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/fake_terminal.h"
#include "till/till_dialogs.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"
#include "platform/memory_arenas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace vantro;

namespace {

constexpr int kSales = 12;
constexpr int kLinesPerSale = 3;

QString hungGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Takes every connection and reads what comes; never writes a byte.
class SilentBackEnd {
public:
    SilentBackEnd() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                m_sockets.push_back(socket);
            }
        });
    }
    // Closes every connection taken: the requests still waiting fail at once.
    void closeAll() {
        for (const QPointer<QTcpSocket> &socket : m_sockets)
            if (socket)
                socket->abort();
        m_server.close();
    }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }

private:
    QTcpServer m_server;
    std::vector<QPointer<QTcpSocket>> m_sockets;
};

template <class W> W *shown() {
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *found = qobject_cast<W *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Turns the event loop until the condition holds (or a minute has gone); whether it held.
template <class F> bool turnUntil(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct HungTill {
    bench::RunFolder folder{QStringLiteral("hung-sale-bench")};
    db::BoxDatabase database;
    bench::QuietScreenServices services;
    QStackedWidget stack;
    std::unique_ptr<Router> router;
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<ScreenContext> context;
    QString userGuid;
    std::unique_ptr<test::FakeTerminal> terminal;
    QString tender = QStringLiteral("Cash");

    explicit HungTill(bool card) {
        database.setDirectory(folder.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        auto company = std::make_shared<Company>();
        company->guid = hungGuid();
        company->name = QStringLiteral("Shop");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = hungGuid();
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = userGuid = hungGuid();
        user->fname = QStringLiteral("Thandi");
        user->sname = QStringLiteral("Mokoena");
        user->isSignedIn = true;
        user->live = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
        auto config = std::make_shared<VLocalConfig>();
        config->guid = hungGuid();
        config->isOnline = true; // the hang is not known yet
        database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
        auto cash = std::make_shared<TenderType>();
        cash->guid = hungGuid();
        cash->name = QStringLiteral("Cash");
        cash->category = 0;
        cash->live = QStringLiteral("1");
        database.box<TenderType>(QStringLiteral("tenderTypeBox")).add(cash);
        if (card) {
            auto pax = std::make_shared<TenderType>();
            pax->guid = hungGuid();
            pax->name = tender = QStringLiteral("PAX");
            pax->category = 13;
            pax->live = QStringLiteral("1");
            database.box<TenderType>(QStringLiteral("tenderTypeBox")).add(pax);
            terminal = std::make_unique<test::FakeTerminal>(test::FakeTerminal::Mode::http);
            const std::pair<const char *, QString> settings[] = {
                {"merchant_id", QStringLiteral("M1")},
                {"terminal_id", QStringLiteral("T1")},
                {"nueft_url", terminal->url()},
                {"nueft_timeout", QStringLiteral("20000")},
                {"nueft_auth_approve_codes", QStringLiteral("00")},
                {"nueft_auth_reverse_codes", QStringLiteral("68")},
                {"nueft_adv_approve_codes", QStringLiteral("00,25")},
                {"nueft_currency_code", QStringLiteral("ZAR")},
                {"nueft_client_type", terminal->clientType()},
            };
            for (const auto &[key, value] : settings) {
                auto setting = std::make_shared<GeneralSetting>();
                setting->guid = hungGuid();
                setting->setting = QString::fromLatin1(key);
                setting->value = value;
                setting->active = 1;
                setting->isSynced = setting->isUploaded = true;
                database.box<GeneralSetting>(QStringLiteral("generalSettingBox")).add(setting);
            }
        }
        router = std::make_unique<Router>(stack);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, services.analytics, services.storeToasts));
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, services.toasts, services.platform});
        router->setContext(context.get());
        router->addRoute(QStringLiteral("/host"), [](const ScreenContext &) -> QWidget * {
            return new PlaceholderScreen(QStringLiteral("/host"));
        });
        router->pushNamed(QStringLiteral("/host"));
        stack.resize(1300, 900);
        stack.show();
        QCoreApplication::processEvents();
    }

    // One open sale of three lines.
    SaleFigures openSale(int number) {
        auto sale = std::make_shared<Basket>();
        sale->guid = hungGuid();
        sale->status = 1;
        sale->documentNumber = QStringLiteral("B-%1").arg(number);
        sale->cashierGuid = userGuid;
        std::vector<std::shared_ptr<BasketLine>> lines;
        double total = 0;
        for (int i = 0; i < kLinesPerSale; ++i) {
            auto line = std::make_shared<BasketLine>();
            line->guid = hungGuid();
            line->basketGuid = sale->guid;
            line->productGuid = hungGuid();
            line->qty = 1.0;
            line->sell = 10.0 + i;
            line->vat = 15.0;
            total += 10.0 + i;
            lines.push_back(line);
        }
        sale->incl = total;
        database.box<Basket>(QStringLiteral("basketBox")).add(sale);
        database.box<BasketLine>(QStringLiteral("basketLineBox")).addAll(lines);
        SaleFigures figures;
        figures.basket = sale;
        figures.total = total;
        figures.subtotal = total / 1.15;
        figures.vat = total - figures.subtotal;
        return figures;
    }

    // The sale through the screens; the milliseconds from the Complete Sale tap to the
    // payment-complete screen, or a negative number when it never came.
    double ringSale(int number) {
        bool ended = false;
        fireAndForget([](HungTill *till, SaleFigures figures, bool *done) -> QCoro::Task<> {
            co_await showSaleModal(*till->context, std::move(figures));
            *done = true;
        }(this, openSale(number), &ended));
        auto *screen = shown<TillPaymentScreen>();
        if (!screen)
            return -1;
        for (auto *tile : screen->findChildren<QPushButton *>(QStringLiteral("tenderTile")))
            if (tile->property("tenderName").toString() == tender)
                tile->click();
        QElapsedTimer clock;
        clock.start();
        screen->findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
        if (!turnUntil([] { return shown<TillPaymentCompleteScreen>() != nullptr; }))
            return -1;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        shown<TillPaymentCompleteScreen>()->findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
        turnUntil([&ended] { return ended; });
        return ms;
    }
};

void BM_HungSale(benchmark::State &state) {
    const bool card = state.range(0) == 1;
    for (auto _ : state) {
        SilentBackEnd silent;
        qputenv("VANTRO_BACKEND_URL", silent.url());
        auto till = std::make_unique<HungTill>(card);
        std::vector<double> times;
        for (int sale = 0; sale < kSales; ++sale)
            times.push_back(till->ringSale(sale));
        std::vector<double> later(times.begin() + 1, times.end());
        std::sort(later.begin(), later.end());
        const double median = later[later.size() / 2];
        const double longest = later.back();
        const bool offline = till->registry->get<LocalConfigBloc>().knownOffline();
        if (card)
            std::printf("card approvals %d, advices queued %lld\n",
                        int(till->terminal->requests(test::FakeTerminal::Kind::auth).size()),
                        qlonglong(till->database.box<Advise>(QStringLiteral("adviseBox")).length()));
        std::printf("%s, back end hung: first sale %.0f ms (goal < 5000); later %d sales: median %.1f ms, longest "
                    "%.1f ms (goal < 2000); the till knows it is offline: %s%s\n",
                    card ? "card" : "cash", times.front(), kSales - 1, median, longest, offline ? "yes" : "no",
                    std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })
                        ? "; A SALE DID NOT COMPLETE"
                        : "");
        state.counters["first_ms"] = times.front();
        state.counters["later_median_ms"] = median;
        state.counters["later_max_ms"] = longest;
        std::fflush(stdout);
        // The requests still waiting end before the stores go.
        silent.closeAll();
        turnUntil([] { return httpRequestsInFlight() == 0; });
        till.reset();
    }
}

} // namespace

BENCHMARK(BM_HungSale)->ArgName("card")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("vantro.app.debug=false"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
