// The stand-in back end's report exports: a report as the screen shows it (its headings, groups,
// tables with their header rows, totals and balances), with the report's title, period and location
// at the top, as a PDF drawn in the project's page frame or as a workbook whose number cells are
// numbers.
#pragma once

#include "platform/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vantro::test {

// What kind of figure a number cell holds, and so its form in a workbook: money rounded to the cent
// with a money format, a percentage the same with its sign, a count or a quantity as it was sent.
enum class ExportForm { money, percent, count };

struct ExportCell {
    QString text;
    std::optional<double> number; // written as a number in a workbook
    ExportForm form = ExportForm::money;
};

struct ExportRow {
    std::vector<ExportCell> cells;
    bool bold = false;
};

// A line above or below a table: a text, or labelled figures ("Discount: 0.00  VAT: 1.50") whose
// amounts a workbook holds as number cells, each beside its label.
struct ExportLine {
    struct Figure {
        QString label; // without its ": "
        ExportCell amount;
    };
    QString text;
    std::vector<Figure> figures;

    ExportLine(const QString &line = QString()) // NOLINT: a line is a text unless it has figures
        : text(line) {}
    ExportLine(std::vector<Figure> labelled)
        : figures(std::move(labelled)) {}
    // The line as a PDF writes it: the text, or "Label: amount" for each figure, two spaces apart.
    QString shown() const;
};

// One table of the report, under its group heading (written when it differs from the previous
// section's), its own heading and lines above and below it.
struct ExportSection {
    QString group;
    QString heading;
    std::vector<ExportLine> before;
    QStringList columns;
    std::vector<bool> numeric; // per column: right-aligned
    std::vector<ExportRow> rows;
    std::vector<ExportLine> after;
};

struct ExportDocument {
    QString title;
    QString period;
    QString location;
    std::vector<ExportSection> sections;
    bool laidOut = false; // the report has a layout of its own here
};

// The document of a report answer of the type (the report's name, such as "In Stock"); without
// sections and not laid out for a report without a layout here.
ExportDocument reportDocument(const QString &type, const Json &report);

// Needs a GUI application (fonts); throws Error when the document cannot be laid out.
QByteArray exportPdf(const ExportDocument &document);
// Empty when the workbook cannot be written.
QByteArray exportXlsx(const ExportDocument &document);

} // namespace vantro::test
