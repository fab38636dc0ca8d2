// The advices' part of the back end's retrieval and upload routines: they call these with the
// store registry, whose NUEFTSafBlock takes the advices in and sends them.
#pragma once

#include <qcoro/qcorotask.h>

namespace vantro {

class StoreRegistry;

// GET /advises for this till's merchant id (padded to 15 characters) and terminal id, each value
// percent-encoded. Each fetched advice is taken in (created, or its text, status, merchant and
// terminal id updated) only when its mid and tid are this till's and its text is an advice
// envelope; any other is skipped and logged, as is every failure ("Error fetching advise data: ").
// Never fails.
QCoro::Task<> fetchUpsertAdvises(StoreRegistry &registry);

// Starts, without waiting, a sync write of every advice that the back end has not accepted
// (isUploaded and isSynced both false). Failures are only logged.
void uploadSAFData(StoreRegistry &registry);

} // namespace vantro
