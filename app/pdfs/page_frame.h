// The page frame that every business document shares: the A4 landscape page, the colours and text
// styles, the header block, label/value blocks, the table head band, table rows, rules and the
// three page footers. Documents describe their content with these pieces and the layout engine.
#pragma once

#include "pdfs/layout.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vantro::pdf {

namespace colours {
inline const QColor lightRule{0xE0, 0xE0, 0xE0};
inline const QColor frameGrey{0x9E, 0x9E, 0x9E};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor black{0x00, 0x00, 0x00};
} // namespace colours

namespace styles {
inline const TextStyle headerName{18, true, colours::black};
inline const TextStyle title{16, false, colours::black};
inline const TextStyle label{9, true, colours::frameGrey};
inline const TextStyle value{10, false, colours::black};
inline const TextStyle columnTitle{9, true, colours::white};
inline const TextStyle total{10, true, colours::black};
inline const TextStyle small{8, false, colours::black};
inline const TextStyle footer{9, false, colours::frameGrey};
inline const TextStyle footerSmall{6, false, colours::frameGrey};
} // namespace styles

// A4 turned to landscape (841.89 by 595.28 points) with 2 cm margins.
PageFormat documentPageFormat();

// 2024-03-05 at 14:07:09: the stored date-time in its own zone, fractions dropped.
QString documentDateTime(const QDateTime &dateTime);
// Two decimals, "." as the mark, no grouping: -3 gives -3.00, 1234.5 gives 1234.50. Rounded to
// whole cents first: an amount that rounds to zero cents prints 0.00, never -0.00.
QString documentAmount(double amount);
// Document data joins the parts of an address with two blanks; each part gets its own line.
QString addressLines(const QString &joined);

struct LabelValue {
    QString label;
    QString value;
    // An optional block with an empty value is left out with its label and the gap before it.
    bool optional = false;
};

// Label/value blocks one above the other, 10 points apart.
BlockPtr infoColumn(const std::vector<LabelValue> &blocks);
// Columns side by side, aligned at their tops, 50 points apart: each as wide as its content, and
// the free space shared out between them.
BlockPtr infoRow(std::vector<BlockPtr> columns);

struct TableColumn {
    QString title;
    int flex = 1;
    bool amount = false; // amounts and their titles are right-aligned
};

enum class RowKind {
    Ordinary,      // 5 point top and bottom insets, cells centred vertically
    Totals,        // no top and bottom insets, cells aligned to their bottom edge
    CentredTotals, // no top and bottom insets, cells centred vertically
};

// The grey band with the column titles.
BlockPtr tableHeadBand(const std::vector<TableColumn> &columns);
// One table row whose cells line up with the head band; a cell may be any block.
BlockPtr tableRow(const std::vector<TableColumn> &columns, std::vector<BlockPtr> cells,
                  RowKind kind = RowKind::Ordinary);
// Text cells in the value style (the total style for totals), amounts right-aligned.
BlockPtr tableTextRow(const std::vector<TableColumn> &columns, const QStringList &cells,
                      RowKind kind = RowKind::Ordinary);

struct DocumentHeader {
    std::optional<QByteArray> logo; // image bytes; nothing leaves the logo out
    QString name;                   // the store's (or company's) name
    QString title;
    std::vector<BlockPtr> infoColumns;
    std::optional<std::vector<TableColumn>> table; // adds the gap and the table head band
};

// The first block of a document's body. Throws ArgumentError when the logo bytes are not an image.
BlockPtr documentHeader(const DocumentHeader &header);

enum class FooterAlign { Bottom, Centre };

struct DocumentFooter {
    QString guid; // of the source record
    // Receipt footer lines of the sale footer, under "ADDITIONAL"; "null" prints as an empty line.
    QStringList lines;
    // The text of the Code 128 barcode in the middle; nothing for footers without one.
    std::optional<QString> barcode;
    FooterAlign align = FooterAlign::Centre;
};

// The footer of one page. A barcode text that Code 128 cannot encode (an empty one among them)
// leaves the barcode out; the rest of the footer and of the document stays.
BlockPtr documentFooter(const DocumentFooter &footer, const PageContext &page);

// The run of a document's own pages: the frame's page format, no header (the document header is
// the first body block) and the given footer on every page.
PageRun documentRun(std::vector<BlockPtr> body, DocumentFooter footer);

} // namespace vantro::pdf
