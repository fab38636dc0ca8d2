// Logging a 60 MB back-end answer: decoding the body and writing the one redacted, cut log line
// must not hold up the event loop (it once took seconds). The PIN near the start must be masked.
#include "blocs/bloc.h"
#include "net/log_redaction.h"

#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace {

QByteArray hugeAnswer() {
    QByteArray body = R"({"user":{"guid":"u-1","pin":"4711","name":"Ann"},"products":[)";
    const QByteArray product =
        R"({"guid":"0b8f2a1e-7c4d-4e0a-9f1b-2d3c4e5f6a7b","name":"Rooibos tea 250 g","sell":45.5},)";
    body.reserve(60 * 1024 * 1024 + product.size());
    while (body.size() < 60 * 1024 * 1024)
        body += product;
    body.chop(1);
    return body + "]}";
}

void dropLogLines(QtMsgType, const QMessageLogContext &, const QString &) {}

void BM_LogHugeAnswer(benchmark::State &state) {
    vantro::BackEndAnswer answer;
    answer.status = 200;
    answer.contentType = QStringLiteral("application/json");
    answer.bytes = hugeAnswer();
    answer.success = true;
    const QString logged = vantro::redactedForLog(answer.bytes, answer.contentType);
    if (logged.contains(QLatin1String("4711")) || !logged.contains(QLatin1String(R"("pin":"***")")))
        state.SkipWithError("the PIN reached the log");
    const QtMessageHandler previous = qInstallMessageHandler(dropLogLines);
    for (auto _ : state)
        vantro::logBackEndAnswer(answer, true);
    qInstallMessageHandler(previous);
    state.SetBytesProcessed(state.iterations() * answer.bytes.size());
}
BENCHMARK(BM_LogHugeAnswer)->Unit(benchmark::kMicrosecond);

void BM_RedactHugeBody(benchmark::State &state) {
    const QString body = QString::fromUtf8(hugeAnswer());
    for (auto _ : state)
        benchmark::DoNotOptimize(vantro::redactedForLog(body));
}
BENCHMARK(BM_RedactHugeBody)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
