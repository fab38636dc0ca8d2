#include "sync/unsent_records.h"

#include "blocs/barcode_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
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
#include "models/barcode.h"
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
#include "platform/log.h"
#include "platform/uncaught.h"
#include "sync/retrieval_steps.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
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

QString writePathOf(const QString &boxName) {
    static const QHash<QString, QString> paths{
        {QStringLiteral("productBox"), QStringLiteral("/products")},
        {QStringLiteral("compositeBox"), QStringLiteral("/composite_products")},
        {QStringLiteral("productVariantAttributeJoinBox"), QStringLiteral("/variants")},
        {QStringLiteral("productTagJoinBox"), QStringLiteral("/product_tags")},
        {QStringLiteral("attributeBox"), QStringLiteral("/attributes")},
        {QStringLiteral("attributeLineBox"), QStringLiteral("/attributelines")},
        {QStringLiteral("categoryBox"), QStringLiteral("/categories")},
        {QStringLiteral("brandBox"), QStringLiteral("/brands")},
        {QStringLiteral("productTagBox"), QStringLiteral("/tags")},
        {QStringLiteral("barcodeBox"), QStringLiteral("/barcodes")},
        {QStringLiteral("basketBox"), QStringLiteral("/baskets")},
        {QStringLiteral("basketLineBox"), QStringLiteral("/basketlines")},
        {QStringLiteral("tenderBox"), QStringLiteral("/tenders")},
        {QStringLiteral("cashUpBox"), QStringLiteral("/cashups")},
        {QStringLiteral("cashUpLineBox"), QStringLiteral("/cashuplines")},
        {QStringLiteral("communityBox"), QStringLiteral("/communities")},
        {QStringLiteral("generalSettingBox"), QStringLiteral("/settings")},
        {QStringLiteral("receiptLineBox"), QStringLiteral("/receiptlines")},
        {QStringLiteral("supplierOrderBox"), QStringLiteral("/supplierorder")},
        {QStringLiteral("supplierOrderLineBox"), QStringLiteral("/supplierorderlines")},
        {QStringLiteral("adviseBox"), QStringLiteral("/advises")},
    };
    return paths.value(boxName);
}

namespace {
// Set while the dialog's waiting records are counted (UnsentCount::waitingByBox).
bool g_countingWaiting = false;
} // namespace

bool refusalWaits(StoreRegistry &registry, const QString &path, const std::optional<QString> &guid) {
    if (g_countingWaiting || !guid || guid->isEmpty() || path.isEmpty())
        return false;
    return registry.get<LocalConfigBloc>().refusalWaits(path, *guid);
}

bool heldByEditor(StoreRegistry &registry, const std::optional<QString> &owner) {
    return owner && !owner->isEmpty() && registry.get<ProductBloc>().isOpenInEditor(*owner);
}

bool productAtBackEnd(StoreRegistry &registry, const std::optional<QString> &productGuid) {
    if (!productGuid)
        return false;
    const auto product = registry.get<ProductBloc>().productByGuid(*productGuid);
    return product && (product->isUploaded || (product->createdAt && product->createdAt->isValid()));
}

} // namespace unsent_rule

struct UnsentCount::Tracked {
    virtual ~Tracked() = default;
    virtual const QString &boxName() const = 0;
    virtual qsizetype count(StoreRegistry &registry) = 0;
    // Reads on in the box, as long as `budget` lasts, towards a picture of it that its writes keep
    // in step from then on. False once there is nothing more to read.
    virtual bool lookAhead(StoreRegistry &registry, const QDeadlineTimer &budget) = 0;
};

