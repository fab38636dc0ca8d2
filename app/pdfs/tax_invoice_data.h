// The prepared data of the sale documents (tax invoice, pro-forma invoice, quote, delivery note,
// unsuccessful transaction) and of the e-mailed receipt: every text resolved from the stores, with
// fixed fallbacks for missing records, so that the generators only lay out.
#pragma once

#include "pdfs/document_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct BasketFields;
struct BasketLine;
struct Community;
struct Site;
struct SiteFields;
struct User;

// One top-level sale line; the amounts are per unit and unrounded (documents multiply by qty).
struct TaxInvoiceLineDTO {
    QString productName; // "Unknown Product" when the product or its name is missing
    QString sku;
    double qty = 0;
    double discountPercentage = 0;
    double excl = 0; // incl / (line VAT rate / 100 + 1)
    double vat = 0;  // incl - excl
    double incl = 0; // the line's sell
    QString note;

    bool operator==(const TaxInvoiceLineDTO &) const = default;
};

struct TaxInvoiceDTO {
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
    QString note;
    QString customerName;
    QString customerFullName = QStringLiteral(" "); // first name, a blank, last name
    QString customerEmail;
    QString customerNumber;
    QString customerAddress; // empty whenever customerName is
    QString customerTaxReference;
    bool isCustomer = false; // the customer record's type is "0"
    QString balanceAfter = QStringLiteral("0.00");
    QString balanceBefore = QStringLiteral("0.00");
    bool showAccountBalance = false;
    double discount = 0;
    double excl = 0;
    double vat = 0;
    double incl = 0;
    double tenderTotal = 0;
    double tenderChange = 0;
    QStringList headerLines;
    QStringList footerLines;
    std::vector<TaxInvoiceLineDTO> lines;
    // The store's records, shared and only read.
    RecordList<const Tender> tenders;
};

// Builds the data of one sale from the basket and its lines (component lines of composite
// products, those with a parent, are left out). The site is looked up first and its logo fetched
// (fetchImageAsUint8List: any failure leaves the logo out); every other look-up follows the fetch.
// A failing source fails the task; missing records never do.
QCoro::Task<TaxInvoiceDTO> prepareTaxInvoiceData(BasketFields basket, RecordList<BasketLine> lines,
                                                 DocumentStores stores);

// Pieces the preparers of all documents share.
namespace document_data {

// The address rule: address1, then the pairs (address2, address3), (city, states) and
// (countryCode, zip), each pair as "first, second" or whichever of the two is not empty; the parts
// joined by two blanks.
QString joinAddress(const std::optional<QString> &address1, const std::optional<QString> &address2,
                    const std::optional<QString> &address3, const std::optional<QString> &city,
                    const std::optional<QString> &states, const std::optional<QString> &countryCode,
                    const std::optional<QString> &zip);
QString siteAddress(const SiteFields &site);
QString communityAddress(const Community &community);

// First name ("Unknown Cashier" when missing), a blank, surname.
QString cashierName(const User *cashier);
// First name, a blank, last name, each empty when missing: a single blank without a customer.
QString customerFullName(const Community *customer);

// The logo of the site: fetched when it has an image path, nothing otherwise.
QCoro::Task<std::optional<QByteArray>> fetchSiteLogo(std::optional<QString> imagePath);
// The same for a site that may be missing (no site: no logo). The site is read before the call
// returns.
QCoro::Task<std::optional<QByteArray>> fetchLogoOf(const Site *site);

} // namespace document_data

} // namespace vantro
