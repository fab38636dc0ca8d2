// The prepared data of the document of a declined card-terminal account payment.
#pragma once

#include "pdfs/document_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

struct BasketFields;

struct UnsuccessfulAccountPaymentDTO {
    QString basketGuid;
    QString documentNumber;
    QString siteName = QStringLiteral("Unknown Store");
    QString siteTaxNumber;
    QString siteRegistrationNumber;
    std::optional<QByteArray> logoBytes;
    QString companyName = QStringLiteral("Unknown Company");
    QString siteAddress; // parts joined by two blanks
    QString siteEmail;
    QString sitePhoneNumber;
    QDateTime saleDate;
    QString cashierName;
    QString reference; // the basket's note
    QString customerName;
    QString customerFullName = QStringLiteral(" ");
    // Every tender stored for the basket, in store order; the store's records, only read.
    RecordList<const Tender> tenders;
};

// Works on the basket it is given (the screen removes the stored basket right after starting);
// reads the site, user, company, community and tender sources, and fetches the site's logo after
// the site look-up. Missing records give the fallbacks above.
QCoro::Task<UnsuccessfulAccountPaymentDTO> prepareUnsuccessfulAccountPaymentData(BasketFields basket,
                                                                                 DocumentStores stores);

} // namespace vantro
