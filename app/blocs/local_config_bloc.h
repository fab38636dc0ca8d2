// The till's one local configuration record and its online flag, which each health check sets.
#pragma once

#include "blocs/bloc.h"
#include "models/local_config.h"

namespace vantro {

class LocalConfigBloc : public Bloc {
    Q_OBJECT
public:
    explicit LocalConfigBloc(const StoreServices &services);

    db::Box<VLocalConfig> localConfigBox() const { return m_localConfigBox; }

    // Adds the record and notifies. Failures are logged ("Error creating localConfig: ").
    QCoro::Task<> createLocalConfig(std::shared_ptr<VLocalConfig> config);

    // Sets isOnline on the first record (in key order), starts saving it and notifies. With no
    // record, logs the no-element error and changes nothing.
    QCoro::Task<> updateConnectionOnline();
    QCoro::Task<> updateConnectionOffline();

private:
    void setOnline(bool online, const QString &failureText);

    db::Box<VLocalConfig> m_localConfigBox;
};

} // namespace vantro
