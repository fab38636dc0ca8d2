/*
 * Gathers a cash-up, its lines and the site and user from the stores into the one CashupDTO that
 * the report prints. The user is looked up after the wait for the logo, so the stores must still
 * exist then. The totals are summed in the same pass that copies the rows.
 */
#include "pdfs/cashup_data.h"

#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/site.h"
#include "models/user.h"
#include "pdfs/tax_invoice_data.h"

namespace vantro {

QCoro::Task<CashupDTO> prepareCashupData(CashUpFields cashup, RecordList<CashUpLine> lines,
                                         DocumentStores stores, RecordList<const Tender> tenders,
                                         CashBreakdown breakdown) {
    using namespace document_data;
    // Holding the shared pointer keeps the site alive through the wait below, where logoOwner is a
    // bare pointer, and for reading its name afterwards.
    const auto site = stores.sites.siteByGuid(cashup.sguid.value_or(QString()));
    const Site *logoOwner = site.get();
    auto logo = co_await fetchLogoOf(logoOwner);

    CashupDTO dto;
    dto.logoBytes = std::move(logo);
    dto.guid = cashup.guid.value_or(QString());
    if (site && site->name)
        dto.siteName = *site->name;
    const auto user = stores.users.userByGuid(cashup.userGuid.value_or(QString()));
    dto.completedBy = cashierName(user.get());
    dto.typeName =
        cashup.cashupType == 0 ? QStringLiteral("Store Cash Up") : QStringLiteral("Cashier Cash Up");
    dto.date = cashup.createdAt.value_or(QDateTime::currentDateTime());
    dto.note = cashup.note.value_or(QString());

    dto.lines.reserve(lines.size());
    for (const auto &line : lines) {
        if (!line)
            continue;
        CashupLineDTO row;
        if (line->tenderName)
            row.tenderName = *line->tenderName;
        row.expected = line->declared.value_or(0.0);
        row.actual = line->calculated.value_or(0.0);
        // Declared 480 against calculated 500 gives -20. The signs are kept in the sum, so another
        // row with +20 brings the total difference to 0.
        row.difference = row.expected - row.actual;
        dto.expected += row.expected;
        dto.actual += row.actual;
        dto.difference += row.difference;
        dto.lines.push_back(std::move(row));
    }
    dto.transactions = std::move(tenders);
    dto.salesTotal = breakdown.salesTotal;
    dto.tipsTotal = breakdown.tipsTotal;
    dto.pettyCashTotal = breakdown.pettyCashTotal;
    dto.total = breakdown.salesTotal + breakdown.pettyCashTotal;
    co_return dto;
}

} // namespace vantro
