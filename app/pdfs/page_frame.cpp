/*
 * Assembles the shared page frame from layout blocks; nothing is drawn here, each function only
 * returns a block tree or a page description. A document's body starts with the header, which
 * stacks the title row, the info columns and, when a table is given, its head band. Text cells go
 * through the general table row, and head band and rows use the same flex values and side insets,
 * which is what lines the columns up. The footer is not built with the body: the run carries a
 * closure that builds it for a given page number and page count.
 */
#include "pdfs/page_frame.h"

#include "models/cents.h"
#include "pdfs/barcode.h"
#include "platform/errors.h"

#include <QImage>
#include <cmath>
#include <limits>

namespace vantro::pdf {

namespace frame_detail {

// Used for the head band and the table rows alike; a different side inset in one of them would
// shift its columns against the other.
constexpr qreal kCellInset = 10;
const QSizeF kLogoBox(75, 150);
const QSizeF kFooterBarcode(100, 20);
const TextStyle kFooterLine{10, false, colours::black};

Qt::Alignment columnAlign(const TableColumn &column) {
    return column.amount ? Qt::AlignRight : Qt::AlignLeft;
}

BlockPtr titleRow(const DocumentHeader &header) {
    std::vector<BlockPtr> left;
    if (header.logo) {
        // Bytes that do not decode give a null image. An empty but present byte array ends up
        // there too, so a caller without a logo must pass nothing rather than empty bytes.
        const QImage logo = QImage::fromData(*header.logo);
        if (logo.isNull())
            throw ArgumentError(QStringLiteral("The logo is not an image that a document can show"));
        left.push_back(image(logo, kLogoBox));
        left.push_back(spacer(10, 0));
    }
    left.push_back(text(header.name, styles::headerName));
    // Only the left part is flexible: the title keeps its own width and the logo and name get what
    // remains.
    return row(
        {flexible(row(std::move(left), MainAxis::Start, Align::Center)), text(header.title, styles::title)},
        MainAxis::SpaceBetween, Align::Center);
}

} // namespace frame_detail

PageFormat documentPageFormat() {
    // 20 mm are about 56.69 points, which leaves a body area of about 728.5 by 481.9 points before
    // header and footer take their share.
    const qreal margin = 20 * kPointsPerMm;
    return {QSizeF(297 * kPointsPerMm, 210 * kPointsPerMm), QMarginsF(margin, margin, margin, margin)};
}

QString documentDateTime(const QDateTime &dateTime) {
    // The blank is replaced after formatting because the letters of "at" would be read as format
    // codes inside the pattern. The pattern has a single blank, so exactly one place changes; an
    // invalid date-time gives an empty string.
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).replace(u' ', QStringLiteral(" at "));
}

QString documentAmount(double amount) {
    // Rounded to whole cents (halves away from zero) before the sign is written, so that float
    // noise such as -0.000001 prints 0.00 and never -0.00.
    return storedAmountText(amount);
}

QString addressLines(const QString &joined) {
    // Single blanks inside a part stay. An empty part between two others leaves four blanks in a
    // row, which become two line breaks and so an empty line.
    return QString(joined).replace(QStringLiteral("  "), QStringLiteral("\n"));
}

BlockPtr infoColumn(const std::vector<LabelValue> &blocks) {
    std::vector<BlockPtr> items;
    for (const LabelValue &block : blocks) {
        // A block that is not optional keeps its label even when its value is empty, with one
        // blank line under it.
        if (block.optional && block.value.isEmpty())
            continue;
        // Tests what has been added rather than the position in the input, so skipped blocks at
        // the start leave no gap at the top.
        if (!items.empty())
            items.push_back(spacer(0, 10));
        // A label never stands at a page's foot without its value.
        items.push_back(
            keepTogether(column({text(block.label, styles::label), text(block.value, styles::value)})));
    }
    return column(std::move(items));
}

BlockPtr infoRow(std::vector<BlockPtr> columns) {
    std::vector<BlockPtr> children;
    for (BlockPtr &c : columns) {
        if (!children.empty())
            children.push_back(spacer(50, 0));
        // Flexible children are the ones contentRow sizes from their content; the spacers are not,
        // so the gaps stay 50 points wide.
        children.push_back(flexible(std::move(c)));
    }
    return contentRow(std::move(children), Align::Start);
}

