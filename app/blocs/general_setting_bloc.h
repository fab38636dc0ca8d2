// The general settings of the company's sites: one record per key with a text value and an active
// flag. isSettingEnabled is the flag test the whole application asks, so it answers from an index
// of the box by key, rebuilt only when the box has changed.
//
// The sync flags: isUploaded says that the back end holds the record (a create was accepted, or it
// was fetched), isSynced that it holds the record's current value. Every change on the till clears
// isSynced; a write that gets no answer or is refused leaves it clear, and the upload pass sends the
// setting again (sendUnsynced) until the back end has it. A fetch leaves such a setting as the till
// has it.
#pragma once

#include "blocs/bloc.h"
#include "blocs/sends_in_flight.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/site.h"

#include <QHash>
#include <QList>
#include <utility>
#include <vector>

namespace vantro {

// Keys and values in the order they are to be written.
using SettingValues = QList<std::pair<QString, QString>>;

class GeneralSettingBloc : public Bloc {
    Q_OBJECT
public:
    explicit GeneralSettingBloc(const StoreServices &services);

    db::Box<GeneralSetting> generalSettingBox() const { return m_generalSettingBox; }

    // On when the first record of the key in box order with active 1 holds exactly "1". The
    // record's company and site are not compared.
    bool isSettingEnabled(const QString &key) const;

    // Creates the key's record (new guid, the current company and site, active 1) or changes the
    // first one of the key (value, active 1), sends it and notifies. While the till knows that the
    // back end is away the change is only stored: the upload pass sends it. With no company or site signed
    // in a new key fails to the caller before anything is stored.
    QCoro::Task<> upsertGeneralSetting(QString key, QString value);
    // The same for each entry in order, each write awaited; one notification at the end.
    QCoro::Task<> upsertGeneralSettingsBulk(SettingValues values);
    // Switches the key off (empty value, active 0; the record stays) and deletes it at the back end.
    QCoro::Task<> removeGeneralSetting(QString key);

    // POST, PATCH and DELETE of the setting. An accepted write marks the setting synced when it
    // still holds what was sent (the DELETE's marking tells nobody). No answer, or the till knows
    // that the back end is away (no request then): fails to the caller.
    QCoro::Task<> insertGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting);
    QCoro::Task<> updateGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting);
    QCoro::Task<> deleteGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting);
    // Both flags set, createdAt stamped only when still empty.
    QCoro::Task<> updateSync(std::shared_ptr<GeneralSetting> setting);

    // Whether the back end lacks the setting's current state: unsynced, and either in force or
    // switched off after the back end had it (one it never had and that is off needs nothing).
    static bool isUnsent(const GeneralSetting &setting);
    // The upload pass's send of an unsent setting: created while the back end never had it,
    // updated while in force, deleted once switched off. A switched-off one the back end never had
    // is only marked synced. No answer: fails to the caller.
    QCoro::Task<> sendUnsynced(std::shared_ptr<GeneralSetting> setting);
    // Whether a setting is unsent and no send of it is under way: the settings screen's note.
    bool hasUnsavedSettings() const;
    // The same for the first record of the key.
    bool isUnsaved(const QString &key) const;

    // Fetched-record upserts; neither notifies. The update overwrites the identity, key and value
    // and starts the save; active, the stamps and the flags stay local.
    QCoro::Task<> createGeneralSettingFromDB(std::shared_ptr<GeneralSetting> setting);
    QCoro::Task<> updateGeneralSettingFromDB(std::shared_ptr<GeneralSetting> setting,
                                             std::optional<QString> guid, std::optional<QString> cguid,
                                             std::optional<QString> sguid, std::optional<QString> key,
                                             std::optional<QString> value);

private:
    using Records = std::vector<std::shared_ptr<GeneralSetting>>;

    bool unsavedNow(const GeneralSetting &setting) const;
    // False (logged) while the till knows that the back end is away: a change is stored and left
    // for the next upload instead of waiting out a request's time limit.
    bool sendsNow() const;
    // The same for the sends themselves: fails at once (NetworkError) while the back end is away.
    void requireBackEndHere() const;
    // The key's records in box order.
    const Records &recordsOf(const QString &key) const;
    // The first record of the key whatever its active flag, or none.
    std::shared_ptr<GeneralSetting> firstOf(const QString &key) const;
    // A new record of the key for the current company and site, added to the box.
    std::shared_ptr<GeneralSetting> addSetting(const QString &key, const QString &value);
    // A change made on the till: the value in force, not yet at the back end.
    static void changeSetting(GeneralSetting &setting, const QString &value, qint64 active);
    // The record's claim among the sends in flight; none when the send is not to go.
    QCoro::Task<std::optional<SendsInFlight::Claim>> claimSetting(std::shared_ptr<GeneralSetting> setting,
                                                                  bool create);
    // After an accepted write: synced when the record still holds what was sent.
    QCoro::Task<> syncIfUnchanged(std::shared_ptr<GeneralSetting> setting, const GeneralSettingFields &sent);

    db::Box<GeneralSetting> m_generalSettingBox;
    db::Box<Company> m_companyBox;
    db::Box<Site> m_siteBox;

    mutable QHash<QString, Records> m_byKey;
    mutable std::optional<quint64> m_indexedChange; // the box's change count the index was built at
};

} // namespace vantro
