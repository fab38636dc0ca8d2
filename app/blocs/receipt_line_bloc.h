// The header and footer lines of receipts: the receipt settings make and send them, the
// synchronisation brings the site's lines from the back end, the printouts read the box.
#pragma once

#include "blocs/bloc.h"
#include "models/company.h"
#include "models/receipt_line.h"
#include "models/site.h"

namespace vantro {

class ReceiptLineBloc : public Bloc {
    Q_OBJECT
public:
    explicit ReceiptLineBloc(const StoreServices &services);

    db::Box<ReceiptLine> receiptLineBox() const { return m_receiptLineBox; }

    // Gives the line a new guid, the signed-in company and site and `top`, stamps updatedAt, adds it
    // and notifies. Without a signed-in company or site nothing is stored ("Error creating
    // receiptLine: ").
    QCoro::Task<> createReceiptLine(std::shared_ptr<ReceiptLine> line, qint64 top);

    // POST / PATCH /receiptlines; absent values are left out of the form. While the till knows that
    // the back end is away nothing is sent (the DELETE gives false). A created line is stamped
    // (updateSync); an update changes nothing locally. No answer: fails to the caller.
    QCoro::Task<> insertReceiptLineTransporter(std::shared_ptr<ReceiptLine> line);
    QCoro::Task<> updateReceiptLineTransporter(std::shared_ptr<ReceiptLine> line);
    // DELETE /receiptlines with the line's guid, so that no other till keeps printing a removed
    // line. Once the back end has accepted it (200) the line leaves the box and true is given; any
    // other status is logged and leaves the line for the next try. No answer: fails to the caller.
    QCoro::Task<bool> deleteReceiptLineTransporter(std::shared_ptr<ReceiptLine> line);

    // Stamps createdAt when it is still empty, saves and notifies.
    QCoro::Task<> updateSync(std::shared_ptr<ReceiptLine> line);

    // Adds a fetched line; listeners are not told.
    QCoro::Task<> createReceiptLineFromDB(std::shared_ptr<ReceiptLine> line);

    // Overwrites the five fetched fields of the local line (index, active and the stamps stay) and
    // starts saving it; listeners are not told.
    QCoro::Task<> updateReceiptLineFromDB(std::optional<QString> cguid, std::optional<QString> content,
                                          std::optional<QString> guid, std::shared_ptr<ReceiptLine> line,
                                          std::optional<QString> sguid, std::optional<qint64> top);

private:
    // True (logged) while the till knows that the back end is away: the transporters then send
    // nothing and the line, stored already, waits for the upload pass (an edit of a line the back
    // end holds is not kept track of, and goes with the next save of the lines).
    bool backEndKnownAway() const;

    db::Box<ReceiptLine> m_receiptLineBox;
    db::Box<Company> m_companyBox;
    db::Box<Site> m_siteBox;
};

} // namespace vantro
