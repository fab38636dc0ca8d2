// The advice store-and-forward queue: every advice the till owes the card terminal is stored in
// adviseBox, copied to the back end at once, and sent to the terminal by one periodic task until the
// terminal accepts it (a reply code on the "nueft_adv_approve_codes" list that carries the advice's
// own RRN). An accepted advice is done: its deletedAt is set, locally and at the back end, and it
// stays in the box and is never sent again.
//
// No advice may be lost or sent twice, so:
//   - an advice is written to its box before anything is sent anywhere, and its done marking is
//     written before the back end is told;
//   - one pass runs at a time in the whole program: a tick (or a caller) that comes while a pass
//     still waits for a reply is skipped, so two passes never send the same advice;
//   - a reply counts only for the advice whose RRN it carries; a late reply to an earlier advice is
//     a failure of the one under way, which is sent again by the next pass;
//   - marking an advice done clears its sync flags, so that the back end's upload pass sends the
//     deletedAt again when the remove write did not get through.
//
// The periodic task is one for the program, whichever instance started it; it runs passes on that
// instance, which must outlive it (its destructor stops the task). Other instances (the client
// makes one per advice) leave a running task alone.
#pragma once

#include "blocs/bloc.h"
#include "models/advise.h"
#include "models/company.h"
#include "models/site.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

enum class SafAction { add, remove, sync };

// How often the task runs a pass; tests shorten it.
struct SafTaskTimings {
    int periodMs = 10000;
};
SafTaskTimings &safTaskTimings();

class NUEFTSafBlock : public Bloc {
    Q_OBJECT
public:
    explicit NUEFTSafBlock(const StoreServices &services);
    ~NUEFTSafBlock() override;

    db::Box<Advise> adviseBox() const { return m_adviseBox; }

    // Stores a new advice of the signed-in company and site, its createdAt stamped as it is queued
    // (NoElementError when none is signed in; nothing is stored then), and sends it to the back
    // end, unless the till knows that the back end is away (the upload pass sends it then). A
    // back-end call without an answer fails to the caller; the advice stays queued either way.
    // A guid given names the advice (the sale ledger names each approval's one advice ahead).
    QCoro::Task<> addToSaf(QString xml, QString merchantId, QString terminalId, QString guid = {});

    // One back-end write of an advice (POST /advises, form-encoded): the identifiers, then for
    // add and sync the text, for remove and for a done advice's sync the
    // deletedAt. Status 299 or below marks it synced; above, it keeps its flags. No answer:
    // NetworkError to the caller.
    QCoro::Task<> toSafTransporter(std::shared_ptr<Advise> advise, SafAction action);
    // Starts a sync write of the advice without waiting, unless one is under way for it already;
    // a failure is only logged.
    void startSync(std::shared_ptr<Advise> advise);
    // Both flags and updatedAt now (the createdAt stays as queued); saved and notified. Never fails.
    QCoro::Task<> updateAdviseSync(std::shared_ptr<Advise> advise, SafAction action);

    // Starts the periodic task unless it runs already; the first pass comes one period later.
    void startSafTask();
    // Stops the task (whichever instance started it).
    void stopPrintingMap();
    // Stops the task and says so.
    void dispose();
    static bool isSafTaskActive();

    // One pass over the stored advices (what each tick runs). A pass that comes while another is
    // under way is skipped and logged.
    QCoro::Task<> sendSaf();

    // Takes in an advice fetched from the back end. An update overwrites the text, status, mid and
    // tid and marks the advice synced, except one done here (deletedAt set) whose flags stay as
    // they are until the back end has taken its done marking.
    QCoro::Task<> createAdviseFromDB(std::shared_ptr<Advise> advise);
    QCoro::Task<> updateAdviseFromDB(std::shared_ptr<Advise> advise, std::optional<QString> merchantId,
                                     std::optional<qint64> status, std::optional<QString> terminalId,
                                     QString xml);

private:
    QCoro::Task<> runPass();

    QCoro::Task<> runSync(std::shared_ptr<Advise> advise, QString guid);

    QSet<QString> m_syncing; // guids of the advices whose sync write is under way
    db::Box<Advise> m_adviseBox;
    db::Box<Company> m_companyBox;
    db::Box<Site> m_siteBox;
};

} // namespace vantro
