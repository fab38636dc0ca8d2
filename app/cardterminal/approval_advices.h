// The advices the card terminal is owed for the approvals stored on tenders (the sale ledger's
// card side). A card tender is stored with the authorisation request before it goes to the
// terminal (a reply that never comes is reversed from it at the next start), and with the
// terminal's reply and "held" once approved; once its sale
// is finished it is owed a finalising advice, once its payment is given up (or its sale is gone) a
// reversing one. Each advice is built from the stored reply and written to the advice queue
// (NUEFTSafBlock) under the guid the tender names for it before the tender is marked settled, and
// an advice already queued under that guid is never queued again: a till killed between the two
// writes settles the tender on its next start without a second advice.
#pragma once

#include "models/basket.h"
#include "models/tender.h"

#include <memory>
#include <vector>

namespace vantro {

class StoreRegistry;

// The advices owed for the sale's approvals, decided in this run (its completion, giving up its
// payment): each is in adviseBox when this returns, its copy to the back end goes on by itself.
// Approvals of a sale still open stay held. Returns how many it settled.
int settleAdvicesOf(StoreRegistry &registry, const std::shared_ptr<Basket> &basket);

// The owed advices of the tenders, as the upload pass settles them: what a kill left, whose advice
// may already be queued under its guid, included. An authorisation whose reply a payment of this
// run may still be waiting for is left alone.
int settleOwedAdvices(StoreRegistry &registry, const std::vector<std::shared_ptr<Tender>> &owed);
// Every owed advice of the till as the start settles it: nothing is under way then, so an
// authorisation sent before the till went is reversed (from its request) too.
int settleAdvicesAtStart(StoreRegistry &registry);

} // namespace vantro
