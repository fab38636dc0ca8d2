// The ESC/POS builder that every paper slip is made with. It appends the few commands the slips
// use to a byte list that the slip builder owns, and lays out text columns.
//
// Bytes: each command is given below in decimal. Text goes in one byte per UTF-16 code unit, so
// characters up to 255 print as their ISO 8859-1 value with the code table that ESC @ restores
// (no code-page command is sent). Text is never allowed to become a command: printLine turns code
// units below 32 and 127 into a blank and code units above 255 into "?", so a product or customer
// name holding ESC or GS (or a character whose low byte is 27 or 29, such as "ě") cannot kick the
// drawer or cut the paper. Only the command operations below put control bytes in the list.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace vantro {

class ReceiptCommandGenerator {
public:
    // The list must outlive the generator; the generator only ever appends to it.
    explicit ReceiptCommandGenerator(QByteArray &commands)
        : m_commands(commands) {}

    void initializePrinter(); // 27 64 (ESC @)
    // 27 97 n (ESC a n): 0 left, 1 centre, 2 right; not checked.
    void setAlignment(int n);
    // 29 33 n (GS ! n), n = ((width - 1) AND 15) * 16 + ((height - 1) AND 15): height first.
    void setFontSize(int height, int width);
    void setBold(std::optional<bool> on); // 27 69 1 when on, 27 69 0 for false or no value
    void printLine(QStringView text);     // the text made safe (see above), then 10
    void feedLine();                      // one 10: a blank line
    // count entries 45 ("-"), then 10. A negative count throws RangeError.
    void printSeparator(int count);
    void cutPaper();       // 29 86 66 0 (GS V 66 0: feed to the cutter, then a partial cut)
    void openCashDrawer(); // 27 112 0 50 50 (ESC p 0 50 50: pin 2, 100 ms on, 100 ms off)

    // Left and right flush in exactly width code units when they fit with at least one blank
    // between them; otherwise joined by one blank (longer than the line: the printer wraps it).
    static QString formatColumns(const QString &left, const QString &right, int width);
    // Exactly width code units when the three fit with at least one blank in each gap: the first
    // at the start, the third at the end and the second right after the first (one blank), so a
    // name column reads from the left. Otherwise the three joined by single blanks.
    static QString formatThreeColumns(const QString &first, const QString &second, const QString &third,
                                      int width);

private:
    QByteArray &m_commands;
};

} // namespace vantro
