// The demo back end: the tests' stand-in back end on 127.0.0.1, seeded with one demo business and
// keeping whatever the till sends for as long as it runs.
//
//   vantro-demo-backend [--port N] [--terminal-url URL] [--seed FILE] [--products N]
//
// --port 0 picks a free port; the default is the one scripts/demo uses. --terminal-url points the
// demo business's card-terminal settings at a running demo terminal (a ws URL selects the WebSocket
// transport, an http URL HTTP). --seed loads another business in the form of demo_business.json
// instead of the built-in one. --products adds that many generated products to the business's
// company (guids "bulk-0", "bulk-1", ...), to try the till with a large catalogue.
//
// Once listening it prints its base address on one line and the demo company's guid on the next.
#include "support/backend_data.h"
#include "support/fake_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

namespace {
constexpr quint16 kDemoPort = 47800;

// The generated products: plain standard products of the company, all changed at one time.
void addGeneratedProducts(vantro::Json &seed, int count) {
    using vantro::Json;
    const std::string cguid = seed.value("company", std::string());
    const std::string stamp =
        vantro::toStd(vantro::test::rfc1123Text(QDateTime::currentDateTimeUtc().addSecs(-3600)));
    Json &products = seed["collections"]["products"];
    if (!products.is_array())
        products = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        products.push_back(Json{{"id", 100000 + i},
                                {"guid", "bulk-" + n},
                                {"cguid", cguid},
                                {"name", "Bulk product " + n},
                                {"description", "A generated product"},
                                {"live", 1},
                                {"sku", "BULK-" + n},
                                {"cost", "10.00"},
                                {"sell", "15.00"},
                                {"vat", "15.00"},
                                {"type", 1},
                                {"unit", "each"},
                                {"is_physical", 1},
                                {"created_at", stamp},
                                {"updated_at", stamp},
                                {"deleted_at", nullptr}});
    }
}
} // namespace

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
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("A business to load instead of the demo one (JSON)."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption productsOption(QStringLiteral("products"),
                                            QStringLiteral("Generated products to add to the business."),
                                            QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.addOption(terminalOption);
    parser.addOption(seedOption);
    parser.addOption(productsOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    bool countOk = false;
    const int products = parser.value(productsOption).toInt(&countOk);
    if (!countOk || products < 0 || products > 10000000) {
        std::fprintf(stderr, "Invalid product count: %s\n", qPrintable(parser.value(productsOption)));
        return 2;
    }

    const QString seedPath =
        parser.isSet(seedOption) ? parser.value(seedOption) : QStringLiteral(":/demo/demo_business.json");
    QFile seedFile(seedPath);
    if (!seedFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read the seed %s: %s\n", qPrintable(seedPath),
                     qPrintable(seedFile.errorString()));
        return 1;
    }
    vantro::Json seed;
    try {
        seed = vantro::parseJson(seedFile.readAll());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "The seed %s is not JSON: %s\n", qPrintable(seedPath), error.what());
        return 1;
    }
    if (!seed.is_object() || !seed.contains("collections") || !seed["collections"].is_object()) {
        std::fprintf(stderr, "The seed %s has no \"collections\" object\n", qPrintable(seedPath));
        return 1;
    }
    addGeneratedProducts(seed, products);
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
    backend.addPromotionEndpoints();
    backend.addImpexEndpoints();
    backend.addReportEndpoints();
    backend.addSettingsEndpoints();

    std::printf("%s\n%s\n", qPrintable(backend.baseUrl()), seed.value("company", std::string()).c_str());
    std::fflush(stdout);
    return app.exec();
}
