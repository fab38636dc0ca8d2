/*
 * Stores each change of a setting in the till's box first and then tries to pass it to the back
 * end, so a failed send leaves the new value stored. The upserts and the removal write the record
 * and, unless the till knows that it is offline, await the matching transporter. A transporter
 * claims the record, copies its fields, sends the request and marks the record synced when it is
 * still the same afterwards. Whatever stays unsynced can go out later through sendUnsynced, which
 * picks the request from active and isUploaded. Lookups by key use an index that recordsOf
 * rebuilds when the box's change count has moved.
 */
#include "blocs/general_setting_bloc.h"

#include "blocs/local_config_bloc.h"
#include "blocs/send_claim.h"
#include "blocs/store_registry.h"
#include "platform/log.h"

namespace vantro {

namespace {
const QString kSettingsPath = QStringLiteral("/settings");
// recordsOf returns a reference, so the empty answer has to be an object that outlives the call.
const std::vector<std::shared_ptr<GeneralSetting>> kNoSettings;

// Both forms share this one list of field names and members and differ only in what happens to an
// unset field, so a field added here goes into the POST and the PATCH alike.
FormTable<GeneralSetting> settingForm(WhenEmpty rule) {
    return FormTable<GeneralSetting>{std::move(rule),
                                     {
                                         {QStringLiteral("guid"), &GeneralSetting::guid},
                                         {QStringLiteral("cguid"), &GeneralSetting::cguid},
                                         {QStringLiteral("sguid"), &GeneralSetting::sguid},
                                         {QStringLiteral("setting"), &GeneralSetting::setting},
                                         {QStringLiteral("value"), &GeneralSetting::value},
                                         {QStringLiteral("active"), &GeneralSetting::active},
                                         {QStringLiteral("created_at"), &GeneralSetting::createdAt},
                                     }};
}

// The POST leaves out what is not set, so a new setting goes without created_at.
const FormTable<GeneralSetting> &settingCreateForm() {
    static const FormTable<GeneralSetting> form = settingForm(WhenEmpty::leaveOut());
    return form;
}

const FormTable<GeneralSetting> &settingUpdateForm() {
    static const FormTable<GeneralSetting> form = settingForm(WhenEmpty::sendNull());
    return form;
}
} // namespace

GeneralSettingBloc::GeneralSettingBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_generalSettingBox(lookUpBox<GeneralSetting>(QStringLiteral("generalSettingBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox"))) {
    notifyListeners();
}

// The returned reference points into m_byKey or at kNoSettings and holds only until the next
// rebuild, so callers finish with it before they suspend or write to the box.
const GeneralSettingBloc::Records &GeneralSettingBloc::recordsOf(const QString &key) const {
    // length() fails on a closed box, as a scan would.
    if (m_generalSettingBox.isEmpty())
        return kNoSettings;
    const quint64 change = m_generalSettingBox.changeCount();
    if (m_indexedChange != change) {
        m_byKey.clear();
        for (const auto &record : m_generalSettingBox.values())
            if (record && record->setting)
                m_byKey[*record->setting].push_back(record);
        // Noted after the index is filled: if reading the values fails, the old count stays and
        // the next call builds again.
        m_indexedChange = change;
    }
    const auto found = m_byKey.constFind(key);
    return found == m_byKey.cend() ? kNoSettings : *found;
}

std::shared_ptr<GeneralSetting> GeneralSettingBloc::firstOf(const QString &key) const {
    // A record's fields may have been changed in memory without a save: check the key again.
    for (const auto &record : recordsOf(key))
        if (record->setting == key)
            return record;
    return nullptr;
}

// The first active record decides, and the search ends there whatever its value. With three
// records of a key, (active 0, "1"), (active 1, "0") and (active 1, "1"), the first is passed over
// and the second gives false; the third is not looked at.
bool GeneralSettingBloc::isSettingEnabled(const QString &key) const {
    for (const auto &record : recordsOf(key))
        if (record->setting == key && record->active == 1)
            return record->value == QStringLiteral("1");
    return false;
}

std::shared_ptr<GeneralSetting> GeneralSettingBloc::addSetting(const QString &key, const QString &value) {
    auto setting = std::make_shared<GeneralSetting>();
    setting->guid = newGuid();
    setting->cguid = currentCompanyGuid(m_companyBox);
    setting->sguid = currentSiteGuid(m_siteBox);
    setting->setting = key;
    setting->value = value;
    setting->active = 1;
    setting->updatedAt = storeNow();
    m_generalSettingBox.add(setting);
    return setting;
}

// Changes the record in memory only; the caller has to save it. isUploaded is left alone, because
// sendUnsynced needs it to tell an update from a create.
void GeneralSettingBloc::changeSetting(GeneralSetting &setting, const QString &value, qint64 active) {
    setting.value = value;
    setting.active = active;
    setting.isSynced = false;
}

QCoro::Task<> GeneralSettingBloc::upsertGeneralSetting(QString key, QString value) {
    // firstOf also finds a record that was switched off, so setting a removed key again revives
    // that record with active 1 instead of adding a second one.
    if (auto setting = firstOf(key)) {
        setting->setting = key;
        changeSetting(*setting, value, 1);
        startSave(setting);
        if (sendsNow()) {
            try {
                co_await updateGeneralSettingTransporter(setting);
            } catch (...) {
                // The error ends here because the change is already stored and still unsynced, so
                // sendUnsynced can send it later.
                debugLog(QStringLiteral("Error updating on remote database"));
            }
        }
    } else {
        auto created = addSetting(key, value);
        if (sendsNow()) {
            try {
                co_await insertGeneralSettingTransporter(created);
            } catch (...) {
                debugLog(QStringLiteral("Error creating on remote database"));
            }
        }
    }
    notifyListeners();
}

// The list is taken by value, so it lives in the coroutine and the key and value references stay
// valid across the awaits. Entries run one after another: when a key occurs twice, the second
// entry finds the record the first one left and overwrites its value.
QCoro::Task<> GeneralSettingBloc::upsertGeneralSettingsBulk(SettingValues values) {
    if (values.isEmpty())
        co_return;
    for (const auto &[key, value] : values) {
        if (auto setting = firstOf(key)) {
            changeSetting(*setting, value, 1);
            setting->save();
            if (!sendsNow())
                continue;
            try {
                co_await updateGeneralSettingTransporter(setting);
            } catch (...) {
                debugLog(QStringLiteral("Error updating on remote DB for ") + key);
            }
        } else {
            auto created = addSetting(key, value);
            if (!sendsNow())
                continue;
            try {
                co_await insertGeneralSettingTransporter(created);
            } catch (...) {
                debugLog(QStringLiteral("Error creating on remote DB for ") + key);
            }
        }
    }
    notifyListeners();
}

QCoro::Task<> GeneralSettingBloc::removeGeneralSetting(QString key) {
    std::shared_ptr<GeneralSetting> setting;
    try {
        setting = firstOf(key);
        if (!setting)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // The record stays in the box with an empty value and active 0, because its guid is still
        // needed for the DELETE and for a retry.
        changeSetting(*setting, QString(), 0);
        startSave(setting);
    } catch (...) {
        logFailure(QStringLiteral("Error deleting generalSetting: "), std::current_exception());
        co_return;
    }
    if (sendsNow()) {
        try {
            co_await deleteGeneralSettingTransporter(setting);
        } catch (...) {
            debugLog(QStringLiteral("Error deleting on remote database"));
        }
    }
    notifyListeners();
}

bool GeneralSettingBloc::sendsNow() const {
    StoreRegistry *registry = services().registry;
    if (!registry || !registry->get<LocalConfigBloc>().knownOffline())
        return true;
    debugLog(QStringLiteral("Device offline: the setting is stored and goes with the next upload"));
    return false;
}

void GeneralSettingBloc::requireBackEndHere() const {
    if (StoreRegistry *registry = services().registry)
        requireBackEnd(*registry, QStringLiteral("the setting"));
}

QCoro::Task<std::optional<SendsInFlight::Claim>>
GeneralSettingBloc::claimSetting(std::shared_ptr<GeneralSetting> setting, bool create) {
    const QString boxName = QStringLiteral("generalSettingBox");
    auto claiming = claimSend(services().registry, boxName, m_generalSettingBox, std::move(setting),
                              create ? SendOf::create : SendOf::update);
    co_return co_await std::move(claiming);
}

// Compares the key, value and active flag with the copy taken before the request. If "1" was sent
// and the setting was changed to "0" meanwhile, the values differ and the record stays unsynced,
// so that "0" is sent too. `sent` refers to a local of the calling transporter, which therefore
// has to await this call.
QCoro::Task<> GeneralSettingBloc::syncIfUnchanged(std::shared_ptr<GeneralSetting> setting,
                                                  const GeneralSettingFields &sent) {
    // A change made while the request ran is the next send's to mark.
    if (setting->setting != sent.setting || setting->value != sent.value || setting->active != sent.active)
        co_return;
    co_await updateSync(std::move(setting));
}

QCoro::Task<> GeneralSettingBloc::insertGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting) {
    requireBackEndHere();
    // The claim is held until this coroutine ends, so it covers the marking as well as the
    // request. Getting it may mean waiting for another send of the record, which is why the fields
    // are copied and isUploaded is read only after it.
    const std::optional<SendsInFlight::Claim> claim = co_await claimSetting(setting, true);
    if (!claim)
        co_return;
    const GeneralSettingFields sent = *setting;
    // The send this one waited for may have created it: then it is an update.
    if (setting->isUploaded) {
        auto updateFields = settingUpdateForm().fields(*setting);
        const BackEndAnswer answer =
            co_await sendUpdate(kSettingsPath, std::move(updateFields), AnswerLog::statusLine);
        if (answer.success)
            co_await syncIfUnchanged(setting, sent);
        co_return;
    }
    auto fields = settingCreateForm().fields(*setting);
    const BackEndAnswer answer = co_await sendCreate(kSettingsPath, std::move(fields), AnswerLog::statusLine);
    // A refusal is logged and not thrown: the caller goes on as after a success, and the record is
    // not marked synced.
    if (answer.success)
        co_await syncIfUnchanged(setting, sent);
    else
        debugLog(QStringLiteral("Error inserting generalSetting in db"));
}

