// The demo card terminal: the tests' terminal stand-in on 127.0.0.1. It approves every card
// payment except amounts whose cents are 05, which it declines with "05", and accepts every advice.
//
//   vantro-demo-terminal [--port N] [--http]   (0 picks a free port; WebSocket unless --http)
//
// Once listening it prints its URL on one line and the client type setting that reaches it
// ("WSS" or "WS") on the next; each request is logged to standard error.
#include "support/fake_terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {
constexpr quint16 kDemoTerminalPort = 47801;

const char *kindName(vantro::test::FakeTerminal::Kind kind) {
    using Kind = vantro::test::FakeTerminal::Kind;
    switch (kind) {
    case Kind::network:
        return "network check";
    case Kind::auth:
        return "authorisation";
    case Kind::advice:
        return "advice";
    case Kind::other:
        break;
    }
    return "unknown request";
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantro-demo-terminal"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in card terminal for the demo, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QString::number(kDemoTerminalPort));
    const QCommandLineOption httpOption(QStringLiteral("http"),
                                        QStringLiteral("Answer HTTP POSTs instead of WebSocket messages."));
    parser.addOption(portOption);
    parser.addOption(httpOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    using vantro::test::FakeTerminal;
    FakeTerminal terminal(parser.isSet(httpOption) ? FakeTerminal::Mode::http : FakeTerminal::Mode::webSocket,
                          quint16(port));
    if (terminal.port() == 0) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    QObject::connect(&terminal, &FakeTerminal::requestReceived, &terminal, [&terminal] {
        const FakeTerminal::Request &request = terminal.requests().back();
        std::fprintf(stderr, "demo-terminal: %s RRN %s amount %s\n", kindName(request.kind),
                     qPrintable(request.rrn), qPrintable(request.amount));
    });

    std::printf("%s\n%s\n", qPrintable(terminal.url()), qPrintable(terminal.clientType()));
    std::fflush(stdout);
    return app.exec();
}
