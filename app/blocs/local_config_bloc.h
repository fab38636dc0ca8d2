// The till's one local configuration record: its online flag, which each health check sets, the
// document numbers the till has handed out (see doc_numbers.h), and the emptied boxes whose kinds
// are to be fetched whole (see retrieval_utility.h).
#pragma once

#include "blocs/bloc.h"
#include "models/local_config.h"

#include <QDateTime>
#include <QHash>
#include <functional>
#include <optional>
#include <vector>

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
    // The back end took a write (or a health check reached it): tells the till's retry of unsent
    // records, which starts again at once when it was waiting after failures.
    void answerFromBackEnd();
    // How many writes the back end has taken in this run.
    quint64 acceptedWrites() const { return m_acceptedWrites; }

    // ---- Document numbers given ----
    // Each write below is in the box before it returns; one that fails throws and leaves the record
    // as it was (a number that could not be recorded is not to be handed out). Without the record,
    // the first write makes it.
    //
    // The highest trailing number the till has given for the kind of document; 0 for none.
    qint64 highestNumberGiven(const QString &kind) const;
    // Raises the kind's mark to `number`; a lower or equal number changes nothing. Never lowers it.
    void noteNumberGiven(const QString &kind, qint64 number);
    // The sale numbers printed for sales still open, by basket guid.
    QHash<QString, QString> reservedSaleNumbers() const;
    // Stores these reservations in place of the stored ones (nothing is written when they are the
    // same).
    void storeReservedSaleNumbers(const QHash<QString, QString> &reserved);

    // ---- Boxes to fetch whole ----
    // The same rules: each write is in the box before it returns, or throws and changes nothing.
    //
    // The boxes noted as emptied whose kind has not been fetched whole since, in the order noted.
    QStringList wholeFetchesDue() const;
    // Adds the boxes not noted yet.
    void noteWholeFetchesDue(const QStringList &boxNames);
    // The box's kind was fetched whole: it is no longer due.
    void wholeFetchDone(const QString &boxName);

    // ---- Writes the back end refused ----
    // A create or update answered with a 4xx status: which record (the write's path and the record's
    // guid), the status, when, and the back end's reason. Kept across restarts until a write of the
    // record is accepted; a refused record is sent again only on the slow schedule
    // (refusalWaits). Writes follow the rules above, except that a refusal that cannot be written is
    // logged, not thrown: the write it describes has ended either way.
    struct Refusal {
        QString path;
        QString guid;
        int status = 0;
        QDateTime at;
        QString reason;
    };
    std::vector<Refusal> refusals() const;
    std::optional<Refusal> refusalOf(const QString &path, const QString &guid) const;
    void noteRefused(Refusal refusal);
    void clearRefusal(const QString &path, const QString &guid);
    // Whether the record's last write was refused less than the slow schedule's interval ago: the
    // upload pass leaves it out and the count of records to send now does not count it.
    bool refusalWaits(const QString &path, const QString &guid) const;

Q_SIGNALS:
    void backEndAnswered();
    // The refusals changed (one noted or cleared).
    void refusalsChanged();

private:
    void setOnline(bool online, const QString &failureText);
    std::shared_ptr<VLocalConfig> config() const;
    // Changes the record (made when there is none) and writes it; a failed write throws and puts
    // the record's fields back.
    void changeAndWrite(const std::function<void(VLocalConfig &)> &change);

    void storeRefusals(const QStringList &entries);

    db::Box<VLocalConfig> m_localConfigBox;
    quint64 m_acceptedWrites = 0;
    // The refusals by "<path> <guid>", read from the record at the first look and kept in step
    // with each write.
    mutable std::optional<QHash<QString, Refusal>> m_refusals;
};

// Throws NetworkError ("Device offline: ...") when the till knows that the back end is away, so
// that a write on the selling path fails at once instead of waiting out its time limit; the
// record it would have sent stays unsynced for the next upload pass.
void requireBackEnd(StoreRegistry &registry, const QString &what);

} // namespace vantro
