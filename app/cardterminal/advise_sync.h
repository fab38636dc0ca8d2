// The advices' part of the back end's retrieval and upload routines: the check of fetched advices,
// and the upload through the registry's NUEFTSafBlock, which sends them.
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace vantro {

struct Advise;
class StoreRegistry;

// The fetched advices that this till may take in: those whose mid (trailing blanks aside) and tid
// are this till's merchant id and terminal id and whose text is an advice envelope. Every other,
// and every null entry (one the read could not make out), is left out and logged
// ("Skipping fetched advise [guid]: " and why). The back end's fetch routine
// (RetrievalUtility::fetchUpsertAdvises) takes its list through here.
std::vector<std::shared_ptr<Advise>> thisTerminalsAdvises(const std::vector<std::shared_ptr<Advise>> &fetched,
                                                          const QString &merchantId,
                                                          const QString &terminalId);

// Starts, without waiting, a sync write of every advice that the back end has not accepted
// (isUploaded and isSynced both false). Failures are only logged.
void uploadSAFData(StoreRegistry &registry);

} // namespace vantro
