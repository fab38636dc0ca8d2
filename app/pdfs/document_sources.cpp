/*
 * Serves the document look-ups from plain record lists. The constructor builds the guid indexes
 * and the read-only lists once, and the look-ups then just read them. The receipt interfaces are
 * answered by the RecordListSources member, and stores() joins both halves into one set of
 * references.
 */
#include "pdfs/document_sources.h"

#include "models/basket.h"
#include "models/community.h"
#include "models/company.h"
#include "models/site.h"
#include "models/tender_type.h"

namespace vantro {

namespace document_sources_detail {

template <class T> QHash<QString, std::shared_ptr<const T>> firstByGuid(const RecordList<T> &records) {
    QHash<QString, std::shared_ptr<const T>> index;
    index.reserve(qsizetype(records.size()));
    for (const auto &record : records) {
        if (record && record->guid) {
            // operator[] makes an empty slot for a new guid, and only an empty slot is filled.
            // With two records under one guid the first therefore stays. Records without a guid
            // are not indexed.
            auto &slot = index[*record->guid];
            if (!slot)
                slot = record;
        }
    }
    return index;
}

// Drops null entries and keeps the order. Records without a guid, or with a repeated one, stay in
// the list, unlike in the index.
template <class T> RecordList<const T> constList(const RecordList<T> &records) {
    RecordList<const T> out;
    out.reserve(records.size());
    for (const auto &record : records) {
        if (record)
            out.push_back(record);
    }
    return out;
}

} // namespace document_sources_detail

// Members are initialised in the order of their declaration. m_records is declared last because it
// moves lists.records away, which the members before it still have to read.
DocumentListSources::DocumentListSources(Lists lists)
    : m_siteList(document_sources_detail::constList(lists.records.sites))
    , m_communityList(document_sources_detail::constList(lists.records.communities))
    , m_sites(document_sources_detail::firstByGuid(lists.records.sites))
    , m_baskets(document_sources_detail::firstByGuid(lists.baskets))
    , m_companies(document_sources_detail::firstByGuid(lists.companies))
    , m_tenderTypes(document_sources_detail::firstByGuid(lists.tenderTypes))
    , m_records(std::move(lists.records)) {}

DocumentListSources::~DocumentListSources() = default;

// The result refers to this object and its m_records, so it must not be used after this object is
// gone.
DocumentStores DocumentListSources::stores() const {
    return {.sites = *this,
            .users = m_records,
            .companies = *this,
            .products = m_records,
            .communities = m_records,
            .receiptLines = m_records,
            .tenders = m_records,
            .generalSettings = m_records,
            .tenderTypes = *this,
            .baskets = *this,
            .siteList = *this,
            .communityList = *this};
}

std::shared_ptr<const Site> DocumentListSources::siteByGuid(const QString &guid) const {
    // value() gives a null pointer for an unknown guid and adds no entry; the other look-ups do
    // the same.
    return m_sites.value(guid);
}

std::shared_ptr<const Company> DocumentListSources::companyByGuid(const QString &guid) const {
    return m_companies.value(guid);
}

std::shared_ptr<const TenderType> DocumentListSources::tenderTypeByGuid(const QString &guid) const {
    return m_tenderTypes.value(guid);
}

std::shared_ptr<const Basket> DocumentListSources::basketByGuid(const QString &guid) const {
    return m_baskets.value(guid);
}

RecordList<const Site> DocumentListSources::sites() const {
    return m_siteList;
}

RecordList<const Community> DocumentListSources::communities() const {
    return m_communityList;
}

} // namespace vantro
