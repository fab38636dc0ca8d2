// The demo back end: the tests' stand-in back end on 127.0.0.1, seeded with one demo business and
// keeping whatever the till sends for as long as it runs.
//
//   vantro-demo-backend [--port N] [--terminal-url URL] [--seed FILE] [--products N] [--release VERSION]
//
// --port 0 picks a free port; the default is the one scripts/demo uses. --terminal-url points the
// demo business's card-terminal settings at a running demo terminal (a ws URL selects the WebSocket
// transport, an http URL HTTP). --seed loads another business in the form of demo_business.json
// instead of the built-in one. --products adds that many generated products to the business's
// company (guids "bulk-0", "bulk-1", ...), to try the till with a large catalogue. The built-in
// business comes with three weeks of trade up to the start (sales, stock documents, a stock take),
// so that the reports have rows. --release offers a desktop release of that version for this
// machine (a small file with its digest in the release document), for the Software Updates section.
//
// --trouble FILE programs faults, for trying what the till does when the back end refuses or loses
// its answers: the file is read again whenever it changes (every half second), and each of its lines
// "METHOD PATH STATUS [BODY]" answers that route with the status and body (JSON) in place of its own,
// "METHOD PATH drop" closes the connection without an answer and "METHOD PATH lose" does the write
// and then closes the connection. An empty file clears every fault.
//
// --log-requests prints the method and path of every request it receives on standard error.
//
// Once listening it prints its base address on one line and the demo company's guid on the next.
#include "platform/update_platform.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QGuiApplication>
#include <QSysInfo>
#include <cmath>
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
// The guid of the first record of `collection` whose `key` is `value`, or "" when there is none.
std::string demoGuidWhere(const vantro::Json &collections, const char *collection, const char *key,
                          const std::string &value) {
    for (const vantro::Json &record : collections.value(collection, vantro::Json::array()))
        if (vantro::toStd(vantro::test::valueText(record.value(key, vantro::Json()))) == value)
            return record.value("guid", std::string());
    return {};
}

std::string demoAmount(double value) {
    return vantro::toStd(QString::number(value, 'f', 2));
}

