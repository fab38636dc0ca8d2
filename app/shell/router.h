// Navigation by named routes on the root stack: push, replace, pop and replace-all. Each route
// builds its screen from the ScreenContext it is given. The root stack shows its top page; a page
// taken off the stack is deleted once control returns to the event loop, so a screen may navigate
// from one of its own handlers.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QStackedWidget;
class QWidget;

namespace vantro {

struct ScreenContext;

// A page that takes the back request before the stack pops it (the main navigator's tabs).
class BackHandler {
public:
    virtual ~BackHandler() = default;
    // True when the page has used the request.
    virtual bool handleBack() = 0;
};

class Router : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const ScreenContext &context)>;

    // The stack must outlive the router.
    explicit Router(QStackedWidget &stack, QObject *parent = nullptr);
    ~Router() override;

    // The context handed to every route's builder; it must be set before a named route is opened
    // and outlive the router.
    void setContext(const ScreenContext *context) { m_context = context; }

    void addRoute(const QString &name, Builder builder);
    bool hasRoute(const QString &name) const { return m_routes.contains(name); }

    // Each throws ArgumentError for a name that is not a route, and returns the new page.
    QWidget *pushNamed(const QString &name);
    QWidget *replaceNamed(const QString &name);    // in place of the top page
    QWidget *replaceAllNamed(const QString &name); // in place of every page
    // A page built by the caller (a second main navigator with its own initial tab).
    void push(QWidget *page, const QString &name = {});
    // Takes the top page off; refuses (false) at the first page.
    bool pop();
    // The back request: the top page's BackHandler first, then pop. False when nothing used it.
    bool back();

    int depth() const { return int(m_pages.size()); }
    QWidget *top() const { return m_pages.empty() ? nullptr : m_pages.back().widget; }
    // The route names of the pages, bottom first ("" for a page pushed without one).
    QStringList routeNames() const;

Q_SIGNALS:
    // A page with a route name came to the top of the stack.
    void pageShown(const QString &routeName);

private:
    struct Page {
        QString name;
        QWidget *widget;
    };
    QWidget *build(const QString &name);
    void show(Page page);
    void discard(Page page);

    QStackedWidget &m_stack;
    const ScreenContext *m_context = nullptr;
    std::map<QString, Builder> m_routes;
    std::vector<Page> m_pages;
};

} // namespace vantro
