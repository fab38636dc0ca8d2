// The customers list of the settings over 20,000 customers (and 500 suppliers and 500 deleted
// customers it leaves out), in release mode, offscreen, at 1400 x 900; its refresh is held back
// by a long pause.
//
//   ListOpens:       the list made (the clean-up, the box read, indexed and sorted, the first 50
//                    listed) and drawn once.
//   SearchKeystroke: one settled search (the debounce over): the index searched, back to page 1
//                    and the first page of the result drawn. The texts cycle, each a fresh search.
//   PageChange:      the forward arrow (back at the last page), and the table drawn.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "manage/list_frame.h"
#include "models/community.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/record_types.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "list_bench_world.h"
#include "root/app_main.h"
#include "settings/customers/customers_manage_screen.h"
#include "settings/customers/v_table_customers.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

constexpr int kCustomers = 20000;
constexpr int kLeftOut = 500; // suppliers, and as many deleted customers

struct BenchShop : bench::ListBenchWorld {
    BenchShop()
        : ListBenchWorld(QStringLiteral("customers-bench")) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u-1");
        user->isSignedIn = true;
        user->technician = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
        database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        const char *firsts[] = {"Lindiwe", "thabo", "Pieter", "Aisha", "naledi", "Johan", "Priya", "Sipho"};
        const char *lasts[] = {"Mokoena", "van Wyk", "Naidoo", "dlamini", "Botha", "Khumalo", "Pillay"};
        std::vector<std::shared_ptr<Community>> communities;
        communities.reserve(kCustomers + 2 * kLeftOut);
        for (int c = 0; c < kCustomers + 2 * kLeftOut; ++c) {
            auto community = std::make_shared<Community>();
            const QString first = QString::fromLatin1(firsts[c % 8]);
            const QString last = QString::fromLatin1(lasts[(c * 5 + 1) % 7]);
            community->guid = QStringLiteral("community-%1").arg(c);
            community->cguid = company->guid;
            community->name = QStringLiteral("%1 %2 %3").arg(first, last).arg(qint64(c) * 7919 % kCustomers);
            community->fname = first;
            community->sname = last;
            community->email = QStringLiteral("%1.%2@mail.example").arg(first.toLower()).arg(c);
            community->number =
                QStringLiteral("082%1").arg((qint64(c) * 104729) % 10000000, 7, 10, QLatin1Char('0'));
            community->type = c % 3 == 0 ? QStringLiteral("2") : QStringLiteral("0");
            community->live = c % 11 == 0 ? QStringLiteral("0") : QStringLiteral("1");
            community->currentBalance = (c % 200) * 12.5 - 500.0;
            community->creditLimit = 1000.0;
            community->dailyLimit = 0.0;
            community->createdAt = QDateTime::currentDateTime();
            community->isSynced = community->isUploaded = true;
            if (c >= kCustomers + kLeftOut)
                community->type = QStringLiteral("1");
            else if (c >= kCustomers)
                community->deletedAt = QDateTime::currentDateTime();
            communities.push_back(std::move(community));
        }
        database.box<Community>(QStringLiteral("communityBox")).addAll(communities);
        start();
    }
};

BenchShop &shop() {
    static BenchShop *instance = new BenchShop; // lives for the run
    return *instance;
}

CustomersManageScreen *openCustomers() {
    return bench::openListScreen<CustomersManageScreen>(shop());
}

void BM_ListOpens(benchmark::State &state) {
    bench::measureOpening<CustomersManageScreen>(state, shop(), [](CustomersManageScreen &screen) {
        return screen.shownCustomers().size() != size_t(kCustomers) ||
                       screen.table().customers().size() != size_t(kListPageSize)
                   ? "the list does not show the 20,000 customers"
                   : nullptr;
    });
}

void BM_SearchKeystroke(benchmark::State &state) {
    CustomersManageScreen *screen = openCustomers();
    bench::drainEvents();
    const QStringList searches{QStringLiteral("l"),        QStringLiteral("li"),  QStringLiteral("lindiwe m"),
                               QStringLiteral("0825"),     QStringLiteral("VAN"), QStringLiteral("priya.12"),
                               QStringLiteral("no match"), QStringLiteral("")};
    qsizetype next = 0;
    qint64 listed = 0;
    for (auto _ : state) {
        const QString text = searches[next++ % searches.size()];
        screen->filter(text); // what the debounce timer runs
        screen->table().viewport()->grab();
        listed += qint64(screen->shownCustomers().size());
    }
    state.counters["listed"] = benchmark::Counter(double(listed), benchmark::Counter::kAvgIterations);
    delete screen;
    bench::drainEvents();
}

void BM_PageChange(benchmark::State &state) {
    CustomersManageScreen *screen = openCustomers();
    bench::drainEvents();
    bench::pageThrough(state, screen);
    delete screen;
    bench::drainEvents();
}

} // namespace

BENCHMARK(BM_ListOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    shop();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
