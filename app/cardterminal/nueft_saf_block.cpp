#include "cardterminal/nueft_saf_block.h"

#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "cardterminal/soap_reply.h"
#include "cardterminal/soap_transport.h"
#include "cardterminal/terminal_settings.h"
#include "net/text_form.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace vantro {

namespace nueft_saf_detail {

// The one periodic task of the program and the one pass that may run at a time.
struct SafTaskState {
    QTimer *timer = nullptr;
    NUEFTSafBlock *owner = nullptr;
    bool passRunning = false;
};

SafTaskState &safTaskState() {
    static SafTaskState state;
    return state;
}

// Marks a pass as running for as long as it lives, however the pass ends.
class PassMark {
public:
    PassMark() { safTaskState().passRunning = true; }
    ~PassMark() { safTaskState().passRunning = false; }
    PassMark(const PassMark &) = delete;
    PassMark &operator=(const PassMark &) = delete;
};

QString safKeyText(const db::Key &key) {
    if (const quint32 *number = std::get_if<quint32>(&key))
        return QString::number(*number);
    return std::get<QString>(key);
}

QString safFieldMapText(const FormFields &fields) {
    QStringList pairs;
    for (const auto &[key, value] : fields)
        pairs.append(key + QStringLiteral(": ") + value);
    return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The remove write of an accepted advice runs on after the pass; its failure is only logged, and
// the cleared sync flags bring the deletedAt to the back end with the next upload pass.
QCoro::Task<> sendSafRemoval(QPointer<NUEFTSafBlock> saf, std::shared_ptr<Advise> advise) {
    try {
        if (saf)
            co_await saf->toSafTransporter(advise, SafAction::remove);
    } catch (...) {
        debugLog(QStringLiteral("Error sending the done advise to the back end: ") +
                 errorText(std::current_exception()));
    }
}

} // namespace nueft_saf_detail

using nueft_saf_detail::safTaskState;

SafTaskTimings &safTaskTimings() {
    static SafTaskTimings timings;
    return timings;
}

NUEFTSafBlock::NUEFTSafBlock(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient) {
    debugLog(QStringLiteral("SafTask init called..."));
    m_adviseBox = lookUpBox<Advise>(QStringLiteral("adviseBox"));
    m_companyBox = lookUpBox<Company>(QStringLiteral("companyBox"));
    m_siteBox = lookUpBox<Site>(QStringLiteral("siteBox"));
    notifyListeners();
}

NUEFTSafBlock::~NUEFTSafBlock() {
    if (safTaskState().owner == this)
        stopPrintingMap();
}

QCoro::Task<> NUEFTSafBlock::addToSaf(QString xml, QString merchantId, QString terminalId, QString guid) {
    auto advise = std::make_shared<Advise>();
    advise->guid = guid.isEmpty() ? newGuid() : guid;
    advise->cguid = currentCompanyGuid(m_companyBox);
    advise->sguid = currentSiteGuid(m_siteBox);
    advise->mid = std::move(merchantId);
    advise->tid = std::move(terminalId);
    advise->xml = std::move(xml);
    // Stamped as it is queued, as every record the till makes: the back end may hold the add for
    // long, and every later write carries this stamp unchanged.
    advise->createdAt = storeNow();
    // On disk before anything is sent: from here on the advice cannot be lost.
    m_adviseBox.add(advise);
    notifyListeners();
    // Known offline, the back end's copy goes with the next upload pass: the sale that queues
    // the advice does not wait for it.
    if (services().registry && store<LocalConfigBloc>().knownOffline()) {
        debugLog(QStringLiteral("Device offline: the advice waits for the next upload"));
        co_return;
    }
    co_await toSafTransporter(advise, SafAction::add);
}

QCoro::Task<> NUEFTSafBlock::toSafTransporter(std::shared_ptr<Advise> advise, SafAction action) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), advise->guid, WhenEmpty::leaveOutMissing());
    form.add(QStringLiteral("cguid"), advise->cguid, WhenEmpty::leaveOutMissing());
    form.add(QStringLiteral("sguid"), advise->sguid, WhenEmpty::leaveOutMissing());
    // A sync is the retry of a write that did not get through: it carries the whole advice.
    if (action == SafAction::add || action == SafAction::sync) {
        form.add(QStringLiteral("xml"), advise->xml);
    }
    if (action == SafAction::remove || action == SafAction::sync)
        form.add(QStringLiteral("deletedAt"), advise->deletedAt, WhenEmpty::leaveOutMissing());
    const FormFields fields = form.fields();
    debugLog(nueft_saf_detail::safFieldMapText(fields));

    const bool carriesDone =
        advise->deletedAt && std::any_of(fields.cbegin(), fields.cend(), [](const auto &field) {
            return field.first == QLatin1String("deletedAt");
        });

    const QString path = QStringLiteral("/advises");
    const BackEndAnswer answer = co_await sendCreate(path, fields);
    if (!answer.success)
        co_return;
    co_await updateAdviseSync(advise, action);
    // Done while this write was under way: the back end has not heard of it yet, so the advice
    // stays unsynced and the upload pass sends it again.
    if (advise->deletedAt && !carriesDone) {
        advise->isSynced = false;
        advise->isUploaded = false;
        try {
            advise->save();
        } catch (...) {
            logFailure(QStringLiteral("Error updating advise after cloud sync: "), std::current_exception());
        }
    }
}

