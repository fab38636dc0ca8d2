/*
 * Sorts fetched advices into those this till takes in and those it leaves out, and starts the
 * sending of the queued ones that are still open. The filter puts each advice through one check
 * that gives back a reason or nothing, so the decision and its log text cannot drift apart. The
 * upload half walks the queue's box and hands each eligible advice to the block that owns the box.
 */
#include "cardterminal/advise_sync.h"

#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "cardterminal/nueft_saf_block.h"
#include "cardterminal/soap_reply.h"
#include "models/advise.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

namespace vantro {

namespace advise_sync_detail {

// Trailing blanks are padding, never part of an id.
QString withoutPadding(const QString &id) {
    qsizetype end = id.size();
    while (end > 0 && id.at(end - 1) == QLatin1Char(' '))
        --end;
    return id.left(end);
}

// Why a fetched advice must not be taken in, or nothing when it may.
std::optional<QString> foreignAdvise(const Advise &advise, const QString &mid, const QString &tid) {
    // Padding is cut from both merchant ids, so "1234  " matches "1234", while the terminal id
    // must match to the character. A missing id counts as empty text.
    if (withoutPadding(advise.mid.value_or(QString())) != withoutPadding(mid) ||
        advise.tid.value_or(QString()) != tid)
        return QStringLiteral("it belongs to another merchant or terminal");
    try {
        // Well-formed XML is not enough: the envelope and the advice request must both be found. A
        // parse failure raised as Error becomes the reason, so one bad text does not stop the rest
        // of the list.
        const SoapDocument document = SoapDocument::parse(advise.xml);
        if (!document.value(u"soapenv:Envelope") || !document.value(u"eft:eftAdvReq"))
            return QStringLiteral("its text is not an advice request");
    } catch (const Error &error) {
        return QStringLiteral("its text is not an advice request: ") + error.message();
    }
    return std::nullopt;
}

} // namespace advise_sync_detail

std::vector<std::shared_ptr<Advise>> thisTerminalsAdvises(const std::vector<std::shared_ptr<Advise>> &fetched,
                                                          const QString &merchantId,
                                                          const QString &terminalId) {
    std::vector<std::shared_ptr<Advise>> kept;
    for (const auto &advise : fetched) {
        const std::optional<QString> why =
            advise ? advise_sync_detail::foreignAdvise(*advise, merchantId, terminalId)
                   : std::optional<QString>(QStringLiteral("it cannot be read"));
        if (why) {
            const QString guid = advise ? advise->guid.value_or(QString()) : QString();
            debugLog(QStringLiteral("Skipping fetched advise [") + guid + QStringLiteral("]: ") + *why);
            continue;
        }
        kept.push_back(advise);
    }
    return kept;
}

void uploadSAFData(StoreRegistry &registry) {
    try {
        // The try spans the whole pass: after an exception the remaining advices are not started,
        // and their flags stay as they were for a later call.
        NUEFTSafBlock &saf = registry.get<NUEFTSafBlock>();
        const LocalConfigBloc &config = registry.get<LocalConfigBloc>();
        // One the back end refused waits for the slow schedule.
        for (const auto &advise : saf.adviseBox().values())
            if (advise && !advise->isUploaded && !advise->isSynced &&
                !config.refusalWaits(QStringLiteral("/advises"), advise->guid.value_or(QString())))
                saf.startSync(advise);
    } catch (...) {
        debugLog(QStringLiteral("Error uploading advises: ") + errorText(std::current_exception()));
    }
}

} // namespace vantro
