// Laying out and writing a long table document in the page frame: 500 and 2,000 rows (the latter
// about 60 pages). The time should grow linearly with the rows and stay under 3 s for 2,000.
//
// The cash-up report over 2,500 and 10,000 covered tenders (each of its own basket, looked up for
// its transaction label) and the full stock take report of 5,000 and 20,000 lines (each with its
// product looked up), both from the preparation to the written bytes: each under 5 s at the
// larger size, and linear in the rows.
#include "models/basket.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/product.h"
#include "models/site.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/tender.h"
#include "models/user.h"
#include "pdfs/cashup_data.h"
#include "pdfs/cashup_pdf.h"
#include "pdfs/layout.h"
#include "pdfs/page_frame.h"
#include "pdfs/stocktake_data.h"
#include "pdfs/stocktake_pdf.h"
#include "platform/memory_arenas.h"

#include <QGuiApplication>
#include <QTimeZone>
#include <benchmark/benchmark.h>

namespace {

using namespace vantro::pdf;

// Times the making of three kinds of PDF from records held in memory to the finished bytes, each
// at two sizes so that the growth can be fitted. The plain table is built again inside its timed
// loop, whereas the two reports draw on a BenchShop filled beforehand, so only their preparation
// and generation count. Guids tie the fixture together: a tender names its basket, a stock take
// line its product, and both reports the single site. The application object made in main has to
// outlive the runs.
const std::vector<TableColumn> kBenchColumns{
    {QStringLiteral("Product"), 2},    {QStringLiteral("Barcode"), 1},   {QStringLiteral("Qty"), 1, true},
    {QStringLiteral("Cost"), 1, true}, {QStringLiteral("VAT"), 1, true}, {QStringLiteral("Total"), 1, true}};

// The header, the product rows and the totals row share one column list, so the cells of a row
// must follow its order: six cells, the amounts last.
PdfDocument tableDocument(int rows) {
    DocumentHeader header{std::nullopt,
                          QStringLiteral("Corner Store"),
                          QStringLiteral("Stock Received (GRV-1042)"),
                          {infoColumn({{QStringLiteral("SUPPLIER"), QStringLiteral("Acme Wholesale")},
                                       {QStringLiteral("DATE"), QStringLiteral("2024-03-05 at 14:07:09")}}),
                           infoColumn({{QStringLiteral("DELIVER TO"),
                                        addressLines(QStringLiteral("1 Main Road  Sea Point  Cape Town"))}})},
                          kBenchColumns};
    std::vector<BlockPtr> body{documentHeader(header)};
    for (int i = 0; i < rows; ++i) {
        // The amounts derive from the row number and agree with each other, as VAT is 15% of cost.
        // Row 20 gets quantity 20 % 17 + 1 = 4, cost 25, VAT 3.75 and total 28.75. The quantity
        // stays within 1 to 17.
        body.push_back(
            tableTextRow(kBenchColumns,
                         {QStringLiteral("Product number %1 with a longer name").arg(i),
                          QStringLiteral("600%1").arg(1000000 + i), documentAmount(i % 17 + 1),
                          documentAmount(i * 1.25), documentAmount(i * 0.1875), documentAmount(i * 1.4375)}));
    }
    // The four empty cells hold the places between the label and the amount, which would otherwise
    // slip out of the Total column.
    body.push_back(tableTextRow(
        kBenchColumns,
        {QStringLiteral("Total"), QString(), QString(), QString(), QString(), documentAmount(rows * 1.4375)},
        RowKind::Totals));
    PdfDocument document;
    // The body is moved into the run, so rows have to be added before this point.
    document.addRun(documentRun(std::move(body), {QStringLiteral("0b5c2f0e-5d1a-4c55-9d0b-2f6f0c6f2a11"),
                                                  {},
                                                  QStringLiteral("GRV-1042"),
                                                  FooterAlign::Centre}));
    return document;
}

void BM_LayOutAndWriteTable(benchmark::State &state) {
    const int rows = int(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        // Building the blocks is part of the measured time, along with layout and writing, because
        // the document is made afresh in each pass.
        const QByteArray pdf = tableDocument(rows).toBytes();
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["rows"] = rows;
    state.counters["pdf_kib"] = double(bytes) / 1024;
    // Hands the row count to the complexity fit; without it Complexity() would have no N to set
    // the times against.
    state.SetComplexityN(rows);
}

BENCHMARK(BM_LayOutAndWriteTable)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

// A shop with the given number of sales, each paid with one tender, and as many products.
struct BenchShop {
    explicit BenchShop(int rows) {
        using namespace vantro;
        // A fixed UTC start keeps the records the same whatever the time zone of the machine.
        const QDateTime start(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc());
        lists.records.sites = {std::make_shared<Site>(SiteFields{.guid = "site-1", .name = "Corner Store"})};
        lists.records.users = {
            std::make_shared<User>(UserFields{.guid = "user-1", .fname = "Thandi", .sname = "Mokoena"})};
        for (int i = 0; i < rows; ++i) {
            const QString basket = QStringLiteral("basket-%1").arg(i);
            const QString product = QStringLiteral("product-%1").arg(i);
            // The status cycles through 3, 4, 5 and 6, so the report meets baskets in four states.
            lists.baskets.push_back(std::make_shared<Basket>(BasketFields{
                .guid = basket, .status = 3 + i % 4, .documentNumber = QStringLiteral("INV-%1").arg(i)}));
            // One tender in three is cash (i = 0, 3, 6 and so on), with amounts from 10 to 99.
            // They lie a second apart: the last of 10,000 falls at 10:46:39, before the cash-up's
            // own time of 17:30.
            tenders.push_back(std::make_shared<Tender>(TenderFields{.basketGuid = basket,
                                                                    .title = i % 3 ? "Card" : "Cash",
                                                                    .amount = 10 + i % 90,
                                                                    .createdAt = start.addSecs(i)}));
            // Names count down while guids count up, so the products are not stored in the order
            // of their names: with 5,000 rows, product-0 is "Product 5000".
            lists.records.products.push_back(
                std::make_shared<Product>(ProductFields{.guid = product,
                                                        .name = QStringLiteral("Product %1").arg(rows - i),
                                                        .sku = product,
                                                        .cost = 5 + i % 7,
                                                        .sell = 9 + i % 11}));
            lines.push_back(
                std::make_shared<StockTakeLine>(StockTakeLineFields{.productGuid = product,
                                                                    .expected = double(i % 40),
                                                                    .actual = double(i % 37),
                                                                    .difference = double(i % 37 - i % 40)}));
        }
        // Made last, once the lists are full, so that the sources start from the complete records.
        sources = std::make_unique<DocumentListSources>(lists);
    }

    vantro::DocumentListSources::Lists lists;
    vantro::RecordList<const vantro::Tender> tenders;
    vantro::RecordList<vantro::StockTakeLine> lines;
    // Declared after the lists and therefore destroyed before them.
    std::unique_ptr<vantro::DocumentListSources> sources;
};

void BM_CashupReport(benchmark::State &state) {
    using namespace vantro;
    const int rows = int(state.range(0));
    const BenchShop shop(rows);
    // One method that is 10 short and one that balances, so both cases are laid out.
    const RecordList<CashUpLine> lines{std::make_shared<CashUpLine>(CashUpLineFields{
                                           .tenderName = "Cash", .declared = 900.0, .calculated = 910.0}),
                                       std::make_shared<CashUpLine>(CashUpLineFields{
                                           .tenderName = "Card", .declared = 4000.0, .calculated = 4000.0})};
    const CashUpFields cashup{.guid = "cu-1",
                              .sguid = "site-1",
                              .userGuid = "user-1",
                              .cashupType = 0,
                              .createdAt = QDateTime(QDate(2024, 3, 5), QTime(17, 30), QTimeZone::utc())};
    qint64 bytes = 0;
    for (auto _ : state) {
        // The data is prepared anew in each pass because the generator takes it over by move.
        // waitFor blocks until the coroutine has finished, which keeps the whole of its work
        // inside the timing.
        CashupDTO dto = QCoro::waitFor(prepareCashupData(cashup, lines, shop.sources->stores(), shop.tenders,
                                                         CashBreakdown{900, 20, -50}));
        const QByteArray pdf = QCoro::waitFor(generateCashupPdf(std::move(dto), *shop.sources));
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["rows"] = rows;
    state.counters["pdf_kib"] = double(bytes) / 1024;
    state.SetComplexityN(rows);
}

void BM_FullStocktakeReport(benchmark::State &state) {
    using namespace vantro;
    const int rows = int(state.range(0));
    const BenchShop shop(rows);
    const StockTakeFields stocktake{.guid = "st-1",
                                    .sguid = "site-1",
                                    .type = 0,
                                    .createdAt = QDateTime(QDate(2024, 3, 5), QTime(7, 0), QTimeZone::utc())};
    qint64 bytes = 0;
    for (auto _ : state) {
        StockTakeDTO dto =
            QCoro::waitFor(prepareStocktakeData(stocktake, shop.lines, shop.sources->stores()));
        // Unlike the cash-up, this generator is given no sources: what it needs from the stores
        // must already be in the prepared data.
        const QByteArray pdf = QCoro::waitFor(generateStockTakePdf(std::move(dto)));
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["rows"] = rows;
    state.counters["pdf_kib"] = double(bytes) / 1024;
    state.SetComplexityN(rows);
}

// The larger size is four times the smaller in both reports, so linear growth shows as about four
// times the time.
BENCHMARK(BM_CashupReport)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_FullStocktakeReport)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char **argv) {
    vantro::limitMemoryArenas(); // as the program does when it starts
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // must be set before that. Offscreen lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Runs after Qt has taken its own options out of argc and argv, leaving the rest for the
    // benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
