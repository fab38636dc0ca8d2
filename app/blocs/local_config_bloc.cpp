/*
 * Reads and writes the till's own record, the first one in localConfigBox: whether the back end is
 * reachable, the numbers given and reserved, the boxes that need a whole fetch, and the writes the
 * back end refused. The lists are kept as text entries and rewritten whole through changeAndWrite,
 * which makes the record when there is none and puts the old fields back when a save fails. The
 * online flag goes through setOnline instead, which needs an existing record and logs its
 * failures. Refusals are also looked up in an index in memory, which storeRefusals drops at each
 * write.
 */
#include "blocs/local_config_bloc.h"

#include "blocs/store_registry.h"
#include "platform/durations.h"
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

// Only a stored record that says offline gives true. With the box closed or empty the state is
// unknown and counts as online, so sends are tried and not held back. isOpen comes first because
// asking a closed box for its length fails.
bool LocalConfigBloc::knownOffline() const {
    if (!m_localConfigBox.isOpen() || m_localConfigBox.isEmpty())
        return false;
    const std::shared_ptr<VLocalConfig> config = m_localConfigBox.valueAt(0);
    return config && !config->isOnline;
}

void LocalConfigBloc::noAnswerFromBackEnd() {
    // With knownOffline already true nothing is written, so a run of unanswered requests saves and
    // notifies once.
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
    // The record is shared, so a change whose save failed would still be visible to its readers.
    // The copy is put back before the error goes on, and the cast limits that to the
    // VLocalConfigFields part.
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
    // "Sale=70" gives 4; "=70" and "Sale" give nothing, because an entry needs a key of at least
    // one character.
    const qsizetype at = entry.indexOf(QLatin1Char('='));
    return at > 0 ? std::optional<qsizetype>(at) : std::nullopt;
}

} // namespace local_config_detail

// For "Sale" the entry "Sale=70" splits at 4 and yields 70, while "Order=90" is passed over.
// Entries whose number can't be read are skipped, several of one kind give the largest, and 0
// means that none is on record.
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

// The stored number only rises: with 70 on record, 69 or 70 returns without a write. A larger one
// replaces the entries of its kind, and entries with no key are dropped on the way. A failed save
// throws to the caller, who must not hand the number out then.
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
    // A QHash has no fixed order; sorting makes equal content give the same stored list.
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

namespace local_config_detail {

// The entry is split again at its first '=' and the key at its first blank, so a path may hold
// neither and a guid no '='.
QString refusalKey(const QString &path, const QString &guid) {
    return path + QLatin1Char(' ') + guid;
}

QString refusalEntry(const LocalConfigBloc::Refusal &refusal) {
    QString reason = refusal.reason;
    reason.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return refusalKey(refusal.path, refusal.guid) + QLatin1Char('=') + QString::number(refusal.status) +
           QLatin1Char('\t') + refusal.at.toUTC().toString(Qt::ISODateWithMs) + QLatin1Char('\t') + reason;
}

// Takes "/settings g1=422", a tab, the time, a tab and "Bad value" apart: the '=' is at 12 and the
// blank at 9, which gives the path "/settings", the guid "g1", the status 422 and the reason. With
// no key, no blank or fewer than three parts the entry gives nothing; a status that is no number
// becomes 0.
std::optional<LocalConfigBloc::Refusal> refusalFromEntry(const QString &entry) {
    const std::optional<qsizetype> at = separatorOf(entry);
    if (!at)
        return std::nullopt;
    const QString key = entry.left(*at);
    const qsizetype blank = key.indexOf(QLatin1Char(' '));
    const QStringList parts = entry.mid(*at + 1).split(QLatin1Char('\t'));
    if (blank <= 0 || parts.size() < 3)
        return std::nullopt;
    LocalConfigBloc::Refusal refusal;
    refusal.path = key.left(blank);
    refusal.guid = key.mid(blank + 1);
    refusal.status = parts[0].toInt();
    refusal.at = QDateTime::fromString(parts[1], Qt::ISODateWithMs);
    refusal.reason = parts.mid(2).join(QLatin1Char(' '));
    return refusal;
}

} // namespace local_config_detail

