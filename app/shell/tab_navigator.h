// The navigation stack of one tab of the main navigator. Its first page is the tab's root screen;
// pages that the tab's screens open go on top of it. Every route name opened on a tab stack gives
// a page holding a fresh root screen of the tab: the named routes live on the root stack only.
#pragma once

#include "components/page_stack.h"
#include <functional>

namespace vantro {

class TabNavigator : public PageStack {
    Q_OBJECT
public:
    using RootBuilder = std::function<QWidget *(TabNavigator &tab)>;

    // Builds the root screen at once.
    explicit TabNavigator(RootBuilder buildRoot, QWidget *parent = nullptr);

    void push(QWidget *page);
    QWidget *pushNamed(const QString &routeName);
    // Takes the top page off; refuses (false) at the first page.
    bool pop();
    void popToRoot();
    QWidget *root() const { return widget(0); }
    QWidget *top() const { return currentWidget(); }
    int depth() const { return count(); }

private:
    RootBuilder m_buildRoot;
};

} // namespace vantro
