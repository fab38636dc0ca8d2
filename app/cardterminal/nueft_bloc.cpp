/*
 * Carries a card payment from the amount text to an approved or refused reply, and turns approvals
 * into advices. An authorisation first checks that the terminal's service answers, then sends the
 * request, and finally judges the reply by the response codes listed in the settings. Failures on
 * the way become error documents with the shape of a reply, so one path reads them all. Approved
 * replies are kept by RRN until advices are asked for, and both those advices and immediate
 * reversals go through one free function that builds the text and queues it.
 */
#include "cardterminal/nueft_bloc.h"

#include "blocs/general_setting_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "cardterminal/soap_reply.h"
#include "cardterminal/soap_transport.h"
#include "cardterminal/terminal_settings.h"
#include "cardterminal/transport_errors.h"
#include "cardterminal/transport_timings.h"
#include "models/currency_enum.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>

namespace vantro {

namespace nueft_bloc_detail {

// The failure of an exchange as the error document that stands in for the reply.
QString failureDocument(std::exception_ptr error) {
    // Rethrown only to sort it by type. The callers read the resulting document as they would a
    // real reply, so a failure gets its response code from here.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &failure) {
        debugLog(QStringLiteral("ClientException (Network/Connection Error): ") + failure.message());
        return soapErrorDocument(SoapFailure::connection);
    } catch (const TimeoutError &failure) {
        debugLog(QStringLiteral("TimeoutException: ") + failure.message());
        return soapErrorDocument(SoapFailure::tooLate);
    } catch (...) {
        debugLog(QStringLiteral("An unexpected error occurred: ") + errorText(std::current_exception()));
        return soapErrorDocument(SoapFailure::unexpected);
    }
}

// A failure that says nothing reached the terminal's service: no connection, a connection that
// broke or was never answered, no reply in time. A reply that cannot be read came from somewhere.
bool isReachFailure(std::exception_ptr error) {
    // Asked separately from failureDocument because the cashier's "cannot be reached" text depends
    // on this answer and not on a response code.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &) {
        return true;
    } catch (const TimeoutError &) {
        return true;
    } catch (const WebSocketError &) {
        return true;
    } catch (const StateError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The element of that name in the tree, depth first.
XmlElement *findXmlElement(XmlElement &element, const QString &name) {
    // The element itself is tested before its children. The pointer leads into the given tree, so
    // a change through it changes the document, and it is valid only while that tree lives.
    if (element.name == name)
        return &element;
    for (XmlElement &child : element.children)
        if (XmlElement *found = findXmlElement(child, name))
            return found;
    return nullptr;
}

} // namespace nueft_bloc_detail

using nueft_bloc_detail::failureDocument;

QString terminalUnreachableText(const QString &url) {
    // A host "eft-box" with port 8080 gives "eft-box:8080", and without a port just "eft-box". A
    // text in which no host is found is shown whole, so the message still names what was
    // configured.
    const QUrl parsed(url);
    QString where = parsed.host();
    if (where.isEmpty())
        where = url;
    else if (parsed.port() != -1)
        where += QLatin1Char(':') + QString::number(parsed.port());
    return QStringLiteral("The card terminal at ") + where + QStringLiteral(" cannot be reached");
}

// These settings are read once, so a change to them takes effect only in a newly made bloc; the
// code lists are read anew for each authorisation. Without a URL no transport is made, and
// m_client stays null, which is why networkCheck and nueftAuth test it first.
NUEFTBloc::NUEFTBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none) {
    debugLog(QStringLiteral("Init NUEFTBloc..."));
    const GeneralSettingBloc &settings = store<GeneralSettingBloc>();
    m_currency = currency::codeFromName(
        firstSettingValue(settings, terminal_setting::kCurrencyCode).value_or(QString()));
    m_clientType = firstSettingValue(settings, terminal_setting::kClientType);
    m_eftTimeout = terminalTimeoutMs(firstSettingValue(settings, terminal_setting::kTimeout));
    m_eftUrl = firstSettingValue(settings, terminal_setting::kUrl);
    debugLog(QStringLiteral("eftUrl: ") + m_eftUrl.value_or(QStringLiteral("null")));
    m_mid = padMerchantId(firstSettingValue(settings, terminal_setting::kMerchantId).value_or(QString()));
    m_tid = firstSettingValue(settings, terminal_setting::kTerminalId).value_or(QString());
    if (m_eftUrl && !m_eftUrl->isEmpty())
        m_client = createSoapTransport(m_clientType, *m_eftUrl);
    else
        debugLog(QStringLiteral("EFT URL is not configured."));
    notifyListeners();
}