void NUEFTSafBlock::startSync(std::shared_ptr<Advise> advise) {
    const QString guid = advise->guid.value_or(QString());
    if (m_syncing.contains(guid))
        return;
    m_syncing.insert(guid);
    fireAndForget(runSync(std::move(advise), guid));
}

QCoro::Task<> NUEFTSafBlock::runSync(std::shared_ptr<Advise> advise, QString guid) {
    QPointer<NUEFTSafBlock> self(this);
    try {
        co_await toSafTransporter(advise, SafAction::sync);
    } catch (...) {
        debugLog(QStringLiteral("Error syncing advise: ") + errorText(std::current_exception()));
    }
    if (self)
        m_syncing.remove(guid);
}

QCoro::Task<> NUEFTSafBlock::updateAdviseSync(std::shared_ptr<Advise> advise, SafAction) {
    advise->isUploaded = true;
    advise->isSynced = true;
    try {
        // The createdAt stays the one stamped when the advice was queued.
        advise->updatedAt = storeNow();
        advise->save();
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating advise after cloud sync: "), std::current_exception());
    }
    co_return;
}

bool NUEFTSafBlock::isSafTaskActive() {
    return safTaskState().timer && safTaskState().timer->isActive();
}

void NUEFTSafBlock::startSafTask() {
    auto &state = safTaskState();
    if (isSafTaskActive()) {
        debugLog(QStringLiteral("SafTask Timer is already active. Not starting a new one."));
        return;
    }
    debugLog(QStringLiteral("SafTask: Starting map printing every 10 seconds..."));
    delete state.timer;
    state.timer = new QTimer;
    state.owner = this;
    QObject::connect(state.timer, &QTimer::timeout, this, [this] { fireAndForget(sendSaf()); });
    state.timer->start(safTaskTimings().periodMs);
}

void NUEFTSafBlock::stopPrintingMap() {
    auto &state = safTaskState();
    if (!state.timer)
        return;
    state.timer->stop();
    delete state.timer;
    state.timer = nullptr;
    state.owner = nullptr;
    debugLog(QStringLiteral("SafTask: Stopped map printing."));
}

void NUEFTSafBlock::dispose() {
    stopPrintingMap();
    debugLog(QStringLiteral("SafTask disposed."));
}

QCoro::Task<> NUEFTSafBlock::sendSaf() {
    if (safTaskState().passRunning) {
        debugLog(QStringLiteral("SafTask: the previous pass is still running; this one is skipped."));
        co_return;
    }
    const nueft_saf_detail::PassMark running;
    co_await runPass();
}

