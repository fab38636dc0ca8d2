/*
 * Sizes a stack by its current page, as a widget with a frame or as a bare layout. Both classes
 * hand the current page to the same helpers, which work out its least size, preferred size and
 * height for a width as a layout would for a lone widget. A change of page makes either class ask
 * for its size again, and an empty stack asks for no room beyond the frame.
 */
#include "components/page_stack.h"

#include <QWidget>
#include <algorithm>

namespace vantro {

namespace {

// What a layout gives a widget at least: its minimum size where one is set, else its minimum size
// hint, or its size hint along a direction in which it may not shrink.
QSize pageLeastSize(const QWidget *page) {
    if (!page)
        return {0, 0};
    const QSizePolicy policy = page->sizePolicy();
    const QSize hint = page->sizeHint();
    const QSize leastHint = page->minimumSizeHint();
    QSize least(0, 0);
    if (policy.horizontalPolicy() != QSizePolicy::Ignored)
        least.setWidth(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag
                           ? leastHint.width()
                           : std::max(hint.width(), leastHint.width()));
    if (policy.verticalPolicy() != QSizePolicy::Ignored)
        least.setHeight(policy.verticalPolicy() & QSizePolicy::ShrinkFlag
                            ? leastHint.height()
                            : std::max(hint.height(), leastHint.height()));
    // The maximum caps the hints only; a minimum size set on the page is applied afterwards and
    // wins.
    least = least.boundedTo(page->maximumSize());
    if (page->minimumWidth() > 0)
        least.setWidth(page->minimumWidth());
    if (page->minimumHeight() > 0)
        least.setHeight(page->minimumHeight());
    // Hints can be -1 for a widget without a layout, so negative values are raised to 0.
    return least.expandedTo(QSize(0, 0));
}

QSize pageHint(const QWidget *page) {
    if (!page)
        return {0, 0};
    QSize hint = page->sizeHint().expandedTo(pageLeastSize(page)).boundedTo(page->maximumSize());
    const QSizePolicy policy = page->sizePolicy();
    // Comes last, so an Ignored direction asks for nothing whatever the hint or least size was.
    if (policy.horizontalPolicy() == QSizePolicy::Ignored)
        hint.setWidth(0);
    if (policy.verticalPolicy() == QSizePolicy::Ignored)
        hint.setHeight(0);
    return hint.expandedTo(QSize(0, 0));
}

int pageHeightForWidth(const QWidget *page, int width) {
    if (!page)
        return 0;
    // The -1 of a page whose height does not depend on its width loses to the least height below.
    const int height = page->hasHeightForWidth() ? page->heightForWidth(width) : -1;
    return std::max(height, pageLeastSize(page).height());
}

} // namespace

PageStack::PageStack(QWidget *parent)
    : QStackedWidget(parent) {
    // The page on show decides the size: a new one asks again.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize PageStack::sizeHint() const {
    const int frame = 2 * frameWidth();
    return pageHint(currentWidget()) + QSize(frame, frame);
}

QSize PageStack::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    return pageLeastSize(currentWidget()) + QSize(frame, frame);
}

bool PageStack::hasHeightForWidth() const {
    const QWidget *page = currentWidget();
    return page && page->hasHeightForWidth();
}

int PageStack::heightForWidth(int width) const {
    const int frame = 2 * frameWidth();
    const QWidget *page = currentWidget();
    // The page gets the width inside the frame: with a frame width of 1, a width of 400 asks the
    // page for 398 and adds 2 to its answer.
    return page ? pageHeightForWidth(page, width - frame) + frame : -1;
}

PageStackLayout::PageStackLayout(QWidget *parent)
    : QStackedLayout(parent) {
    // Makes the layout work out its sizes anew, as they depend on the page now current.
    connect(this, &QStackedLayout::currentChanged, this, [this] { invalidate(); });
}

QSize PageStackLayout::sizeHint() const {
    return pageHint(currentWidget());
}

QSize PageStackLayout::minimumSize() const {
    return pageLeastSize(currentWidget());
}

bool PageStackLayout::hasHeightForWidth() const {
    const QWidget *page = currentWidget();
    return page && page->hasHeightForWidth();
}

int PageStackLayout::heightForWidth(int width) const {
    const QWidget *page = currentWidget();
    return page ? pageHeightForWidth(page, width) : -1;
}

} // namespace vantro
