// The command generator's bytes and column layout, and the stand-alone drawer kick.
#include "escpos_text.h"
#include "models/receipt_printer.h"
#include "platform/errors.h"
#include "printing/cash_drawer.h"
#include "printing/print_service.h"
#include "printing/receipt_command_generator.h"
#include "support/async.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Pins the bytes that ReceiptCommandGenerator appends to a caller's buffer, the spacing of its
// two- and three-column rows, and the drawer kick that goes out to several printers. Byte cases
// run through generated, which gives a closure a new generator and returns what it wrote, while
// the column helpers are static and return text without a buffer. The drawer test swaps in a print
// service that records its calls and throws for chosen printers, so both the remaining sends and
// the logged error can be checked.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// The generator writes into the buffer it was constructed with, so commands has to be declared
// first and is complete as soon as build returns.
QByteArray generated(const std::function<void(ReceiptCommandGenerator &)> &build) {
    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    build(generator);
    return commands;
}

struct CommandCase {
    const char *name;
    // std::function lets lambdas of different types share one table.
    std::function<void(ReceiptCommandGenerator &)> build;
    QByteArray expected;
};

} // namespace

TEST(CommandGenerator, AppendsTheCommandBytes) {
    using G = ReceiptCommandGenerator;
    // The size byte holds the first argument minus one in its low four bits and the second minus
    // one in its high four. So 8,3 gives 7 and 2, which is 0x27. Values outside 1 to 16 wrap: 17
    // gives 16, whose low four bits are 0, and 0 gives -1, whose low bits are all set, hence 0xff
    // for 0,0. Bold without a value sends the same bytes as bold off.
    const CommandCase cases[] = {
        {"initialise", [](G &g) { g.initializePrinter(); }, bytesOf({27, 64})},
        {"centre", [](G &g) { g.setAlignment(1); }, bytesOf({27, 97, 1})},
        {"right", [](G &g) { g.setAlignment(2); }, bytesOf({27, 97, 2})},
        {"size 2,2", [](G &g) { g.setFontSize(2, 2); }, bytesOf({29, 33, 17})},
        {"size 2,1 is double height", [](G &g) { g.setFontSize(2, 1); }, bytesOf({29, 33, 1})},
        {"size 1,2 is double width", [](G &g) { g.setFontSize(1, 2); }, bytesOf({29, 33, 16})},
        {"size 1,1", [](G &g) { g.setFontSize(1, 1); }, bytesOf({29, 33, 0})},
        {"size 8,3", [](G &g) { g.setFontSize(8, 3); }, bytesOf({29, 33, 0x27})},
        {"size 17,1 wraps", [](G &g) { g.setFontSize(17, 1); }, bytesOf({29, 33, 0})},
        {"size 0,0 wraps", [](G &g) { g.setFontSize(0, 0); }, bytesOf({29, 33, 0xff})},
        {"bold on", [](G &g) { g.setBold(true); }, bytesOf({27, 69, 1})},
        {"bold off", [](G &g) { g.setBold(false); }, bytesOf({27, 69, 0})},
        {"bold without value", [](G &g) { g.setBold(std::nullopt); }, bytesOf({27, 69, 0})},
        {"empty line", [](G &g) { g.printLine(u""); }, bytesOf({10})},
        {"line", [](G &g) { g.printLine(u"Ab 1"); }, QByteArray("Ab 1\n")},
        {"separator 0", [](G &g) { g.printSeparator(0); }, bytesOf({10})},
        {"separator 42", [](G &g) { g.printSeparator(42); }, QByteArray(42, '-') + '\n'},
        {"cut", [](G &g) { g.cutPaper(); }, bytesOf({29, 86, 66, 0})},
        {"drawer in a slip", [](G &g) { g.openCashDrawer(); }, bytesOf({27, 112, 0, 50, 50})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(generated(c.build), c.expected) << c.name;
}

TEST(CommandGenerator, NegativeSeparatorFails) {
    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    // Width 0 is valid and gives an empty line, but a negative width throws before a byte is
    // appended, so the buffer stays usable.
    EXPECT_THROW(generator.printSeparator(-1), RangeError);
    EXPECT_TRUE(commands.isEmpty());
}

// Record texts reach the printer only as printable bytes: nothing in a name can become ESC p
// (drawer) or GS V (cut), not even a character above 255 whose low byte is 27 or 29.
TEST(CommandGenerator, TextNeverBecomesACommand) {
    // Control characters and DEL become one blank each, and characters above 255 become "?" per
    // UTF-16 code unit, so the emoji gives two. Some literals are split because a hex escape would
    // swallow a following "B" as another digit. The backslash in the expected "?\?!" keeps it from
    // being read as a trigraph.
    struct {
        const char *name;
        QString text;
        QByteArray expected;
    } const cases[] = {
        {"latin-1 kept", QStringLiteral("Caf\u00e9 \u00a3"), QByteArray("Caf\xe9 \xa3\n")},
        {"ESC p drawer",
         QStringLiteral("A\x1bp\x00\x32\x32"
                        "B"),
         QByteArray("A p 22B\n")},
        {"GS V cut",
         QStringLiteral("\x1dV"
                        "B\x00"),
         QByteArray(" VB \n")},
        {"e with caron (low byte 27)", QStringLiteral("\u011bp"), QByteArray("?p\n")},
        {"g with circumflex (low byte 29)", QStringLiteral("\u011dV"), QByteArray("?V\n")},
        {"line break and tab", QStringLiteral("a\nb\tc\r"), QByteArray("a b c \n")},
        {"delete", QStringLiteral("x\x7fy"), QByteArray("x y\n")},
        {"outside the basic plane", QStringLiteral("\U0001F600!"), QByteArray("?\?!\n")},
    };
    for (const auto &c : cases) {
        QByteArray commands;
        ReceiptCommandGenerator(commands).printLine(c.text);
        EXPECT_EQ(commands, c.expected) << c.name;
    }
}

TEST(CommandGenerator, FormatsTwoColumns) {
    // The gap is the width minus both lengths, but at least one blank. With 20 + 21 characters in
    // 42 columns exactly one is left; with 20 + 22 none is, and the row grows to 43. Nothing is
    // cut off to make it fit.
    struct {
        QString left, right;
        int width;
        QString expected;
    } const cases[] = {
        {"12345", "abcde", 42, "12345" + QString(32, ' ') + "abcde"},
        {"Date: 05-03-2024", "Time: 14:07:09", 42, "Date: 05-03-2024" + QString(12, ' ') + "Time: 14:07:09"},
        {QString(20, 'L'), QString(21, 'R'), 42, QString(20, 'L') + " " + QString(21, 'R')}, // 41: one blank
        {QString(20, 'L'), QString(22, 'R'), 42, QString(20, 'L') + " " + QString(22, 'R')}, // 42: wraps
        {"Signature:", QString(32, '_'), 42, "Signature: " + QString(32, '_')},
        {"Signature:", QString(32, '_'), 48, "Signature:" + QString(6, ' ') + QString(32, '_')},
        {"", "", 3, "   "},
        {"\u00e9", "x", 4, "\u00e9  x"}, // lengths in code units
    };
    for (const auto &c : cases) {
        const QString line = ReceiptCommandGenerator::formatColumns(c.left, c.right, c.width);
        EXPECT_EQ(line, c.expected) << c.left.toStdString() << " | " << c.right.toStdString();
    }
    EXPECT_EQ(ReceiptCommandGenerator::formatColumns("12345", "abcde", 42).size(), 42);
    EXPECT_EQ(ReceiptCommandGenerator::formatColumns(QString(20, 'L'), QString(22, 'R'), 42).size(), 43);
}

TEST(CommandGenerator, FormatsThreeColumns) {
    // Three texts need two gaps. 13 + 14 + 14 = 41 leaves one column of 42, too few, so the texts
    // are joined with single blanks and the row is 43 long. In the first row "kg" stays one blank
    // behind the quantity and the remaining 30 go before the name.
    struct {
        QString first, second, third;
        int width;
        QString expected;
    } const cases[] = {
        {"1.0", "kg", "Burger", 42, "1.0 kg" + QString(30, ' ') + "Burger"},
        {"1.0", "  ", "Fish", 12, "1.0" + QString(5, ' ') + "Fish"},
        {"a", "b", "c", 5, "a b c"},                               // exactly fits
        {QString(13, 'a'), QString(14, 'b'), QString(14, 'c'), 42, // total 41: joined
         QString(13, 'a') + " " + QString(14, 'b') + " " + QString(14, 'c')},
    };
    for (const auto &c : cases) {
        const QString line = ReceiptCommandGenerator::formatThreeColumns(c.first, c.second, c.third, c.width);
        EXPECT_EQ(line, c.expected) << c.first.toStdString() << c.second.toStdString();
    }
    const QString line = ReceiptCommandGenerator::formatThreeColumns("abc", "de", "fghijk", 42);
    EXPECT_EQ(line.size(), 42);
    EXPECT_TRUE(line.startsWith("abc ") && line.endsWith(" fghijk") && line.contains(" de "));
    // The texts have 3 + 2 + 6 = 11 characters, so 31 of the 42 columns are blank. How these are
    // shared between the two gaps is left open here.
    EXPECT_EQ(line.count(' '), 31);
}

namespace {

// Records what it was sent and fails for the printers named in failing.
class RecordingPrintService final : public PrintService {
public:
    QStringList failing;
    QList<std::pair<QString, QByteArray>> sent;

    QCoro::Task<> printReceipt(const ReceiptPrinter &printer, QByteArray commands) override {
        const QString name = printer.description.value_or(QString());
        // Thrown before the append, so a failing printer leaves no entry in sent.
        if (failing.contains(name))
            throw Error(QStringLiteral("printer %1 is offline").arg(name));
        sent.append({name, commands});
        co_return;
    }
};

std::shared_ptr<ReceiptPrinter> namedPrinter(const QString &name) {
    return std::make_shared<ReceiptPrinter>(ReceiptPrinterFields{.description = name, .type = "ip"});
}

} // namespace

TEST(CashDrawer, StreamIsInitialiseThenKick) {
    // A kick outside a slip resets the printer first; the five bytes after that are the ones
    // openCashDrawer appends within a slip.
    EXPECT_EQ(openCashDrawer(), bytesOf({27, 64, 27, 112, 0, 50, 50}));
}

TEST(CashDrawer, KicksEveryPrinterAndLogsTheOneThatFails) {
    test::LogCapture log;
    RecordingPrintService service;
    service.failing = {"front"};
    // The failing printer comes first on purpose: "back" and "bar" must still get their kick, and
    // the null entry between them is passed over.
    test::runTask(openCashDrawerOnPrinters(
        service, {namedPrinter("front"), namedPrinter("back"), nullptr, namedPrinter("bar")}));
    ASSERT_EQ(service.sent.size(), 2);
    EXPECT_EQ(service.sent[0].first, "back");
    EXPECT_EQ(service.sent[1].first, "bar");
    EXPECT_EQ(service.sent[1].second, openCashDrawer());
    // The error does not reach the caller; its text is logged behind a fixed prefix.
    EXPECT_TRUE(log.contains("Error opening cash drawer: printer front is offline"))
        << log.lines().join('\n').toStdString();
}
