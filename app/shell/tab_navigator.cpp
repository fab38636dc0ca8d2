/*
 * Keeps a tab's pages in a stack whose last page is the top, starting from a root page that the
 * constructor builds and pop never removes.
 */
#include "shell/tab_navigator.h"

namespace vantro {

TabNavigator::TabNavigator(RootBuilder buildRoot, QWidget *parent)
    : PageStack(parent)
    , m_buildRoot(std::move(buildRoot)) {
    push(m_buildRoot(*this));
}

void TabNavigator::push(QWidget *page) {
    addWidget(page);
    setCurrentWidget(page);
}

QWidget *TabNavigator::pushNamed(const QString &routeName) {
    QWidget *page = m_buildRoot(*this);
    page->setProperty("routeName", routeName);
    push(page);
    return page;
}

bool TabNavigator::pop() {
    if (count() < 2)
        return false;
    QWidget *page = widget(count() - 1);
    removeWidget(page);
    page->hide();
    // Deleted later, because a button on this very page may have called pop.
    page->deleteLater();
    setCurrentIndex(count() - 1);
    return true;
}

void TabNavigator::popToRoot() {
    while (pop()) {
    }
}

} // namespace vantro
