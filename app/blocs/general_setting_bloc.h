// The general settings of the company's sites: one record per key with a text value and an active
// flag. isSettingEnabled is the flag test the whole application asks, so it answers from an index
// of the box by key, rebuilt only when the box has changed.
#pragma once

#include "blocs/bloc.h"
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
    // first one of the key (value, active 1), sends it and notifies. With no company or site signed
    // in a new key fails to the caller before anything is stored.
    QCoro::Task<> upsertGeneralSetting(QString key, QString value);
    // The same for each entry in order, each write awaited; one notification at the end.
    QCoro::Task<> upsertGeneralSettingsBulk(SettingValues values);
    // Switches the key off (empty value, active 0; the record stays) and deletes it at the back end.
    QCoro::Task<> removeGeneralSetting(QString key);

    QCoro::Task<> insertGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting);
    QCoro::Task<> updateGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting);
    QCoro::Task<> deleteGeneralSettingTransporter(std::shared_ptr<GeneralSetting> setting);
    // Both flags set, createdAt stamped only when still empty.
    QCoro::Task<> updateSync(std::shared_ptr<GeneralSetting> setting);

    // Fetched-record upserts; neither notifies. The update overwrites the identity, key and value
    // and starts the save; active, the stamps and the flags stay local.
    QCoro::Task<> createGeneralSettingFromDB(std::shared_ptr<GeneralSetting> setting);
    QCoro::Task<> updateGeneralSettingFromDB(std::shared_ptr<GeneralSetting> setting,
                                             std::optional<QString> guid, std::optional<QString> cguid,
                                             std::optional<QString> sguid, std::optional<QString> key,
                                             std::optional<QString> value);

private:
    using Records = std::vector<std::shared_ptr<GeneralSetting>>;

    // The key's records in box order.
    const Records &recordsOf(const QString &key) const;
    // The first record of the key whatever its active flag, or none.
    std::shared_ptr<GeneralSetting> firstOf(const QString &key) const;
    // A new record of the key for the current company and site, added to the box.
    std::shared_ptr<GeneralSetting> addSetting(const QString &key, const QString &value);

    db::Box<GeneralSetting> m_generalSettingBox;
    db::Box<Company> m_companyBox;
    db::Box<Site> m_siteBox;

    mutable QHash<QString, Records> m_byKey;
    mutable std::optional<quint64> m_indexedChange; // the box's change count the index was built at
};

} // namespace vantro
