// The prepared data of the two documents of money moved without a sale: the customer account
// payment (a basket of status 5: the amount paid into the account and its reference) and the
// petty-cash pay-out receipt (a basket of status 6: the amount taken out, its reason and who got
// it). The till shows them when it has no receipt printer to print them on.
#pragma once

#include "pdfs/document_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

struct BasketFields;

struct AccountPaymentDTO {
    QString basketGuid;
    QString documentNumber;
    QString siteName = QStringLiteral("Unknown Store");
    std::optional<QByteArray> logoBytes;
    QString companyName = QStringLiteral("Unknown Company");
    QString siteAddress; // parts joined by two blanks
    QString siteEmail;
    QString sitePhoneNumber;
    QString siteTaxNumber;
    QString siteRegistrationNumber;
    QDateTime saleDate;
    QString cashierName;
    QString customerName;
    QString customerFullName = QStringLiteral(" ");    // first name, a blank, last name
    QString reference;                                 // the basket's note
    double amount = 0;                                 // the basket's incl
    QString paymentMethod = QStringLiteral("Unknown"); // the tender type of the first tender
    // Every tender stored for the basket, in store order; the store's records, only read.
    RecordList<const Tender> tenders;
};

struct PayoutReceiptDTO {
    QString basketGuid;
    QString documentNumber;
    QString siteName = QStringLiteral("Unknown Store");
    std::optional<QByteArray> logoBytes;
    QDateTime saleDate;
    QString cashierName;
    QString reason;    // the basket's note
    QString paidOutTo; // first name, a blank, last name; empty without a recipient's name
    double amount = 0; // the basket's incl
};

// The site is looked up first and its logo fetched (any failure leaves the logo out); the company,
// cashier, customer, tenders and the first tender's type follow. Missing records give the
// fallbacks above; a failing source fails the task.
QCoro::Task<AccountPaymentDTO> prepareAccountPaymentData(BasketFields basket, DocumentStores stores);

// Reads the site (and its logo), the cashier and the recipient (a customer or a supplier).
QCoro::Task<PayoutReceiptDTO> preparePayOutReceiptData(BasketFields basket, DocumentStores stores);

} // namespace vantro
