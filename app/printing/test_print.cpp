/*
 * Builds the test page as one byte stream through a command generator that writes into a local
 * buffer. Alignment, size and bold type are states of the stream: a setting holds for the lines
 * after it until it is changed, so the order of the calls decides how each line looks.
 */
#include "printing/test_print.h"

#include "printing/receipt_command_generator.h"

namespace vantro {

namespace {

// The four character blocks, printed once in bold and once in normal type.
void printTestCharacterBlocks(ReceiptCommandGenerator &generator) {
    generator.printLine(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    generator.printLine(u"abcdefghijklmnopqrstuvwxyz");
    generator.printLine(u"0123456789");
    QString symbols;
    // Runs from 33 to 126, which leaves out the space (32) and the delete character (127). Of
    // these 94 characters 62 are letters or digits, already printed above, so 32 symbols remain
    // for the line.
    for (char16_t c = 33; c < 127; ++c) {
        if (!QChar(c).isLetterOrNumber())
            symbols += QChar(c);
    }
    generator.printLine(symbols);
}

} // namespace

QByteArray buildPrintTest() {
    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    generator.initializePrinter();
    generator.setAlignment(1);
    generator.setFontSize(2, 2);
    generator.setBold(true); // stays on up to the second character blocks
    generator.printLine(u"TEST PRINT");
    generator.feedLine();
    generator.setFontSize(2, 1);
    generator.printLine(u"Test Print");
    generator.setFontSize(1, 1);
    generator.feedLine();
    generator.setAlignment(0);
    for (const int width : {42, 48}) {
        generator.printLine(QStringLiteral("Seperator: %1").arg(width));
        generator.printSeparator(width);
        generator.feedLine();
    }
    generator.setFontSize(1, 1);
    printTestCharacterBlocks(generator);
    generator.setBold(false);
    generator.feedLine();
    printTestCharacterBlocks(generator);
    generator.feedLine();
    generator.feedLine();
    generator.cutPaper();
    return commands;
}

} // namespace vantro