BlockPtr tableHeadBand(const std::vector<TableColumn> &columns) {
    using namespace frame_detail;
    std::vector<BlockPtr> titles;
    for (const TableColumn &c : columns)
        titles.push_back(flexible(text(c.title, styles::columnTitle, columnAlign(c)), c.flex));
    return box(row(std::move(titles), MainAxis::Start, Align::Center),
               QMarginsF(kCellInset, 5, kCellInset, 5), colours::frameGrey);
}

BlockPtr tableRow(const std::vector<TableColumn> &columns, std::vector<BlockPtr> cells, RowKind kind) {
    using namespace frame_detail;
    std::vector<BlockPtr> children;
    // Pass one cell per column. Surplus cells are dropped, but missing ones change the shares:
    // with flex values 3, 1, 1 and two cells, the first gets 3/4 of the free width instead of 3/5
    // and no longer lines up with its title.
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i)
        children.push_back(flexible(std::move(cells[i]), columns[i].flex));
    const qreal vertical = kind == RowKind::Ordinary ? 5 : 0;
    return box(
        row(std::move(children), MainAxis::Start, kind == RowKind::Totals ? Align::End : Align::Center),
        QMarginsF(kCellInset, vertical, kCellInset, vertical));
}

BlockPtr tableTextRow(const std::vector<TableColumn> &columns, const QStringList &cells, RowKind kind) {
    using namespace frame_detail;
    const TextStyle &style = kind == RowKind::Ordinary ? styles::value : styles::total;
    std::vector<BlockPtr> blocks;
    // Uses the same alignment helper as the head band, so an amount ends at the right edge below
    // its title.
    for (qsizetype i = 0; i < cells.size() && size_t(i) < columns.size(); ++i)
        blocks.push_back(text(cells[i], style, columnAlign(columns[size_t(i)])));
    return tableRow(columns, std::move(blocks), kind);
}

BlockPtr documentHeader(const DocumentHeader &header) {
    std::vector<BlockPtr> items{frame_detail::titleRow(header), spacer(0, 5), rule(colours::lightRule),
                                spacer(0, 10), infoRow(header.infoColumns)};
    if (!header.table)
        return keepTogether(column(std::move(items), Align::Stretch));
    items.push_back(spacer(0, 20));
    items.push_back(tableHeadBand(*header.table));
    // The header stays whole on the first page, and the head band with the table's first row.
    return keepTogether(keepWithNext(column(std::move(items), Align::Stretch)));
}

BlockPtr documentFooter(const DocumentFooter &footer, const PageContext &page) {
    using namespace frame_detail;
    std::vector<BlockPtr> left;
    // Without lines the label and the gap below it go as well, and the column starts with the
    // product line.
    if (!footer.lines.isEmpty()) {
        left.push_back(text(QStringLiteral("ADDITIONAL"), styles::label));
        for (const QString &line : footer.lines)
            left.push_back(text(line == QLatin1String("null") ? QString() : line, kFooterLine));
        left.push_back(spacer(0, 15));
    }
    left.push_back(text(QStringLiteral("Powered by Vantro 2.0"), styles::footer));
    left.push_back(text(QStringLiteral("Version " VANTRO_VERSION), styles::footerSmall));

    const QString pages = QStringLiteral("Page %1 / %2").arg(page.pageNumber).arg(page.pagesCount);
    BlockPtr right = column(
        {text(pages, styles::footer, Qt::AlignRight), text(footer.guid, styles::footerSmall, Qt::AlignRight)},
        Align::End);

    // The left and right parts both have flex 1 and so get equal shares of the free width, which
    // keeps the barcode in the middle however long the texts are.
    std::vector<BlockPtr> parts{flexible(column(std::move(left)))};
    if (footer.barcode) {
        if (auto symbol = tryEncodeBarcode(Symbology::Code128, *footer.barcode))
            parts.push_back(barcode(std::move(*symbol), kFooterBarcode));
    }
    parts.push_back(flexible(std::move(right)));
    return row(std::move(parts), MainAxis::SpaceBetween,
               footer.align == FooterAlign::Bottom ? Align::End : Align::Center);
}

PageRun documentRun(std::vector<BlockPtr> body, DocumentFooter footer) {
    PageRun run;
    run.format = documentPageFormat();
    run.body = std::move(body);
    // The closure owns its footer and only reads it, so it can be called for page after page, each
    // call building a new tree with that page's number.
    run.footer = [footer = std::move(footer)](const PageContext &page) {
        return documentFooter(footer, page);
    };
    return run;
}

} // namespace vantro::pdf