NUEFTBloc::~NUEFTBloc() = default;

QDateTime NUEFTBloc::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

SoapEnvelopeResult NUEFTBloc::buildNetworkReq() const {
    return vantro::buildNetworkReq(now());
}

// Uses the transaction type that nueftAuth stored last, so m_txType must be set for this amount
// before the call.
SoapEnvelopeResult NUEFTBloc::buildAuthReq(const QString &amountText, const QString &merchantId,
                                           const QString &terminalId) const {
    return vantro::buildAuthReq({amountText, merchantId, terminalId, m_txType, m_currency}, now());
}

QString NUEFTBloc::generateRRN() const {
    return vantro::generateRRN(now());
}

QCoro::Task<QString> NUEFTBloc::exchangeNetworkCheck() {
    const QString request = buildNetworkReq().toXmlString();
    debugLog(QStringLiteral("eftNetworkReq: ") + request);
    // A service that is there answers the check at once; the setting's time is for the card.
    const int limitMs = std::min(m_eftTimeout, transportTimings().reachMs);
    // The shorter limit wins: with a setting of 60000 ms and a reachMs of 5000 the check would
    // give up after 5000, and a setting of 3000 would still hold.
    const SoapExchange exchange = co_await m_client->exchange(request, limitMs);
    if (!exchange.httpStatus) {
        debugLog(QStringLiteral("API call status: ") + exchange.body);
        // Parsed only for its exception: a body that is not XML fails here and networkCheck makes
        // an error document of it.
        SoapDocument::parse(exchange.body);
        co_return exchange.body;
    }
    debugLog(QStringLiteral("API call status: ") + QString::number(*exchange.httpStatus));
    if (*exchange.httpStatus != 200) {
        debugLog(QStringLiteral("HTTP Error: ") + QString::number(*exchange.httpStatus) +
                 QStringLiteral(", Response: ") + exchange.body);
        // An HTTP error is returned, not thrown: the service did answer, so networkCheck does not
        // report it as unreached.
        co_return soapErrorDocument(SoapFailure::httpStatus, *exchange.httpStatus);
    }
    SoapDocument::parse(exchange.body);
    debugLog(QStringLiteral("Received Network Response XML:"));
    debugLog(exchange.body);
    co_return exchange.body;
}

// The second value is true only when the exchange failed without reaching the service. A missing
// URL gives an error document with false, since no attempt was made.
QCoro::Task<std::pair<QString, bool>> NUEFTBloc::networkCheck() {
    debugLog(QStringLiteral("NUEFT Network Check..."));
    if (!m_eftUrl || m_eftUrl->isEmpty() || !m_client)
        co_return std::pair(soapErrorDocument(SoapFailure::urlNotConfigured), false);
    QString reply;
    bool unreached = false;
    try {
        reply = co_await exchangeNetworkCheck();
    } catch (...) {
        reply = failureDocument(std::current_exception());
        unreached = nueft_bloc_detail::isReachFailure(std::current_exception());
    }
    co_return std::pair(reply, unreached);
}

QCoro::Task<QString> NUEFTBloc::nueftNetworkRequest() {
    const std::pair<QString, bool> checked = co_await networkCheck();
    co_return checked.first;
}

// Holds one entry per RRN: a second approval under the same RRN replaces the stored reply in
// place, so nueftAdv sends one advice for it in a run, built from the latest reply.
void NUEFTBloc::keepApproved(const QString &rrn, const QString &reply) {
    for (auto &[kept, document] : m_approved)
        if (kept == rrn) {
            document = reply;
            return;
        }
    m_approved.emplace_back(rrn, reply);
}

