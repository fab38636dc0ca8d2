/*
 * Turns record fields into the text and rows of a slip. The small functions map a missing or
 * invalid value to a fixed fallback, so the row printers can hand optional fields over directly.
 * The row printers write through the caller's generator in call order and set no alignment, which
 * is left to the caller.
 */
#include "printing/slip_format.h"

#include "models/cents.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/user.h"
#include "printing/receipt_command_generator.h"
#include "printing/receipt_sources.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace vantro::slip {

int lineWidth(const ReceiptPrinter &printer) {
    return printer.charactersPerLine ? int(*printer.charactersPerLine) : kDefaultLineWidth;
}

QString dateText(const std::optional<QDateTime> &stamp) {
    // The placeholder is as long as a real date, ten characters, so the row it stands in keeps its
    // shape.
    if (!stamp || !stamp->isValid())
        return QStringLiteral("00-00-0000");
    return stamp->toString(QStringLiteral("dd-MM-yyyy"));
}

QString timeText(const std::optional<QDateTime> &stamp) {
    if (!stamp || !stamp->isValid())
        return QStringLiteral("00:00:00");
    return stamp->toString(QStringLiteral("HH:mm:ss"));
}

QString amount(std::optional<double> value) {
    return storedAmountText(value.value_or(0.0));
}

QString quantity(double value) {
    // 'f' rules out an exponent and the shortest precision adds no padding: 12 gives "12" and then
    // "12.0", while 1.25 stays as it is. Infinity and NaN get no suffix.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString textOr(const std::optional<QString> &text, const QString &fallback) {
    return text ? *text : fallback;
}

bool isBlank(const std::optional<QString> &text) {
    return !text || text->isEmpty() || *text == QStringLiteral("null");
}

QString cashierText(const User &cashier) {
    return QStringLiteral("Cashier: ") + textOr(cashier.fname, QStringLiteral("Unkown")) + QLatin1Char(' ') +
           textOr(cashier.sname);
}

void printAddress(ReceiptCommandGenerator &generator, const std::optional<QString> &address1,
                  const std::optional<QString> &address2, const std::optional<QString> &address3,
                  const std::optional<QString> &city) {
    printAddressLines(generator, address1, address2, address3);
    // Printed even without a city, which leaves a row of nine blanks.
    generator.printLine(QString(QString(9, QLatin1Char(' ')) + textOr(city)));
}

void printAddressLines(ReceiptCommandGenerator &generator, const std::optional<QString> &address1,
                       const std::optional<QString> &address2, const std::optional<QString> &address3) {
    // Nine blanks match the length of "Address: ", so the later lines start under the first.
    const QString indent(9, QLatin1Char(' '));
    generator.printLine(QString(QStringLiteral("Address: ") + textOr(address1)));
    generator.printLine(QString(indent + textOr(address2)));
    // Only the third line is dropped when blank; the test also guarantees that the dereference
    // finds a text.
    if (!isBlank(address3))
        generator.printLine(QString(indent + *address3));
}

ReceiptTexts receiptTexts(const ReceiptLineSource &receiptLines) {
    ReceiptTexts texts;
    for (const auto &line : receiptLines.receiptLines()) {
        if (!line || line->deletedAt)
            continue;
        QStringList *block = line->top == 1 ? &texts.header : line->top == 0 ? &texts.footer : nullptr;
        if (block)
            block->append(isBlank(line->content) ? QString() : *line->content);
    }
    return texts;
}

void printStoreRows(ReceiptCommandGenerator &generator, const Site &site, const User &cashier,
                    const QString &date, const QString &time, int width) {
    // Bold is switched off again right after this row, or the store rows would carry it on.
    generator.setBold(true);
    generator.printLine(ReceiptCommandGenerator::formatColumns(QStringLiteral("Date: ") + date,
                                                               QStringLiteral("Time: ") + time, width));
    generator.setBold(false);
    generator.printLine(QString(QStringLiteral("Store: ") + textOr(site.name, QStringLiteral("Unknown"))));
    generator.printLine(QString(QStringLiteral("Email: ") + textOr(site.email)));
    generator.printLine(QString(QStringLiteral("Phone: ") + textOr(site.phoneNumber)));
    printAddress(generator, site.address1, site.address2, site.address3, site.city);
    generator.printLine(cashierText(cashier));
}

} // namespace vantro::slip
