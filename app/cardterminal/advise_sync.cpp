#include "cardterminal/advise_sync.h"

#include "blocs/general_setting_bloc.h"
#include "blocs/store_registry.h"
#include "cardterminal/nueft_saf_block.h"
#include "cardterminal/soap_messages.h"
#include "cardterminal/soap_reply.h"
#include "cardterminal/terminal_settings.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/json.h"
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
    if (withoutPadding(advise.mid.value_or(QString())) != withoutPadding(mid) ||
        advise.tid.value_or(QString()) != tid)
        return QStringLiteral("it belongs to another merchant or terminal");
    try {
        const SoapDocument document = SoapDocument::parse(advise.xml);
        if (!document.value(u"soapenv:Envelope") || !document.value(u"eft:eftAdvReq"))
            return QStringLiteral("its text is not an advice request");
    } catch (const Error &error) {
        return QStringLiteral("its text is not an advice request: ") + error.message();
    }
    return std::nullopt;
}

} // namespace advise_sync_detail

QCoro::Task<> fetchUpsertAdvises(StoreRegistry &registry) {
    try {
        const GeneralSettingBloc &settings = registry.get<GeneralSettingBloc>();
        NUEFTSafBlock &saf = registry.get<NUEFTSafBlock>();
        const QString mid =
            padMerchantId(firstSettingValue(settings, terminal_setting::kMerchantId).value_or(QString()));
        const QString tid = firstSettingValue(settings, terminal_setting::kTerminalId).value_or(QString());
        QueryPairs query;
        query.append({QStringLiteral("mid"), mid});
        query.append({QStringLiteral("tid"), tid});
        const QString address = backendAddress(QStringLiteral("/advises"), query);
        const HttpResponse response = co_await sendGetRequest(address);
        if (response.statusCode != 200)
            throw Error(QStringLiteral("Status ") + QString::number(response.statusCode));
        const Json document = parseJson(response.body());
        const Json list = document.is_object() ? document.value("advises", Json()) : Json();
        if (!list.is_array())
            throw TypeError(QStringLiteral("Expected a JSON array under \"advises\""));
        for (const Json &element : list) {
            std::shared_ptr<Advise> fetched;
            std::optional<QString> why;
            try {
                fetched = Advise::fromJson(element);
                why = advise_sync_detail::foreignAdvise(*fetched, mid, tid);
            } catch (const Error &error) {
                why = QStringLiteral("it cannot be read: ") + error.message();
            }
            if (why) {
                const QString guid = fetched ? fetched->guid.value_or(QString()) : QString();
                debugLog(QStringLiteral("Skipping fetched advise [") + guid + QStringLiteral("]: ") + *why);
                continue;
            }
            std::shared_ptr<Advise> local;
            for (const auto &advise : saf.adviseBox().values())
                if (advise && fetched->guid && advise->guid == fetched->guid) {
                    local = advise;
                    break;
                }
            if (!local)
                co_await saf.createAdviseFromDB(fetched);
            else
                co_await saf.updateAdviseFromDB(local, fetched->mid, fetched->status, fetched->tid, fetched->xml);
        }
    } catch (...) {
        debugLog(QStringLiteral("Error fetching advise data: ") + errorText(std::current_exception()));
    }
}

void uploadSAFData(StoreRegistry &registry) {
    try {
        NUEFTSafBlock &saf = registry.get<NUEFTSafBlock>();
        for (const auto &advise : saf.adviseBox().values())
            if (advise && !advise->isUploaded && !advise->isSynced)
                saf.startSync(advise);
    } catch (...) {
        debugLog(QStringLiteral("Error uploading advises: ") + errorText(std::current_exception()));
    }
}

} // namespace vantro
