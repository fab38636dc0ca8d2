// What the document preparers read of the record stores. They reuse the receipt builders' read
// interfaces (printing/receipt_sources.h) and add the look-ups that only documents need: a site by
// its guid (a sale may belong to another site than the signed-in one), a company, a tender type, a
// basket by its guid (the cash-up report's transactions), and the sites and communities in box
// order (the promotion summary's locations and customers). The stores implement them over their
// boxes; until then, and in tests, DocumentListSources serves all of them from plain record lists.
// The stock-take and supplier documents are handed their records and lines by the caller, so they
// need no source of their own. Nothing is written through them.
#pragma once

#include "printing/receipt_sources.h"

#include <QHash>

namespace vantro {

struct Basket;
struct Company;
struct TenderType;

class SiteByGuidSource {
public:
    virtual ~SiteByGuidSource() = default;
    // The first site with this guid; nullptr when there is none.
    virtual std::shared_ptr<const Site> siteByGuid(const QString &guid) const = 0;
};

class CompanySource {
public:
    virtual ~CompanySource() = default;
    virtual std::shared_ptr<const Company> companyByGuid(const QString &guid) const = 0;
};

class TenderTypeSource {
public:
    virtual ~TenderTypeSource() = default;
    virtual std::shared_ptr<const TenderType> tenderTypeByGuid(const QString &guid) const = 0;
};

class BasketSource {
public:
    virtual ~BasketSource() = default;
    // The first basket with this guid; nullptr when there is none.
    virtual std::shared_ptr<const Basket> basketByGuid(const QString &guid) const = 0;
};

class SiteListSource {
public:
    virtual ~SiteListSource() = default;
    // Every stored site, in box order.
    virtual RecordList<const Site> sites() const = 0;
};

class CommunityListSource {
public:
    virtual ~CommunityListSource() = default;
    // Every stored customer and supplier, in box order.
    virtual RecordList<const Community> communities() const = 0;
};

// The stores a document's data is prepared from; each must outlive the preparation (and, for the
// cash-up report, the generation).
struct DocumentStores {
    const SiteByGuidSource &sites;
    const UserSource &users;
    const CompanySource &companies;
    const ProductSource &products;
    const CommunitySource &communities;
    const ReceiptLineSource &receiptLines;
    const TenderSource &tenders;
    const GeneralSettingSource &generalSettings;
    const TenderTypeSource &tenderTypes;
    const BasketSource &baskets;
    const SiteListSource &siteList;
    const CommunityListSource &communityList;
};

// Every source above over record lists, indexed once when it is made (first record per guid, as a
// box scan in order finds it). It keeps the lists and does not follow later changes to them.
class DocumentListSources final : public SiteByGuidSource,
                                  public CompanySource,
                                  public TenderTypeSource,
                                  public BasketSource,
                                  public SiteListSource,
                                  public CommunityListSource {
public:
    struct Lists {
        RecordListSources::Lists records{};
        RecordList<Company> companies{};
        RecordList<TenderType> tenderTypes{};
        RecordList<Basket> baskets{};
    };

    explicit DocumentListSources(Lists lists);
    ~DocumentListSources() override;

    DocumentStores stores() const;
    const RecordListSources &records() const { return m_records; }

    std::shared_ptr<const Site> siteByGuid(const QString &guid) const override;
    std::shared_ptr<const Company> companyByGuid(const QString &guid) const override;
    std::shared_ptr<const TenderType> tenderTypeByGuid(const QString &guid) const override;
    std::shared_ptr<const Basket> basketByGuid(const QString &guid) const override;
    RecordList<const Site> sites() const override;
    RecordList<const Community> communities() const override;

private:
    RecordList<const Site> m_siteList;
    RecordList<const Community> m_communityList;
    QHash<QString, std::shared_ptr<const Site>> m_sites;
    QHash<QString, std::shared_ptr<const Basket>> m_baskets;
    QHash<QString, std::shared_ptr<const Company>> m_companies;
    QHash<QString, std::shared_ptr<const TenderType>> m_tenderTypes;
    RecordListSources m_records;
};

} // namespace vantro