namespace unsent_records_detail {

namespace rule = unsent_rule;

// One box: the keys of its unsent records by their own fields. The first look reads the box in
// full, in slices (lookAhead) or at once when a count comes first; from then on every write of the
// box is taken up as it is made (BoxBase::watchWrites), so that a count reads only the unsent
// records it keeps, however large the writes were. Keys written while the look is under way are taken up at once too, and
// again when the look reaches them. A write the box did not tell of (a clear), or one that it did
// not remember whole, is met by reading the box again.
template <class R> class TrackedBox final : public UnsentCount::Tracked {
public:
    using Own = std::function<bool(const R &)>;
    using GoesNow = std::function<bool(StoreRegistry &, const R &)>;

    TrackedBox(QString boxName, Own own, GoesNow goesNow = {})
        : m_boxName(std::move(boxName))
        , m_own(std::move(own))
        , m_goesNow(std::move(goesNow)) {}
    ~TrackedBox() override { forget(); }

    const QString &boxName() const override { return m_boxName; }

    qsizetype count(StoreRegistry &registry) override {
        const std::optional<db::Box<R>> box = openBox(registry);
        // A till without the box (the stock documents' are opened by their screens) has none.
        if (!box)
            return 0;
        catchUp(*box);
        while (m_looking)
            lookOn(*box, nullptr);
        // Asked again of each: a record changed where the box keeps it, and not written yet, counts
        // as it stands.
        qsizetype due = 0;
        for (const auto &[key, record] : m_unsent)
            if (m_own(*record) && (!m_goesNow || m_goesNow(registry, *record)))
                ++due;
        return due;
    }

    bool lookAhead(StoreRegistry &registry, const QDeadlineTimer &budget) override {
        const std::optional<db::Box<R>> box = openBox(registry);
        if (!box)
            return false;
        catchUp(*box);
        if (m_looking)
            lookOn(*box, &budget);
        return m_looking;
    }

private:
    // The box, watched from the first time it is met open; none when it is not open.
    std::optional<db::Box<R>> openBox(StoreRegistry &registry) {
        const db::BoxDatabase &database = registry.services().database;
        if (!database.isBoxOpen(m_boxName)) {
            forget();
            return std::nullopt;
        }
        db::Box<R> box = database.box<R>(m_boxName);
        // A box opened again is another box.
        if (m_base.lock().get() != &box.base()) {
            forget();
            std::shared_ptr<db::BoxBase> base = box.base().shared_from_this();
            m_watch = base->watchWrites([this] { takeUpWrite(); });
            m_base = base;
            startLook(box);
        }
        return box;
    }

    void forget() {
        if (const std::shared_ptr<db::BoxBase> base = m_base.lock())
            base->unwatchWrites(m_watch);
        m_base.reset();
        m_unsent.clear();
        m_looking = false;
    }

    void startLook(const db::Box<R> &box) {
        m_unsent.clear();
        m_looking = true;
        m_lookAt = 0;
        m_lookedAt.reset();
        m_lookSeen = box.changeCount();
        m_seen = box.changeCount();
    }

    void note(const db::Key &key, const std::shared_ptr<R> &record) {
        if (record && m_own(*record))
            m_unsent[key] = record;
        else
            m_unsent.erase(key);
    }

    // The keys written since the box was last looked at, or the look again from its start when the
    // box does not remember them all.
    void catchUp(const db::Box<R> &box) {
        const quint64 change = box.changeCount();
        if (m_seen == change)
            return;
        std::optional<std::vector<db::Key>> written = box.base().keysWrittenSince(m_seen);
        if (!written) {
            startLook(box);
            return;
        }
        for (const db::Key &key : *written)
            note(key, box.get(key));
        m_seen = change;
    }

    // After every write of the box: what a watcher may do, it reads the box only.
    void takeUpWrite() {
        const std::shared_ptr<db::BoxBase> base = m_base.lock();
        if (base && base->isOpen())
            catchUp(db::Box<R>(base));
    }

    // Reads on from where the look stopped until the budget has run out (none: to the end).
    void lookOn(const db::Box<R> &box, const QDeadlineTimer *budget) {
        // Writes since the last slice may have moved the records along: the look goes on after the
        // last key it read.
        if (m_lookedAt && box.changeCount() != m_lookSeen)
            m_lookAt = retrieval_steps::positionAfter(box, *m_lookedAt);
        m_lookSeen = box.changeCount();
        const qsizetype length = box.length();
        for (qsizetype read = 0; m_lookAt < length; ++m_lookAt, ++read) {
            if (budget && read % kReadsBetweenClockLooks == 0 && read > 0 && budget->hasExpired())
                return;
            db::Key key = box.keyAt(m_lookAt);
            note(key, box.valueAt(m_lookAt));
            m_lookedAt = std::move(key);
        }
        m_looking = false;
    }

    static constexpr qsizetype kReadsBetweenClockLooks = 64;

    QString m_boxName;
    Own m_own;
    GoesNow m_goesNow;
    std::weak_ptr<db::BoxBase> m_base;
    quint64 m_watch = 0;
    // The change count of the box that every write up to has been taken up.
    quint64 m_seen = 0;
    // The first look: whether it is under way, the position it reads next, the last key it read and
    // the change count of the box when it last read.
    bool m_looking = false;
    qsizetype m_lookAt = 0;
    std::optional<db::Key> m_lookedAt;
    quint64 m_lookSeen = 0;
    std::map<db::Key, std::shared_ptr<R>, db::KeyLess> m_unsent;
};

template <class R>
void track(std::vector<std::unique_ptr<UnsentCount::Tracked>> &out, QString boxName,
           typename TrackedBox<R>::Own own, typename TrackedBox<R>::GoesNow goesNow = {}) {
    out.push_back(std::make_unique<TrackedBox<R>>(std::move(boxName), std::move(own), std::move(goesNow)));
}



// Every create or update of the record goes to `path`: it waits while its refusal does.
template <class R> bool notRefused(StoreRegistry &registry, const QString &boxName, const R &record) {
    return !rule::refusalWaits(registry, rule::writePathOf(boxName), record.guid);
}

// A kind with flags and nothing else to wait for.
template <class R>
void trackPlain(std::vector<std::unique_ptr<UnsentCount::Tracked>> &out, const QString &boxName) {
    track<R>(out, boxName, rule::flagsUnsent<R>,
             [boxName](StoreRegistry &r, const R &record) { return notRefused(r, boxName, record); });
}

bool cashUpCompleted(StoreRegistry &registry, const std::optional<QString> &guid) {
    for (const auto &cashUp : registry.get<CashUpBloc>().cashUpBox().values())
        if (cashUp && cashUp->guid == guid)
            return cashUp->step == 3;
    return false;
}

std::vector<std::unique_ptr<UnsentCount::Tracked>> trackedKinds() {
    std::vector<std::unique_ptr<UnsentCount::Tracked>> out;
    const QString products = QStringLiteral("productBox");
    track<Product>(
        out, products,
        [](const Product &p) { return rule::flagsUnsent(p) && rule::liveAndNotDeleted(p.live, p.deletedAt); },
        [products](StoreRegistry &r, const Product &p) {
            return notRefused(r, products, p) && !rule::heldByEditor(r, p.guid) &&
                   !rule::heldByEditor(r, p.parent);
        });
    const QString composites = QStringLiteral("compositeBox");
    track<Composite>(
        out, composites,
        [](const Composite &c) {
            return rule::flagsUnsent(c) && rule::liveAndNotDeleted(c.live, c.deletedAt);
        },
        [composites](StoreRegistry &r, const Composite &c) {
            return notRefused(r, composites, c) && !rule::heldByEditor(r, c.parentGuid);
        });
    const QString variants = QStringLiteral("productVariantAttributeJoinBox");
    track<ProductVariantAttributeJoin>(
        out, variants,
        [](const ProductVariantAttributeJoin &j) {
            return rule::flagsUnsent(j) && rule::liveAndNotDeleted(j.live, j.deletedAt);
        },
        [variants](StoreRegistry &r, const ProductVariantAttributeJoin &j) {
            return notRefused(r, variants, j) && !rule::heldByEditor(r, j.parentProductGuid);
        });
    // A tag link names no record of its own: the back end's answer cannot be told apart, and it has
    // no refusal to wait for.
    track<ProductTagJoin>(
        out, QStringLiteral("productTagJoinBox"), rule::flagsUnsent<ProductTagJoin>,
        [](StoreRegistry &r, const ProductTagJoin &j) { return !rule::heldByEditor(r, j.productGuid); });
    const QString barcodes = QStringLiteral("barcodeBox");
    track<Barcode>(out, barcodes, [](const Barcode &b) { return BarcodeBloc::isUnsent(b); },
                   [barcodes](StoreRegistry &r, const Barcode &b) {
                       return notRefused(r, barcodes, b) && !rule::heldByEditor(r, b.productGuid) &&
                              rule::productAtBackEnd(r, b.productGuid);
                   });
    const QString attributes = QStringLiteral("attributeBox");
    track<Attribute>(
        out, attributes,
        [](const Attribute &a) {
            return rule::flagsUnsent(a) && rule::liveAndNotDeleted(a.live, a.deletedAt);
        },
        [attributes](StoreRegistry &r, const Attribute &a) { return notRefused(r, attributes, a); });
    const QString attributeLines = QStringLiteral("attributeLineBox");
    track<AttributeLine>(
        out, attributeLines,
        [](const AttributeLine &l) {
            return rule::flagsUnsent(l) && rule::liveAndNotDeleted(l.live, l.deletedAt);
        },
        [attributeLines](StoreRegistry &r, const AttributeLine &l) {
            return notRefused(r, attributeLines, l);
        });
    trackPlain<VCategory>(out, QStringLiteral("categoryBox"));
    trackPlain<Brand>(out, QStringLiteral("brandBox"));
    trackPlain<ProductTag>(out, QStringLiteral("productTagBox"));
    const QString baskets = QStringLiteral("basketBox");
    track<Basket>(
        out, baskets, [](const Basket &b) { return rule::flagsUnsent(b) && rule::sentWithItsSale(b.status); },
        [baskets](StoreRegistry &r, const Basket &b) { return notRefused(r, baskets, b); });
    const QString basketLines = QStringLiteral("basketLineBox");
    track<BasketLine>(
        out, basketLines,
        [](const BasketLine &l) { return BasketBloc::isRemovalPending(l) || rule::flagsUnsent(l); },
        [basketLines](StoreRegistry &r, const BasketLine &l) {
            if (BasketBloc::isRemovalPending(l))
                return true;
            const auto basket = r.get<BasketBloc>().basketOf(l.basketGuid.value_or(QString()));
            return basket && rule::sentWithItsSale(basket->status) && notRefused(r, basketLines, l);
        });
    const QString tenders = QStringLiteral("tenderBox");
    track<Tender>(
        out, tenders,
        [](const Tender &t) { return TenderBloc::isRemovalPending(t) ? !t.isSynced : rule::flagsUnsent(t); },
        [tenders](StoreRegistry &r, const Tender &t) {
            if (TenderBloc::isRemovalPending(t))
                return true;
            const auto basket = r.get<BasketBloc>().basketOf(t.basketGuid.value_or(QString()));
            if (rule::g_countingWaiting)
                return basket && rule::sentWithItsSale(basket->status);
            return SaleLedger::tenderSendable(t, basket.get()) && notRefused(r, tenders, t);
        });
    const QString cashUps = QStringLiteral("cashUpBox");
    track<CashUp>(
        out, cashUps, [](const CashUp &c) { return rule::flagsUnsent(c) && c.step == 3; },
        [cashUps](StoreRegistry &r, const CashUp &c) { return notRefused(r, cashUps, c); });
    const QString cashUpLines = QStringLiteral("cashUpLineBox");
    track<CashUpLine>(out, cashUpLines, rule::flagsUnsent<CashUpLine>,
                      [cashUpLines](StoreRegistry &r, const CashUpLine &l) {
                          return cashUpCompleted(r, l.cashupGuid) && notRefused(r, cashUpLines, l);
                      });
    trackPlain<Community>(out, QStringLiteral("communityBox"));
    const QString settings = QStringLiteral("generalSettingBox");
    track<GeneralSetting>(
        out, settings, [](const GeneralSetting &s) { return GeneralSettingBloc::isUnsent(s); },
        [settings](StoreRegistry &r, const GeneralSetting &s) { return notRefused(r, settings, s); });
    const QString receiptLines = QStringLiteral("receiptLineBox");
    track<ReceiptLine>(
        out, receiptLines,
        [](const ReceiptLine &l) { return rule::receiptLineCreateDue(l) || rule::receiptLineRemovalDue(l); },
        [receiptLines](StoreRegistry &r, const ReceiptLine &l) {
            return !rule::receiptLineCreateDue(l) || notRefused(r, receiptLines, l);
        });
    const QString orders = QStringLiteral("supplierOrderBox");
    track<SupplierOrder>(
        out, orders,
        [](const SupplierOrder &o) {
            return SupplierOrderBloc::isRemovalPending(o) ||
                   (SupplierOrderBloc::isHeldDraft(o) && SupplierOrderBloc::hasUnsentChange(o));
        },
        [orders](StoreRegistry &r, const SupplierOrder &o) {
            return SupplierOrderBloc::isRemovalPending(o) || notRefused(r, orders, o);
        });
    const QString orderLines = QStringLiteral("supplierOrderLineBox");
    track<SupplierOrderLine>(
        out, orderLines,
        [](const SupplierOrderLine &l) {
            return SupplierOrderBloc::isRemovalPending(l) || SupplierOrderBloc::hasUnsentChange(l);
        },
        [orderLines](StoreRegistry &r, const SupplierOrderLine &l) {
            if (SupplierOrderBloc::isRemovalPending(l))
                return true;
            const auto document = r.get<SupplierOrderBloc>().documentOf(l);
            return document && SupplierOrderBloc::isHeldDraft(*document) && notRefused(r, orderLines, l);
        });
    const QString advices = QStringLiteral("adviseBox");
    track<Advise>(out, advices, rule::flagsUnsent<Advise>,
                  [advices](StoreRegistry &r, const Advise &a) { return notRefused(r, advices, a); });
    return out;
}

} // namespace unsent_records_detail

