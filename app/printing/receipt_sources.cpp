/*
 * Answers the slips' lookups from record lists held in memory. The constructor takes over the
 * lists and indexes them once; the getters then read those indexes, or the list itself for receipt
 * lines, and change nothing. A record's place in an index is fixed at construction, so a later
 * change to its guid, setting key or active flag is not noticed.
 */
#include "printing/receipt_sources.h"

#include "models/community.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/receipt_line.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "models/v_category.h"

namespace vantro {

namespace {

// guid -> the first record holding it, as a box scan in order would find it.
template <class T> QHash<QString, std::shared_ptr<const T>> sourcesIndexByGuid(const RecordList<T> &records) {
    QHash<QString, std::shared_ptr<const T>> index;
    index.reserve(qsizetype(records.size()));
    for (const auto &record : records) {
        // Null records and records without a guid are left out, so no lookup by guid can reach
        // them.
        if (record && record->guid) {
            // The subscript creates a null slot for a new guid, which the first record fills. A
            // second record with the same guid finds the slot taken and is ignored.
            auto &slot = index[*record->guid];
            if (!slot)
                slot = record;
        }
    }
    return index;
}

template <class T>
std::shared_ptr<const T> sourcesFind(const QHash<QString, std::shared_ptr<const T>> &index,
                                     const QString &key) {
    // Unlike the subscript, constFind adds no entry for an unknown key; the caller gets null.
    const auto it = index.constFind(key);
    return it == index.cend() ? nullptr : *it;
}

} // namespace

RecordListSources::RecordListSources(Lists lists)
    : m_lists(std::move(lists)) {
    for (const auto &site : m_lists.sites) {
        // The first signed-in site wins and an unset flag counts as not signed in. With no match
        // the member stays null, which slip::signedInSite turns into an error.
        if (site && site->isSignedIn.value_or(false)) {
            m_signedInSite = site;
            break;
        }
    }
    m_users = sourcesIndexByGuid(m_lists.users);
    m_communities = sourcesIndexByGuid(m_lists.communities);
    m_products = sourcesIndexByGuid(m_lists.products);
    m_categories = sourcesIndexByGuid(m_lists.categories);
    for (const auto &tender : m_lists.tenders) {
        // Tenders keep their list order within each basket.
        if (tender && tender->basketGuid)
            m_tendersByBasket[*tender->basketGuid].push_back(tender);
    }
    for (const auto &setting : m_lists.generalSettings) {
        if (!setting || !setting->setting)
            continue;
        // Two indexes are needed because the first record of a key need not be active. With an
        // inactive record followed by an active one, firstSetting returns the former and
        // isSettingEnabled reads the latter.
        auto &first = m_firstSettings[*setting->setting];
        if (!first)
            first = setting;
        if (setting->active == 1) {
            auto &firstActive = m_firstActiveSettings[*setting->setting];
            if (!firstActive)
                firstActive = setting;
        }
    }
}

RecordListSources::~RecordListSources() = default;

std::shared_ptr<const Site> RecordListSources::signedInSite() const {
    return m_signedInSite;
}

std::shared_ptr<const User> RecordListSources::userByGuid(const QString &guid) const {
    return sourcesFind(m_users, guid);
}

std::shared_ptr<const Community> RecordListSources::communityByGuid(const QString &guid) const {
    return sourcesFind(m_communities, guid);
}

std::shared_ptr<const Product> RecordListSources::productByGuid(const QString &guid) const {
    return sourcesFind(m_products, guid);
}

RecordList<const Tender> RecordListSources::tendersOfBasket(const QString &basketGuid) const {
    // An unknown basket gives an empty list, not an error.
    return m_tendersByBasket.value(basketGuid);
}

RecordList<const ReceiptLine> RecordListSources::receiptLines() const {
    // Builds a new list of pointers to const from the stored one, keeping its order and any null
    // entries.
    return {m_lists.receiptLines.begin(), m_lists.receiptLines.end()};
}

std::shared_ptr<const GeneralSetting> RecordListSources::firstSetting(const QString &key) const {
    return sourcesFind(m_firstSettings, key);
}

bool RecordListSources::isSettingEnabled(const QString &key) const {
    const auto setting = sourcesFind(m_firstActiveSettings, key);
    // False for a key without an active record, and for any value other than the exact text "1".
    return setting && setting->value == QStringLiteral("1");
}

std::shared_ptr<const VCategory> RecordListSources::categoryByGuid(const QString &guid) const {
    return sourcesFind(m_categories, guid);
}

} // namespace vantro