QCoro::Task<> NUEFTSafBlock::runPass() {
    QPointer<NUEFTSafBlock> self(this);
    const db::Box<Advise> box = m_adviseBox;
    std::vector<db::Key> keys;
    QString eftUrl;
    QStringList approvedCodes;
    std::optional<QString> clientType;
    int eftTimeout = 0;
    try {
        if (box.isEmpty()) {
            debugLog(QStringLiteral("SafTask: SAF is empty."));
            co_return;
        }
        keys = box.keys();
        debugLog(QStringLiteral("SafTask: SAF has items: ") + QString::number(keys.size()));
        // The pass's own copies: another instance's pass or the client may read them meanwhile.
        const GeneralSettingBloc &settings = store<GeneralSettingBloc>();
        eftUrl = firstSettingValue(settings, terminal_setting::kUrl).value_or(QString());
        approvedCodes = codeList(firstSettingValue(settings, terminal_setting::kAdvApproveCodes));
        clientType = firstSettingValue(settings, terminal_setting::kClientType);
        eftTimeout = terminalTimeoutMs(firstSettingValue(settings, terminal_setting::kTimeout));
    } catch (...) {
        logFailure(QStringLiteral("SafTask: the pass could not start: "), std::current_exception());
        co_return;
    }
    if (eftUrl.isEmpty()) {
        debugLog(QStringLiteral("ERROR: SAF EFT URL is not configured."));
        co_return;
    }

    const bool webSocket = isWebSocketClientType(clientType);
    const std::unique_ptr<SoapTransport> client = createSoapTransport(clientType, eftUrl);
    for (const db::Key &key : keys) {
        if (!self)
            co_return;
        try {
            const std::shared_ptr<Advise> advise = box.get(key);
            if (!advise)
                continue;
            if (advise->deletedAt) {
                debugLog(QStringLiteral("Advise already sent"));
                continue;
            }
            debugLog(QStringLiteral("AdvReq: ") + advise->xml);
            const QString adviseRrn = SoapDocument::parse(advise->xml).text(u"RRN");
            if (webSocket && client->isClosed()) {
                debugLog(QStringLiteral("Saf Reconnecting to ") + eftUrl);
                client->reconnect();
            }
            const SoapExchange exchange = co_await client->exchange(advise->xml, eftTimeout, adviseRrn);
            debugLog((webSocket ? QStringLiteral("API call status: ") : QStringLiteral("eftAdvRes: ")) +
                     exchange.body);
            if (!self)
                co_return;

            const SoapDocument reply = SoapDocument::parse(exchange.body);
            const std::optional<QString> code = reply.value(u"ResponseCode");
            const std::optional<QString> rrn = reply.value(u"RRN");
            if (!code || !rrn)
                throw FormatError(QStringLiteral("The advice reply has no ") +
                                  (code ? QStringLiteral("RRN") : QStringLiteral("ResponseCode")));
            if (approvedCodes.contains(*code) && *rrn == adviseRrn) {
                debugLog(QStringLiteral("Advice Approved with response code [") + *code +
                         QStringLiteral("] for RRN [") + *rrn + QLatin1Char(']'));
                advise->deletedAt = storeNow();
                // Not yet at the back end: the upload pass sends it again if the remove fails.
                advise->isSynced = false;
                advise->isUploaded = false;
                advise->save();
                notifyListeners();
                fireAndForget(nueft_saf_detail::sendSafRemoval(self, advise));
            } else {
                debugLog(QStringLiteral("Advice Failed with response code [") + *code +
                         QStringLiteral("] for RRN [") + *rrn + QLatin1Char(']'));
                if (*rrn != adviseRrn)
                    debugLog(QStringLiteral("SafTask: the reply is for RRN [") + *rrn +
                             QStringLiteral("], not for this advice's [") + adviseRrn + QLatin1Char(']'));
            }
        } catch (...) {
            debugLog(QStringLiteral("SAF error processing key [") + nueft_saf_detail::safKeyText(key) +
                     QStringLiteral("]: ") + errorText(std::current_exception()));
        }
    }
    if (webSocket && !client->isClosed())
        client->close();
    debugLog(QStringLiteral("-----------------------------------"));
}

QCoro::Task<> NUEFTSafBlock::createAdviseFromDB(std::shared_ptr<Advise> advise) {
    try {
        m_adviseBox.add(std::move(advise));
    } catch (...) {
        logFailure(QStringLiteral("Error creating advise: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> NUEFTSafBlock::updateAdviseFromDB(std::shared_ptr<Advise> advise,
                                                std::optional<QString> merchantId,
                                                std::optional<qint64> status,
                                                std::optional<QString> terminalId, QString xml) {
    try {
        if (!advise)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        advise->xml = std::move(xml);
        advise->status = status;
        advise->mid = std::move(merchantId);
        advise->tid = std::move(terminalId);
        // A locally done advice whose done marking the back end has not taken yet stays unsynced,
        // so that the upload pass still sends its deletedAt.
        if (!advise->deletedAt)
            advise->isSynced = true;
        advise->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating advise from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
