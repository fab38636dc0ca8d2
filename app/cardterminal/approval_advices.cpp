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
#include <functional>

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

bool adviceQueued(const db::Box<Advise> &queue, const QString &guid) {
    for (const auto &advise : queue.values())
        if (advise && advise->guid == guid)
            return true;
    return false;
}

// Whether the advice that was just added is the last in the queue, as addToSaf writes it.
bool justQueued(const db::Box<Advise> &queue, qsizetype before, const QString &guid) {
    const qsizetype length = queue.length();
    return length > before && queue.valueAt(length - 1)->guid == guid;
}

enum class Queue { checked, fresh };
enum class Authorisations { ended, mayBeUnderWay };

// The response code of a reversal for a reply that never came: the terminal's own "too late".
const QString kNoReplyCode = QStringLiteral("68");

// basketOf: the stored basket of a guid, none when it is not stored. A fresh decision (made in
// this run, after the start-up settled what a kill left) cannot have its advice queued already,
// so the queue is not searched for it. An authorisation whose reply may still come is left alone.
int settle(StoreRegistry &registry, const std::vector<std::shared_ptr<Tender>> &tenders,
           const std::function<std::shared_ptr<Basket>(const QString &)> &basketOf, Queue queueState,
           Authorisations authorisations) {
    const StoreServices &services = registry.services();
    const db::Box<Advise> queue = registry.get<NUEFTSafBlock>().adviseBox();
    int settled = 0;
    for (const auto &tender : tenders) {
        if (!tender || !tender->isInBox())
            continue;
        const auto owed = TenderAdvice(tender->advice.value_or(0));
        if (!SaleLedger::owesAdvice(*tender))
            continue;
        // Sent, and never answered: what the terminal may have approved is reversed from the
        // request, and the tender, which never carried money, goes.
        const bool unanswered = owed == TenderAdvice::authorising;
        if (unanswered && authorisations == Authorisations::mayBeUnderWay)
            continue;
        const std::shared_ptr<Basket> basket = basketOf(tender->basketGuid.value_or(QString()));
        AdvType type = AdvType::reverse;
        if (owed == TenderAdvice::held) {
            if (basket && BasketBloc::isFinished(*basket))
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
            if (queueState == Queue::fresh || !adviceQueued(queue, guid)) {
                debugLog(QStringLiteral("Sending ") + advTypeName(type) + QStringLiteral(" for RRN [") + rrn +
                         QLatin1Char(']'));
                // Written to the queue before the first wait of the task; the send goes on by itself.
                const qsizetype before = queue.length();
                const std::optional<QString> code = unanswered ? std::optional(kNoReplyCode) : std::nullopt;
                fireAndForget(buildAdviseReqAndSaf(services, type, reply, code, rrn, QDateTime::currentDateTime(),
                                                   guid));
                if (!justQueued(queue, before, guid))
                    throw Error(QStringLiteral("The advice could not be queued"));
            }
            if (unanswered) {
                tender->remove();
            } else {
                tender->advice = qint64(type == AdvType::finalise ? TenderAdvice::finalised : TenderAdvice::reversed);
                tender->save();
            }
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

} // namespace

int settleAdvicesOf(StoreRegistry &registry, const std::shared_ptr<Basket> &basket) {
    if (!basket)
        return 0;
    const QString guid = basket->guid.value_or(QString());
    const auto owed = SaleLedger(registry).owedAdvicesOf(guid);
    if (owed.empty())
        return 0;
    return settle(
        registry, owed, [&](const QString &of) { return of == guid && basket->isInBox() ? basket : nullptr; },
        Queue::fresh, Authorisations::ended);
}

namespace {

int settleChecked(StoreRegistry &registry, const std::vector<std::shared_ptr<Tender>> &owed,
                  Authorisations authorisations) {
    if (owed.empty())
        return 0;
    const BasketBloc &baskets = registry.get<BasketBloc>();
    return settle(
        registry, owed, [&](const QString &guid) { return baskets.basketOf(guid); }, Queue::checked,
        authorisations);
}

} // namespace

int settleOwedAdvices(StoreRegistry &registry, const std::vector<std::shared_ptr<Tender>> &owed) {
    return settleChecked(registry, owed, Authorisations::mayBeUnderWay);
}

int settleAdvicesAtStart(StoreRegistry &registry) {
    return settleChecked(registry, SaleLedger(registry).owedAdvices(), Authorisations::ended);
}

} // namespace vantro
