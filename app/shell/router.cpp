/*
 * Keeps the order of the open pages in m_pages in step with a QStackedWidget, the last entry being
 * the page shown. Named pages come from registered builders, which need the context set first;
 * show puts a page on top and discard takes one out.
 */
#include "shell/router.h"

#include "platform/errors.h"

#include <QStackedWidget>

namespace vantro {

Router::Router(QStackedWidget &stack, QObject *parent)
    : QObject(parent)
    , m_stack(stack) {}

Router::~Router() = default;

void Router::addRoute(const QString &name, Builder builder) {
    m_routes[name] = std::move(builder);
}

QWidget *Router::build(const QString &name) {
    const auto route = m_routes.find(name);
    if (route == m_routes.end())
        throw ArgumentError(QStringLiteral("No route is named ") + name);
    if (!m_context)
        throw Error(QStringLiteral("The routes have no context yet"));
    return route->second(*m_context);
}

void Router::show(Page page) {
    m_pages.push_back(page);
    m_stack.addWidget(page.widget);
    m_stack.setCurrentWidget(page.widget);
    if (!page.name.isEmpty())
        Q_EMIT pageShown(page.name);
}

void Router::discard(Page page) {
    // removeWidget neither hides nor deletes the page. deleteLater waits for the event loop, so a
    // page can ask for its own removal from one of its slots.
    m_stack.removeWidget(page.widget);
    page.widget->hide();
    page.widget->deleteLater();
}

QWidget *Router::pushNamed(const QString &name) {
    QWidget *page = build(name);
    show({name, page});
    return page;
}

QWidget *Router::replaceNamed(const QString &name) {
    QWidget *page = build(name);
    if (!m_pages.empty()) {
        discard(m_pages.back());
        m_pages.pop_back();
    }
    show({name, page});
    return page;
}

QWidget *Router::replaceAllNamed(const QString &name) {
    // Built before the old pages go: an unknown name or a throwing builder leaves them as they
    // were.
    QWidget *page = build(name);
    while (!m_pages.empty()) {
        discard(m_pages.back());
        m_pages.pop_back();
    }
    show({name, page});
    return page;
}

void Router::push(QWidget *page, const QString &name) {
    show({name, page});
}

bool Router::pop() {
    // The last page stays: with A and B open, the first call returns to A and the second gives
    // false.
    if (m_pages.size() < 2)
        return false;
    discard(m_pages.back());
    m_pages.pop_back();
    m_stack.setCurrentWidget(m_pages.back().widget);
    if (!m_pages.back().name.isEmpty())
        Q_EMIT pageShown(m_pages.back().name);
    return true;
}

bool Router::back() {
    if (auto *handler = dynamic_cast<BackHandler *>(top()); handler && handler->handleBack())
        return true;
    return pop();
}

QStringList Router::routeNames() const {
    QStringList names;
    for (const Page &page : m_pages)
        names << page.name;
    return names;
}

} // namespace vantro
