// What the receipt builders read of the record stores: one small read interface per store, each
// the look-up a builder needs and nothing more. The stores implement them over their boxes; until
// they exist (and in tests and benchmarks) RecordListSources serves all of them from plain record
// lists. Every answer is in box order where it is a list. Nothing is written through them.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace vantro {

struct Community;
struct GeneralSetting;
struct Product;
struct ReceiptLine;
struct Site;
struct Tender;
struct User;
struct VCategory;

template <class T> using RecordList = std::vector<std::shared_ptr<T>>;

class SiteSource {
public:
    virtual ~SiteSource() = default;
    // The first site whose isSignedIn is true; nullptr when there is none.
    virtual std::shared_ptr<const Site> signedInSite() const = 0;
};

class UserSource {
public:
    virtual ~UserSource() = default;
    // The first user with this guid; nullptr when there is none.
    virtual std::shared_ptr<const User> userByGuid(const QString &guid) const = 0;
};

class CommunitySource {
public:
    virtual ~CommunitySource() = default;
    virtual std::shared_ptr<const Community> communityByGuid(const QString &guid) const = 0;
};

class ProductSource {
public:
    virtual ~ProductSource() = default;
    virtual std::shared_ptr<const Product> productByGuid(const QString &guid) const = 0;
};

class CategorySource {
public:
    virtual ~CategorySource() = default;
    virtual std::shared_ptr<const VCategory> categoryByGuid(const QString &guid) const = 0;
};

class TenderSource {
public:
    virtual ~TenderSource() = default;
    // The tenders whose basketGuid is this guid, in box order.
    virtual RecordList<const Tender> tendersOfBasket(const QString &basketGuid) const = 0;
};

class ReceiptLineSource {
public:
    virtual ~ReceiptLineSource() = default;
    // Every stored receipt line, deleted ones included, in box order.
    virtual RecordList<const ReceiptLine> receiptLines() const = 0;
};

class GeneralSettingSource {
public:
    virtual ~GeneralSettingSource() = default;
    // The first setting of this key, active or not; nullptr when there is none.
    virtual std::shared_ptr<const GeneralSetting> firstSetting(const QString &key) const = 0;
    // True when the first setting of this key whose active is 1 has the value "1".
    virtual bool isSettingEnabled(const QString &key) const = 0;
};

// The stores one receipt reads; each must outlive the build.
struct ReceiptStores {
    const CommunitySource &communities;
    const GeneralSettingSource &generalSettings;
    const ProductSource &products;
    const ReceiptLineSource &receiptLines;
    const SiteSource &sites;
    const TenderSource &tenders;
    const UserSource &users;
};

// All the sources above over record lists, indexed by guid (and tenders by basket) once when it
// is made, so that each look-up is one hash probe. Null entries are skipped. It keeps the lists
// and does not follow later changes to them.
class RecordListSources final : public SiteSource,
                                public UserSource,
                                public CommunitySource,
                                public ProductSource,
                                public TenderSource,
                                public ReceiptLineSource,
                                public GeneralSettingSource,
                                public CategorySource {
public:
    struct Lists {
        RecordList<Site> sites{};
        RecordList<User> users{};
        RecordList<Community> communities{};
        RecordList<Product> products{};
        RecordList<Tender> tenders{};
        RecordList<ReceiptLine> receiptLines{};
        RecordList<GeneralSetting> generalSettings{};
        RecordList<VCategory> categories{};
    };

    explicit RecordListSources(Lists lists);
    ~RecordListSources() override;

    ReceiptStores stores() const { return {*this, *this, *this, *this, *this, *this, *this}; }

    std::shared_ptr<const Site> signedInSite() const override;
    std::shared_ptr<const User> userByGuid(const QString &guid) const override;
    std::shared_ptr<const Community> communityByGuid(const QString &guid) const override;
    std::shared_ptr<const Product> productByGuid(const QString &guid) const override;
    RecordList<const Tender> tendersOfBasket(const QString &basketGuid) const override;
    RecordList<const ReceiptLine> receiptLines() const override;
    std::shared_ptr<const GeneralSetting> firstSetting(const QString &key) const override;
    bool isSettingEnabled(const QString &key) const override;
    std::shared_ptr<const VCategory> categoryByGuid(const QString &guid) const override;

private:
    Lists m_lists;
    std::shared_ptr<const Site> m_signedInSite;
    QHash<QString, std::shared_ptr<const User>> m_users;
    QHash<QString, std::shared_ptr<const Community>> m_communities;
    QHash<QString, std::shared_ptr<const Product>> m_products;
    QHash<QString, std::shared_ptr<const VCategory>> m_categories;
    QHash<QString, RecordList<const Tender>> m_tendersByBasket;
    QHash<QString, std::shared_ptr<const GeneralSetting>> m_firstSettings;
    QHash<QString, std::shared_ptr<const GeneralSetting>> m_firstActiveSettings;
};

} // namespace vantro
