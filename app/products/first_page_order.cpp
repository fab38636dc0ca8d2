#include "products/first_page_order.h"

#include "models/product.h"

#include <algorithm>

namespace vantro {

namespace first_page_order_detail {

// The four UTF-16 units of `text` from `from` (0 past its end), in one number that orders as they do.
quint64 packedUnits(const QString &text, qsizetype from) {
    quint64 packed = 0;
    const qsizetype size = text.size();
    const QChar *units = text.constData();
    for (qsizetype i = from; i < from + 4; ++i)
        packed = (packed << 16) | (i < size ? units[i].unicode() : 0u);
    return packed;
}

} // namespace first_page_order_detail

namespace fpo = first_page_order_detail;

bool FirstPageOrder::before(const Entry &a, const Entry &b) const {
    if (a.head != b.head)
        return a.head < b.head;
    if (a.next != b.next)
        return a.next < b.next;
    // Equal up to eight units past the shared ones: the rest decides, unit by unit, then the
    // length, then the box order.
    const QString &x = m_names[a.id];
    const QString &y = m_names[b.id];
    const QChar *p = x.constData();
    const QChar *q = y.constData();
    const qsizetype common = std::min(x.size(), y.size());
    for (qsizetype i = m_shared + 8; i < common; ++i)
        if (p[i] != q[i])
            return p[i] < q[i];
    return x.size() != y.size() ? x.size() < y.size() : a.id < b.id;
}

void FirstPageOrder::read(const db::Box<Product> &box, qint64 excludedType, size_t ordered,
                          std::vector<std::shared_ptr<Product>> &products) {
    clear();
    products.clear();
    const size_t stored = size_t(box.length());
    products.reserve(stored);
    m_names.reserve(stored);
    m_entries.reserve(stored);
    // One pass: the records, their names, the keys from the first unit and the units all names
    // share, each name read while it is at hand.
    box.base().forEach([&](const db::Key &, const db::Value &value) {
        auto p = db::detail::recordOf<Product>(value, box.name());
        if (!p || p->deletedAt || p->type == excludedType)
            return;
        const QString &name = m_names.emplace_back(p->name.value_or(QString()));
        if (m_names.size() == 1) {
            m_shared = name.size();
        } else if (m_shared > 0) {
            const QString &first = m_names.front();
            const qsizetype most = std::min(m_shared, name.size());
            qsizetype i = 0;
            while (i < most && name[i] == first[i])
                ++i;
            m_shared = i;
        }
        m_entries.push_back({fpo::packedUnits(name, 0), fpo::packedUnits(name, 4), quint32(products.size())});
        products.push_back(std::move(p));
    });
    // Names that all begin alike ("Product 0...") are keyed by what follows.
    if (m_shared > 0)
        for (Entry &entry : m_entries) {
            const QString &name = m_names[entry.id];
            entry.head = fpo::packedUnits(name, m_shared);
            entry.next = fpo::packedUnits(name, m_shared + 4);
        }
    const size_t count = m_entries.size();
    const auto less = [this](const Entry &a, const Entry &b) { return before(a, b); };
    m_ordered = std::min(ordered, count);
    if (m_ordered == count)
        std::sort(m_entries.begin(), m_entries.end(), less);
    else
        std::partial_sort(m_entries.begin(), m_entries.begin() + qsizetype(m_ordered), m_entries.end(), less);
    std::vector<std::shared_ptr<Product>> byId = std::move(products);
    products.assign(count, nullptr);
    for (size_t at = 0; at < count; ++at)
        products[at] = std::move(byId[m_entries[at].id]);
    if (m_ordered == count) {
        m_entries = {};
        m_names = {};
    }
}

void FirstPageOrder::orderUpTo(size_t to, std::vector<std::shared_ptr<Product>> &products) {
    if (!isPending() || to <= m_ordered)
        return;
    const size_t count = m_entries.size();
    if (products.size() != count) { // not what read() filled: nothing to put in order
        clear();
        return;
    }
    // At least twice as many as were in order, so that paging on orders a page in few steps, each
    // one pass over the rest; once that is half of the list or more, all of it.
    const size_t wanted = std::max(to, 2 * m_ordered);
    const bool whole = wanted >= count / 2;
    // The products past the ordered part by id, their keys put in order, and back in their places.
    std::vector<std::shared_ptr<Product>> byId(count);
    for (size_t at = m_ordered; at < count; ++at)
        byId[m_entries[at].id] = std::move(products[at]);
    const auto less = [this](const Entry &a, const Entry &b) { return before(a, b); };
    const auto from = m_entries.begin() + qsizetype(m_ordered);
    if (whole)
        std::sort(from, m_entries.end(), less);
    else
        std::partial_sort(from, m_entries.begin() + qsizetype(wanted), m_entries.end(), less);
    for (size_t at = m_ordered; at < count; ++at)
        products[at] = std::move(byId[m_entries[at].id]);
    if (!whole) {
        m_ordered = wanted;
        return;
    }
    m_entries = {};
    m_names = {};
    m_ordered = count;
}

void FirstPageOrder::clear() {
    m_entries = {};
    m_names = {};
    m_shared = 0;
    m_ordered = 0;
}

} // namespace vantro