QCoro::Task<NuEFTResponse> NUEFTBloc::nueftAuth(QString amountText) {
    AuthAmount amount;
    try {
        amount = authAmount(amountText);
    } catch (...) {
        // Nothing can be sent for an amount that is not a whole number of cents.
        co_return NuEFTResponse{failureDocument(std::current_exception()), false};
    }
    // Must come before buildAuthReq, which reads the type from the member.
    m_txType = amount.transactionType;

    if (!m_eftUrl || m_eftUrl->isEmpty() || !m_client)
        co_return NuEFTResponse{soapErrorDocument(SoapFailure::urlNotConfigured), false};

    // The payment screen may close while a reply is awaited: nothing of this client is touched then.
    QPointer<NUEFTBloc> self(this);
    const bool webSocket = isWebSocketClientType(m_clientType);
    std::optional<QString> authRequest; // set once built: a reversal is built from it
    QString requestRrn;
    QString reply;
    try {
        // A reply without an HTTP status closes the transport further down, so the next payment
        // over a web socket finds it closed and has to reopen it here.
        if (webSocket && m_client->isClosed()) {
            debugLog(QStringLiteral("WS Reconnecting to ") + *m_eftUrl);
            m_client->reconnect();
        }
        const std::pair<QString, bool> checked = co_await networkCheck();
        // The authorisation has not been built yet, so there is nothing to reverse when the client
        // has gone.
        if (!self)
            co_return NuEFTResponse{soapErrorDocument(SoapFailure::unexpected), false};
        const QString &networkReply = checked.first;
        const std::optional<QString> networkCode = SoapDocument::parse(networkReply).value(u"ResponseCode");
        if (!networkCode)
            throw FormatError(QStringLiteral("The network check reply has no ResponseCode"));
        debugLog(QStringLiteral("ResponseCode: ") + *networkCode);
        // Tested before the code, because any code other than "00" would otherwise return the same
        // document without the text for the cashier.
        if (checked.second) {
            // Known as soon as the check fails: the cashier is told in words, the codes stay.
            NuEFTResponse unreached{networkReply, false, terminalUnreachableText(*m_eftUrl)};
            debugLog(unreached.unreachable);
            co_return unreached;
        }
        if (*networkCode != QLatin1String("00"))
            co_return NuEFTResponse{networkReply, false};

        debugLog(QStringLiteral("Make NUEFT Call..."));
        const SoapEnvelopeResult request = buildAuthReq(amount.amountText, m_mid, m_tid);
        // Set before the request goes out: from here on a failure can lead to a reversal, while
        // one before this point leaves authRequest empty and cannot.
        authRequest = request.toXmlString();
        // Read back from the finished text, so the RRN used for matching, for keeping and for a
        // reversal is the one the terminal is sent.
        requestRrn = SoapDocument::parse(*authRequest).text(u"RRN");
        debugLog(QStringLiteral("eftAuthReq: ") + *authRequest);
        // Runs before the send, which gives the callback the chance to store the request first. If
        // it throws, the request is not sent and the failure is handled as any other below.
        if (m_beforeAuthorisation)
            m_beforeAuthorisation(*authRequest, requestRrn);

        // The card gets the full configured time here, unlike the check. The RRN tells the
        // transport which reply is expected; the HTTP transport ignores it.
        const SoapExchange exchange = co_await m_client->exchange(*authRequest, m_eftTimeout, requestRrn);
        // The throw skips the uses of m_client below; the catch turns it into a document, which
        // the next test of self returns as not approved.
        if (!self)
            throw StateError(QStringLiteral("The card-terminal client went while the reply was awaited."));
        if (!exchange.httpStatus) {
            debugLog(QStringLiteral("API call status: ") + exchange.body);
            SoapDocument::parse(exchange.body);
            m_client->close();
            reply = exchange.body;
        } else {
            debugLog(QStringLiteral("API call status: ") + QString::number(*exchange.httpStatus));
            if (*exchange.httpStatus == 200) {
                SoapDocument::parse(exchange.body);
                debugLog(QStringLiteral("Received Auth Response XML:"));
                debugLog(exchange.body);
                reply = exchange.body;
            } else {
                debugLog(QStringLiteral("HTTP Error: ") + QString::number(*exchange.httpStatus) +
                         QStringLiteral(", Response: ") + exchange.body);
                reply = soapErrorDocument(SoapFailure::httpStatus, *exchange.httpStatus);
            }
        }
    } catch (...) {
        reply = failureDocument(std::current_exception());
    }

    // Repeated after the try because everything below uses members, the settings store or the
    // services.
    if (!self)
        co_return NuEFTResponse{reply, false};

    // A reply without a response code cannot approve: it counts as the unexpected-error document.
    std::optional<QString> code = SoapDocument::parse(reply).value(u"ResponseCode");
    if (!code) {
        debugLog(QStringLiteral("The authorisation reply has no ResponseCode."));
        reply = soapErrorDocument(SoapFailure::unexpected);
        // Read again from the replacement document, which has to carry a ResponseCode because code
        // is dereferenced below.
        code = SoapDocument::parse(reply).value(u"ResponseCode");
    }

    const GeneralSettingBloc &settings = store<GeneralSettingBloc>();
    // The settings decide what counts as approved, not a fixed code. This list is tested first, so
    // a code that stands in both lists is an approval and is not reversed.
    if (codeList(firstSettingValue(settings, terminal_setting::kAuthApproveCodes)).contains(*code)) {
        // The terminal's own RRN is preferred; a reply that lacks it or has it empty is kept under
        // the RRN of the request.
        const QString rrn = SoapDocument::parse(reply).value(u"RRN").value_or(requestRrn);
        keepApproved(rrn.isEmpty() ? requestRrn : rrn, reply);
        co_return NuEFTResponse{reply, true};
    }
    // Error documents are judged here too: a reply that came too late is reversed if its code is
    // in the list. The source is the request, since there may be no real reply to build from. The
    // result does not wait for the advice to be queued.
    if (authRequest &&
        codeList(firstSettingValue(settings, terminal_setting::kAuthReverseCodes)).contains(*code))
        fireAndForget(buildAdviseReqAndSaf(services(), AdvType::reverse, *authRequest, *code, requestRrn,
                                           now()));
    co_return NuEFTResponse{reply, false};
}

