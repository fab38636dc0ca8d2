/*
 * Remembers baskets and their lines by value and can later compare them with the live records or
 * put them back. It keeps each shared record beside a copy of its fields, so a restore writes into
 * the same objects that other holders point to. Both changed() and restore() ask the store again
 * for a basket's lines to find those added since. The snapshot has to be taken before the first
 * write of the change, and the store must outlive it, as only a reference is kept.
 */
#include "blocs/sale_snapshot.h"

#include "blocs/basket_bloc.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <algorithm>

namespace vantro {

namespace sale_snapshot_detail {

template <class T> bool differs(const T &record, const typename T::Fields &fields, bool inBox) {
    return record.isInBox() != inBox || static_cast<const typename T::Fields &>(record) != fields;
}

// Gives the record its old fields and stores it as it was: written again where it is in its box,
// stored again under its old key where the change removed it, removed where the change added it.
template <class T>
bool putBack(db::Box<T> box, const std::shared_ptr<T> &record, const typename T::Fields &fields, bool inBox,
             const std::optional<db::Key> &key) {
    if (!differs(*record, fields, inBox))
        return false;
    static_cast<typename T::Fields &>(*record) = fields;
    try {
        if (!inBox) {
            if (record->isInBox())
                record->remove();
        } else if (record->isInBox())
            record->save();
        else if (key)
            box.put(*key, record);
        else
            box.add(record);
    } catch (...) {
        debugLog(QStringLiteral("Error putting the sale back as it was: ") + errorText(std::current_exception()));
    }
    // True even when the write was refused: the fields in memory have changed back, so the
    // listeners still have to be told.
    return true;
}

} // namespace sale_snapshot_detail

SaleSnapshot::SaleSnapshot(BasketBloc &store, std::vector<std::shared_ptr<Basket>> baskets)
    : m_store(store) {
    for (auto &basket : baskets) {
        if (!basket)
            continue;
        Sale sale{{basket, static_cast<const Basket::Fields &>(*basket), basket->isInBox(), basket->key()}, {}};
        // A basket without a guid is held with no lines, and linesAdded() likewise finds none for
        // it.
        if (basket->guid)
            for (const auto &line : store.basketLines(*basket->guid))
                sale.lines.push_back(
                    {line, static_cast<const BasketLine::Fields &>(*line), line->isInBox(), line->key()});
        m_sales.push_back(std::move(sale));
    }
}

std::vector<std::shared_ptr<BasketLine>> SaleSnapshot::linesAdded(const Sale &sale) const {
    std::vector<std::shared_ptr<BasketLine>> added;
    // The guid comes from the snapshot, not from the live record, whose fields the change may have
    // altered.
    const auto &guid = sale.basket.fields.guid;
    if (!guid)
        return added;
    for (const auto &line : m_store.basketLines(*guid))
        if (std::none_of(sale.lines.begin(), sale.lines.end(),
                         [&line](const Held<BasketLine> &held) { return held.record == line; }))
            added.push_back(line);
    return added;
}

bool SaleSnapshot::changed() const {
    using sale_snapshot_detail::differs;
    for (const Sale &sale : m_sales) {
        if (differs(*sale.basket.record, sale.basket.fields, sale.basket.inBox) || !linesAdded(sale).empty())
            return true;
        for (const auto &line : sale.lines)
            if (differs(*line.record, line.fields, line.inBox))
                return true;
    }
    return false;
}

void SaleSnapshot::restore() {
    using sale_snapshot_detail::putBack;
    bool any = false;
    for (const Sale &sale : m_sales) {
        for (const auto &line : linesAdded(sale)) {
            try {
                line->remove();
            } catch (...) {
                debugLog(QStringLiteral("Error putting the sale back as it was: ") +
                         errorText(std::current_exception()));
            }
            any = true;
        }
        // putBack() stands left of the || on purpose: with the flag first, the first record put
        // back would short-circuit the rest and leave them changed.
        for (const auto &line : sale.lines)
            any = putBack(m_store.basketLineBox(), line.record, line.fields, line.inBox, line.key) || any;
        const auto &basket = sale.basket;
        any = putBack(m_store.basketBox(), basket.record, basket.fields, basket.inBox, basket.key) || any;
    }
    // Sent once, after the last sale, so listeners do not read a half-restored one.
    if (any)
        Q_EMIT m_store.changed();
}

} // namespace vantro
