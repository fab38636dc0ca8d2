/*
 * Encodes slip output as printer bytes at the end of the caller's list. Text passes through a
 * filter in printLine, while the command methods append their control bytes directly. The
 * generator remembers no size, weight or alignment; those hold in the printer until another
 * command changes them.
 */
#include "printing/receipt_command_generator.h"

#include "platform/errors.h"

namespace vantro {

namespace {

// The byte printLine sends for one code unit of record text: never a control code.
char generatorPrintableByte(QChar c) {
    const char16_t unit = c.unicode();
    if (unit < 32 || unit == 127)
        return ' ';
    // A character outside the 16-bit range arrives as two surrogates and prints as two question
    // marks.
    if (unit > 255)
        return '?';
    return char(unit);
}

} // namespace

void ReceiptCommandGenerator::initializePrinter() {
    m_commands.append("\x1b\x40", 2);
}

void ReceiptCommandGenerator::setAlignment(int n) {
    m_commands.append(char(27)).append(char(97)).append(char(n));
}

void ReceiptCommandGenerator::setFontSize(int height, int width) {
    // Sizes count from 1, the command's fields from 0: height 2 and width 1 give 1, height 1 and
    // width 2 give 16, both at 2 give 17.
    const int n = ((width - 1) & 15) * 16 + ((height - 1) & 15);
    m_commands.append(char(29)).append(char(33)).append(char(n));
}

void ReceiptCommandGenerator::setBold(std::optional<bool> on) {
    m_commands.append(char(27)).append(char(69)).append(char(on.value_or(false) ? 1 : 0));
}

void ReceiptCommandGenerator::printLine(QStringView text) {
    // One byte per code unit plus the line feed, so the list grows once. The write pointer is
    // taken after the resize, which may move the data.
    const qsizetype start = m_commands.size();
    m_commands.resize(start + text.size() + 1);
    char *out = m_commands.data() + start;
    for (const QChar c : text)
        *out++ = generatorPrintableByte(c);
    *out = '\n';
}

void ReceiptCommandGenerator::feedLine() {
    m_commands.append('\n');
}

void ReceiptCommandGenerator::printSeparator(int count) {
    if (count < 0)
        throw RangeError(QStringLiteral("Invalid separator length: %1").arg(count));
    m_commands.append(count, '-').append('\n');
}

void ReceiptCommandGenerator::cutPaper() {
    // The length is explicit because the last byte is 0, which a plain C string would lose.
    m_commands.append("\x1d\x56\x42\x00", 4);
}

void ReceiptCommandGenerator::openCashDrawer() {
    m_commands.append("\x1b\x70\x00\x32\x32", 5);
}

QString ReceiptCommandGenerator::formatColumns(const QString &left, const QString &right, int width) {
    const qsizetype used = left.size() + right.size();
    // With width 10, "Tip" and "1.00" use 7 and get 3 blanks. At exactly 10 used there is no room
    // for a gap, so the joined text is 11 long.
    if (used < width)
        return left + QString(width - used, QLatin1Char(' ')) + right;
    return left + QLatin1Char(' ') + right;
}

QString ReceiptCommandGenerator::formatThreeColumns(const QString &first, const QString &second,
                                                    const QString &third, int width) {
    const qsizetype total = first.size() + second.size() + third.size();
    // Two gaps need two blanks. With width 10, a total of 8 still fits, with one blank in each
    // gap; a total of 9 does not and is joined to 11.
    if (total >= width - 1)
        return first + QLatin1Char(' ') + second + QLatin1Char(' ') + third;
    const qsizetype blanks = width - total; // at least 2
    return first + QLatin1Char(' ') + second + QString(blanks - 1, QLatin1Char(' ')) + third;
}

} // namespace vantro
