// Laying out and writing a long table document in the page frame: 500 and 2,000 rows (the latter
// about 60 pages). The time should grow linearly with the rows and stay under 3 s for 2,000.
#include "pdfs/layout.h"
#include "pdfs/page_frame.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace vantro::pdf;

const std::vector<TableColumn> kBenchColumns{
    {QStringLiteral("Product"), 2},    {QStringLiteral("Barcode"), 1},   {QStringLiteral("Qty"), 1, true},
    {QStringLiteral("Cost"), 1, true}, {QStringLiteral("VAT"), 1, true}, {QStringLiteral("Total"), 1, true}};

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
        body.push_back(
            tableTextRow(kBenchColumns,
                         {QStringLiteral("Product number %1 with a longer name").arg(i),
                          QStringLiteral("600%1").arg(1000000 + i), documentAmount(i % 17 + 1),
                          documentAmount(i * 1.25), documentAmount(i * 0.1875), documentAmount(i * 1.4375)}));
    }
    body.push_back(tableTextRow(
        kBenchColumns,
        {QStringLiteral("Total"), QString(), QString(), QString(), QString(), documentAmount(rows * 1.4375)},
        RowKind::Totals));
    PdfDocument document;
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
        const QByteArray pdf = tableDocument(rows).toBytes();
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["rows"] = rows;
    state.counters["pdf_kib"] = double(bytes) / 1024;
    state.SetComplexityN(rows);
}

BENCHMARK(BM_LayOutAndWriteTable)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
