/*
 * Reads a zipped workbook's XML with regular expressions instead of a parser, so it understands
 * just the element and attribute order that its patterns spell out. It first builds the lookup
 * tables, shared strings and number formats, and then resolves each cell of the sheet through
 * them.
 */
#include "support/workbook_cells.h"

#include "support/backend_zip.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace vantro::test {

namespace {

QString workbookPart(const ZipEntries &entries, const QByteArray &name) {
    for (const auto &[entry, content] : entries)
        if (entry == name)
            return QString::fromUtf8(content);
    return {};
}

QString unescapedXml(QString text) {
    // The ampersand comes last: "&amp;lt;" has to end as the text "&lt;", and replacing it first
    // would turn that into "<".
    return text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace

std::map<QString, WorkbookCell> workbookCells(const QByteArray &workbook) {
    const ZipEntries entries = zipEntries(workbook);
    const QString sheet = workbookPart(entries, "xl/worksheets/sheet1.xml");
    const QString styles = workbookPart(entries, "xl/styles.xml");
    QStringList strings;
    const QRegularExpression item(QStringLiteral(R"re(<si><t[^>]*>([^<]*)</t></si>)re"));
    for (const auto &match : item.globalMatch(workbookPart(entries, "xl/sharedStrings.xml")))
        strings << unescapedXml(match.captured(1));
    // Ids 0 and 2 are built into the file format, so the styles part need not declare them;
    // declared codes are added to these.
    std::map<int, QString> codes{{0, QStringLiteral("General")}, {2, QStringLiteral("0.00")}};
    const QRegularExpression numFmt(QStringLiteral(R"re(<numFmt numFmtId="(\d+)" formatCode="([^"]*)")re"));
    for (const auto &match : numFmt.globalMatch(styles))
        codes[match.captured(1).toInt()] = unescapedXml(match.captured(2));
    std::vector<int> styleFormats;
    // Cell styles index the xf entries of cellXfs alone. The cut keeps out those of cellStyleXfs,
    // which would shift each index.
    const qsizetype xfs = styles.indexOf(QStringLiteral("<cellXfs"));
    const QString cellXfs = styles.mid(xfs, styles.indexOf(QStringLiteral("</cellXfs>"), xfs) - xfs);
    const QRegularExpression xf(QStringLiteral(R"re(<xf numFmtId="(\d+)")re"));
    for (const auto &match : xf.globalMatch(cellXfs))
        styleFormats.push_back(match.captured(1).toInt());
    std::map<QString, WorkbookCell> cells;
    const QRegularExpression cell(
        QStringLiteral(R"re(<c r="([A-Z]+\d+)"(?: s="(\d+)")?( t="s")?><v>([^<]*)</v></c>)re"));
    for (const auto &match : cell.globalMatch(sheet)) {
        if (!match.captured(3).isEmpty()) {
            // For a text cell the v element holds an index into the shared strings; value() gives
            // an empty text when the index is out of range.
            cells[match.captured(1)] = {QString(), QString(), strings.value(match.captured(4).toInt())};
            continue;
        }
        const int style = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
        // Two steps lead to the code: with s="1" and a second xf of numFmtId 164, the format is
        // codes[164]. A style beyond the list falls back to format 0, "General".
        const int format = size_t(style) < styleFormats.size() ? styleFormats[size_t(style)] : 0;
        cells[match.captured(1)] = {match.captured(4),
                                    codes.count(format) ? codes[format] : QString::number(format)};
    }
    return cells;
}

} // namespace vantro::test