// Three weeks of the business's trade up to now, so that every report has rows in the demo: sales
// at both sites (cash, card, and on account), a payment into an account, a delivery, a return to
// a supplier, a transfer between the sites and a completed stock take. Dates follow `now`; all else
// is the same on every run.
void addDemoHistory(vantro::Json &seed, const QDateTime &now) {
    using vantro::Json;
    Json &collections = seed["collections"];
    // Copies: the collections grow below.
    std::vector<Json> standard;
    for (const Json &product : collections.value("products", Json::array()))
        if (product.value("type", 0) == 1 && product.value("parent", Json()).is_null())
            standard.push_back(product);
    std::vector<const Json *> products, stocked;
    for (const Json &product : standard) {
        products.push_back(&product);
        if (product.value("is_physical", 0) == 1)
            stocked.push_back(&product);
    }
    const Json &sites = collections.value("sites", Json::array());
    const Json &users = collections.value("users", Json::array());
    if (products.empty() || sites.size() < 2 || users.empty())
        return;
    // Stock documents and counts are of products whose stock is kept.
    if (stocked.empty())
        stocked = products;
    auto stock = [&](size_t index) { return stocked[index % stocked.size()]; };
    const std::string cguid = seed.value("company", std::string());
    const std::string cash = demoGuidWhere(collections, "tender_types", "name", "Cash");
    const std::string card = demoGuidWhere(collections, "tender_types", "name", "Card");
    const std::string account = demoGuidWhere(collections, "tender_types", "name", "Account");
    const std::string customer = demoGuidWhere(collections, "communities", "type", "0");
    const std::string supplier = demoGuidWhere(collections, "communities", "type", "1");
    const std::string first = sites[0].value("guid", std::string());
    const std::string second = sites[1].value("guid", std::string());
    auto date = [](const QDateTime &at) { return vantro::toStd(vantro::test::rfc1123Text(at.toUTC())); };
    auto field = [](const Json *record, const char *key) {
        return vantro::test::valueText(record->value(key, Json())).toDouble();
    };
    auto tenderName = [&](const std::string &type) {
        for (const Json &tenderType : collections.value("tender_types", Json::array()))
            if (tenderType.value("guid", std::string()) == type)
                return tenderType.value("name", std::string());
        return std::string();
    };
    int serial = 0;
    auto put = [&](const char *collection, Json record, const QDateTime &at) {
        record["id"] = 900000 + ++serial;
        record["created_at"] = date(at);
        record["updated_at"] = date(at);
        record["deleted_at"] = nullptr;
        collections[collection].push_back(std::move(record));
    };

    // A basket (status 3, a sale; 5, a payment into the customer's account) with its tenders.
    auto basket = [&](const std::string &site, const QDateTime &at, int status, const std::string &community,
                      const std::vector<std::pair<const Json *, double>> &lines,
                      const std::vector<std::pair<std::string, double>> &tenders, double paid) {
        const std::string guid = "demo-basket-" + std::to_string(serial + 1);
        const std::string user = users[size_t(serial) % users.size()].value("guid", std::string());
        double excl = 0, incl = 0;
        int number = 0;
        for (const auto &[product, qty] : lines) {
            const double sell = field(product, "sell");
            const double vat = field(product, "vat");
            incl += sell * qty;
            excl += sell * qty / (1 + vat / 100);
            put("basketlines",
                Json{{"guid", guid + "-line-" + std::to_string(++number)},
                     {"basket_guid", guid},
                     {"line_no", number},
                     {"product_guid", product->value("guid", std::string())},
                     {"sku", product->value("sku", std::string())},
                     {"qty", demoAmount(qty)},
                     {"cost", demoAmount(field(product, "cost"))},
                     {"sell", demoAmount(sell)},
                     {"discount", "0.00"},
                     {"discount_percentage", "0.00"},
                     {"vat", demoAmount(vat)}},
                at);
        }
        if (lines.empty())
            incl = excl = paid;
        number = 0;
        auto tender = [&](const std::string &type, const std::string &title, double amount) {
            put("tenders",
                Json{{"guid", guid + "-tender-" + std::to_string(++number)},
                     {"sguid", site},
                     {"basket_guid", guid},
                     {"tender_type_id", type},
                     {"title", title},
                     {"amount", demoAmount(amount)}},
                at);
        };
        for (const auto &[type, amount] : tenders)
            tender(type, tenderName(type), amount);
        // Change is given in cash, as a negative tender, as the till records it.
        if (status == 3 && paid > incl + 0.005)
            tender(cash, "Change", incl - paid);
        Json record{{"guid", guid},
                    {"sguid", site},
                    {"cguid", cguid},
                    {"document_number", "S-DEMO-" + std::to_string(serial + 1)},
                    {"excl", demoAmount(excl)},
                    {"vat", demoAmount(incl - excl)},
                    {"incl", demoAmount(incl)},
                    {"tender_total", demoAmount(paid)},
                    // total less what was tendered, as the till records it: negative when change was given
                    {"tender_change", demoAmount(incl - paid)},
                    {"cashier", user},
                    {"status", status}};
        if (!community.empty())
            record["community_guid"] = community;
        put("baskets", std::move(record), at);
    };

    const QDate today = now.date();
    for (int day = 20; day >= 0; --day)
        for (int sale = 0; sale < 4; ++sale) {
            const QDateTime at(today.addDays(-day), QTime(9 + sale * 2, (day * 13) % 60));
            if (at > now)
                continue;
            std::vector<std::pair<const Json *, double>> lines;
            double total = 0;
            for (int line = 0; line <= (day + sale) % 3; ++line) {
                const Json *product = products[size_t(day * 7 + sale * 3 + line * 5) % products.size()];
                const double qty = 1 + (day + sale + line) % 3;
                lines.push_back({product, qty});
                total += field(product, "sell") * qty;
            }
            const bool onAccount = sale == 1 && day % 7 == 2 && !customer.empty();
            const std::string type = onAccount ? account : (sale % 3 == 2 ? card : cash);
            // Cash is rounded up to the next ten, and the change given.
            const double paid = type == cash ? std::ceil(total / 10) * 10 : total;
            basket(sale == 3 ? second : first, at, 3, onAccount ? customer : std::string(), lines,
                   {{type, paid}}, paid);
        }
    if (!customer.empty())
        basket(first, QDateTime(today.addDays(-6), QTime(11, 30)), 5, customer, {}, {{cash, 200}}, 200);

    // Supplier documents (2 a delivery, 3 a return, 4 a transfer), processed (status 1).
    // A line's cost is its amount (unit cost times quantity) and its vat the VAT amount of that.
    // Each document has its number (shown as Doc. No.) and a reference.
    int documents = 0;
    auto document = [&](int type, int daysAgo, const std::vector<std::pair<const Json *, double>> &lines,
                        const std::string &parent = std::string()) {
        const QDateTime at(today.addDays(-daysAgo), QTime(type == 5 ? 14 : 8, 15));
        const std::string guid = "demo-document-" + std::to_string(serial + 1);
        double excl = 0, vat = 0;
        int number = 0;
        for (const auto &[product, qty] : lines) {
            const double amount = field(product, "cost") * qty;
            const double lineVat = amount * field(product, "vat") / 100;
            excl += amount;
            vat += lineVat;
            put("supplierorderlines",
                Json{{"guid", guid + "-line-" + std::to_string(++number)},
                     {"order_guid", guid},
                     {"line_no", number},
                     {"product_guid", product->value("guid", std::string())},
                     {"qty", demoAmount(qty)},
                     {"cost", demoAmount(amount)},
                     {"sell", demoAmount(field(product, "cost"))},
                     {"discount", "0.00"},
                     {"discount_percentage", "0.00"},
                     {"vat", demoAmount(lineVat)},
                     {"status", 1}},
                at);
        }
        const char *prefix = type == 2 || type == 5 ? "IN-SD" : type == 3 ? "RE-SD" : "TR-SD";
        Json record{{"guid", guid},
                    {"sguid", type == 5 ? second : first},
                    {"type", type},
                    {"status", 1},
                    {"name", prefix + std::to_string(++documents)},
                    {"doc_number", std::string(type == 2   ? "INV-"
                                               : type == 3 ? "RET-"
                                                           : "TRF-") +
                                       std::to_string(1000 + serial)},
                    {"excl", demoAmount(excl)},
                    {"vat", demoAmount(vat)},
                    {"incl", demoAmount(excl + vat)}};
        if (type == 4 || type == 5) {
            record["sending_location_guid"] = first;
            record["receiving_location_guid"] = second;
        } else {
            record["supplierguid"] = supplier;
            record[type == 2 ? "receiving_location_guid" : "sending_location_guid"] = first;
        }
        if (!parent.empty())
            record["parent_guid"] = parent;
        put("supplierorder", std::move(record), at);
        return guid;
    };
    document(2, 10, {{stock(0), 24}, {stock(1), 12}, {stock(2), 12}});
    document(3, 6, {{stock(1), 2}});
    // The transfer, and its arrival received at the second site the same day.
    const std::string transfer = document(4, 4, {{stock(0), 4}, {stock(3), 6}});
    document(5, 4, {{stock(0), 4}, {stock(3), 6}}, transfer);
    document(2, 1, {{stock(4), 10}});

    // A completed stock take at the first site, two short.
    const QDateTime counted(today.addDays(-3), QTime(18, 0));
    const std::string take = "demo-stocktake-1";
    for (int line = 0; line < 3; ++line) {
        const Json *product = stock(size_t(line) * 2);
        const double difference = line == 2 ? 0 : -1;
        put("stocktakelines",
            Json{{"guid", take + "-line-" + std::to_string(line + 1)},
                 {"stocktakeguid", take},
                 {"pguid", product->value("guid", std::string())},
                 {"expected", "10.0"},
                 {"actual", demoAmount(10 + difference)},
                 {"difference", demoAmount(difference)},
                 {"note", ""},
                 {"checked", 0},
                 {"counted", 1}},
            counted);
    }
    put("stocktake",
        Json{{"guid", take},
             {"sguid", first},
             {"type", 0},
             {"expected", "30.0"},
             {"actual", "28.0"},
             {"difference", "-2.0"},
             {"total", "0.0"},
             {"status", 1},
             {"device_id", "0000"}},
        counted);
}
// The arrival of each processed transfer of the seed that has none: the incoming document (type 5)
// its receiving location processed, with copies of the transfer's lines, as the back end makes it
// and the location receives it.
void addTransferArrivals(vantro::Json &seed) {
    using vantro::Json;
    Json &collections = seed["collections"];
    auto text = [](const Json &record, const char *key) {
        return vantro::toStd(vantro::test::valueText(record.value(key, Json())));
    };
    std::vector<Json> arrivals, lines;
    for (const Json &transfer : collections.value("supplierorder", Json::array())) {
        if (text(transfer, "type") != "4" || text(transfer, "status") != "1" ||
            text(transfer, "receiving_location_guid").empty() ||
            !transfer.value("deleted_at", Json()).is_null())
            continue;
        const std::string guid = text(transfer, "guid");
        bool arrived = false;
        for (const Json &document : collections.value("supplierorder", Json::array()))
            arrived = arrived || text(document, "parent_guid") == guid;
        if (arrived)
            continue;
        Json arrival = transfer;
        arrival["guid"] = guid + "-arrival";
        arrival["id"] = 800000 + int(arrivals.size());
        arrival["type"] = 5;
        arrival["sguid"] = transfer.value("receiving_location_guid", Json());
        arrival["parent_guid"] = guid;
        const std::string name = text(transfer, "name");
        arrival["name"] = name.rfind("TR-", 0) == 0 ? "IN-" + name.substr(3) : "IN-" + name;
        arrivals.push_back(std::move(arrival));
        int number = 0;
        for (const Json &line : collections.value("supplierorderlines", Json::array()))
            if (text(line, "order_guid") == guid) {
                Json copy = line;
                copy["guid"] = guid + "-arrival-line-" + std::to_string(++number);
                copy["id"] = 800000 + int(lines.size());
                copy["order_guid"] = guid + "-arrival";
                copy["parent_guid"] = line.value("guid", Json());
                lines.push_back(std::move(copy));
            }
    }
    for (Json &arrival : arrivals)
        collections["supplierorder"].push_back(std::move(arrival));
    for (Json &line : lines)
        collections["supplierorderlines"].push_back(std::move(line));
}
} // namespace

