#include "sync/unsent_records.h"

#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "db/box_database.h"
#include "models/advise.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/community.h"
#include "models/composite.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/receipt_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tender.h"
#include "models/v_category.h"

#include <functional>
#include <map>

namespace vantro {

namespace unsent_rule {

bool liveAndNotDeleted(const std::optional<QString> &live, const std::optional<QDateTime> &deletedAt) {
    return live == QStringLiteral("1") && !(deletedAt && deletedAt->isValid());
}

bool sentWithItsSale(const std::optional<qint64> &status) {
    return !(status == 0 || status == 1);
}

bool receiptLineCreateDue(const ReceiptLine &line) {
    return !line.createdAt && !line.deletedAt && line.content && !line.content->isEmpty();
}

bool receiptLineRemovalDue(const ReceiptLine &line) {
    return line.deletedAt.has_value() && line.createdAt.has_value();
}

} // namespace unsent_rule

struct UnsentCount::Tracked {
    virtual ~Tracked() = default;
    virtual qsizetype count(StoreRegistry &registry) = 0;
};

namespace unsent_records_detail {

namespace rule = unsent_rule;

// One box: the keys of its unsent records by their own fields, caught up by the keys written since.
template <class R> class TrackedBox final : public UnsentCount::Tracked {
public:
    using Own = std::function<bool(const R &)>;
    using GoesNow = std::function<bool(StoreRegistry &, const R &)>;

    TrackedBox(QString boxName, Own own, GoesNow goesNow = {})
        : m_boxName(std::move(boxName))
        , m_own(std::move(own))
        , m_goesNow(std::move(goesNow)) {}

    qsizetype count(StoreRegistry &registry) override {
        const db::BoxDatabase &database = registry.services().database;
        // A till without the box (the stock documents' are opened by their screens) has none.
        if (!database.isBoxOpen(m_boxName)) {
            forget();
            return 0;
        }
        const db::Box<R> box = database.box<R>(m_boxName);
        catchUp(box);
        if (!m_goesNow)
            return qsizetype(m_unsent.size());
        qsizetype due = 0;
        for (const auto &[key, record] : m_unsent)
            if (m_goesNow(registry, *record))
                ++due;
        return due;
    }

private:
    void forget() {
        m_unsent.clear();
        m_base = nullptr;
        m_seen.reset();
    }

    void note(const db::Key &key, const std::shared_ptr<R> &record) {
        if (record && m_own(*record))
            m_unsent[key] = record;
        else
            m_unsent.erase(key);
    }

    void catchUp(const db::Box<R> &box) {
        const db::BoxBase *base = &box.base();
        const quint64 change = box.changeCount();
        if (base == m_base && m_seen == change)
            return;
        std::optional<std::vector<db::Key>> written;
        if (base == m_base && m_seen)
            written = box.base().keysWrittenSince(*m_seen);
        if (written) {
            for (const db::Key &key : *written)
                note(key, box.get(key));
        } else {
            // The first look, a box opened again, or one too many writes behind: read it all.
            m_unsent.clear();
            const std::vector<db::Key> keys = box.keys();
            const std::vector<std::shared_ptr<R>> records = box.values();
            for (std::size_t i = 0; i < keys.size() && i < records.size(); ++i)
                note(keys[i], records[i]);
        }
        m_base = base;
        m_seen = change;
    }

    QString m_boxName;
    Own m_own;
    GoesNow m_goesNow;
    const db::BoxBase *m_base = nullptr;
    std::optional<quint64> m_seen;
    std::map<db::Key, std::shared_ptr<R>, db::KeyLess> m_unsent;
};

template <class R>
void track(std::vector<std::unique_ptr<UnsentCount::Tracked>> &out, QString boxName,
           typename TrackedBox<R>::Own own, typename TrackedBox<R>::GoesNow goesNow = {}) {
    out.push_back(std::make_unique<TrackedBox<R>>(std::move(boxName), std::move(own), std::move(goesNow)));
}

// A record the back end never had that belongs to a product open in an editor waits for the
// editor's save (see CloudSyncUtility).
template <class R>
bool notHeldByEditor(StoreRegistry &registry, const R &record, const std::optional<QString> &owner) {
    if (!owner || (record.createdAt && record.createdAt->isValid()))
        return true;
    return !registry.get<ProductBloc>().isOpenInEditor(*owner);
}

bool cashUpCompleted(StoreRegistry &registry, const std::optional<QString> &guid) {
    for (const auto &cashUp : registry.get<CashUpBloc>().cashUpBox().values())
        if (cashUp && cashUp->guid == guid)
            return cashUp->step == 3;
    return false;
}

std::vector<std::unique_ptr<UnsentCount::Tracked>> trackedKinds() {
    std::vector<std::unique_ptr<UnsentCount::Tracked>> out;
    track<Product>(
        out, QStringLiteral("productBox"),
        [](const Product &p) { return rule::flagsUnsent(p) && rule::liveAndNotDeleted(p.live, p.deletedAt); },
        [](StoreRegistry &r, const Product &p) {
            return notHeldByEditor(r, p, p.guid) && notHeldByEditor(r, p, p.parent);
        });
    track<Composite>(
        out, QStringLiteral("compositeBox"),
        [](const Composite &c) {
            return rule::flagsUnsent(c) && rule::liveAndNotDeleted(c.live, c.deletedAt);
        },
        [](StoreRegistry &r, const Composite &c) { return notHeldByEditor(r, c, c.parentGuid); });
    track<ProductVariantAttributeJoin>(
        out, QStringLiteral("productVariantAttributeJoinBox"),
        [](const ProductVariantAttributeJoin &j) {
            return rule::flagsUnsent(j) && rule::liveAndNotDeleted(j.live, j.deletedAt);
        },
        [](StoreRegistry &r, const ProductVariantAttributeJoin &j) {
            return notHeldByEditor(r, j, j.parentProductGuid);
        });
    track<ProductTagJoin>(out, QStringLiteral("productTagJoinBox"), rule::flagsUnsent<ProductTagJoin>);
    track<Attribute>(out, QStringLiteral("attributeBox"), [](const Attribute &a) {
        return rule::flagsUnsent(a) && rule::liveAndNotDeleted(a.live, a.deletedAt);
    });
    track<AttributeLine>(out, QStringLiteral("attributeLineBox"), [](const AttributeLine &l) {
        return rule::flagsUnsent(l) && rule::liveAndNotDeleted(l.live, l.deletedAt);
    });
    track<VCategory>(out, QStringLiteral("categoryBox"), rule::flagsUnsent<VCategory>);
    track<Brand>(out, QStringLiteral("brandBox"), rule::flagsUnsent<Brand>);
    track<ProductTag>(out, QStringLiteral("productTagBox"), rule::flagsUnsent<ProductTag>);
    track<Basket>(out, QStringLiteral("basketBox"),
                  [](const Basket &b) { return rule::flagsUnsent(b) && rule::sentWithItsSale(b.status); });
    track<BasketLine>(
        out, QStringLiteral("basketLineBox"),
        [](const BasketLine &l) { return BasketBloc::isRemovalPending(l) || rule::flagsUnsent(l); },
        [](StoreRegistry &r, const BasketLine &l) {
            if (BasketBloc::isRemovalPending(l))
                return true;
            const auto basket = r.get<BasketBloc>().basketOf(l.basketGuid.value_or(QString()));
            return basket && rule::sentWithItsSale(basket->status);
        });
    track<Tender>(
        out, QStringLiteral("tenderBox"),
        [](const Tender &t) { return TenderBloc::isRemovalPending(t) ? !t.isSynced : rule::flagsUnsent(t); },
        [](StoreRegistry &r, const Tender &t) {
            if (TenderBloc::isRemovalPending(t))
                return true;
            const auto basket = r.get<BasketBloc>().basketOf(t.basketGuid.value_or(QString()));
            return SaleLedger::tenderSendable(t, basket.get());
        });
    track<CashUp>(out, QStringLiteral("cashUpBox"),
                  [](const CashUp &c) { return rule::flagsUnsent(c) && c.step == 3; });
    track<CashUpLine>(out, QStringLiteral("cashUpLineBox"), rule::flagsUnsent<CashUpLine>,
                      [](StoreRegistry &r, const CashUpLine &l) { return cashUpCompleted(r, l.cashupGuid); });
    track<Community>(out, QStringLiteral("communityBox"), rule::flagsUnsent<Community>);
    track<GeneralSetting>(out, QStringLiteral("generalSettingBox"),
                          [](const GeneralSetting &s) { return GeneralSettingBloc::isUnsent(s); });
    track<ReceiptLine>(out, QStringLiteral("receiptLineBox"), [](const ReceiptLine &l) {
        return rule::receiptLineCreateDue(l) || rule::receiptLineRemovalDue(l);
    });
    track<SupplierOrder>(out, QStringLiteral("supplierOrderBox"),
                         [](const SupplierOrder &o) { return SupplierOrderBloc::isRemovalPending(o); });
    track<SupplierOrderLine>(out, QStringLiteral("supplierOrderLineBox"), [](const SupplierOrderLine &l) {
        return SupplierOrderBloc::isRemovalPending(l);
    });
    track<Advise>(out, QStringLiteral("adviseBox"), rule::flagsUnsent<Advise>);
    return out;
}

} // namespace unsent_records_detail

UnsentCount::UnsentCount(StoreRegistry &registry)
    : m_registry(registry)
    , m_tracked(unsent_records_detail::trackedKinds()) {}

UnsentCount::~UnsentCount() = default;

qsizetype UnsentCount::count() {
    qsizetype total = 0;
    for (const auto &kind : m_tracked)
        total += kind->count(m_registry);
    return total;
}

} // namespace vantro
