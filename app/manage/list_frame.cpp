/*
 * Lays out a list screen's header, search row, failure line and a stack of three pages, then keeps
 * them in step with the screen's data and the window's size. Most setters store a value and call
 * one of two private methods. showPage() picks the stacked page from the row count and the notice
 * flag, updates the pager and hands the current slice to m_onPage. applyWidth() derives the
 * visibility of the header's buttons from the widths and the stored flags, and runs again on each
 * resize and show. Typing goes the other way: a text change restarts a timer, whose timeout resets
 * the page and calls m_onSearch.
 */
#include "manage/list_frame.h"

#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "platform/durations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

ManageListFrame::ManageListFrame(ListFrameTexts texts, QWidget *table, int pageSize, QWidget *parent)
    : QWidget(parent)
    , m_texts(std::move(texts)) {
    // The page size divides in ListPager::pageCount(), so it must be above zero, and it has to be
    // set before the showCount(0) at the end of the constructor.
    m_pager.pageSize = pageSize;
    setObjectName(child("Frame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_menuButton = new VBackIcon({}, this);
    m_menuButton->setObjectName(child("Menu"));
    m_menuButton->setIconName(icons::menu);
    m_menuButton->hide();
    header->addWidget(m_menuButton, 0, Qt::AlignTop);
    // The titles give way to the actions: they must not keep the window from narrowing into the
    // compact controls.
    auto *titlesBox = new QWidget(this);
    titlesBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *titles = new QVBoxLayout(titlesBox);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    m_title = manageLabel(m_texts.title, 22, QFont::DemiBold, this);
    m_title->setObjectName(child("Title"));
    titles->addWidget(m_title);
    m_count = new QLabel(this);
    m_count->setObjectName(child("Count"));
    titles->addWidget(m_count);
    m_loadingLine = new QWidget(this);
    m_loadingLine->setObjectName(child("Loading"));
    auto *loading = new QHBoxLayout(m_loadingLine);
    loading->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_loadingLine);
    // A range of 0 to 0 puts QProgressBar into its busy state, an endless animation without a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    loading->addWidget(spinner);
    loading->addWidget(new QLabel(m_texts.loadingText, m_loadingLine));
    loading->addStretch();
    m_loadingLine->hide();
    titles->addWidget(m_loadingLine);
    header->addWidget(titlesBox, 1);

    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    // The menu is the first widget of this row. addHeaderAction() inserts its buttons in front of
    // it and setAddAction() appends behind it, so the add control stays at the right end whatever
    // the order of the calls.
    m_compactMenu = new VPopupMenuButton(icons::moreVertical, QString(), m_actions);
    m_compactMenu->setObjectName(child("CompactMenu"));
    m_compactMenu->hide();
    actions->addWidget(m_compactMenu);
    header->addWidget(m_actions, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_search = new VTextField(this);
    m_search->setObjectName(child("Search"));
    m_search->setPlaceholderText(m_texts.searchHint);
    m_search->setLeadingIcon(icons::search);
    m_searchRow = new QHBoxLayout;
    m_searchRow->setSpacing(10);
    m_searchRow->addWidget(m_search, 1);
    layout->addLayout(m_searchRow);
    m_belowSearch = new QVBoxLayout;
    m_belowSearch->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_belowSearch);
    // A list without a search hint has no search.
    m_search->setVisible(!m_texts.searchHint.isEmpty());

    m_readFailure = new QWidget(this);
    m_readFailure->setObjectName(child("ReadFailed"));
    auto *failure = new QVBoxLayout(m_readFailure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(2);
    auto *failureTitle = manageLabel(QStringLiteral("Could not load the latest ") + m_texts.title +
                                         QStringLiteral(": the stored ones are shown."),
                                     13, QFont::DemiBold, m_readFailure);
    failureTitle->setObjectName(child("ReadFailedTitle"));
    failureTitle->setWordWrap(true);
    failureTitle->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeService::current().warningText.name()));
    failure->addWidget(failureTitle);
    m_readFailureText = new QLabel(m_readFailure);
    m_readFailureText->setObjectName(child("ReadFailedReason"));
    m_readFailureText->setWordWrap(true);
    // The reason is arbitrary text; left to detect the format itself, the label could take angle
    // brackets in it for markup.
    m_readFailureText->setTextFormat(Qt::PlainText);
    failure->addWidget(m_readFailureText);
    m_readFailure->hide();
    layout->addWidget(m_readFailure);

    m_results = new QStackedWidget(this);
    // The list page must be the first one added to the stack: showPage() selects it by index 0,
    // the other two by their pointers.
    auto *listPage = new QWidget(m_results);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // From here on the table belongs to the list page and is destroyed with the frame; the caller
    // must not delete it separately.
    table->setParent(listPage);
    listLayout->addWidget(table, 1);
    m_pagerRow = new QWidget(listPage);
    m_pagerRow->setObjectName(child("Pager"));
    auto *pagerRow = new QHBoxLayout(m_pagerRow);
    pagerRow->setContentsMargins(0, 0, 0, 0);
    pagerRow->addStretch();
    m_previous = new VPagerArrow(
        icons::chevronLeft, [this] { previousPage(); }, m_pagerRow);
    m_previous->setObjectName(child("PreviousPage"));
    pagerRow->addWidget(m_previous);
    m_pageText = new QLabel(m_pagerRow);
    m_pageText->setObjectName(child("PageText"));
    pagerRow->addWidget(m_pageText);
    m_next = new VPagerArrow(
        icons::chevronRight, [this] { nextPage(); }, m_pagerRow);
    m_next->setObjectName(child("NextPage"));
    pagerRow->addWidget(m_next);
    pagerRow->addStretch();
    listLayout->addWidget(m_pagerRow);
    m_results->addWidget(listPage);

    m_empty = new QWidget(m_results);
    m_empty->setObjectName(child("Empty"));
    m_empty->setAutoFillBackground(true);
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::Window, withOpacity(QColor(kGrey), 0.12));
    m_empty->setPalette(emptyPalette);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    if (!m_texts.emptyIcon.isEmpty()) {
        auto *icon = new QLabel(m_empty);
        icon->setObjectName(child("EmptyIcon"));
        icon->setPixmap(iconPixmap(m_texts.emptyIcon, QColor(kGrey), 48, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(icon);
    }
    auto *emptyTitle = manageLabel(m_texts.emptyTitle, 16, QFont::DemiBold, m_empty);
    emptyTitle->setObjectName(child("EmptyTitle"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    auto *emptyHint = new QLabel(m_texts.emptyHint, m_empty);
    emptyHint->setObjectName(child("EmptyHint"));
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    emptyLayout->addWidget(emptyHint);
    emptyLayout->addStretch();
    m_results->addWidget(m_empty);

    m_notice = new QWidget(m_results);
    m_notice->setObjectName(child("Notice"));
    m_notice->setAutoFillBackground(true);
    // The notice reuses the palette of the empty panel, so both stand on the same translucent
    // grey.
    m_notice->setPalette(emptyPalette);
    auto *noticeLayout = new QVBoxLayout(m_notice);
    noticeLayout->addStretch();
    m_noticeTitle = manageLabel(QString(), 16, QFont::DemiBold, m_notice);
    m_noticeTitle->setObjectName(child("NoticeTitle"));
    m_noticeTitle->setAlignment(Qt::AlignCenter);
    noticeLayout->addWidget(m_noticeTitle);
    m_noticeHint = new QLabel(m_notice);
    m_noticeHint->setObjectName(child("NoticeHint"));
    m_noticeHint->setAlignment(Qt::AlignCenter);
    m_noticeHint->setWordWrap(true);
    noticeLayout->addWidget(m_noticeHint);
    noticeLayout->addStretch();
    m_results->addWidget(m_notice);
    layout->addWidget(m_results, 1);

    m_searchTimer = new QTimer(this);
    // Single shot together with a restart on each change means that a burst of typing ends in one
    // search, after the last key.
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        // The page goes back before the handler runs, so a handler that reads pager() already sees
        // page 0. Nothing is redrawn here; the new slice goes out with the next showPage(), for
        // instance when the handler calls showCount().
        m_pager.page = 0;
        if (m_onSearch)
            m_onSearch(m_search->text());
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { restartSearchTimer(); });
    // Brings the fresh frame to the empty panel. This has to come last, since showPage() touches
    // the stack and the pager's controls; m_onPage is not set yet, so no slice is reported.
    showCount(0);
}

void ManageListFrame::setOnToggleSidebar(std::function<void()> toggle) {
    m_menuButton->setAction(std::move(toggle));
}

void ManageListFrame::setCompactWidth(int width) {
    m_compactWidth = width;
    applyWidth();
}

// Makes the wide and the compact control together, which is why a test of m_add alone also covers
// m_addIcon elsewhere. The wide button gets a copy of the callback and the icon button the moved
// original, so the move must stay in the second place.
void ManageListFrame::setAddAction(std::function<void()> add) {
    auto *actions = static_cast<QHBoxLayout *>(m_actions->layout());
    m_add = new VPrimaryButton(m_texts.addLabel, add, m_actions);
    m_add->setObjectName(child("Add"));
    m_add->setIconName(icons::plus);
    actions->addWidget(m_add);
    m_addIcon = new VButtonIcon(icons::plus, std::move(add), m_actions);
    m_addIcon->setObjectName(child("AddIcon"));
    m_addIcon->setBackgroundColor(QColor(kBrandGreen));
    m_addIcon->setForegroundColor(Qt::white);
    actions->addWidget(m_addIcon);
    applyWidth();
}

// Registers one action in three vectors that share an index: the button, its menu entry and its
// shown flag. All three must have grown before applyWidth() runs, because it walks them by the
// number of buttons.
void ManageListFrame::addHeaderAction(const QString &iconName, const QString &label,
                                      std::function<void()> action) {
    auto *actions = static_cast<QHBoxLayout *>(m_actions->layout());
    auto *button = new VSecondaryButton(label, action, m_actions);
    // QString::remove edits in place, so the blanks are taken out of a copy and the label itself
    // stays whole for the menu entry.
    button->setObjectName(m_texts.name + QString(label).remove(QLatin1Char(' ')));
    button->setIconName(iconName);
    actions->insertWidget(actions->indexOf(m_compactMenu), button);
    m_actionButtons.push_back(button);
    auto *item =
        new VPopupMenuItem(iconName, std::move(action), label, int(m_actionButtons.size()), m_compactMenu);
    item->setObjectName(button->objectName() + QStringLiteral("Entry"));
    m_compactMenu->addItem(item);
    m_actionEntries.push_back(item);
    m_actionShown.push_back(true);
    applyWidth();
}

// Actions are found by the exact text of their button. Several with the same label change
// together, and an unknown label changes none.
void ManageListFrame::setHeaderActionShown(const QString &label, bool shown) {
    for (size_t i = 0; i < m_actionButtons.size(); ++i)
        if (m_actionButtons[i]->text() == label)
            m_actionShown[i] = shown;
    applyWidth();
}

void ManageListFrame::setWideAddShown(bool shown) {
    m_wideAddShown = shown;
    applyWidth();
}

void ManageListFrame::setHeaderActionsShown(bool shown) {
    m_actionsShown = shown;
    applyWidth();
}

// Takes the new row count and always ends in showPage(), even when the page number stays, because
// the rows behind the slice may have changed. Example with 50 rows a page: on page index 2 a
// reload shrinks the list from 120 to 60 rows; with keepPage the index is clamped to 1 and the
// slice is [50, 60), without it the list returns to [0, 50).
void ManageListFrame::showCount(qsizetype count, bool keepPage) {
    m_pager.count = count;
    if (keepPage)
        m_pager.clamp();
    else
        m_pager.page = 0;
    m_count->setText(QStringLiteral("Count: %1").arg(count));
    showPage();
}

void ManageListFrame::setLoading(bool loading) {
    m_loading = loading;
    m_loadingLine->setVisible(loading);
    m_count->setVisible(!loading);
}

void ManageListFrame::showReadFailure(const QString &reason) {
    m_readFailureReason = reason;
    m_readFailureText->setText(reason);
    m_readFailure->setVisible(!reason.isEmpty());
}

void ManageListFrame::nextPage() {
    if (m_pager.forward())
        showPage();
}

void ManageListFrame::previousPage() {
    if (m_pager.back())
        showPage();
}

void ManageListFrame::addBesideSearch(QWidget *widget) {
    widget->setParent(this);
    m_searchRow->addWidget(widget);
}

void ManageListFrame::addBelowSearch(QWidget *widget) {
    widget->setParent(this);
    m_belowSearch->addWidget(widget);
}

// Starting a running QTimer begins its wait anew, so the search is put off until the changes
// pause. The delay is read at each start.
void ManageListFrame::restartSearchTimer() {
    m_searchTimer->start(scaledMs(durations().listSearchDebounceMs));
}

// Works on an existing add control; a colour given before setAddAction() is dropped, not
// remembered.
void ManageListFrame::setAddColor(const QColor &color) {
    if (!m_add)
        return;
    m_add->setBackgroundColor(color);
    m_addIcon->setBackgroundColor(color);
}

void ManageListFrame::setAddEnabled(bool enabled) {
    if (!m_add)
        return;
    m_add->setEnabledFlag(enabled);
    m_addIcon->setEnabledFlag(enabled);
}

void ManageListFrame::setNoticePanel(const QString &title, const QString &hint) {
    m_noticeTitle->setText(title);
    m_noticeHint->setText(hint);
}

void ManageListFrame::showNotice(bool shown) {
    // Without a change there is no showPage(), so the screen is not handed the same slice again.
    if (m_noticeShown == shown)
        return;
    m_noticeShown = shown;
    showPage();
}

// The rule is called at once through showPage(), so whatever it reads must be ready by now. An
// empty function brings back the test for a count of zero.
void ManageListFrame::setEmptyRule(std::function<bool()> isEmpty) {
    m_emptyRule = std::move(isEmpty);
    showPage();
}

// Hides the row and nothing else: the slices still follow the page size, so a list shown whole
// also needs a page size that covers its rows.
void ManageListFrame::setPagerShown(bool shown) {
    m_pagerRow->setVisible(shown);
}

// Chooses the page in a fixed order: the empty panel wins over the notice, and the notice over the
// table. The pager's text and arrows are refreshed for the table alone, as they are out of sight
// otherwise.
void ManageListFrame::showPage() {
    if (m_emptyRule ? m_emptyRule() : m_pager.count == 0) {
        m_results->setCurrentWidget(m_empty);
    } else if (m_noticeShown) {
        m_results->setCurrentWidget(m_notice);
    } else {
        m_pageText->setText(m_pager.text());
        m_previous->setEnabledFlag(m_pager.canGoBack());
        m_next->setEnabledFlag(m_pager.canGoForward());
        m_results->setCurrentIndex(0);
    }
    // The slice is reported whichever page is on show; an empty list gives [0, 0), which lets the
    // screen clear its table.
    if (m_onPage)
        m_onPage(m_pager.from(), m_pager.to());
}

// Adds up size hints instead of actual widths, because hidden buttons and a squeezed title have no
// useful width. Example: a frame 700 wide with margins of 20 and a menu button of 40 has 700 - 40
// - 50 = 610 left. A title of 150, two actions of 100 and an add button of 120 need 160 + 216 +
// 120 = 496, so they fit.
bool ManageListFrame::actionButtonsFit(bool menuButton) const {
    // The header's room: the frame's width less its margins, the menu button and the spacing.
    const QMargins margins = layout()->contentsMargins();
    int room = width() - margins.left() - margins.right();
    if (menuButton)
        room -= m_menuButton->sizeHint().width() + 10;
    // The 10 here and at the menu button is the header's spacing, the 8 below that of the actions
    // row; they must change together with the layouts.
    int needed = std::max(m_title->sizeHint().width(), m_count->sizeHint().width()) + 10;
    for (size_t i = 0; i < m_actionButtons.size(); ++i)
        if (m_actionsShown && m_actionShown[i])
            needed += m_actionButtons[i]->sizeHint().width() + 8;
    if (m_add && m_wideAddShown)
        needed += m_add->sizeHint().width();
    return needed <= room;
}

// Compares the window's width with the fixed limits but the frame's own width with the buttons'
// needs, since other widgets may share the window. With the default limits a window of 580 still
// has the wide controls and one of 579 the compact ones; at 1200 the menu button shows, at 1201 it
// does not.
void ManageListFrame::applyWidth() {
    const QWidget *top = window();
    const int width = top ? top->width() : this->width();
    const bool compact = width < m_compactWidth;
    m_menuButton->setVisible(width <= kMenuButtonMaxWidth);
    // Buttons that would squeeze the title go into the compact menu, the add button stays.
    const bool menuForActions =
        compact || (this->width() > 0 && !actionButtonsFit(width <= kMenuButtonMaxWidth));
    bool anyShown = false;
    for (size_t i = 0; i < m_actionButtons.size(); ++i) {
        const bool shown = m_actionsShown && m_actionShown[i];
        anyShown = anyShown || shown;
        m_actionButtons[i]->setVisible(shown && !menuForActions);
        // The entry ignores the width, as the menu that holds it is hidden while the buttons are
        // out.
        m_actionEntries[i]->setVisible(shown);
    }
    m_compactMenu->setVisible(anyShown && menuForActions);
    if (m_add) {
        m_add->setVisible(!compact && m_wideAddShown);
        m_addIcon->setVisible(compact);
    }
}

void ManageListFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// Setters may have run before the frame was placed in its final window, when window() gave another
// width, so the layout is worked out again on showing.
void ManageListFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
}

} // namespace vantro
