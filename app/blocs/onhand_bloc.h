// The stock on hand of the site in use: one Onhand row per product, with the quantity in stock and
// the product's selling price and cost at the site. The rows come from the back end; the till
// changes a quantity when the stock of a sale is returned (sent back with updateOnhandTransporter)
// and when a stocktake is finalised (the stock-take store writes onhandBox itself).
//
// A row has no guid: the box holds the rows of one site at a time (the shell empties it when the
// location changes), so a row is known by its product guid and saved back under its own key.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/onhand.h"

#include <vector>

namespace vantro {

class OnhandBloc : public Bloc {
    Q_OBJECT
public:
    explicit OnhandBloc(const StoreServices &services);

    db::Box<Onhand> onhandBox() const { return m_onhandBox; }
    // The first row in box order whose productGuid is the product's guid; none when there is none.
    // A hash look-up: the product editors ask for one product's stock among 100,000.
    std::shared_ptr<Onhand> onhandOfProduct(const QString &productGuid) const;
    // One step of making that look-up ready while the loading page shows, so that the products
    // list's first opening does not make it (RecordIndex::prepareStep); true while a step remains.
    bool prepareLookUps() const;

    // ---- Fetched records (neither notifies) ----

    // Adds the row as it is, without looking for a row of the same product: the synchronisation
    // decides between this and updateOnhandFromDB. Errors are logged ("Error creating onhand: ").
    QCoro::Task<> createOnhand(std::shared_ptr<Onhand> onhand);
    // Many in order, in one write: a failed write adds none and is logged.
    QCoro::Task<> createOnhandsFromDB(std::vector<std::shared_ptr<Onhand>> rows);
    // Copies sguid, productGuid, onhandQty, checked, sell and cost of the fetched row (an empty
    // value clears the local one) and starts the save when any changed (the whole list comes back
    // on every start); id, stamps and flags stay local. Errors are
    // logged ("Error updating onhand from DB: ").
    QCoro::Task<> updateOnhandFromDB(std::shared_ptr<Onhand> onhand, std::shared_ptr<const Onhand> fetched);

    // ---- Back-end write ----

    // POST /onhand with sguid, pguid, onhand and checked. The answer is logged and nothing is
    // marked or retried; the result tells whether the back end accepted it. A request without an
    // answer fails to the caller (NetworkError).
    QCoro::Task<bool> updateOnhandTransporter(std::shared_ptr<Onhand> onhand);

private:
    db::Box<Onhand> m_onhandBox;
    RecordIndex<Onhand> m_byProduct; // productGuid
};

} // namespace vantro
