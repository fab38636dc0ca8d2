/*
 * Gathers from the stores what the four stock documents print. Each typed entry point hands its
 * record to prepareAs, which runs the shared prepareSupplierDocumentData for its kind and moves
 * the result into the DTO type of that kind. Within the shared part a row of kKinds decides which
 * party names, logo and delivery details are filled in, and with which fallback. The look-ups in
 * the stores all come before the one wait, for the logo; what follows it only copies from the
 * record and the sites already found.
 */
#include "pdfs/supplier_document_data.h"

#include "models/community.h"
#include "models/product.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "pdfs/tax_invoice_data.h"

namespace vantro {

namespace supplier_document_data_detail {

// Which site names are filled in: a single one goes to locationName, Both fills the separate
// sending and receiving names instead, and None leaves all three empty.
enum class Locations { None, Receiving, Sending, Both };

// What the preparation of one kind differs in.
struct KindData {
    // False leaves the supplier's name and tax reference empty, even if the record carries a
    // supplier guid.
    bool supplier;
    const char *supplierFallback; // nullptr: a missing name stays empty
    Locations locations;
    const char *locationFallback;
    bool logoOfSendingLocation; // otherwise the store site's
    bool delivery;
};

// By kind: order, received, return, transfer.
// clang-format off
const KindData kKinds[] = {
    {true, nullptr, Locations::None, "", false, true},
    {true, "Unknown Supplier", Locations::Receiving, "Unknown Location", false, false},
    {true, "Unknown Supplier", Locations::Sending, "Unknown Site", true, true},
    {false, nullptr, Locations::Both, "Unknown Location", false, false},
};
// clang-format on

const KindData &kindData(SupplierDocumentKind kind) {
    // The enumerator's value is the index and is not checked: a new kind needs its row at the same
    // position in kKinds, and in the layout table too.
    return kKinds[int(kind)];
}

// The fallback covers both a site that was not found and one whose name is absent; a name that is
// present but empty is kept.
QString siteNameOr(const Site *site, const char *fallback) {
    return site && site->name ? *site->name : QString::fromLatin1(fallback);
}

} // namespace supplier_document_data_detail

QCoro::Task<SupplierDocumentFields> prepareSupplierDocumentData(SupplierDocumentKind kind,
                                                                SupplierOrderFields record,
                                                                RecordList<SupplierOrderLine> lines,
                                                                DocumentStores stores) {
    using namespace supplier_document_data_detail;
    const KindData &data = kindData(kind);
    SupplierDocumentFields dto;

    if (data.supplier) {
        const auto supplier = stores.communities.communityByGuid(record.supplierGuid.value_or(QString()));
        // Without a fallback the name stays empty, and the layout then leaves out the SUPPLIER
        // pair, label included.
        if (supplier && supplier->name)
            dto.supplierName = *supplier->name;
        else if (data.supplierFallback)
            dto.supplierName = QString::fromLatin1(data.supplierFallback);
        dto.supplierTaxReference = supplier ? supplier->taxReference.value_or(QString()) : QString();
    }

    dto.lines.reserve(lines.size());
    for (const auto &line : lines) {
        if (!line)
            continue;
        const auto product = stores.products.productByGuid(line->productGuid.value_or(QString()));
        SupplierDocumentLineDTO row;
        if (product && product->name)
            row.productName = *product->name;
        row.quantity = line->qty.value_or(0.0);
        // The cost is the whole line's, so it is not multiplied by the quantity: 4 pieces with
        // cost 100 and VAT 15 give an incl price of 115.
        row.exclPrice = line->cost.value_or(0.0);
        row.vatAmount = line->vat.value_or(0.0);
        row.inclPrice = row.exclPrice + row.vatAmount;
        dto.excl += row.exclPrice;
        dto.vat += row.vatAmount;
        dto.lines.push_back(std::move(row));
    }
    // Built from the two sums, not from the rows' incl prices: lines of 100 + 15 and 50 + 7.5 give
    // 150, 22.5 and 172.5.
    dto.incl = dto.excl + dto.vat;

    const auto site = stores.sites.siteByGuid(record.sguid.value_or(QString()));
    if (site && site->name)
        dto.siteName = *site->name;
    if (site) {
        dto.siteTaxNumber = site->taxNumber.value_or(QString());
        dto.siteRegistrationNumber = site->registrationNumber.value_or(QString());
    }
    const auto sending = stores.sites.siteByGuid(record.sendingLocationGuid.value_or(QString()));
    const auto receiving = stores.sites.siteByGuid(record.receivingLocationGuid.value_or(QString()));
    // A return whose sending site is not found has no logo owner; the store site's logo does not
    // step in. Both candidates are locals that outlive the wait.
    const auto &logoSite = data.logoOfSendingLocation ? sending : site;
    const Site *logoOwner = logoSite.get();
    auto logo = co_await document_data::fetchLogoOf(logoOwner);
    dto.logoBytes = std::move(logo);

    dto.guid = record.guid.value_or(QString());
    dto.documentNumber = record.name.value_or(QString());
    dto.reference = record.docNumber.value_or(QString());
    dto.note = record.note.value_or(QString());
    dto.orderDate = record.createdAt.value_or(QDateTime::currentDateTime());

    switch (data.locations) {
    case Locations::None:
        break;
    case Locations::Receiving:
        dto.locationName = siteNameOr(receiving.get(), data.locationFallback);
        break;
    case Locations::Sending:
        dto.locationName = siteNameOr(sending.get(), data.locationFallback);
        break;
    case Locations::Both:
        dto.sendingLocationName = siteNameOr(sending.get(), data.locationFallback);
        dto.receivingLocationName = siteNameOr(receiving.get(), data.locationFallback);
        break;
    }
    if (data.delivery) {
        // The record calls the state "state" where sites call it "states"; the rule is the same.
        dto.deliveryAddress =
            document_data::joinAddress(record.address1, record.address2, record.address3, record.city,
                                       record.state, record.countryCode, record.zip);
        // Stays absent when the record has none; the layout then drops the whole delivery column,
        // address included.
        dto.deliveryDate = record.deliveryDate;
    }
    co_return dto;
}

namespace supplier_document_data_detail {

template <SupplierDocumentKind K>
QCoro::Task<SupplierDocumentDTO<K>> prepareAs(SupplierOrderFields record, RecordList<SupplierOrderLine> lines,
                                              DocumentStores stores) {
    SupplierDocumentFields fields =
        co_await prepareSupplierDocumentData(K, std::move(record), std::move(lines), stores);
    SupplierDocumentDTO<K> dto;
    // Only the shared fields are assigned: the kind is a constant of the type, so there is nothing
    // else to fill.
    static_cast<SupplierDocumentFields &>(dto) = std::move(fields);
    co_return dto;
}

} // namespace supplier_document_data_detail

QCoro::Task<SupplierOrderDTO> prepareSupplierOrderData(SupplierOrderFields record,
                                                       RecordList<SupplierOrderLine> lines,
                                                       DocumentStores stores) {
    // Not a coroutine itself: it returns the task of prepareAs, whose parameters take over the
    // record and the lines, so nothing of this call has to live on. The three functions below work
    // alike.
    return supplier_document_data_detail::prepareAs<SupplierDocumentKind::Order>(std::move(record),
                                                                                 std::move(lines), stores);
}

QCoro::Task<StockReceiptDTO> prepareStockReceiptData(SupplierOrderFields record,
                                                     RecordList<SupplierOrderLine> lines,
                                                     DocumentStores stores) {
    return supplier_document_data_detail::prepareAs<SupplierDocumentKind::Receipt>(std::move(record),
                                                                                   std::move(lines), stores);
}

QCoro::Task<SupplierReturnDTO> prepareSupplierReturnData(SupplierOrderFields record,
                                                         RecordList<SupplierOrderLine> lines,
                                                         DocumentStores stores) {
    return supplier_document_data_detail::prepareAs<SupplierDocumentKind::Return>(std::move(record),
                                                                                  std::move(lines), stores);
}

QCoro::Task<StockTransferDTO> prepareStockTransferData(SupplierOrderFields record,
                                                       RecordList<SupplierOrderLine> lines,
                                                       DocumentStores stores) {
    return supplier_document_data_detail::prepareAs<SupplierDocumentKind::Transfer>(std::move(record),
                                                                                    std::move(lines), stores);
}

} // namespace vantro
