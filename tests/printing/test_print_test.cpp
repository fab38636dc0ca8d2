// The printer test page.
#include "escpos_text.h"
#include "printing/test_print.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {
// N counts the literal's closing zero, so N - 1 drops that one and keeps the zeros written inside.
// Building the array from a plain pointer would stop at the first zero, for example in the
// "\x1d!\x00" command.
template <std::size_t N> QByteArray rawBytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}
} // namespace

TEST(TestPrint, GoldenStream) {
    // The symbols line holds "{", so the bytes are compared in two parts: the readable commands
    // and texts, and the symbol line itself.
    const QByteArray symbols = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    ASSERT_EQ(symbols.size(), 32);
    const QByteArray blocks =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ\nabcdefghijklmnopqrstuvwxyz\n0123456789\n" + symbols + "\n";
    // Letters such as a, E and B are written as \x61, \x45 and \x42 because a hex escape swallows
    // every hex digit after it: "\x1ba" would be read as one escape, not as two bytes.
    const QByteArray expected = rawBytes("\x1b@\x1b\x61\x01\x1d!\x11\x1b\x45\x01"
                                         "TEST PRINT\n\n"
                                         "\x1d!\x01Test Print\n\x1d!\x00\n"
                                         "\x1b\x61\x00"
                                         "Seperator: 42\n") +
                                QByteArray(42, '-') + "\n\nSeperator: 48\n" + QByteArray(48, '-') + "\n\n" +
                                rawBytes("\x1d!\x00") + blocks + rawBytes("\x1b\x45\x00\n") + blocks +
                                rawBytes("\n\n\x1d\x56\x42\x00");
    const QByteArray stream = buildPrintTest();
    EXPECT_EQ(stream, expected) << test::escposText(stream).toStdString();
    EXPECT_TRUE(stream.startsWith(rawBytes("\x1b\x40\x1b\x61\x01\x1d\x21\x11\x1b\x45\x01")));
    EXPECT_TRUE(stream.endsWith(rawBytes("\n\n\x1d\x56\x42\x00")));
    // A second build gives the same bytes, so no state carries over between calls.
    EXPECT_EQ(buildPrintTest(), stream);
}
