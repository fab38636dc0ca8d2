#include "reports/report_page.h"

#include "components/column_fit.h"
#include "reports/report_parts.h"
#include "reports/report_screen.h"
#include "reports/report_split_table.h"

#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace vantro {

ReportPage::ReportPage(QWidget *parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The pages come and go inside a holder that stays, so that a new page is made in place (no
    // reparenting of its blocks) and the last one can go after the new one is drawn.
    m_holder = new QWidget;
    m_holder->setAutoFillBackground(false);
    auto *holding = new QVBoxLayout(m_holder);
    holding->setContentsMargins(0, 0, 0, 0);
    holding->setSpacing(0);
    setWidget(m_holder);
    m_holder->installEventFilter(this);
    // Tables made without their halves get them as they come into sight.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeTablesInSight(); });
    start();
    finish();
}

void ReportPage::start() {
    m_blocks.clear();
    m_card = nullptr;
    if (m_page != m_shown)
        delete m_page; // a page begun and never finished
    m_page = new QWidget(m_holder);
    m_page->hide(); // shown whole by finish()
    m_page->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
}

QWidget *ReportPage::parentForBlock() const {
    return m_card ? m_card : m_page;
}

QVBoxLayout *ReportPage::layoutForBlock() const {
    return static_cast<QVBoxLayout *>(parentForBlock()->layout());
}

void ReportPage::addHeading(const QString &text, const QString &role, int pointSize, bool bold) {
    QLabel *label = reportLabel(text, pointSize, bold ? QFont::Bold : QFont::Normal, parentForBlock());
    label->setObjectName(QStringLiteral("reportHeading_") + role);
    label->setWordWrap(true);
    layoutForBlock()->addWidget(label);
    m_blocks.push_back({BlockKind::heading, text, role, nullptr});
}

void ReportPage::addTable(ReportSplitTable *table) {
    table->setParent(parentForBlock());
    table->setWindowWidth(m_windowWidth);
    layoutForBlock()->addWidget(table);
    m_blocks.push_back({BlockKind::table, QString(), QString(), table});
}

void ReportPage::addDivider() {
    layoutForBlock()->addWidget(reportDivider(parentForBlock()));
    m_blocks.push_back({BlockKind::divider, QString(), QString(), nullptr});
}

void ReportPage::beginCard() {
    auto *card = new ReportCard(m_page);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    static_cast<QVBoxLayout *>(m_page->layout())->addWidget(card);
    m_blocks.push_back({BlockKind::card, QString(), QString(), nullptr});
    m_card = card;
}

void ReportPage::endCard() {
    m_card = nullptr;
}

void ReportPage::finish() {
    m_card = nullptr;
    makeFirstTables();
    lineUpTables();
    static_cast<QVBoxLayout *>(m_page->layout())->addStretch();
    // The previous page leaves the screen now and is deleted once the new one has been drawn: its
    // many widgets are not taken down in the turn that draws the new answer.
    if (m_shown && m_shown != m_page) {
        m_holder->layout()->removeWidget(m_shown);
        retireAfterPaint(m_shown, m_page);
    }
    m_holder->layout()->addWidget(m_page);
    m_page->show();
    m_shown = m_page;
}

void ReportPage::lineUpTables() {
    // Tables of the same columns (a category's and the grand total's) take each other's widest
    // texts, so that their columns stand one under another.
    std::map<QStringList, std::vector<ReportSplitTable *>> groups;
    for (const Block &block : m_blocks) {
        if (!block.table)
            continue;
        QStringList shape;
        for (const ReportColumn &column : block.table->model().columns())
            shape << (column.numeric ? QStringLiteral("n") : QStringLiteral("t"));
        groups[shape].push_back(block.table);
    }
    for (const auto &[shape, tables] : groups) {
        // A table without its halves is sized from a table of its columns that has them.
        const auto twin = std::find_if(tables.begin(), tables.end(),
                                       [](const ReportSplitTable *table) { return table->hasHalves(); });
        for (ReportSplitTable *table : tables)
            if (!table->hasHalves())
                table->setTwin(twin != tables.end() ? *twin : nullptr);
        if (tables.size() < 2)
            continue;
        std::vector<int> widest;
        for (ReportSplitTable *table : tables) {
            const std::vector<int> content = table->contentWidths();
            widest.resize(std::max(widest.size(), content.size()), 0);
            for (size_t i = 0; i < content.size(); ++i)
                widest[i] = std::max(widest[i], content[i]);
        }
        for (ReportSplitTable *table : tables)
            table->setContentFloors(widest);
    }
}

void ReportPage::makeFirstTables() {
    // Not laid out yet: the tables that may stand within twice the window's height below the top
    // of the view get their halves now (each at least as tall as its heading and its rows at their
    // least), so that the first frame draws them; the others as they come into sight.
    const auto limits = ReportScreen::rowHeightsAt(m_windowWidth);
    const int leastRow = std::min(ReportSplitTable::kPlainRowHeight,
                                  limits ? limits->least : ReportSplitTable::kPlainRowHeight);
    const int reach =
        verticalScrollBar()->value() + 2 * std::max({viewport()->height(), window()->height(), 1});
    int top = 0;
    for (const Block &block : m_blocks) {
        if (!block.table)
            continue;
        if (top <= reach)
            block.table->makeHalves();
        top += ReportScreen::kHeadingRowHeight + block.table->model().rowCount() * std::max(leastRow, 1);
    }
}

void ReportPage::makeTablesInSight() {
    m_sightPending = false;
    if (!m_shown)
        return;
    const int height = viewport()->height();
    const int top = verticalScrollBar()->value();
    const QRect sight(0, top - height, std::max(m_shown->width(), 1), 3 * height);
    for (const Block &block : m_blocks) {
        ReportSplitTable *table = block.table;
        if (!table || table->hasHalves() || !m_shown->isAncestorOf(table))
            continue;
        if (QRect(table->mapTo(m_shown, QPoint(0, 0)), table->size()).intersects(sight))
            table->makeHalves();
    }
}

bool ReportPage::eventFilter(QObject *watched, QEvent *event) {
    // Once a resize has laid the page out again (the layouts run after this filter), the tables
    // now in sight get their halves.
    if (watched == m_holder && event->type() == QEvent::Resize && !m_sightPending) {
        m_sightPending = true;
        QMetaObject::invokeMethod(
            this, [this] { makeTablesInSight(); }, Qt::QueuedConnection);
    }
    return QScrollArea::eventFilter(watched, event);
}

void ReportPage::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    if (!m_sightPending) {
        m_sightPending = true;
        QMetaObject::invokeMethod(
            this, [this] { makeTablesInSight(); }, Qt::QueuedConnection);
    }
}

void ReportPage::setWindowWidth(int width) {
    m_windowWidth = width;
    for (const Block &block : m_blocks)
        if (block.table)
            block.table->setWindowWidth(width);
}

QStringList ReportPage::headings(const QString &role) const {
    QStringList texts;
    for (const Block &block : m_blocks)
        if (block.kind == BlockKind::heading && block.role == role)
            texts << block.text;
    return texts;
}

std::vector<ReportSplitTable *> ReportPage::tables() const {
    std::vector<ReportSplitTable *> out;
    for (const Block &block : m_blocks)
        if (block.table)
            out.push_back(block.table);
    return out;
}

} // namespace vantro
