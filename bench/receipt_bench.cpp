// Building a sale receipt against a full till: boxes holding 100,000 products and a year of
// tenders (about 110,000), a basket of 40 lines paid with cash and two card-terminal payments,
// and "number_of_receipts" at 3.
//
//   Receipt:      buildReceipt with the look-ups already indexed (as the stores keep them), the
//                 figure that counts for printing after a sale; the goal is under 2 ms.
//   Index boxes:  making those indexes from the boxes' records: the one-off cost of a store that
//                 indexes its box when it opens or changes, shown for comparison.
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "printing/receipt_sources.h"
#include "printing/sale_receipt.h"
#include "platform/memory_arenas.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

// Sizes of the fixture: the products set the size of the product look-up, days times sales per day
// that of the tender look-up, and the lines how many products one receipt has to find.
constexpr int kProducts = 100000;
constexpr int kDays = 365;
constexpr int kSalesPerDay = 200;
constexpr int kLines = 40;

// A random id of 36 characters, hyphens kept. The ids differ from run to run while the record
// counts stay the same.
QString newGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The data both benchmarks share. The constructor fills the boxes and lists once, and the
// benchmarks then only read them.
struct Till {
    // Declared before the database and the boxes: members are destroyed in reverse order, so the
    // folder is removed only after they are gone.
    QTemporaryDir dir;
    db::BoxDatabase database;
    db::Box<Product> productBox;
    db::Box<Tender> tenderBox;
    RecordList<Site> sites;
    RecordList<User> users;
    RecordList<ReceiptLine> receiptLines;
    RecordList<GeneralSetting> settings;
    Basket basket;
    RecordList<BasketLine> lines;
    ReceiptPrinter printer;

    Till() {
        // The folder and the record adapters are set up before the first box is opened.
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        productBox = database.openBox<Product>(QStringLiteral("productBox"));
        tenderBox = database.openBox<Tender>(QStringLiteral("tenderBox"));

        // Kept as a local list after the box is filled, because the basket lines below take their
        // product guids from it.
        RecordList<Product> products;
        products.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i)
            products.push_back(
                std::make_shared<Product>(ProductFields{.guid = newGuid(),
                                                        .name = QStringLiteral("Product %1 large red").arg(i),
                                                        .sell = 15.99 + i % 50}));
        productBox.addAll(products);

        const QDateTime yearStart(QDate(2024, 1, 1), QTime(8, 0));
        RecordList<Tender> tenders;
        // 365 days of 200 sales give 73,000 sale tenders, and every second sale adds a change
        // record: 36,500 more, 109,500 in all.
        for (int day = 0; day < kDays; ++day) {
            for (int sale = 0; sale < kSalesPerDay; ++sale) {
                const QString basketGuid = newGuid();
                // Sales are three minutes apart from 08:00, so the last of a day (199 * 180 s)
                // falls at 17:57. 2024 is a leap year, so day 364 is 30 December, the day before
                // the measured basket.
                const QDateTime at = yearStart.addDays(day).addSecs(sale * 180);
                tenders.push_back(std::make_shared<Tender>(TenderFields{.basketGuid = basketGuid,
                                                                        .title = sale % 3 ? "Cash" : "Card",
                                                                        .amount = 50.0,
                                                                        .createdAt = at}));
                // Change is a tender of its own with a negative amount, under the same basket guid
                // as the payment.
                if (sale % 2)
                    tenders.push_back(std::make_shared<Tender>(TenderFields{
                        .basketGuid = basketGuid, .title = "Change", .amount = -5.0, .createdAt = at}));
            }
        }
        // The figures agree with the tenders added below: 300 + 250 + 650 = 1200 paid, less 1150
        // due, leaves 50 change. The cashier guid must match the user made further down.
        basket = Basket(BasketFields{.guid = newGuid(),
                                     .status = 3,
                                     .documentNumber = "S-CTM-1",
                                     .excl = 1000.0,
                                     .incl = 1150.0,
                                     .tenderTotal = 1200.0,
                                     .tenderChange = 50.0,
                                     .cashierGuid = "user-1",
                                     .updatedAt = QDateTime(QDate(2024, 12, 31), QTime(17, 30, 5))});
        for (int i = 0; i < kLines; ++i)
            lines.push_back(std::make_shared<BasketLine>(
                BasketLineFields{.guid = newGuid(),
                                 .basketGuid = basket.guid,
                                 .productGuid = products[size_t(i) * 2417 % kProducts]->guid,
                                 .qty = 1.0 + i % 3,
                                 .sell = 19.99,
                                 .discount = i % 5 ? 0.0 : 2.0,
                                 .discountPercentage = 10.0,
                                 .note = i % 7 ? std::nullopt : std::optional<QString>("No onion")}));
        // The basket's own three tenders go in after the year's, so finding them means picking 3
        // out of 109,503.
        for (const double amount : {300.0, 250.0}) {
            tenders.push_back(std::make_shared<Tender>(TenderFields{.basketGuid = basket.guid,
                                                                    .title = "PAX",
                                                                    .amount = amount,
                                                                    .mid = "MID0001",
                                                                    .tid = "T01",
                                                                    .cardMasked = "************1234",
                                                                    .resCode = "00",
                                                                    .resDesc = "APPROVED",
                                                                    .cvmresults = "1E0300",
                                                                    .transactionType = "00"}));
        }
        tenders.push_back(std::make_shared<Tender>(
            TenderFields{.basketGuid = basket.guid, .title = "Cash", .amount = 650.0}));
        tenderBox.addAll(tenders);

