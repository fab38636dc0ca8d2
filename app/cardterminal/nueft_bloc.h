// The till's client of the card terminal. For a card-terminal tender it checks that the terminal's
// service answers, sends the authorisation and decides from the reply's response code whether the
// payment is approved. It keeps every approved reply of its life under its RRN, so that once the
// sale is stored and sent it can finalise those authorisations, or reverse them when sending failed;
// both with advices, handed to the store-and-forward queue (NUEFTSafBlock). A reply code on the
// reverse list queues a reversal of the authorisation at once.
//
// The payment screens make one for each sale or account payment and wait for each nueftAuth before
// starting another, so one request at a time is outstanding on its transport. Settings are read
// when it is made; the approve and reverse lists at every authorisation.
//
// Every failure of the exchange becomes a declined result carrying an error document; the caller
// always gets a NuEFTResponse. Queueing advices never fails towards the caller (failures are
// logged, and a stored advice stays queued).
#pragma once

#include "blocs/bloc.h"
#include "cardterminal/soap_messages.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace vantro {

class SoapTransport;

// The result of an authorisation: the service's reply, or an error document in its place.
struct NuEFTResponse {
    QString document;
    bool approved = false;
    // Set when the terminal could not be reached (the connection was refused, found no route, or
    // the network check went unanswered): what the cashier is told, in place of the document's
    // code and description ("The card terminal at <host:port> cannot be reached"). The document
    // keeps its code for the log and the slip.
    QString unreachable{};
};

// "The card terminal at " + the host and port of the URL (the URL itself when it names no host)
// + " cannot be reached".
QString terminalUnreachableText(const QString &url);

class NUEFTBloc : public Bloc {
    Q_OBJECT
public:
    // Reads the settings and, with a URL, makes the transport (a WebSocket one starts connecting).
    explicit NUEFTBloc(const StoreServices &services);
    ~NUEFTBloc() override;

    // Authorises an amount in cents given as a decimal integer text, negative for a refund.
    QCoro::Task<NuEFTResponse> nueftAuth(QString amountText);
    // The network-check reply, or an error document; never fails.
    QCoro::Task<QString> nueftNetworkRequest();
    // Queues one advice of the type for every approved reply kept, in the order of approval, each
    // stored before the next; completes when all are queued. A reversed reply is no longer kept.
    QCoro::Task<> nueftAdv(AdvType type);

    SoapEnvelopeResult buildNetworkReq() const;
    SoapEnvelopeResult buildAuthReq(const QString &amountText, const QString &merchantId,
                                    const QString &terminalId) const;
    QString generateRRN() const;

    // What was read at construction.
    const std::optional<QString> &eftUrl() const { return m_eftUrl; }
    const std::optional<QString> &clientType() const { return m_clientType; }
    int eftTimeout() const { return m_eftTimeout; }
    const QString &currency() const { return m_currency; }
    const QString &mid() const { return m_mid; }
    const QString &tid() const { return m_tid; }
    const QString &txType() const { return m_txType; }

    // The approved replies by RRN, in the order of approval.
    const std::vector<std::pair<QString, QString>> &approvedReplies() const { return m_approved; }

    // Called with the authorisation request and its RRN just before the request goes to the
    // terminal, so that the caller can store it first: a reply that never arrives can then still be
    // reversed.
    void setBeforeAuthorisation(std::function<void(const QString &request, const QString &rrn)> hook) {
        m_beforeAuthorisation = std::move(hook);
    }

    // The clock of times, dates and RRNs (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    QDateTime now() const;
    QCoro::Task<QString> exchangeNetworkCheck();
    // The network-check reply or error document, and whether the failure was one of reaching the
    // terminal.
    QCoro::Task<std::pair<QString, bool>> networkCheck();
    void keepApproved(const QString &rrn, const QString &reply);

    std::optional<QString> m_eftUrl;
    std::optional<QString> m_clientType;
    int m_eftTimeout = 0;
    QString m_currency;
    QString m_mid;
    QString m_tid;
    QString m_txType;
    std::unique_ptr<SoapTransport> m_client;
    std::vector<std::pair<QString, QString>> m_approved;
    std::function<QDateTime()> m_clock;
    std::function<void(const QString &, const QString &)> m_beforeAuthorisation;
};

// Builds one advice of the type from its source document (an approved reply, or the authorisation
// request for a reversal) and queues it on a new NUEFTSafBlock. The RRN, when the source has none,
// is fallbackRrn; adviceGuid, when given, is the advice's guid. Failures are only logged. Needs
// nothing of the client that started it.
QCoro::Task<> buildAdviseReqAndSaf(StoreServices services, AdvType type, QString source,
                                   std::optional<QString> responseCode, QString fallbackRrn,
                                   QDateTime now, QString adviceGuid = {});

} // namespace vantro
