// The demo back end: the tests' stand-in back end on 127.0.0.1, seeded with one demo business and
// keeping whatever the till sends for as long as it runs.
//
//   vantro-demo-backend [--port N] [--terminal-url URL]
//
// --port 0 picks a free port; the default is the one scripts/demo uses. --terminal-url points the
// demo business's card-terminal settings at a running demo terminal (a ws URL selects the WebSocket
// transport, an http URL HTTP).
//
// Once listening it prints its base address on one line and the demo company's guid on the next.
#include "support/backend_data.h"
#include "support/fake_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

namespace {
constexpr quint16 kDemoPort = 47800;
}

int main(int argc, char **argv) {
    // Exported reports are drawn with QPdfWriter, which needs a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantro-demo-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in back end with a demo business, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QString::number(kDemoPort));
    const QCommandLineOption terminalOption(QStringLiteral("terminal-url"),
                                            QStringLiteral("URL of the demo card terminal."),
                                            QStringLiteral("URL"));
    parser.addOption(portOption);
    parser.addOption(terminalOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    QFile seedFile(QStringLiteral(":/demo/demo_business.json"));
    if (!seedFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "The demo data is missing\n");
        return 1;
    }
    vantro::Json seed = vantro::parseJson(seedFile.readAll());
    if (parser.isSet(terminalOption)) {
        const std::string url = parser.value(terminalOption).toStdString();
        const bool webSocket = url.rfind("ws", 0) == 0;
        for (vantro::Json &setting : seed["collections"]["settings"]) {
            if (setting.value("setting", std::string()) == "nueft_url")
                setting["value"] = url;
            else if (setting.value("setting", std::string()) == "nueft_client_type")
                setting["value"] = webSocket ? "WSS" : "WS";
        }
    }

    vantro::test::FakeBackend backend{quint16(port)};
    if (backend.port() == 0) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    backend.data().load(seed);
    backend.addReadEndpoints();
    backend.addWriteEndpoints();
    backend.addDeviceStoreEndpoints();
    backend.addSignInEndpoints();
    backend.addMailEndpoints();
    backend.addReportEndpoints();

    std::printf("%s\n%s\n", qPrintable(backend.baseUrl()), seed.value("company", std::string()).c_str());
    std::fflush(stdout);
    return app.exec();
}
