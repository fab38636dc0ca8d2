#include "cardterminal/approval_advices.h"

#include "blocs/basket_bloc.h"
#include "blocs/bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "cardterminal/nueft_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "cardterminal/soap_reply.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace vantro {

namespace {

QString rrnOf(const Tender &tender) {
    QString rrn = tender.rrn.value_or(QString());
    if (rrn.isEmpty() && tender.approval) {
        try {
            rrn = SoapDocument::parse(*tender.approval).text(u"RRN");
        } catch (...) {
            rrn.clear();
        }
    }
    return rrn;
}

bool adviceQueued(const NUEFTSafBlock &queue, const QString &guid) {
    for (const auto &advise : queue.adviseBox().values())
        if (advise && advise->guid == guid)
            return true;
    return false;
}

} // namespace

int settleOwedAdvices(StoreRegistry &registry, const std::vector<std::shared_ptr<Tender>> &tenders) {
    if (tenders.empty())
        return 0;
    BasketBloc &baskets = registry.get<BasketBloc>();
    QHash<QString, std::shared_ptr<Basket>> byGuid;
    QSet<QString> wanted;
    for (const auto &tender : tenders)
        if (tender && tender->basketGuid)
            wanted.insert(*tender->basketGuid);
    for (const auto &basket : baskets.basketBox().values())
        if (basket && basket->guid && wanted.contains(*basket->guid))
            byGuid.insert(*basket->guid, basket);

    const StoreServices &services = registry.services();
    NUEFTSafBlock queue(services);
    int settled = 0;
    for (const auto &tender : tenders) {
        if (!tender || !tender->isInBox())
            continue;
        const auto owed = TenderAdvice(tender->advice.value_or(0));
        if (owed != TenderAdvice::held && owed != TenderAdvice::reverseDue)
            continue;
        const std::shared_ptr<Basket> basket = byGuid.value(tender->basketGuid.value_or(QString()));
        AdvType type = AdvType::reverse;
        if (owed == TenderAdvice::held) {
            if (basket && SaleLedger::isFinished(*basket))
                type = AdvType::finalise;
            else if (basket)
                continue; // the sale is still open: the cashier completes it or gives it up
        }
        const QString rrn = rrnOf(*tender);
        const QString reply = tender->approval.value_or(QString());
        bool failed = false;
        QString error;
        try {
            if (reply.isEmpty())
                throw Error(QStringLiteral("The approval of the card tender was not kept"));
            if (!tender->adviceGuid || tender->adviceGuid->isEmpty()) {
                tender->adviceGuid = newGuid();
                tender->save();
            }
            const QString guid = *tender->adviceGuid;
            if (!adviceQueued(queue, guid)) {
                debugLog(QStringLiteral("Sending ") + advTypeName(type) + QStringLiteral(" for RRN [") + rrn +
                         QLatin1Char(']'));
                // Written to the queue before the first wait of the task; the send goes on by itself.
                fireAndForget(buildAdviseReqAndSaf(services, type, reply, std::nullopt, rrn,
                                                   QDateTime::currentDateTime(), guid));
                if (!adviceQueued(queue, guid))
                    throw Error(QStringLiteral("The advice could not be queued"));
            }
            tender->advice = qint64(type == AdvType::finalise ? TenderAdvice::finalised : TenderAdvice::reversed);
            tender->save();
            ++settled;
        } catch (...) {
            failed = true;
            error = errorText(std::current_exception());
        }
        if (failed)
            debugLog(QStringLiteral("The advice of the card tender for RRN [") + rrn +
                     QStringLiteral("] stays owed: ") + error);
    }
    if (settled > 0)
        Q_EMIT registry.get<TenderBloc>().changed();
    return settled;
}

int settleAllOwedAdvices(StoreRegistry &registry) {
    return settleOwedAdvices(registry, SaleLedger(registry).owedAdvices());
}

} // namespace vantro
