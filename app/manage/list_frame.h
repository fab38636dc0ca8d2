// The frame of a list screen, around the list's own table:
//   header: a menu button while the window is at most 1200 wide, the title, under it "Count: " and
//   the number or (while loading) a small spinner and the loading text; at the right the screen's
//   header actions and the add control (a labelled button, an icon button below 580; the actions
//   then move into a compact menu, and so they do wherever their buttons would squeeze the title);
//   the search field, whose every change restarts a 300 ms timer that returns to the first page
//   and hands the text to the screen;
//   the table with the pager under it ("Page n of m" between a back and a forward arrow), or, for
//   an empty list, a panel with a heading and a hint in their place. Between the search and the
//   table, while the last refresh of the list failed, a line says so and why; the rows stay.
// The screen keeps its records and its filter; the frame keeps the page and tells the screen which
// slice to show.
#pragma once

#include "manage/list_pager.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace vantro {

class VBackIcon;
class VButton;
class VButtonIcon;
class VPopupMenuButton;
class VPrimaryButton;
class VTextField;

struct ListFrameTexts {
    QString name;        // the prefix of the controls' object names ("brands" -> "brandsSearch")
    QString title;       // "Brands"
    QString loadingText; // "Loading New Brands..."
    QString searchHint;  // "Search Brands..."; empty: the list has no search
    QString addLabel;    // "Create Brand"
    QString emptyTitle;  // "No Brands Yet"
    QString emptyHint;
    QString emptyIcon{}; // an icon above the empty panel's heading; none when empty
};

class ManageListFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuButtonMaxWidth = 1200; // the menu button shows up to this width
    static constexpr int kCompactWidth = 580;        // compact controls below this width

    // The frame takes the table.
    ManageListFrame(ListFrameTexts texts, QWidget *table, int pageSize = kListPageSize,
                    QWidget *parent = nullptr);

    void setOnToggleSidebar(std::function<void()> toggle);
    // The window width below which the compact controls show (580 unless told).
    void setCompactWidth(int width);
    // An add control that runs `add`; without one the frame has none.
    void setAddAction(std::function<void()> add);
    // A further header action: a button, or an entry of the compact menu below 580. Its object
    // name is the prefix and the label without blanks ("suppliers" "Import" -> "suppliersImport").
    void addHeaderAction(const QString &iconName, const QString &label, std::function<void()> action);
    // Shows or hides the labelled add button of wide windows; the compact icon button stays (a list
    // that offers adding in wide windows only while the till is online).
    void setWideAddShown(bool shown);
    // Shows or hides every further header action (and so the compact menu) at once.
    void setHeaderActionsShown(bool shown);
    bool headerActionsShown() const { return m_actionsShown; }
    // Shows or hides the one header action of that label, button and menu entry alike (a list whose
    // actions ask for different rights); the compact menu shows while any entry does.
    void setHeaderActionShown(const QString &label, bool shown);
    // Called 300 ms after the last change of the search text, once the page is back at the first.
    void setOnSearch(std::function<void(const QString &)> search) { m_onSearch = std::move(search); }
    // Called with the slice [from, to) whenever the page on show changes.
    void setOnPage(std::function<void(qsizetype from, qsizetype to)> page) { m_onPage = std::move(page); }

    // The shown list has `count` rows now; a reload keeps the page where it can (clamped),
    // anything else returns to the first page.
    void showCount(qsizetype count, bool keepPage = false);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // The last refresh's read failed for `reason`: the line over the table says so while the stored
    // rows stay listed. An empty reason takes the line away (a later read went through).
    void showReadFailure(const QString &reason);
    bool isReadFailureShown() const { return !m_readFailureReason.isEmpty(); }

    const ListPager &pager() const { return m_pager; }
    void nextPage();
    void previousPage();
    VTextField *searchField() const { return m_search; }
    // A control at the right of the search field (a filter button), and one under the search row
    // (the filters themselves); the frame takes them.
    void addBesideSearch(QWidget *widget);
    void addBelowSearch(QWidget *widget);
    // Restarts the search's 300 ms timer, as a change of the search text does (a list whose other
    // filters share that timer).
    void restartSearchTimer();
    // The fill of the add control (a list that greys it while the till is offline).
    void setAddColor(const QColor &color);
    // An add control that is not enabled is grey and does nothing (a list that waits for its
    // refresh).
    void setAddEnabled(bool enabled);
    // A panel with a heading and a hint shown in place of a list that is not empty (the table and
    // the pager go), such as one the user may not see; off by default.
    void setNoticePanel(const QString &title, const QString &hint);
    void showNotice(bool shown);
    bool isNoticeShown() const { return m_noticeShown; }
    // The list's own rule for the empty panel in place of "the shown list has no rows" (a list that
    // shows an empty table while its box holds hidden records); read at every showing of a page.
    void setEmptyRule(std::function<bool()> isEmpty);
    // A list shown whole, without pages, hides the pager ("Page n of m" and its arrows).
    void setPagerShown(bool shown);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showPage();
    void applyWidth();
    // Whether the header's buttons leave the title its room.
    bool actionButtonsFit(bool menuButton) const;
    QString child(const char *suffix) const { return m_texts.name + QLatin1String(suffix); }

    ListFrameTexts m_texts;
    ListPager m_pager;
    bool m_loading = false;
    bool m_actionsShown = true;
    bool m_wideAddShown = true;
    bool m_noticeShown = false;
    int m_compactWidth = kCompactWidth;
    std::function<void(const QString &)> m_onSearch;
    std::function<void(qsizetype, qsizetype)> m_onPage;
    std::function<bool()> m_emptyRule;
    std::vector<VButton *> m_actionButtons;
    std::vector<QWidget *> m_actionEntries; // the compact menu's entries, one per button
    std::vector<bool> m_actionShown;        // per action, beside m_actionsShown

    QTimer *m_searchTimer = nullptr;
    VBackIcon *m_menuButton = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_loadingLine = nullptr;
    QWidget *m_actions = nullptr;
    VPrimaryButton *m_add = nullptr;
    VButtonIcon *m_addIcon = nullptr;
    VPopupMenuButton *m_compactMenu = nullptr;
    VTextField *m_search = nullptr;
    QStackedWidget *m_results = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeTitle = nullptr;
    QLabel *m_noticeHint = nullptr;
    QHBoxLayout *m_searchRow = nullptr;
    QVBoxLayout *m_belowSearch = nullptr;
    QWidget *m_readFailure = nullptr;
    QLabel *m_readFailureText = nullptr;
    QString m_readFailureReason;
    QWidget *m_pagerRow = nullptr;
    QLabel *m_pageText = nullptr;
    VButtonIcon *m_previous = nullptr;
    VButtonIcon *m_next = nullptr;
};

} // namespace vantro
