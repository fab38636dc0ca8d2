// A shop's records for the sale document tests: its site and company, a cashier, a customer, a
// supplier, products, tender types, receipt lines and one sale with its lines and tenders. Each
// test changes the lists before it makes the sources.
#pragma once

#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/receipt_line.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "pdfs/document_sources.h"
#include "pdfs/tax_invoice_data.h"
#include "support/async.h"

#include <QDateTime>
#include <QTimeZone>

namespace vantro::test {

// Builds a line of the fixture's own sale: the fixed basketGuid matches SaleFixture::basket. The
// sku is the product guid in capitals, so "p-tea" gives "P-TEA". In the default sale sell is the
// price of one unit with VAT in it, and vat is the VAT within that price.
inline std::shared_ptr<BasketLine> saleLine(const QString &product, double qty, double sell, double vat,
                                            std::optional<QString> parent = std::nullopt) {
    return std::make_shared<BasketLine>(BasketLineFields{.basketGuid = "sale-1",
                                                         .productGuid = product,
                                                         .sku = product.toUpper(),
                                                         .qty = qty,
                                                         .sell = sell,
                                                         .vat = vat,
                                                         .parent = std::move(parent)});
}

// An amount of nullopt makes a tender with no amount, which differs from 0. Pass "tt-cash" or
// "tt-account" as type to match a record in tenderTypes, and another basket guid to tie the tender
// to a different sale.
inline std::shared_ptr<Tender> saleTender(const QString &title, std::optional<double> amount,
                                          const QString &type = {}, const QString &basket = "sale-1") {
    return std::make_shared<Tender>(
        TenderFields{.basketGuid = basket, .tenderTypeGuid = type, .title = title, .amount = amount});
}

// A deleted line gets a fixed deletion time, so it is the same on every run; otherwise deletedAt
// stays unset. active and deleted are independent, so a line can be both active and deleted.
inline std::shared_ptr<ReceiptLine> receiptLine(const QString &content, qint64 top, qint64 active = 1,
                                                bool deleted = false) {
    return std::make_shared<ReceiptLine>(ReceiptLineFields{
        .content = content,
        .top = top,
        .active = active,
        .deletedAt =
            deleted ? std::optional<QDateTime>(QDateTime(QDate(2024, 1, 1), QTime(8, 0))) : std::nullopt});
}

// A card-terminal reply or tender with every terminal field set.
inline TenderFields terminalFields(TenderFields fields) {
    // fields is the function's own copy, so the caller's record is untouched. The title, amount
    // and guids it came with are kept, while a terminal value already set is overwritten.
    fields.mid = "MID-77";
    fields.tid = "TID-88";
    fields.rrn = "RRN-123";
    fields.authId = "AUTH-9";
    fields.cardMasked = "****1234";
    fields.resCode = "00";
    fields.resDesc = "Approved";
    fields.posEntryCode = "071";
    fields.cvr = "PIN OK";
    fields.identifier = "A0000000031010";
    fields.tvr = "0000008000";
    fields.statusinfo = "E800";
    fields.certificate = "CERT-55";
    fields.cvmresults = "1E0300";
    fields.budgetperiod = "00";
    fields.eftuuid = "uuid-42";
    return fields;
}

// Each new fixture builds its own records, so a change in one test does not reach another. The
// lists hold shared pointers, though: a record changed through a pointer is changed for each list
// that holds it.
struct SaleFixture {
    // The signed-in site is not the site of the sale, whose sguid is "site-1". A document that
    // took the signed-in site by mistake would show "Signed-in Branch". Tests also reach sites[1]
    // by position, so add new sites at the end.
    RecordList<Site> sites{
        std::make_shared<Site>(SiteFields{.guid = "site-0", .name = "Signed-in Branch", .isSignedIn = true}),
        std::make_shared<Site>(SiteFields{.guid = "site-1",
                                          .cguid = "co-1",
                                          .name = "Corner Shop",
                                          .address1 = "12 Main Road",
                                          .address3 = "Block B",
                                          .city = "Springfield",
                                          .states = "North",
                                          .zip = "8001",
                                          .countryCode = "ZA",
                                          .phoneNumber = "021 555 0101",
                                          .email = "shop@example.test",
                                          .taxNumber = "TAX-4455",
                                          .registrationNumber = "REG-2020/1"})};
    RecordList<Company> companies{
        std::make_shared<Company>(CompanyFields{.guid = "co-1", .name = "Corner Trading"})};
    RecordList<User> users{
        std::make_shared<User>(UserFields{.guid = "user-1", .fname = "Thandi", .sname = "Mokoena"})};
    // The customer has type "0" and the supplier type "1". The supplier tests change
    // communities[1] by position, so the supplier has to stay second.
    RecordList<Community> communities{
        std::make_shared<Community>(CommunityFields{.guid = "cust-1",
                                                    .name = "Doe Holdings",
                                                    .fname = "Jane",
                                                    .sname = "Doe",
                                                    .email = "jane@example.test",
                                                    .number = "082 555 0199",
                                                    .type = "0",
                                                    .currentBalance = 500.0,
                                                    .taxReference = "VAT-991",
                                                    .address1 = "4 Oak Lane",
                                                    .city = "Springfield"}),
        std::make_shared<Community>(CommunityFields{
            .guid = "supp-1", .name = "Acme Supplies", .fname = "Sam", .sname = "Supplier", .type = "1"})};
    RecordList<Product> products{
        std::make_shared<Product>(ProductFields{.guid = "p-tea", .name = "Rooibos Tea"}),
        std::make_shared<Product>(ProductFields{.guid = "p-combo", .name = "Breakfast Combo"})};
    RecordList<TenderType> tenderTypes{
        std::make_shared<TenderType>(TenderTypeFields{.guid = "tt-cash", .name = "Cash"}),
        std::make_shared<TenderType>(TenderTypeFields{.guid = "tt-account", .name = "Account"})};
    // These four lists start empty. The sale below has a tenderTotal but no tender records until a
    // test adds some, and it is not itself in baskets.
    RecordList<Tender> tenders{};
    RecordList<ReceiptLine> receiptLines{};
    RecordList<GeneralSetting> settings{};
    RecordList<Basket> baskets{};
    // The amounts agree with each other: 200 + 30 = 230, and 250 tendered less 20 change is 230
    // again. Change them together with lines. createdAt is in UTC, so it names the same moment in
    // any time zone.
    BasketFields basket{.guid = "sale-1",
                        .sguid = "site-1",
                        .status = 3,
                        .documentNumber = "INV-1001",
                        .excl = 200.0,
                        .vat = 30.0,
                        .incl = 230.0,
                        .tenderTotal = 250.0,
                        .tenderChange = 20.0,
                        .note = "Deliver after 5",
                        .cashierGuid = "user-1",
                        .createdAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), QTimeZone::utc()),
                        .discount = 0.0};
    // Two units at 115 make the sale's 230, and two times 15 its VAT of 30.
    RecordList<BasketLine> lines{saleLine("p-tea", 2, 115, 15)};

    // Adds a record without looking for an earlier one, so a second call with the same key leaves
    // two. Call it before sources(), which copies the list as it is then.
    void settingOn(const QString &key) {
        settings.push_back(std::make_shared<GeneralSetting>(
            GeneralSettingFields{.setting = key, .value = "1", .active = 1}));
    }

    // Copies the lists, so adding to the fixture afterwards does not change sources already made.
    // basket and lines are not included; they go to the prepare function as arguments. The caller
    // owns the result and should hold it in a variable until its tasks are done.
    std::unique_ptr<DocumentListSources> sources() const {
        RecordListSources::Lists records;
        records.sites = sites;
        records.users = users;
        records.communities = communities;
        records.products = products;
        records.tenders = tenders;
        records.receiptLines = receiptLines;
        records.generalSettings = settings;
        return std::make_unique<DocumentListSources>(
            DocumentListSources::Lists{records, companies, tenderTypes, baskets});
    }

    // Makes new sources on each call, so changes between two calls are seen. stores is a local so
    // that the sources outlive the task, which runTask finishes before the return.
    TaxInvoiceDTO prepare() const {
        const auto stores = sources();
        return runTask(prepareTaxInvoiceData(basket, lines, stores->stores()));
    }
};

} // namespace vantro::test
