// The scrolling body of the reports that show blocks one under the other (headings, cards, tables
// and dividers), made afresh in one pass per answer: start() drops the blocks of the last answer,
// the add... calls append in reading order (inside the open card, if any), and finish() shows them
// (the last answer's blocks are deleted once the new ones have been drawn).
// The tables follow the window width for their row heights.
#pragma once

#include <QScrollArea>
#include <QString>
#include <vector>

class QVBoxLayout;

namespace vantro {

class ReportSplitTable;

class ReportPage : public QScrollArea {
    Q_OBJECT
public:
    enum class BlockKind { heading, table, divider, card };
    struct Block {
        BlockKind kind;
        QString text;            // a heading's text
        QString role;            // what the heading names ("site", "category", ...)
        ReportSplitTable *table; // a table
    };

    explicit ReportPage(QWidget *parent = nullptr);

    void start();
    void addHeading(const QString &text, const QString &role, int pointSize, bool bold);
    void addTable(ReportSplitTable *table);
    void addDivider();
    // A rounded card; the blocks added until endCard() go inside it.
    void beginCard();
    void endCard();
    void finish();

    void setWindowWidth(int width);

    const std::vector<Block> &blocks() const { return m_blocks; }
    // The texts of the headings of a role, top to bottom.
    QStringList headings(const QString &role) const;
    std::vector<ReportSplitTable *> tables() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void lineUpTables();
    void makeFirstTables();
    void makeTablesInSight();
    QWidget *parentForBlock() const;
    QVBoxLayout *layoutForBlock() const;

    QWidget *m_holder = nullptr;
    QWidget *m_page = nullptr;  // the page being made, or the one shown
    QWidget *m_shown = nullptr; // the page on screen
    bool m_sightPending = false;
    QWidget *m_card = nullptr;
    std::vector<Block> m_blocks;
    int m_windowWidth = 1400;
};

} // namespace vantro