QCoro::Task<> GeneralSettingBloc::updateGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting) {
    requireBackEndHere();
    const std::optional<SendsInFlight::Claim> claim = co_await claimSetting(setting, false);
    if (!claim)
        co_return;
    const GeneralSettingFields sent = *setting;
    auto fields = settingUpdateForm().fields(*setting);
    const BackEndAnswer answer = co_await sendUpdate(kSettingsPath, std::move(fields), AnswerLog::statusLine);
    if (answer.success)
        co_await syncIfUnchanged(setting, sent);
}

QCoro::Task<> GeneralSettingBloc::deleteGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting) {
    requireBackEndHere();
    const std::optional<SendsInFlight::Claim> claim = co_await claimSetting(setting, false);
    if (!claim)
        co_return;
    const GeneralSettingFields sent = *setting;
    auto formBuilder = FormBuilder().add(QStringLiteral("guid"), setting->guid);
    const BackEndAnswer answer =
        co_await sendDelete(kSettingsPath, std::move(formBuilder), DeleteSuccess::only200,
                            DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success) {
        debugLog(QStringLiteral("Error deleting generalSetting"));
        co_return;
    }
    // Marked without a word: the switching off tells the listeners once, when it is done.
    if (setting->value != sent.value || setting->active != sent.active)
        co_return;
    // Only isSynced is set. A failed save is logged and goes no further, since the back end has
    // already accepted the deletion.
    try {
        setting->isSynced = true;
        setting->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating generalSetting after cloud sync: "),
                   std::current_exception());
    }
}