        sites = {
            std::make_shared<Site>(SiteFields{.guid = "site-1", .name = "Corner Shop", .isSignedIn = true})};
        users = {std::make_shared<User>(UserFields{.guid = "user-1", .fname = "Thandi", .sname = "Mokoena"})};
        for (int i = 0; i < 6; ++i)
            receiptLines.push_back(std::make_shared<ReceiptLine>(
                ReceiptLineFields{.content = QStringLiteral("Receipt line %1").arg(i), .top = i % 2}));
        settings = {std::make_shared<GeneralSetting>(
            GeneralSettingFields{.setting = "number_of_receipts", .value = "3", .active = 1})};
    }

    // Builds a new set of sources from the current records on each call; the caller owns it. The
    // third list is left empty.
    std::unique_ptr<RecordListSources> index() const {
        return std::make_unique<RecordListSources>(RecordListSources::Lists{
            sites, users, {}, productBox.values(), tenderBox.values(), receiptLines, settings});
    }
};

// Built on the first call, which both benchmarks make before their loops, so filling the boxes is
// never timed.
Till &till() {
    static Till instance;
    return instance;
}

void BM_Receipt(benchmark::State &state) {
    Till &t = till();
    // Held until the benchmark ends, since the stores used in every round are taken from it.
    const auto sources = t.index();
    const ReceiptStores stores = sources->stores();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray stream = buildReceipt(t.basket, t.lines, stores, true, t.printer);
        bytes = stream.size();
        // Keeps the compiler from dropping a receipt that nothing else reads.
        benchmark::DoNotOptimize(stream.constData());
    }
    state.counters["bytes"] = double(bytes);
}

void BM_IndexBoxes(benchmark::State &state) {
    Till &t = till();
    // The temporary is destroyed within the round, so the time covers reading the boxes, indexing
    // and freeing the result.
    for (auto _ : state)
        benchmark::DoNotOptimize(t.index());
}

} // namespace

BENCHMARK(BM_Receipt)->Unit(benchmark::kMicrosecond);
// Exactly ten rounds, instead of a count the library picks from the running time.
BENCHMARK(BM_IndexBoxes)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    QCoreApplication app(argc, argv);
    // Set before the fixture is built, so debug messages of this category add nothing to the
    // output or the timings.
    QLoggingCategory::setFilterRules(QStringLiteral("vantro.app.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
