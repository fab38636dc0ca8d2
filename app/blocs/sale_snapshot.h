// A sale as it stood before a change of several writes: its baskets and their lines, field by
// field. A change that the boxes refuse part-way (a full disk, say) is put back with restore(), so
// that the sale in memory and in its boxes is the one from before and no screen shows half of it.
//
// A refused write already leaves its own record as stored (db::BoxBase restores it); restore()
// puts back what the change wrote before the refusal, or changed in memory without writing: a
// record whose fields differ is given its old fields and written again, a line the change added is
// removed, and a record the change removed is stored again under its old key. A write of the
// restore that is refused too is logged: that record then stays as its box holds it.
#pragma once

#include "db/value.h"
#include "models/basket.h"
#include "models/basket_line.h"

#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class BasketBloc;

class SaleSnapshot {
public:
    // Taken of each given basket (none are skipped) and the lines the store holds for it now.
    SaleSnapshot(BasketBloc &store, std::vector<std::shared_ptr<Basket>> baskets);

    // Whether a basket or line differs from the snapshot (in memory, or in or out of its box).
    bool changed() const;
    // Puts every basket and line back as it was and tells the store's listeners when anything
    // had changed.
    void restore();

private:
    template <class T> struct Held {
        std::shared_ptr<T> record;
        typename T::Fields fields;
        bool inBox = false;
        std::optional<db::Key> key;
    };
    struct Sale {
        Held<Basket> basket;
        std::vector<Held<BasketLine>> lines;
    };

    std::vector<std::shared_ptr<BasketLine>> linesAdded(const Sale &sale) const;

    BasketBloc &m_store;
    std::vector<Sale> m_sales;
};

} // namespace vantro
