// The advices the card terminal is owed for the approvals stored on tenders (the sale ledger's
// card side). An approved card tender is stored with the terminal's reply and "held"; once its sale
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

// The owed advices of the tenders (start-up and the upload pass): what a kill left, whose advice
// may already be queued under its guid, included.
int settleOwedAdvices(StoreRegistry &registry, const std::vector<std::shared_ptr<Tender>> &owed);
// The same over every owed advice of the till (SaleLedger::owedAdvices).
int settleAllOwedAdvices(StoreRegistry &registry);

} // namespace vantro
