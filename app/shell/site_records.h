// What signing out and switching location do to the records of the location in use: the upload
// of what the back end does not hold yet, then the emptying of the location's boxes in a fixed
// order, and the look-up of the signed-in company, location and user.
//
// Sales, their lines and tenders, finished cash-ups and their lines that the back end has not
// accepted yet can be kept through the emptying, with their own location guid, so that a later
// upload pass still sends them. The lines' and tenders' sales and the lines' cash-ups stay with
// them, because the pass sends a line or a tender only beside its stored sale or finished cash-up.
#pragma once

#include "db/box.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class StoreRegistry;

enum class UnsentRecords { keep, remove };

// The boxes signing out empties, in order; the user-permission links come last.
const QStringList &signOutBoxOrder();
// The boxes a location switch empties, in order.
const QStringList &switchBoxOrder();

// One upload of the trade records (sales with their lines and tenders, cash-ups with their
// lines, card-terminal advices), waited for until no request of it is under way or the kit's
// upload-before-clearing duration has passed. Never fails: an upload error is logged.
QCoro::Task<> uploadBeforeClearing(StoreRegistry &registry);

// Empties each named box in turn and notifies its store. With `keep`, the trade records that are
// not uploaded stay. The kinds fetched by change stamp among them are noted to be fetched whole
// next time (noteBoxesEmptied), before anything is emptied. Throws ArgumentError for a name that
// is not one of the boxes above, before anything changes.
void emptyBoxes(StoreRegistry &registry, const QStringList &boxNames, UnsentRecords unsent);

// The first record of the box whose isSignedIn is true; none when there is none.
template <class R> std::shared_ptr<R> firstSignedIn(const db::Box<R> &box) {
    for (const std::shared_ptr<R> &record : box.values())
        if (record && record->isSignedIn == true)
            return record;
    return nullptr;
}

} // namespace vantro