QCoro::Task<> GeneralSettingBloc::updateSync(std::shared_ptr<GeneralSetting> setting) {
    const QString prefix = QStringLiteral("Error updating generalSetting after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndFirstCreatedAt>(setting, prefix);
}

bool GeneralSettingBloc::isUnsent(const GeneralSetting &setting) {
    return !setting.isSynced && (setting.active == 1 || setting.isUploaded);
}

QCoro::Task<> GeneralSettingBloc::sendUnsynced(std::shared_ptr<GeneralSetting> setting) {
    if (setting->isSynced)
        co_return;
    if (setting->active == 1) {
        if (setting->isUploaded)
            co_await updateGeneralSettingTransporter(std::move(setting));
        else
            co_await insertGeneralSettingTransporter(std::move(setting));
    } else if (setting->isUploaded) {
        co_await deleteGeneralSettingTransporter(std::move(setting));
        // The delete transporter marks the record without notifying, so it is done here. This also
        // runs after a refused DELETE, which returns normally, while a missing answer throws past
        // it.
        notifyListeners();
    } else {
        // Off, and the back end never had it: nothing to tell it.
        setting->isSynced = true;
        setting->save();
        notifyListeners();
    }
}

bool GeneralSettingBloc::unsavedNow(const GeneralSetting &setting) const {
    if (!isUnsent(setting))
        return false;
    StoreRegistry *registry = services().registry;
    return !registry ||
           !registry->sendsInFlight().contains(inFlightKey(QStringLiteral("generalSettingBox"), setting));
}

bool GeneralSettingBloc::hasUnsavedSettings() const {
    // Goes through the whole box and not the index, since a record that is not the first of its
    // key, or has no key, counts too.
    for (const auto &setting : m_generalSettingBox.values())
        if (setting && unsavedNow(*setting))
            return true;
    return false;
}

bool GeneralSettingBloc::isUnsaved(const QString &key) const {
    const auto setting = firstOf(key);
    return setting && unsavedNow(*setting);
}

QCoro::Task<> GeneralSettingBloc::createGeneralSettingFromDB(std::shared_ptr<GeneralSetting> setting) {
    try {
        m_generalSettingBox.add(std::move(setting));
    } catch (...) {
        logFailure(QStringLiteral("Error creating generalSetting from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> GeneralSettingBloc::updateGeneralSettingFromDB(
    std::shared_ptr<GeneralSetting> setting, std::optional<QString> guid, std::optional<QString> cguid,
    std::optional<QString> sguid, std::optional<QString> key, std::optional<QString> value) {
    try {
        if (!setting)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Each field is overwritten even when the argument is empty, so a missing value clears the
        // stored one. Once the key changes here, the index may still list the record under the old
        // key; the key check in firstOf and isSettingEnabled skips it there.
        setting->guid = std::move(guid);
        setting->cguid = std::move(cguid);
        setting->sguid = std::move(sguid);
        setting->setting = std::move(key);
        setting->value = std::move(value);
        startSave(setting);
    } catch (...) {
        logFailure(QStringLiteral("Error updating generalSetting from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