namespace {

// Applies the faults of the trouble file (see the top of this file), in place of those before.
void applyTrouble(vantro::test::FakeBackend &backend, const QString &path) {
    using vantro::test::Answer;
    backend.clearTrouble();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 3) {
            std::fprintf(stderr, "trouble: ignored \"%s\"\n", line.constData());
            continue;
        }
        const QString method = QString::fromLatin1(words[0]);
        const QString route = QString::fromLatin1(words[1]);
        if (words[2] == "drop") {
            backend.failWith(method, route, Answer::drop());
        } else if (words[2] == "lose") {
            backend.failAfterActing(method, route, Answer::drop(), -1);
        } else {
            bool ok = false;
            const int status = words[2].toInt(&ok);
            if (!ok) {
                std::fprintf(stderr, "trouble: ignored \"%s\"\n", line.constData());
                continue;
            }
            const QByteArray body = words.size() > 3 ? line.mid(line.indexOf(words[3])) : QByteArray("{}");
            backend.failWith(method, route, Answer::json(status, body));
        }
        std::fprintf(stderr, "trouble: %s\n", line.constData());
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
    const QCommandLineOption releaseOption(
        QStringLiteral("release"), QStringLiteral("A desktop release version to offer (such as 1.84.0)."),
        QStringLiteral("VERSION"));
    const QCommandLineOption troubleOption(
        QStringLiteral("trouble"), QStringLiteral("A file of faults to answer with (read again when it changes)."),
        QStringLiteral("FILE"));
    parser.addOption(releaseOption);
    parser.addOption(troubleOption);
    const QCommandLineOption logOption(QStringLiteral("log-requests"),
                                       QStringLiteral("Print every request's method and path."));
    parser.addOption(logOption);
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
    if (!parser.isSet(seedOption)) {
        addTransferArrivals(seed);
        addDemoHistory(seed, QDateTime::currentDateTime());
    }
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
    if (parser.isSet(releaseOption)) {
        const QString version = parser.value(releaseOption);
        const QString fileName = QStringLiteral("vantro-%1-demo-installer.txt").arg(version);
        const QByteArray installer = "The demo release " + version.toUtf8() + " of the till.\n";
        backend.offerRelease(
            vantro::releaseEntryKey(QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture()), version,
            installer, fileName);
    }

    if (parser.isSet(logOption))
        QObject::connect(&backend, &vantro::test::FakeBackend::requestReceived, [&backend] {
            if (backend.requests().empty())
                return;
            const vantro::test::RecordedRequest &request = backend.requests().back();
            std::fprintf(stderr, "%s %s %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                         qPrintable(request.method), qPrintable(request.path));
        });
    QTimer troubleWatch;
    QDateTime troubleSeen;
    if (parser.isSet(troubleOption)) {
        const QString troublePath = parser.value(troubleOption);
        QObject::connect(&troubleWatch, &QTimer::timeout, [&backend, &troubleSeen, troublePath] {
            const QFileInfo info(troublePath);
            const QDateTime changed = info.exists() ? info.lastModified() : QDateTime();
            if (changed == troubleSeen)
                return;
            troubleSeen = changed;
            applyTrouble(backend, troublePath);
        });
        troubleWatch.start(500);
    }

    std::printf("%s\n%s\n", qPrintable(backend.baseUrl()), seed.value("company", std::string()).c_str());
    std::fflush(stdout);
    return app.exec();
}