std::vector<LocalConfigBloc::Refusal> LocalConfigBloc::refusals() const {
    std::vector<Refusal> out;
    if (!m_localConfigBox.isOpen())
        return out;
    const std::shared_ptr<VLocalConfig> record = config();
    for (const QString &entry : record ? record->refusals.value_or(QStringList()) : QStringList())
        if (std::optional<Refusal> refusal = local_config_detail::refusalFromEntry(entry))
            out.push_back(std::move(*refusal));
    return out;
}

// The index is built from the stored entries at the first question and kept until storeRefusals
// drops it, so any other way of changing the refusals must reset m_refusals too.
std::optional<LocalConfigBloc::Refusal> LocalConfigBloc::refusalOf(const QString &path, const QString &guid) const {
    if (!m_refusals) {
        QHash<QString, Refusal> byKey;
        for (Refusal &refusal : refusals())
            byKey.insert(local_config_detail::refusalKey(refusal.path, refusal.guid), std::move(refusal));
        m_refusals = std::move(byKey);
    }
    const auto found = m_refusals->constFind(local_config_detail::refusalKey(path, guid));
    if (found == m_refusals->constEnd())
        return std::nullopt;
    return *found;
}

bool LocalConfigBloc::refusalWaits(const QString &path, const QString &guid) const {
    if (guid.isEmpty())
        return false;
    const std::optional<Refusal> refusal = refusalOf(path, guid);
    if (!refusal)
        return false;
    const qint64 since = refusal->at.isValid() ? refusal->at.msecsTo(QDateTime::currentDateTimeUtc()) : 0;
    // A clock set back counts as just refused.
    return since < 0 || since < scaledMs(durations().unsentRetryMaxMs);
}

void LocalConfigBloc::storeRefusals(const QStringList &entries) {
    m_refusals.reset();
    try {
        changeAndWrite([&](VLocalConfig &record) {
            record.refusals = entries.isEmpty() ? std::nullopt : std::optional<QStringList>(entries);
        });
    } catch (...) {
        logFailure(QStringLiteral("Error storing a refused write: "), std::current_exception());
    }
    // Dropped a second time, because an index built while the write ran could show entries that a
    // failed save has rolled back.
    m_refusals.reset();
    Q_EMIT refusalsChanged();
}

void LocalConfigBloc::noteRefused(Refusal refusal) {
    if (!m_localConfigBox.isOpen() || refusal.guid.isEmpty())
        return;
    if (!refusal.at.isValid())
        refusal.at = QDateTime::currentDateTimeUtc();
    const QString key = local_config_detail::refusalKey(refusal.path, refusal.guid);
    QStringList entries;
    // The other refusals are written out again and the new one goes last, so a path and guid keep
    // one entry, the latest. Entries that refusals() can't parse are left out of the rewritten
    // list.
    for (const Refusal &stored : refusals())
        if (local_config_detail::refusalKey(stored.path, stored.guid) != key)
            entries.append(local_config_detail::refusalEntry(stored));
    entries.append(local_config_detail::refusalEntry(refusal));
    storeRefusals(entries);
}

void LocalConfigBloc::clearRefusal(const QString &path, const QString &guid) {
    if (!m_localConfigBox.isOpen() || !refusalOf(path, guid))
        return;
    const QString key = local_config_detail::refusalKey(path, guid);
    QStringList entries;
    for (const Refusal &stored : refusals())
        if (local_config_detail::refusalKey(stored.path, stored.guid) != key)
            entries.append(local_config_detail::refusalEntry(stored));
    storeRefusals(entries);
}

void requireBackEnd(StoreRegistry &registry, const QString &what) {
    // A till without a config record passes, as knownOffline is false then. The throw comes before
    // a request is made, so no time limit is waited out.
    if (registry.get<LocalConfigBloc>().knownOffline())
        throw NetworkError(QStringLiteral("Device offline: ") + what + QStringLiteral(" waits for the next upload"));
}

} // namespace vantro