UnsentCount::UnsentCount(StoreRegistry &registry)
    : m_registry(registry)
    , m_tracked(unsent_records_detail::trackedKinds())
    , m_sendAgain(std::make_unique<unsent_records_detail::TrackedBox<SupplierOrder>>(
          QStringLiteral("supplierOrderBox"),
          [](const SupplierOrder &o) { return SupplierOrderBloc::awaitsSendAgain(o); })) {}

UnsentCount::~UnsentCount() = default;

namespace unsent_records_detail {

// Keeps a registry's count with its configuration store, which lives as long as the stores, and
// takes its first look at the boxes a slice a turn from the start, so that the first count finds
// them read.
class SharedCount final : public QObject {
public:
    SharedCount(StoreRegistry &registry, QObject *parent)
        : QObject(parent)
        , count(registry) {
        setObjectName(QStringLiteral("unsentCount"));
        connect(&m_slices, &QTimer::timeout, this, [this] {
            bool more = false;
            try {
                more = count.lookAhead(kLookSliceMs);
            } catch (...) {
                // The count meets what went wrong itself.
                debugLog(QStringLiteral("Unsent records not looked at: ") +
                         errorText(std::current_exception()));
            }
            // A slice a turn while there is more to read; then now and then, for a box opened since
            // (the stock documents') or one to be read again (emptied).
            m_slices.setInterval(more ? 0 : kIdleLookMs);
        });
        m_slices.start(0);
    }
    UnsentCount count;

private:
    // A slice of the look holds the loop for about this long: well within a frame.
    static constexpr int kLookSliceMs = 4;
    static constexpr int kIdleLookMs = 1000;
    QTimer m_slices;
};

} // namespace unsent_records_detail

