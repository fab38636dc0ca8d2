// Lists too large to be read in the turn that receives them: the answer is read on another thread
// and its records are stored in slices, the event loop turning between them. Over HTTP on
// 127.0.0.1, into real boxes.
#include "net/http_client.h"
#include "platform/durations.h"
#include "support/wait.h"
#include "sync/retrieval_steps.h"
#include "sync/retrieval_utility.h"
#include "retrieval_fixture.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Well past the answer length that is read away from the UI thread, and several writes long.
constexpr int kLargeCount = 5000;

QByteArray largeProductsBody(int count, const QByteArray &tail = "]}") {
    QByteArray text = R"({"message":"ok","products":[)";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"guid":"p-)" + QByteArray::number(i) + R"(","cguid":"c-1","name":"Product )" +
                QByteArray::number(i) + R"( \"quoted\" [x] {y}","live":1,"sell":"15.00","type":1})";
    }
    return text + tail;
}

class LargeListTest : public test::RetrievalFixture {
protected:
    void SetUp() override {
        RetrievalFixture::SetUp();
        signIn();
        storeStamps();
    }

    void putLargeCatalogue() {
        for (int i = 0; i < kLargeCount; ++i) {
            const std::string n = std::to_string(i);
            backend.data().put(QStringLiteral("products"), Json{{"guid", "p-" + n},
                                                               {"cguid", "c-1"},
                                                               {"name", "Product " + n},
                                                               {"live", 1},
                                                               {"type", 1}});
            backend.data().put(QStringLiteral("barcodes"),
                               Json{{"guid", "b-" + n}, {"cguid", "c-1"}, {"pguid", "p-" + n},
                                    {"barcode", std::to_string(7000000000000LL + i)}});
            backend.data().put(QStringLiteral("onhand"),
                               Json{{"sguid", "s-1"}, {"pguid", "p-" + n}, {"onhand", std::to_string(i % 7)}});
        }
    }

    // Whether a line of the log starts with the text.
    bool loggedStartingWith(const QString &start) const {
        for (const QString &line : log.lines())
            if (line.startsWith(start))
                return true;
        return false;
    }

    RetrievalUtility retrieval;
};

TEST_F(LargeListTest, ALargeFirstLoadArrivesWholeAndInOrder) {
    putLargeCatalogue();

    runTask(retrieval.fetchData(QStringLiteral("product"), context()));
    runTask(retrieval.fetchUpsertBarcodes(context()));
    runTask(retrieval.fetchData(QStringLiteral("onhand"), context()));

    const auto products = reopened<Product>(QStringLiteral("productBox"));
    ASSERT_EQ(products.size(), std::size_t(kLargeCount));
    const auto codes = box<Barcode>("barcodeBox").values();
    ASSERT_EQ(codes.size(), std::size_t(kLargeCount));
    ASSERT_EQ(box<Onhand>("onhandBox").length(), kLargeCount);
    for (int i = 0; i < kLargeCount; ++i) {
        SCOPED_TRACE(i);
        const auto &product = products[std::size_t(i)];
        ASSERT_EQ(product->guid, QStringLiteral("p-%1").arg(i));
        ASSERT_EQ(product->name, QStringLiteral("Product %1").arg(i));
        ASSERT_EQ(product->qty, double(i % 7));
        ASSERT_EQ(codes[std::size_t(i)]->productGuid, product->guid);
    }
    EXPECT_FALSE(log.contains(QStringLiteral("Error fetching")));
}

