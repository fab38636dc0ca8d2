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
    Q_EMIT backEndAnswered();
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

void LocalConfigBloc::answerFromBackEnd() {
    ++m_acceptedWrites;
    Q_EMIT backEndAnswered();
}

std::shared_ptr<VLocalConfig> LocalConfigBloc::config() const {
    return m_localConfigBox.isEmpty() ? nullptr : m_localConfigBox.valueAt(0);
}

void LocalConfigBloc::changeAndWrite(const std::function<void(VLocalConfig &)> &change) {
    std::shared_ptr<VLocalConfig> record = config();
    if (!record) {
        auto made = std::make_shared<VLocalConfig>();
        change(*made);
        m_localConfigBox.add(made);
        return;
    }
    const VLocalConfigFields before = *record;
    change(*record);
    try {
        record->save();
    } catch (...) {
        static_cast<VLocalConfigFields &>(*record) = before;
        throw;
    }
}

namespace local_config_detail {

// "<key>=<value>" entries; the key ends at the first '=' (no kind name nor guid holds one).
std::optional<qsizetype> separatorOf(const QString &entry) {
    const qsizetype at = entry.indexOf(QLatin1Char('='));
    return at > 0 ? std::optional<qsizetype>(at) : std::nullopt;
}

} // namespace local_config_detail

qint64 LocalConfigBloc::highestNumberGiven(const QString &kind) const {
    const std::shared_ptr<VLocalConfig> record = config();
    if (!record || !record->numbersGiven)
        return 0;
    qint64 highest = 0;
    for (const QString &entry : *record->numbersGiven) {
        const auto at = local_config_detail::separatorOf(entry);
        if (!at || QStringView(entry).left(*at) != kind)
            continue;
        bool ok = false;
        const qint64 number = QStringView(entry).mid(*at + 1).toLongLong(&ok);
        if (ok)
            highest = std::max(highest, number);
    }
    return highest;
}

void LocalConfigBloc::noteNumberGiven(const QString &kind, qint64 number) {
    if (number <= highestNumberGiven(kind))
        return;
    changeAndWrite([&](VLocalConfig &record) {
        QStringList entries;
        for (const QString &entry : record.numbersGiven.value_or(QStringList())) {
            const auto at = local_config_detail::separatorOf(entry);
            if (at && QStringView(entry).left(*at) != kind)
                entries.append(entry);
        }
        entries.append(kind + QLatin1Char('=') + QString::number(number));
        record.numbersGiven = std::move(entries);
    });
}

QHash<QString, QString> LocalConfigBloc::reservedSaleNumbers() const {
    QHash<QString, QString> reserved;
    const std::shared_ptr<VLocalConfig> record = config();
    if (!record || !record->reservedSaleNumbers)
        return reserved;
    for (const QString &entry : *record->reservedSaleNumbers)
        if (const auto at = local_config_detail::separatorOf(entry))
            reserved.insert(entry.left(*at), entry.mid(*at + 1));
    return reserved;
}

void LocalConfigBloc::storeReservedSaleNumbers(const QHash<QString, QString> &reserved) {
    if (reserved == reservedSaleNumbers())
        return;
    QStringList entries;
    for (auto it = reserved.constBegin(); it != reserved.constEnd(); ++it)
        entries.append(it.key() + QLatin1Char('=') + it.value());
    entries.sort();
    changeAndWrite([&](VLocalConfig &record) {
        record.reservedSaleNumbers = entries.isEmpty() ? std::nullopt : std::optional<QStringList>(entries);
    });
}

QStringList LocalConfigBloc::wholeFetchesDue() const {
    if (!m_localConfigBox.isOpen())
        return {};
    const std::shared_ptr<VLocalConfig> record = config();
    return record ? record->wholeFetchesDue.value_or(QStringList()) : QStringList();
}

void LocalConfigBloc::noteWholeFetchesDue(const QStringList &boxNames) {
    QStringList due = wholeFetchesDue();
    const qsizetype before = due.size();
    for (const QString &name : boxNames)
        if (!due.contains(name))
            due.append(name);
    if (due.size() == before)
        return;
    changeAndWrite([&](VLocalConfig &record) { record.wholeFetchesDue = due; });
}

void LocalConfigBloc::wholeFetchDone(const QString &boxName) {
    QStringList due = wholeFetchesDue();
    if (due.removeAll(boxName) == 0)
        return;
    changeAndWrite([&](VLocalConfig &record) {
        record.wholeFetchesDue = due.isEmpty() ? std::nullopt : std::optional<QStringList>(due);
    });
}

void requireBackEnd(StoreRegistry &registry, const QString &what) {
    if (registry.get<LocalConfigBloc>().knownOffline())
        throw NetworkError(QStringLiteral("Device offline: ") + what + QStringLiteral(" waits for the next upload"));
}

} // namespace vantro
