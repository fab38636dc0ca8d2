/*
 * Holds the whole state of the cash-up tab in three members, the chosen entry, the step and the
 * selected cash-up, and derives the visible screen from them. The child screens get lambdas that
 * change this state and then call redraw(), which rebuilds the sidebar and replaces the content
 * when another screen belongs to the new state. At the start a coroutine asks the store for a
 * cash-up in progress and feeds its step into the same path. A new transition therefore has to set
 * the members first and call redraw() last.
 */
#include "cashup/cashup_screen.h"

#include "blocs/cash_up_bloc.h"
#include "blocs/store_registry.h"
#include "cashup/cashup_cash_screen.h"
#include "cashup/cashup_detail_screen.h"
#include "cashup/cashup_manage_screen.h"
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_type_screen.h"
#include "components/v_sidebar_frame.h"
#include "components/v_sidebar_item.h"
#include "models/cashup.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"

#include <QVBoxLayout>

namespace vantro {

namespace cashup_screen_detail {

constexpr char kManagePermission[] = "Allow Cash Up Management";

} // namespace cashup_screen_detail

CashUpScreen::CashUpScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("CashUpScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new VSidebarFrame(QStringLiteral("cashUp"), this);
    layout->addWidget(m_frame);
    m_entries = new QWidget;
    m_entries->setObjectName(QStringLiteral("cashUpEntries"));
    auto *entries = new QVBoxLayout(m_entries);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(4);
    // The stretch stays the last item of the layout and pushes the entries to the top;
    // buildSidebar() relies on it when it inserts at count() - 1.
    entries->addStretch(1);
    m_frame->setSidebar(m_entries);
    // The answer usually comes at once; the content waits for it only when it is ready before the
    // first drawing, so that no type screen is made just to be closed again.
    fireAndForget(checkForInProgressCashUp());
    // When the coroutine ran through without suspending, it has already called redraw() and there
    // is content. Otherwise the type selection is drawn now, and the answer redraws later.
    if (!m_frame->content())
        redraw();
}

CashUpScreen::~CashUpScreen() = default;

bool CashUpScreen::isSidebarOpen() const {
    return m_frame->isOpen();
}

QWidget *CashUpScreen::contentScreen() const {
    return m_frame->content();
}

// Counts direct children, so entries that buildSidebar() has detached but not yet deleted are left
// out.
int CashUpScreen::sidebarEntryCount() const {
    return int(m_entries->findChildren<VSidebarItem *>(QString(), Qt::FindDirectChildrenOnly).size());
}

bool CashUpScreen::mayManage() const {
    return checkPermission(m_context.registry, QString::fromLatin1(cashup_screen_detail::kManagePermission));
}

QCoro::Task<> CashUpScreen::checkForInProgressCashUp() {
    // The screen may be destroyed while the coroutine waits, so no member may be touched after the
    // co_await until this pointer has been checked.
    const QPointer<CashUpScreen> self = this;
    const std::shared_ptr<CashUp> inProgress =
        co_await m_context.registry.get<CashUpBloc>().getInProgressCashUp();
    if (!self)
        co_return;
    m_restoring = false;
    // A step other than 1 or 2 falls back to the type selection, as does having no cash-up: step 2
    // gives 2, step 3 gives 0.
    m_step = inProgress && (inProgress->step == 1 || inProgress->step == 2) ? int(inProgress->step) : 0;
    redraw();
}

// A value other than manageCashUps counts as newCashUp. The step and the selected cash-up stay as
// they are, so coming back to an entry shows the place that was left.
void CashUpScreen::selectEntry(int entry) {
    m_entry = entry == manageCashUps ? manageCashUps : newCashUp;
    m_frame->close();
    redraw();
}

void CashUpScreen::toggleSidebar() {
    m_frame->toggle();
}

void CashUpScreen::redraw() {
    buildSidebar();
    // The part of the state that the chosen entry does not use is held at a fixed value, so a
    // change there does not replace the screen. Going from step 1 to 2 turns {0, 1, null} into {0,
    // 2, null} and makes a new one, while under manageCashUps the step stays -1. The cash-up
    // pointer serves for comparison and is not followed.
    const Shown wanted =
        m_entry == newCashUp ? Shown{newCashUp, m_step, nullptr} : Shown{manageCashUps, -1, m_selected.get()};
    if (wanted == m_shown && m_frame->content())
        return;
    m_shown = wanted;
    // The old screen may be the one whose action runs now: the frame lets it go afterwards.
    m_frame->setContent(buildContentArea());
}

void CashUpScreen::buildSidebar() {
    auto *entries = static_cast<QVBoxLayout *>(m_entries->layout());
    // The old entries go once control is back in the event loop: one of them may be running its tap.
    for (VSidebarItem *item :
         m_entries->findChildren<VSidebarItem *>(QString(), Qt::FindDirectChildrenOnly)) {
        entries->removeWidget(item);
        item->setObjectName(QString());
        item->hide();
        // Detaching takes the old entry out of findChildren() at once, although its deletion comes
        // later.
        item->setParent(nullptr);
        item->deleteLater();
    }
    const auto add = [&](int entry, const QString &title, const QString &subtitle, const QString &icon,
                         const char *name) {
        auto *item = new VSidebarItem(
            title, subtitle, icon, m_entry == entry, [this, entry] { selectEntry(entry); }, false, m_entries);
        item->setObjectName(QLatin1String(name));
        item->setAccentIcon(true);
        // Inserts before the stretch: with the stretch alone the count is 1 and the entry lands at
        // 0, the next one at 1.
        entries->insertWidget(entries->count() - 1, item);
    };
    add(newCashUp, QStringLiteral("New Cash Up"), QStringLiteral("Track and reconcile your cash"),
        QStringLiteral("cashUpNew"), "cashUpNewEntry");
    if (mayManage())
        add(manageCashUps, QStringLiteral("Manage Cash Ups"), QStringLiteral("View and manage cash-ups"),
            QStringLiteral("cashUpManage"), "cashUpManageEntry");
}

QWidget *CashUpScreen::buildContentArea() {
    return m_entry == newCashUp ? buildTab1Content() : buildTab2Content();
}

// Each action below ends with redraw(), which may replace the very screen that called it, so
// nothing should follow that call. The lambdas capture this root and not the screen.
QWidget *CashUpScreen::buildTab1Content() {
    const auto menu = [this] { toggleSidebar(); };
    switch (m_step) {
    case 1:
        return new CashUpCashScreen(m_context, {menu,
                                                [this] {
                                                    m_step = 2;
                                                    redraw();
                                                },
                                                [this] {
                                                    m_step = 0;
                                                    redraw();
                                                }});
    case 2:
        return new CashUpOverviewScreen(m_context, {menu,
                                                    [this] {
                                                        // Users who may manage land in the history after the
                                                        // overview, the others on the type selection. The
                                                        // step goes back to 0 in both cases, so the next
                                                        // cash-up starts from the beginning.
                                                        if (mayManage())
                                                            m_entry = manageCashUps;
                                                        m_step = 0;
                                                        redraw();
                                                    },
                                                    [this] {
                                                        m_step = 1;
                                                        redraw();
                                                    },
                                                    [this] {
                                                        m_step = 0;
                                                        redraw();
                                                    }});
    default:
        return new CashUpTypeScreen(m_context, {menu, [this] {
                                                    m_step = 1;
                                                    redraw();
                                                }});
    }
}

QWidget *CashUpScreen::buildTab2Content() {
    const auto menu = [this] { toggleSidebar(); };
    // The selection outlives a change of entry, so the detail comes back until its own action
    // resets the pointer.
    if (m_selected)
        return new CashUpDetailScreen(m_context, m_selected, {menu, [this] {
                                                                  m_selected.reset();
                                                                  redraw();
                                                              }});
    return new CashUpManageScreen(m_context, {menu,
                                              [this] {
                                                  m_entry = newCashUp;
                                                  m_step = 0;
                                                  redraw();
                                              },
                                              [this](const std::shared_ptr<CashUp> &cashUp) {
                                                  // A null pointer here would change nothing on
                                                  // screen, because redraw() would find the same state
                                                  // as before.
                                                  m_selected = cashUp;
                                                  redraw();
                                              }});
}

} // namespace vantro