// Each failure of a large answer ends the fetch with the kind's own text and stores nothing of it.
TEST_F(LargeListTest, ALargeAnswerThatFailsStoresNothingAndSaysWhy) {
    struct Case {
        const char *name;
        Answer answer;
        const char *logged;
    };
    QByteArray unreadable = largeProductsBody(kLargeCount);
    unreadable.replace(R"("guid":"p-4000")", R"("guid":4000)");
    const Case cases[] = {
        {"cut short", Answer::json(200, largeProductsBody(kLargeCount, "]")),
         "Error fetching product data: [json.exception.parse_error"},
        {"a fault after the list", Answer::json(200, largeProductsBody(kLargeCount, "]},")),
         "Error fetching product data: [json.exception.parse_error"},
        // A fault in the syntax comes before any record's own.
        {"an unreadable record, then a fault", Answer::json(200, unreadable + ","),
         "Error fetching product data: [json.exception.parse_error"},
        {"no list", Answer::json(200, R"({"products":{"guid":"p-1"},"padding":")" + QByteArray(100000, 'x') + "\"}"),
         "Error fetching product data: Expected a JSON array under \"products\""},
        {"a failed read", Answer::json(500, largeProductsBody(kLargeCount)),
         "Error fetching product data: Failed to load products"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        backend.route(QStringLiteral("GET"), QStringLiteral("/products"), c.answer);
        runTask(retrieval.fetchData(QStringLiteral("product"), context()));
        EXPECT_TRUE(loggedStartingWith(QString::fromLatin1(c.logged))) << log.lines().join('\n').toStdString();
        EXPECT_EQ(box<Product>("productBox").length(), 0);
    }
    // A record with a field of the wrong kind costs that record alone.
    log.clear();
    backend.route(QStringLiteral("GET"), QStringLiteral("/products"), Answer::json(200, unreadable));
    runTask(retrieval.fetchData(QStringLiteral("product"), context()));
    EXPECT_EQ(box<Product>("productBox").length(), kLargeCount - 1);
    EXPECT_TRUE(log.contains(
        QStringLiteral(R"(Unreadable products record [4000]: "guid": Expected a text, got an integer)")));
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("Error fetching product data")));
    box<Product>("productBox").clear();
    openDatabase();
    // The same answer, whole, is read.
    backend.route(QStringLiteral("GET"), QStringLiteral("/products"), Answer::json(200, largeProductsBody(kLargeCount)));
    runTask(retrieval.fetchData(QStringLiteral("product"), context()));
    ASSERT_EQ(box<Product>("productBox").length(), kLargeCount);
    EXPECT_EQ(box<Product>("productBox").valueAt(kLargeCount - 1)->name,
              QStringLiteral("Product %1 \"quoted\" [x] {y}").arg(kLargeCount - 1));
}

// Each list is capped by what a list of its kind can hold: the products of a large catalogue load
// far past the cap of an ordinary list, while an endless stream of them is cut at the catalogue's
// cap, and an endless drip of a small list at the ceiling on the whole answer. Either way the list
// step fails with the reason and stores nothing.
TEST_F(LargeListTest, AListIsCutAtTheCapOfItsKindAndAtTheWholeAnswersCeiling) {
    const ScopedDurationScale quick(0.01);
    // 256 KiB for a list, 1.5 MiB for a catalogue's.
    const ScopedAnswerCapScale small(1.0 / 1024);
    struct Case {
        const char *name;
        const char *kind;
        const char *path;
        Answer answer;
        const char *logged;
    };
    const Case cases[] = {
        {"products streaming without end", "product", "/products",
         Answer::stream(200, R"({"message":"ok","products":[)", R"({"guid":"p-x","cguid":"c-1","name":"P"},)", 0),
         "Error fetching product data: The answer from the back end was larger than 1.5 MB and was cut off"},
        {"tags dripping for ever", "productTag", "/tags", Answer::stream(200, R"({"tags":[)", " ", 300),
         "Error fetching product tag data: No whole answer from the back end within 10 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        backend.route(QStringLiteral("GET"), QString::fromLatin1(c.path), c.answer);
        runTask(retrieval.fetchData(QString::fromLatin1(c.kind), context()));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.lines().join('\n').toStdString();
    }
    EXPECT_EQ(box<Product>("productBox").length(), 0);
    EXPECT_EQ(box<ProductTag>("productTagBox").length(), 0);

    const QByteArray catalogue = largeProductsBody(kLargeCount);
    ASSERT_GT(catalogue.size(), answerCapBytes(AnswerKind::list));
    ASSERT_LT(catalogue.size(), answerCapBytes(AnswerKind::catalogue));
    backend.route(QStringLiteral("GET"), QStringLiteral("/products"), Answer::json(200, catalogue));
    log.clear();
    runTask(retrieval.fetchData(QStringLiteral("product"), context()));
    EXPECT_EQ(box<Product>("productBox").length(), kLargeCount);
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("Error fetching")));
}

// A screen that goes while its list is being stored (sign-out, a switch of location) stops the
// storing at the next slice: nothing more is written for a page that is no longer shown. Each
// full write hands the loop a turn, so the screen goes after the first one.
TEST_F(LargeListTest, StoringStopsOnceTheCallersScreenHasGone) {
    putLargeCatalogue();
    auto screen = std::make_unique<QObject>();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (screen && box<Product>("productBox").length() > 0)
            screen.reset();
    });
    watcher.start(0);

    runTask(retrieval.fetchData(QStringLiteral("product"), SyncContext(*registry, screen.get())));
    watcher.stop();

    EXPECT_FALSE(screen);
    const qsizetype stored = box<Product>("productBox").length();
    EXPECT_GE(stored, qsizetype(retrieval_steps::kAddedPerWrite));
    EXPECT_LT(stored, kLargeCount);
    // What was stored is whole: the first records, in order.
    const auto products = box<Product>("productBox").values();
    for (qsizetype i = 0; i < stored; ++i)
        ASSERT_EQ(products[std::size_t(i)]->guid, QStringLiteral("p-%1").arg(i));
}

} // namespace
} // namespace vantro
