#include "pdfs/document_sources.h"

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
            auto &slot = index[*record->guid];
            if (!slot)
                slot = record;
        }
    }
    return index;
}

} // namespace document_sources_detail

DocumentListSources::DocumentListSources(Lists lists)
    : m_sites(document_sources_detail::firstByGuid(lists.records.sites))
    , m_companies(document_sources_detail::firstByGuid(lists.companies))
    , m_tenderTypes(document_sources_detail::firstByGuid(lists.tenderTypes))
    , m_records(std::move(lists.records)) {}

DocumentListSources::~DocumentListSources() = default;

DocumentStores DocumentListSources::stores() const {
    return {*this, m_records, *this, m_records, m_records, m_records, m_records, m_records, *this};
}

std::shared_ptr<const Site> DocumentListSources::siteByGuid(const QString &guid) const {
    return m_sites.value(guid);
}

std::shared_ptr<const Company> DocumentListSources::companyByGuid(const QString &guid) const {
    return m_companies.value(guid);
}

std::shared_ptr<const TenderType> DocumentListSources::tenderTypeByGuid(const QString &guid) const {
    return m_tenderTypes.value(guid);
}

} // namespace vantro