QCoro::Task<> NUEFTBloc::nueftAdv(AdvType type) {
    // A copy: an authorisation may be approved while the advices are queued.
    const std::vector<std::pair<QString, QString>> approved = m_approved;
    // Services and clock are copied as well, so each advice is built from local values after the
    // waits.
    const StoreServices saved = services();
    const std::function<QDateTime()> clock = m_clock;
    for (const auto &[rrn, reply] : approved) {
        debugLog(QStringLiteral("Sending ") + advTypeName(type) + QStringLiteral(" for RRN [") + rrn +
                 QLatin1Char(']'));
        const QDateTime built = clock ? clock() : QDateTime::currentDateTime();
        co_await buildAdviseReqAndSaf(saved, type, reply, std::nullopt, rrn, built);
        // A reversed authorisation is settled: no later finalise may cover it.
        if (type == AdvType::reverse) {
            const QString settled = rrn;
            // Matched by RRN and not by position, because m_approved may have grown during the
            // wait. Finalised entries are left in it.
            std::erase_if(m_approved, [&settled](const auto &held) { return held.first == settled; });
        }
    }
}

// Takes its arguments by value because callers may let it run on without awaiting it. Failures end
// in the log and do not reach the caller, so settle in the approval advices looks into the queue
// itself to learn whether the advice was written.
QCoro::Task<> buildAdviseReqAndSaf(StoreServices services, AdvType type, QString source,
                                   std::optional<QString> responseCode, QString fallbackRrn,
                                   QDateTime now, QString adviceGuid) {
    try {
        const SoapDocument document = SoapDocument::parse(source);
        SoapEnvelopeResult advise = buildAdviseReq(type, document, responseCode, now);
        // Points into the advice's own tree, so the fallback has to be filled in before the text
        // is made. An RRN already present is kept; a missing element is not added.
        XmlElement *rrn = nueft_bloc_detail::findXmlElement(advise.document, QStringLiteral("RRN"));
        if (rrn && rrn->text.isEmpty())
            rrn->text = fallbackRrn;
        const QString xml = advise.toXmlString();
        debugLog(QStringLiteral("Generated Advise Request XML:"));
        debugLog(xml);
        // A block of its own in this frame, which keeps it alive until addToSaf has finished.
        NUEFTSafBlock saf(services);
        // Both ids come from the source document, so the advice is filed under the merchant and
        // terminal of the authorisation even if the settings have changed since.
        const auto merchantId = document.text(u"MerchantID");
        const auto terminalId = document.text(u"TerminalID");
        co_await saf.addToSaf(xml, merchantId, terminalId, adviceGuid);
        debugLog(QStringLiteral("Advise Request added to SAF with RRN: ") + (rrn ? rrn->text : QString()));
    } catch (...) {
        debugLog(QStringLiteral("Error processing Auth Response or building Advise Request: ") +
                 errorText(std::current_exception()));
    }
}

} // namespace vantro
