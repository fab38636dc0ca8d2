// The paging of a list screen: which slice of the shown list the table holds, the "Page n of m"
// text and when each arrow may move. Plain values, so that every list pages alike.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vantro {

inline constexpr int kListPageSize = 50;
inline constexpr int kCountTablePageSize = 10; // the stock-take count and detail tables

struct ListPager {
    int pageSize = kListPageSize;
    int page = 0;        // from 0
    qsizetype count = 0; // rows of the shown list

    // The slice [from, to) of the shown list on this page.
    qsizetype from() const { return qMin(qsizetype(page) * pageSize, count); }
    qsizetype to() const { return qMin(qsizetype(page) * pageSize + pageSize, count); }
    // count / pageSize, raised to the next whole number (0 for an empty list).
    int pageCount() const { return int((count + pageSize - 1) / pageSize); }
    bool canGoBack() const { return page >= 1; }
    bool canGoForward() const { return qsizetype(page) * pageSize + pageSize < count; }
    // "Page " n " of " m.
    QString text() const { return QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageCount()); }

    // Each moves one page when its arrow may; false when it may not.
    bool back();
    bool forward();
    // Keeps the page inside the list after a reload made it shorter (the last page, or the first
    // when the list is empty).
    void clamp();
};

} // namespace vantro