UnsentCount &UnsentCount::of(StoreRegistry &registry) {
    LocalConfigBloc &config = registry.get<LocalConfigBloc>();
    using unsent_records_detail::SharedCount;
    // Only this function makes a child of that name.
    if (auto *shared = config.findChild<QObject *>(QStringLiteral("unsentCount"), Qt::FindDirectChildrenOnly))
        return static_cast<SharedCount *>(shared)->count;
    return (new SharedCount(registry, &config))->count;
}

qsizetype UnsentCount::count() {
    qsizetype total = 0;
    for (const auto &kind : m_tracked)
        total += kind->count(m_registry);
    return total;
}

QHash<QString, qsizetype> UnsentCount::waitingByBox() {
    struct Counting {
        Counting() { unsent_rule::g_countingWaiting = true; }
        ~Counting() { unsent_rule::g_countingWaiting = false; }
    } counting;
    QHash<QString, qsizetype> out;
    for (const auto &kind : m_tracked)
        if (const qsizetype n = kind->count(m_registry))
            out[kind->boxName()] += n;
    return out;
}

bool UnsentCount::lookAhead(int budgetMs) {
    const QDeadlineTimer budget(budgetMs, Qt::PreciseTimer);
    bool more = false;
    // Each box met reads a few records at least, whatever is left of the budget.
    for (const auto &kind : m_tracked) {
        more = kind->lookAhead(m_registry, budget) || more;
        if (more && budget.hasExpired())
            return true;
    }
    return m_sendAgain->lookAhead(m_registry, budget) || more;
}

qsizetype UnsentCount::awaitingSendAgain() {
    return m_sendAgain->count(m_registry);
}

} // namespace vantro
