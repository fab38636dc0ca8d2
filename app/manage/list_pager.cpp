/*
 * Steps and clamps the page, asking the matching test before each step.
 */
#include "manage/list_pager.h"

namespace vantro {

bool ListPager::back() {
    if (!canGoBack())
        return false;
    --page;
    return true;
}

bool ListPager::forward() {
    if (!canGoForward())
        return false;
    ++page;
    return true;
}

void ListPager::clamp() {
    // For an empty list pageCount() - 1 is -1; qMax raises that bound to 0.
    page = qBound(0, page, qMax(pageCount() - 1, 0));
}

} // namespace vantro
