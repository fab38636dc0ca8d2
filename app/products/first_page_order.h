// The products the list shows before its first search, ordered only as far as its pages have been
// shown. They are those the empty search lists (shell/search_filters.h: neither deleted nor of the
// excluded type), in its order: by name in code-unit order, equal names in box order. Opening the
// list needs its first page only, so that page is picked out in one pass over the box; a later page
// puts more in order (twice as many each time, then the rest), and so does asking for the whole
// list.
#pragma once

#include "db/box.h"

#include <QString>
#include <memory>
#include <vector>

namespace vantro {

struct Product;

class FirstPageOrder {
public:
    // The box's listed products into `products` (replaced), the first `ordered` of them (or all
    // when there are fewer) in their places; the rest follow in no particular order.
    void read(const db::Box<Product> &box, qint64 excludedType, size_t ordered,
              std::vector<std::shared_ptr<Product>> &products);
    // Puts products[0, to) in their places, and with them at least as many again as were (all of
    // them once that is half the list). `products` is what read() filled, unchanged since.
    void orderUpTo(size_t to, std::vector<std::shared_ptr<Product>> &products);
    // Forgets the pending order (the list was replaced by another).
    void clear();
    // How many products from the first are in their places, while some are not.
    size_t ordered() const { return m_ordered; }
    bool isPending() const { return !m_entries.empty(); }

    // One product's sort key: its name's first units past those every name shares, packed, and its
    // place in box order.
    struct Entry {
        quint64 head, next;
        quint32 id;
    };

private:
    bool before(const Entry &a, const Entry &b) const;

    std::vector<Entry> m_entries; // by place in the list, while some are not in place
    std::vector<QString> m_names; // by id (box order): the names as read
    qsizetype m_shared = 0;       // the units every name begins with
    size_t m_ordered = 0;
};

} // namespace vantro
