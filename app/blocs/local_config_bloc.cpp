#include "blocs/local_config_bloc.h"

#include "blocs/store_registry.h"
#include "platform/errors.h"
#include "platform/log.h"

namespace vantro {

LocalConfigBloc::LocalConfigBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_localConfigBox(lookUpBox<VLocalConfig>(QStringLiteral("localConfigBox"))) {}

QCoro::Task<> LocalConfigBloc::createLocalConfig(std::shared_ptr<VLocalConfig> config) {
    try {
        m_localConfigBox.add(std::move(config));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating localConfig: "), std::current_exception());
    }
    co_return;
}

void LocalConfigBloc::setOnline(bool online, const QString &failureText) {
    try {
        if (m_localConfigBox.isEmpty())
            throw NoElementError(QString::fromLatin1(kNoElementText));
        const std::shared_ptr<VLocalConfig> config = m_localConfigBox.valueAt(0);
        if (!config)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        config->isOnline = online;
        startSave(config);
        notifyListeners();
    } catch (...) {
        logFailure(failureText, std::current_exception());
    }
}

QCoro::Task<> LocalConfigBloc::updateConnectionOnline() {
    setOnline(true, QStringLiteral("Error updating localConfig connection online: "));
    co_return;
}

QCoro::Task<> LocalConfigBloc::updateConnectionOffline() {
    setOnline(false, QStringLiteral("Error updating localConfig connection offline: "));
    co_return;
}

bool LocalConfigBloc::knownOffline() const {
    if (!m_localConfigBox.isOpen() || m_localConfigBox.isEmpty())
        return false;
    const std::shared_ptr<VLocalConfig> config = m_localConfigBox.valueAt(0);
    return config && !config->isOnline;
}

void LocalConfigBloc::noAnswerFromBackEnd() {
    if (!m_localConfigBox.isOpen() || m_localConfigBox.isEmpty() || knownOffline())
        return;
    debugLog(QStringLiteral("No answer from the back end. Device offline."));
    setOnline(false, QStringLiteral("Error updating localConfig connection offline: "));
}

void requireBackEnd(StoreRegistry &registry, const QString &what) {
    if (registry.get<LocalConfigBloc>().knownOffline())
        throw NetworkError(QStringLiteral("Device offline: ") + what + QStringLiteral(" waits for the next upload"));
}

} // namespace vantro
