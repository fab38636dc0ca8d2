// Stacks of pages that size by the page on show alone: a hidden page asks nothing of the window's
// size, so a wide page left below (or a wide tab kept in its slot) does not keep the window wide.
// PageStack is the widget (the navigation stacks, the main screen's tabs), PageStackLayout the
// layout of a widget that shows one of its children at a time.
#pragma once

#include <QStackedLayout>
#include <QStackedWidget>

namespace vantro {

class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

class PageStackLayout : public QStackedLayout {
    Q_OBJECT
public:
    explicit PageStackLayout(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

} // namespace vantro
