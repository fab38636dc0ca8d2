// The till's one local configuration record and its online flag, which each health check sets.
#pragma once

#include "blocs/bloc.h"
#include "models/local_config.h"

namespace vantro {

class StoreRegistry;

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

    // Whether the till knows that the back end is away: the record says offline. A till without
    // the record has not checked yet and counts as online.
    bool knownOffline() const;
    // A write waited out its time limit: the till counts as offline from now on, until a health
    // check reaches the back end again. Nothing happens without the record or when it says
    // offline already.
    void noAnswerFromBackEnd();

private:
    void setOnline(bool online, const QString &failureText);

    db::Box<VLocalConfig> m_localConfigBox;
};

// Throws NetworkError ("Device offline: ...") when the till knows that the back end is away, so
// that a write on the selling path fails at once instead of waiting out its time limit; the
// record it would have sent stays unsynced for the next upload pass.
void requireBackEnd(StoreRegistry &registry, const QString &what);

} // namespace vantro
