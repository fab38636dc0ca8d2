// The cells of a workbook's first sheet read back (an export's bytes), as a spreadsheet shows
// them: a text cell's text, a number cell's value as written with the format code of its style.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>

namespace vantro::test {

struct WorkbookCell {
    QString value;     // a number cell's value as written ("-20.6"); empty for a text cell
    QString format;    // a number cell's format code ("General" for none)
    QString text = {}; // a text cell's text
    bool number() const { return text.isEmpty() && !value.isEmpty(); }
};

// By reference ("B5"); empty when the workbook cannot be read.
std::map<QString, WorkbookCell> workbookCells(const QByteArray &workbook);

} // namespace vantro::test
