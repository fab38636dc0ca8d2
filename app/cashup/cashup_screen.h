// The Cash Up tab: a sidebar with "New Cash Up" and, for users holding "Allow Cash Up Management",
// "Manage Cash Ups", beside the screen of the chosen entry: under "New Cash Up" the step screen of
// the current step (type selection, counting, overview), under "Manage Cash Ups" the history or
// the detail of the cash-up chosen there. The screens never switch themselves: they call the
// actions this root gives them, and the root shows the screen that belongs to its new state (a new
// one, with fresh state of its own, whenever another belongs there).
//
// Opening asks the cash-up store for a cash-up in progress and shows its step (1 counting, 2 the
// overview). The sidebar stands as the kit's sidebar frame places it by the window's width.
#pragma once

#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class VSidebarFrame;
class VSidebarItem;
struct CashUp;

class CashUpScreen : public QWidget {
    Q_OBJECT
public:
    enum Entry { newCashUp = 0, manageCashUps = 1 };

    explicit CashUpScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~CashUpScreen() override;

    int selectedEntry() const { return m_entry; }
    // 0 type selection, 1 counting, 2 overview.
    int step() const { return m_step; }
    const std::shared_ptr<CashUp> &selectedCashUp() const { return m_selected; }
    bool isSidebarOpen() const;
    // Until the question for a cash-up in progress has been answered.
    bool isRestoring() const { return m_restoring; }
    VSidebarFrame &frame() const { return *m_frame; }
    // The screen in the content area.
    QWidget *contentScreen() const;
    // The sidebar's entries as drawn last: 1 or 2.
    int sidebarEntryCount() const;

    // What a sidebar entry's tap does.
    void selectEntry(int entry);
    void toggleSidebar();

private:
    QCoro::Task<> checkForInProgressCashUp();
    void redraw();
    void buildSidebar();
    QWidget *buildContentArea();
    QWidget *buildTab1Content();
    QWidget *buildTab2Content();
    bool mayManage() const;

    ScreenContext m_context;
    int m_entry = newCashUp;
    int m_step = 0;
    std::shared_ptr<CashUp> m_selected;
    bool m_restoring = true;

    VSidebarFrame *m_frame = nullptr;
    QWidget *m_entries = nullptr;
    // What the screen in the content area was made for: a change of any of these makes a new one.
    struct Shown {
        int entry = -1;
        int step = -1;
        const CashUp *cashUp = nullptr;
        bool operator==(const Shown &) const = default;
    };
    Shown m_shown;
};

} // namespace vantro
