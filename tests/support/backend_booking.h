// What the stand-in back end books on stock, as a back end does, when the till's writes complete a
// piece of trade: a sale (a basket of status 3) takes each of its lines' quantities off the stock of
// the line's product at the basket's site (a refund's negative quantities put them back; composite
// parents and products with variants are not stock, their component and variant lines are);
// processing received stock (type 2, and type 5,
// a transfer arriving) adds its lines at the receiving location; a return to a supplier (type 3)
// and a transfer (type 4) take them off at the sending location, and a transfer makes the incoming
// document (type 5, a draft with the transfer's lines) at the receiving location; a completed stock
// take (status 1 or 3) sets each counted product to its count.
//
// Each line is booked once, whatever order the basket and its lines arrive in and however often
// they are written again: a void, which writes the lines again at zero, leaves the stock as the
// sale left it (the till's return to stock writes the on-hand figure itself).
#pragma once

#include "platform/json.h"

#include <QString>

namespace vantro::test {

class BackendData;

// After the write side kept `stored` in `collection`.
void bookWrittenRecord(BackendData &data, const QString &collection, const Json &stored);
// POST /process-order of a held document.
void bookProcessedDocument(BackendData &data, const Json &document);

// The stock of a product at a site as held (0 when there is no on-hand row).
double heldOnhand(const BackendData &data, const QString &site, const QString &product);

} // namespace vantro::test
