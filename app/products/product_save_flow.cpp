#include "products/product_save_flow.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "components/toast_service.h"
#include "manage/delete_dialog.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "platform/log.h"
#include "platform/toasts.h"
#include "platform/uncaught.h"
#include "products/composite_row.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <functional>
#include <type_traits>
#include <vector>

namespace vantro {

namespace product_save_flow_detail {

// A record as the editor found it.
template <class R> struct Kept {
    std::shared_ptr<R> record;
    typename R::Fields fields;
};

// What the product and the records of its editor held when the editor opened (or, in the quick
// editor, after its last save): what Cancel puts back.
struct Baseline {
    bool taken = false;
    Product::Fields product{};
    std::vector<Kept<Product>> variants;
    std::vector<Kept<Composite>> rows;
    std::vector<Kept<Barcode>> barcodes;
    std::vector<Kept<ProductVariantAttributeJoin>> links;
    std::vector<Kept<ProductTagJoin>> tagLinks;
};

} // namespace product_save_flow_detail

struct ProductSaveFlow::State {
    StoreRegistry &stores;
    ToastService &toasts;
    std::shared_ptr<Product> product;
    Mode mode;
    QPointer<ProductSaveFlow> flow;
    bool saving = false;
    bool markedOpen = false;
    // Quick editor: a save ran but the back end has not accepted the product yet. It stays on the
    // till and goes with the next upload pass.
    bool keptLocally = false;
    // Save (inventory editor), Cancel or Delete ran: the editor is done, nothing is to be put back.
    bool ended = false;
    product_save_flow_detail::Baseline baseline = {};
    // An editor shown over the window may outlive the stores at the end of the run.
    QPointer<ProductBloc> productStore = {};
    QPointer<ToastPresenter> notices = {};
    std::function<QStringList()> refusedFields = {};

    bool quick() const { return mode == Mode::quick; }
    ProductBloc &products() const { return stores.get<ProductBloc>(); }

    void rebuild() const {
        if (flow)
            Q_EMIT flow->changed();
    }
    void setSaving(bool on) {
        saving = on;
        if (flow) {
            Q_EMIT flow->savingChanged(on);
            Q_EMIT flow->changed();
        }
    }
    void releaseEditorMark() {
        if (!markedOpen)
            return;
        markedOpen = false;
        if (product && product->guid && productStore)
            productStore->markClosedInEditor(*product->guid);
    }
    void requestClose() {
        releaseEditorMark();
        if (flow)
            Q_EMIT flow->closeRequested();
    }
};

namespace product_save_flow_detail {

using State = ProductSaveFlow::State;

bool hasDate(const std::optional<QDateTime> &date) {
    return date && date->isValid();
}

// The back end never had it: the record goes as a create.
template <class R> bool neverCreated(const R &record) {
    return !hasDate(record.createdAt) && !record.isSynced;
}

// Accepted once and changed since: the record goes as an update.
template <class R> bool changedSinceCreated(const R &record) {
    return hasDate(record.createdAt) && !record.isSynced;
}

void logError(const QString &text, std::exception_ptr error) {
    debugLog(text + errorText(error));
}

void logQuick(const State &state, const QString &line) {
    if (state.quick())
        debugLog(line);
}

// Clears the saving flag however the run ends.
struct SavingScope {
    std::shared_ptr<State> state;
    explicit SavingScope(std::shared_ptr<State> s)
        : state(std::move(s)) {
        state->setSaving(true);
    }
    ~SavingScope() { state->setSaving(false); }
};

template <class R> using Send = std::function<QCoro::Task<>(std::shared_ptr<R>)>;

// One call whose raised failure is logged and passed over. True when it did not raise.
//
// Every co_await here takes named locals only: g++ 12 destroys some temporaries of a co_await
// expression twice (a lambda holding a shared record would drop its reference twice).
using Call = std::function<QCoro::Task<>()>;

QCoro::Task<bool> sendOne(std::function<QCoro::Task<>()> send, QString failureText) {
    std::exception_ptr failure;
    try {
        co_await send();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logError(failureText, failure);
        co_return false;
    }
    co_return true;
}

// One run of records, in order: the first raised failure is logged and ends the run. `accepted`
// follows every call that did not raise.
template <class R>
QCoro::Task<> sendRun(std::vector<std::shared_ptr<R>> records, Send<R> send, QString failureText,
                      std::function<void(const std::shared_ptr<R> &)> accepted) {
    for (const auto &record : records) {
        Call call = [&send, record] { return send(record); };
        QString text = failureText;
        const bool ok = co_await sendOne(std::move(call), std::move(text));
        if (!ok)
            co_return;
        if (accepted)
            accepted(record);
    }
}

template <class R>
std::vector<std::shared_ptr<R>> selected(const std::vector<std::shared_ptr<R>> &records,
                                         const std::function<bool(const R &)> &rule) {
    std::vector<std::shared_ptr<R>> out;
    for (const auto &record : records)
        if (record && rule(*record))
            out.push_back(record);
    return out;
}

// A create run leaves out what was removed before it was ever sent: sent, it would come back live.
template <class R> std::function<bool(const R &)> toCreate() {
    return [](const R &r) { return neverCreated(r) && !hasDate(r.deletedAt); };
}
template <class R> std::function<bool(const R &)> toUpdate() {
    return [](const R &r) { return changedSinceCreated(r); };
}

// Inventory editor: every barcode not sent yet, of every product; a run ends at its first raised
// failure.
QCoro::Task<> sendUnsentBarcodes(BarcodeBloc &barcodes) {
    const auto all = barcodes.barcodeBox().values();
    const auto creates = selected<Barcode>(all, [](const Barcode &b) {
        return !hasDate(b.createdAt) && !b.isUploaded && !hasDate(b.deletedAt);
    });
    const auto updates = selected<Barcode>(all, toUpdate<Barcode>());
    const QString failure = QStringLiteral("Error saving barcode in database");
    for (const bool create : {true, false}) {
        std::exception_ptr error;
        try {
            for (const auto &barcode : create ? creates : updates) {
                if (create)
                    co_await barcodes.insertBarcodeTransporter(barcode);
                else
                    co_await barcodes.updateBarcodeTransporter(barcode);
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            debugLog(failure);
    }
}

// Sends the product alone by its sync state; false when there was nothing to send.
QCoro::Task<bool> sendProductItself(std::shared_ptr<State> state, QString kindText, QString createdLine,
                                    QString updatedLine) {
    ProductBloc &products = state->products();
    const std::shared_ptr<Product> product = state->product;
    const bool create = neverCreated(*product);
    if (!create && !changedSinceCreated(*product))
        co_return false;
    Call call = [&products, product, create] {
        return create ? products.insertProductTransporter(product)
                      : products.updateProductTransporter(product);
    };
    QString text = (create ? QStringLiteral("Error creating ") : QStringLiteral("Error updating ")) +
                   kindText + QStringLiteral(": ");
    const bool ok = co_await sendOne(std::move(call), std::move(text));
    if (ok)
        logQuick(*state, create ? createdLine : updatedLine);
    co_return true;
}

QCoro::Task<bool> sendStandard(std::shared_ptr<State> state) {
    const bool create = neverCreated(*state->product);
    QString kind = QStringLiteral("standard product");
    QString created = QStringLiteral("Standard product created in DB");
    QString updated = QStringLiteral("Standard product updated in DB");
    const bool sent =
        co_await sendProductItself(state, std::move(kind), std::move(created), std::move(updated));
    if (sent)
        logQuick(*state, create ? QStringLiteral("Product created, updated local sync")
                                : QStringLiteral("Product updated"));
    co_return sent;
}

QCoro::Task<bool> sendVariantParent(std::shared_ptr<State> state) {
    StoreRegistry &stores = state->stores;
    ProductBloc &products = state->products();
    const std::shared_ptr<Product> product = state->product;
    if (!state->quick()) {
        if (product->printLabel == QStringLiteral("0")) {
            db::Box<AttributeLine> optionBox = stores.get<AttributeLineBloc>().attributeLineBox();
            db::Box<ProductVariantAttributeJoin> linkBox =
                stores.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox();
            co_await products.updateVariantNames(std::move(optionBox), product, std::move(linkBox));
        }
        if (product->live == QStringLiteral("0"))
            co_await products.cascadeInactiveToChildVariants(product);
    }
    const bool create = neverCreated(*product);
    if (!create && !changedSinceCreated(*product))
        co_return false;

    // Collected before any call, so that what a call marks synced does not move between runs.
    const auto children = selected<Product>(products.variantChildren(*product),
                                            create ? toCreate<Product>() : toUpdate<Product>());
    const auto attributes = selected<Attribute>(stores.get<AttributeBloc>().attributeBox().values(),
                                                create ? toCreate<Attribute>() : toUpdate<Attribute>());
    AttributeLineBloc &lineStore = stores.get<AttributeLineBloc>();
    const auto options =
        selected<AttributeLine>(lineStore.attributeLineBox().values(),
                                create ? toCreate<AttributeLine>() : toUpdate<AttributeLine>());
    using Join = ProductVariantAttributeJoin;
    const auto links = selected<Join>(
        stores.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox().values(),
        create ? toCreate<Join>() : toUpdate<Join>());

    const QString verb = create ? QStringLiteral("creating") : QStringLiteral("updating");
    const QString done = create ? QStringLiteral(" created in DB") : QStringLiteral(" updated in DB");
    Call parentCall = [&products, product, create] {
        return create ? products.insertProductTransporter(product)
                      : products.updateProductTransporter(product);
    };
    QString parentText = QStringLiteral("Error ") + verb + QStringLiteral(" variant parentProduct: ");
    const bool parentOk = co_await sendOne(std::move(parentCall), std::move(parentText));
    if (parentOk)
        logQuick(*state, QStringLiteral("Variant parent product") + done);

    const std::weak_ptr<State> weak = state;
    const auto quickLine = [weak](QString line) {
        return [weak, line](const auto &) {
            if (const auto s = weak.lock())
                logQuick(*s, line);
        };
    };

    Send<Product> sendChild = [&products, create](std::shared_ptr<Product> child) {
        return create ? products.insertProductTransporter(std::move(child))
                      : products.updateProductTransporter(std::move(child));
    };
    QString childText = QStringLiteral("Error ") + verb + QStringLiteral(" variantProduct: ");
    std::function<void(const std::shared_ptr<Product> &)> childDone =
        quickLine(QStringLiteral("Variant product") + done);
    co_await sendRun<Product>(children, std::move(sendChild), std::move(childText), std::move(childDone));

    Send<Attribute> sendAttribute = [&products, create](std::shared_ptr<Attribute> attribute) {
        return create ? products.insertAttributeTransporter(std::move(attribute))
                      : products.updateAttributeTransporter(std::move(attribute));
    };
    QString attributeText = QStringLiteral("Error ") + verb + QStringLiteral(" attribute: ");
    std::function<void(const std::shared_ptr<Attribute> &)> attributeDone =
        quickLine(QStringLiteral("Attribute") + done);
    co_await sendRun<Attribute>(attributes, std::move(sendAttribute), std::move(attributeText),
                                std::move(attributeDone));

    Send<AttributeLine> sendOption = [&products, create](std::shared_ptr<AttributeLine> option) {
        return create ? products.insertAttributeLinesTransporter(std::move(option))
                      : products.updateAttributeLinesTransporter(std::move(option));
    };
    QString optionText = QStringLiteral("Error ") + verb + QStringLiteral(" attributeLine: ");
    std::function<void(const std::shared_ptr<AttributeLine> &)> optionDone =
        [weak, create, done](const std::shared_ptr<AttributeLine> &option) {
            const auto s = weak.lock();
            if (s)
                logQuick(*s, QStringLiteral("Attribute line") + done);
            // An updated option the back end took is stamped here; the editor shows it at once. One
            // it did not take (a refusal, an answer that is not the option) stays unsent.
            if (create || !option->isSynced)
                return;
            option->updatedAt = QDateTime::currentDateTime();
            try {
                option->save();
            } catch (...) {
                logError(QStringLiteral("Error saving attributeLine: "), std::current_exception());
            }
            if (s)
                s->rebuild();
        };
    co_await sendRun<AttributeLine>(options, std::move(sendOption), std::move(optionText),
                                    std::move(optionDone));

    Send<Join> sendLink = [&products, create](std::shared_ptr<Join> link) {
        return create ? products.insertVariantTransporter(std::move(link))
                      : products.updateVariantTransporter(std::move(link));
    };
    QString linkText = QStringLiteral("Error ") + verb + QStringLiteral(" variantJoin: ");
    std::function<void(const std::shared_ptr<Join> &)> linkDone =
        quickLine(QStringLiteral("Variant join") + done);
    co_await sendRun<Join>(links, std::move(sendLink), std::move(linkText), std::move(linkDone));
    logQuick(*state, create ? QStringLiteral("Product created, updated local sync")
                            : QStringLiteral("Product updated"));
    co_return true;
}

bool rowAtBackEnd(const State &state, const std::shared_ptr<Composite> &row) {
    if (hasDate(row->createdAt) || row->isUploaded)
        return true;
    for (const auto &kept : state.baseline.rows)
        if (kept.record == row)
            return kept.fields.isUploaded;
    return false;
}

QCoro::Task<bool> sendComposite(std::shared_ptr<State> state) {
    ProductBloc &products = state->products();
    const std::shared_ptr<Product> product = state->product;
    const bool create = neverCreated(*product);
    QString kind = QStringLiteral("composite product");
    QString created = QStringLiteral("Composite product created in DB");
    QString updated = QStringLiteral("Composite product updated in DB");
    const bool sent =
        co_await sendProductItself(state, std::move(kind), std::move(created), std::move(updated));
    if (!sent)
        co_return false;
    const auto rows =
        product->guid ? products.compositeRows(*product->guid) : std::vector<std::shared_ptr<Composite>>{};
    for (const auto &row : rows) {
        // The quick editor goes by the composite's own branch, the inventory editor by the row: a
        // row the back end holds has its creation time (or was uploaded when the editor opened: an
        // edit clears the flag, so that the row goes with the upload pass when this save cannot
        // send it).
        const bool createRow = state->quick() ? create : !rowAtBackEnd(*state, row);
        if (createRow && hasDate(row->deletedAt))
            continue;
        Call call = [&products, row, product, createRow] {
            return createRow ? products.createCompositeTransporter(row, product)
                             : products.updateCompositeTransporter(row, product);
        };
        QString text = createRow ? QStringLiteral("Error creating product component: ")
                                 : QStringLiteral("Error updating product component: ");
        const bool ok = co_await sendOne(std::move(call), std::move(text));
        if (ok)
            logQuick(*state, createRow ? QStringLiteral("Product component created in DB")
                                       : QStringLiteral("Product component updated in DB"));
    }
    logQuick(*state, create ? QStringLiteral("Product created, updated local sync")
                            : QStringLiteral("Product updated"));
    co_return true;
}

// ---- Removals (local only) ----

std::vector<std::shared_ptr<Product>> productsWithParent(const ProductBloc &products, const QString &guid) {
    std::vector<std::shared_ptr<Product>> out;
    for (const auto &candidate : products.productBox().values())
        if (candidate && candidate->parent == guid)
            out.push_back(candidate);
    return out;
}

QCoro::Task<> removeProducts(ProductBloc &products, std::vector<std::shared_ptr<Product>> removed,
                             bool logged) {
    for (const auto &product : removed) {
        co_await products.deleteProduct(product);
        if (logged)
            debugLog(QStringLiteral("Deleted variant: ") + product->guid.value_or(QString()));
    }
}

void removeLinks(ProductVariantAttributeJoinBloc &links,
                 const std::vector<std::shared_ptr<ProductVariantAttributeJoin>> &removed, bool logged) {
    for (const auto &link : removed) {
        links.removeJoin(link);
        if (logged)
            debugLog(QStringLiteral("Deleted variant join: ") + link->variantProductGuid.value_or(QString()));
    }
}

void removeComponents(ProductBloc &products, const std::vector<std::shared_ptr<Composite>> &removed,
                      bool logged) {
    for (const auto &row : removed) {
        products.removeComposite(row);
        if (logged)
            debugLog(QStringLiteral("Deleted composite: ") + row->guid.value_or(QString()));
    }
}

QCoro::Task<> cleanUp(std::shared_ptr<State> state) {
    ProductBloc &products = state->products();
    auto &links = state->stores.get<ProductVariantAttributeJoinBloc>();
    const std::shared_ptr<Product> product = state->product;
    if (!product->guid)
        co_return;
    const QString guid = *product->guid;
    const qint64 type = product->type.value_or(0);
    if (type == kVariantParent || type == kCompositeProduct) {
        product->qty.reset();
        product->lowStockWarningAmount.reset();
        if (type == kVariantParent) {
            product->cost.reset();
            product->sell.reset();
            product->markup.reset();
            product->tax.reset();
        }
        product->save();
        state->rebuild();
    }
    if (type == kStandardProduct || type == kCompositeProduct) {
        std::vector<std::shared_ptr<Product>> variants = productsWithParent(products, guid);
        co_await removeProducts(products, std::move(variants), false);
        removeLinks(links, links.joinsOfParent(guid), false);
    }
    if (type == kStandardProduct || type == kVariantParent)
        removeComponents(products, products.compositeRows(guid), false);
    state->rebuild();
}

QCoro::Task<> startedCleanUp(std::shared_ptr<State> state) {
    std::exception_ptr error;
    try {
        co_await cleanUp(state);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        logError(QStringLiteral("Error cleaning up stale data: "), error);
    if (state->flow)
        Q_EMIT state->flow->staleDataCleaned();
}

// The records made for a product that is discarded: it was never saved, so none of them can be
// at the back end either.
QCoro::Task<> deleteStaleData(std::shared_ptr<State> state) {
    ProductBloc &products = state->products();
    auto &links = state->stores.get<ProductVariantAttributeJoinBloc>();
    const std::shared_ptr<Product> product = state->product;
    if (!product->guid || !neverCreated(*product))
        co_return;
    const QString guid = *product->guid;
    const auto variants = productsWithParent(products, guid);
    debugLog(QStringLiteral("Stale variants: ") + QString::number(variants.size()));
    co_await removeProducts(products, variants, true);
    const auto joins = links.joinsOfParent(guid);
    debugLog(QStringLiteral("Stale variant joins: ") + QString::number(joins.size()));
    removeLinks(links, joins, true);
    removeComponents(products, products.compositeRows(guid), true);
}

// ---- The editor's session: what Cancel puts back ----
//
// The editors write every change into the stored records as it is typed. Until the user saves,
// none of it is the user's word: Cancel (and an editor that goes without Save or Cancel) puts the
// product and the records of its editor back as they were when it opened, flags and stamps too,
// so that nothing of it sells on the till or reaches the back end. What an editor sends at once
// stays as sent: a picked picture, a new tag link, the removal of a component line, a variant
// or a barcode. A record the back end answered for meanwhile (it reads synced) is left as it now
// is.

template <class R> bool sameAsKept(const Kept<R> &kept) {
    return static_cast<const typename R::Fields &>(*kept.record) == kept.fields;
}

template <class R> bool keptHolds(const std::vector<Kept<R>> &kept, const std::shared_ptr<R> &record) {
    return std::any_of(kept.begin(), kept.end(), [&](const Kept<R> &k) { return k.record == record; });
}

template <class R> void keep(std::vector<Kept<R>> &out, const std::vector<std::shared_ptr<R>> &records) {
    for (const auto &record : records)
        if (record)
            out.push_back({record, static_cast<const typename R::Fields &>(*record)});
}

// A fetch brought the back end's record in meanwhile: it is kept as fetched. A fetched product,
// line or link comes synced with the back end's stamps; a fetched barcode keeps its flags and
// stamps, but every edit of a barcode clears isSynced.
template <class R> bool answeredMeanwhile(const R &now, const typename R::Fields &kept) {
    if (!now.isSynced)
        return false;
    if constexpr (std::is_same_v<R, Barcode>)
        return true;
    else
        return !kept.isSynced || now.updatedAt != kept.updatedAt;
}

// Puts a record changed here back; true when it wrote.
template <class R> bool putBack(const Kept<R> &kept) {
    if (!kept.record->isInBox() || sameAsKept(kept) || answeredMeanwhile(*kept.record, kept.fields))
        return false;
    // Removed at the back end from this editor (a variant, a link): it stays removed.
    if (hasDate(kept.record->deletedAt) && !hasDate(kept.fields.deletedAt))
        return false;
    static_cast<typename R::Fields &>(*kept.record) = kept.fields;
    kept.record->save();
    return true;
}

std::vector<std::shared_ptr<ProductTagJoin>> tagLinksOf(const ProductBloc &products, const QString &guid) {
    std::vector<std::shared_ptr<ProductTagJoin>> out;
    for (auto &link : products.productTagJoinBox().values())
        if (link && link->productGuid == guid)
            out.push_back(std::move(link));
    return out;
}

std::vector<std::shared_ptr<Barcode>> barcodesOfAll(const BarcodeBloc &barcodes, const Product &product,
                                                    const std::vector<std::shared_ptr<Product>> &variants) {
    std::vector<std::shared_ptr<Barcode>> out;
    for (const Product *owner : [&] {
             std::vector<const Product *> owners{&product};
             for (const auto &variant : variants)
                 owners.push_back(variant.get());
             return owners;
         }())
        if (owner->guid)
            for (auto &barcode : barcodes.barcodesOfProduct(*owner->guid))
                out.push_back(std::move(barcode));
    return out;
}

void takeBaseline(State &state) {
    Baseline baseline;
    const std::shared_ptr<Product> product = state.product;
    if (!product || !product->guid) {
        state.baseline = std::move(baseline);
        return;
    }
    const QString guid = *product->guid;
    ProductBloc &products = state.products();
    baseline.product = *product;
    const auto variants = products.variantChildren(*product);
    keep(baseline.variants, variants);
    keep(baseline.rows, products.compositeRows(guid));
    keep(baseline.barcodes, barcodesOfAll(state.stores.get<BarcodeBloc>(), *product, variants));
    keep(baseline.links, state.stores.get<ProductVariantAttributeJoinBloc>().joinsOfParent(guid));
    keep(baseline.tagLinks, tagLinksOf(products, guid));
    baseline.taken = true;
    state.baseline = std::move(baseline);
}

// A composite whose line was removed here (the removal went to the back end at once) takes the
// price its remaining lines add up to, as the removal gave it, and goes to the back end with it.
bool followRemovedLines(ProductBloc &products, Product &composite) {
    Product::Fields before = composite;
    if (const auto totals = compositeTotals(products, composite, composite.vat.value_or(0))) {
        composite.cost = totals->cost;
        composite.sell = totals->sell;
        composite.markup = totals->markup;
    } else {
        composite.cost = 0.0;
        composite.sell = 0.0;
    }
    if (static_cast<const Product::Fields &>(composite) == before)
        return false;
    composite.isSynced = false;
    composite.isUploaded = false;
    composite.save();
    return true;
}

// Takes a record made here out of its box. The stores' indexes catch up at their next look-up;
// their listeners hear of it once, at the end of the put-back.
template <class R> void takeOut(const std::shared_ptr<R> &record) {
    if (record && record->isInBox())
        record->remove();
}

// Tells a store's listeners: at once, or, while the editor goes, once it has gone (its screen is
// half destroyed by then and listens to the stores).
void tellListeners(Bloc &store, bool now) {
    if (now)
        Q_EMIT store.changed();
    else
        QMetaObject::invokeMethod(&store, [&store] { Q_EMIT store.changed(); }, Qt::QueuedConnection);
}

// Puts back what the editor changed since the baseline. Synchronous: it also runs as the editor
// goes (`going`), when nothing may call back into its screen.
void revertSession(State &state, bool going) {
    const Baseline &baseline = state.baseline;
    const std::shared_ptr<Product> product = state.product;
    if (!baseline.taken || !product || !product->guid || !state.productStore)
        return;
    const QString guid = *product->guid;
    ProductBloc &products = state.products();
    BarcodeBloc &barcodes = state.stores.get<BarcodeBloc>();
    auto &links = state.stores.get<ProductVariantAttributeJoinBloc>();
    bool productsChanged = false;
    bool barcodesChanged = false;
    bool linksChanged = false;
    const auto madeHere = [](const Barcode &barcode) {
        return !hasDate(barcode.createdAt) && !barcode.isUploaded;
    };

    // Records made here that the back end never had.
    for (const auto &variant : products.variantChildren(*product))
        if (!keptHolds(baseline.variants, variant) && neverCreated(*variant)) {
            for (const auto &barcode : barcodes.barcodesOfProduct(variant->guid.value_or(QString())))
                if (madeHere(*barcode)) {
                    takeOut(barcode);
                    barcodesChanged = true;
                }
            takeOut(variant);
            productsChanged = true;
        }
    for (const auto &link : links.joinsOfParent(guid))
        if (!keptHolds(baseline.links, link) && neverCreated(*link)) {
            takeOut(link);
            linksChanged = true;
        }
    for (const auto &row : products.compositeRows(guid))
        if (!keptHolds(baseline.rows, row) && neverCreated(*row)) {
            takeOut(row);
            productsChanged = true;
        }
    for (const auto &barcode : barcodesOfAll(barcodes, *product, products.variantChildren(*product)))
        if (!keptHolds(baseline.barcodes, barcode) && madeHere(*barcode)) {
            takeOut(barcode);
            barcodesChanged = true;
        }

    // Records changed here.
    bool lineRemoved = false;
    for (const auto &kept : baseline.rows) {
        if (!kept.record->isInBox()) {
            lineRemoved = lineRemoved || !hasDate(kept.fields.deletedAt);
            continue;
        }
        productsChanged = putBack(kept) || productsChanged;
    }
    for (const auto &kept : baseline.variants)
        productsChanged = putBack(kept) || productsChanged;
    for (const auto &kept : baseline.links)
        linksChanged = putBack(kept) || linksChanged;
    for (const auto &kept : baseline.barcodes)
        barcodesChanged = putBack(kept) || barcodesChanged;
    // A tag chip's removal is made on this till only: the link comes back.
    for (const auto &kept : baseline.tagLinks)
        if (!kept.record->isInBox()) {
            static_cast<ProductTagJoin::Fields &>(*kept.record) = kept.fields;
            products.productTagJoinBox().add(kept.record);
            productsChanged = true;
        }
    // The product itself, but for the picture: it went to the back end as it was picked.
    if (!answeredMeanwhile(*product, baseline.product)) {
        Product::Fields restored = baseline.product;
        restored.imagePath = product->imagePath;
        if (static_cast<const Product::Fields &>(*product) != restored) {
            static_cast<Product::Fields &>(*product) = restored;
            product->save();
            productsChanged = true;
        }
    }
    if (lineRemoved && product->type == kCompositeProduct)
        productsChanged = followRemovedLines(products, *product) || productsChanged;

    if (productsChanged)
        tellListeners(products, !going);
    if (barcodesChanged)
        tellListeners(barcodes, !going);
    if (linksChanged)
        tellListeners(links, !going);
    if (!going)
        state.rebuild();
}

void revertLogged(State &state, bool going) {
    try {
        revertSession(state, going);
    } catch (...) {
        logError(QStringLiteral("Error putting the product back: "), std::current_exception());
    }
}

// The back end never had the product (nor, in the quick editor, did a save keep it on the till).
bool neverSentFromHere(const State &state) {
    const Product &product = *state.product;
    return !hasDate(product.createdAt) && (state.quick() ? !state.keptLocally : !product.isSynced);
}

// Cancel discards the product whole.
bool discardedOnCancel(const State &state) {
    return neverSentFromHere(state) &&
           !(state.productStore && state.productStore->mayBeAtBackEnd(*state.product));
}

QCoro::Task<> deleteBarcodeInCloud(BarcodeBloc &barcodes, std::shared_ptr<Barcode> barcode) {
    std::exception_ptr error;
    try {
        co_await barcodes.deleteBarcodeTransporter(std::move(barcode));
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        logError(QStringLiteral("Error deleting barcode in cloud: "), error);
}

// Every barcode of the product: its DELETE started, then out of the box.
void deleteBarcodesOf(BarcodeBloc &barcodes, const Product &product) {
    if (!product.guid)
        return;
    for (const auto &barcode : barcodes.barcodesOfProduct(*product.guid)) {
        fireAndForget(deleteBarcodeInCloud(barcodes, barcode));
        barcodes.removeBarcode(barcode);
    }
}

QCoro::Task<> markDeletedAndSend(std::shared_ptr<State> state, std::shared_ptr<Product> product,
                                 QString failureText) {
    product->deletedAt = QDateTime::currentDateTime();
    product->live = QStringLiteral("0");
    product->save();
    state->rebuild();
    ProductBloc &products = state->products();
    Call call = [&products, product] { return products.deleteProductTransporter(product); };
    co_await sendOne(std::move(call), std::move(failureText));
}

// The product (and, in the inventory editor, the variants of a product with variants) marked
// deleted and sent; their barcodes out of the box and sent.
QCoro::Task<> deleteRecords(std::shared_ptr<State> state) {
    std::exception_ptr error;
    try {
        const std::shared_ptr<Product> product = state->product;
        if (!state->quick()) {
            BarcodeBloc &barcodes = state->stores.get<BarcodeBloc>();
            deleteBarcodesOf(barcodes, *product);
            if (product->type == kVariantParent)
                for (const auto &child : state->products().variantChildren(*product)) {
                    deleteBarcodesOf(barcodes, *child);
                    QString text = QStringLiteral("Error deleting child variant in cloud: ");
                    co_await markDeletedAndSend(state, child, std::move(text));
                }
        }
        QString text = QStringLiteral("Error deleting product in cloud: ");
        co_await markDeletedAndSend(state, product, std::move(text));
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        logError(QStringLiteral("Error deleting product: "), error);
}

} // namespace product_save_flow_detail

namespace psf = product_save_flow_detail;

ProductSaveFlow::ProductSaveFlow(StoreRegistry &stores, ToastService &toasts,
                                 std::shared_ptr<Product> product, Mode mode, QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>(State{stores, toasts, std::move(product), mode, this})) {
    m_state->productStore = &m_state->products();
    if (m_state->product && m_state->product->guid) {
        m_state->products().markOpenInEditor(*m_state->product->guid);
        m_state->markedOpen = true;
        psf::takeBaseline(*m_state);
    }
}

ProductSaveFlow::~ProductSaveFlow() {
    // Gone without Save, Cancel or Delete (its screen was replaced): what it changed is not the
    // user's word either. A save still running keeps its records.
    const std::shared_ptr<State> &state = m_state;
    if (!state->ended && !state->saving && state->product && !psf::discardedOnCancel(*state))
        psf::revertLogged(*state, true);
    m_state->releaseEditorMark();
}

const std::shared_ptr<Product> &ProductSaveFlow::product() const {
    return m_state->product;
}

ProductSaveFlow::Mode ProductSaveFlow::mode() const {
    return m_state->mode;
}

bool ProductSaveFlow::isSaving() const {
    return m_state->saving;
}

bool ProductSaveFlow::isKeptLocally() const {
    return m_state->keptLocally;
}

void ProductSaveFlow::showNoticesOn(ToastPresenter &presenter) {
    m_state->notices = &presenter;
}

std::optional<QString> ProductSaveFlow::duplicateBarcode(SaveControl control) const {
    const Product &product = *m_state->product;
    if (!product.guid)
        return std::nullopt;
    QSet<QString> seen;
    for (const auto &barcode : m_state->stores.get<BarcodeBloc>().barcodesOfProduct(*product.guid)) {
        if (control == SaveControl::wideButton && psf::hasDate(barcode->deletedAt))
            continue;
        // A row whose code was never typed is no barcode yet, and two of them are no duplicate.
        if (!barcode->barcode || barcode->barcode->isEmpty())
            continue;
        if (seen.contains(*barcode->barcode))
            return *barcode->barcode;
        seen.insert(*barcode->barcode);
    }
    return std::nullopt;
}

bool skuUsedByAnotherProduct(const ProductBloc &products, const Product &product, const QString &sku) {
    // The sku index: the editors test this at every keystroke, over a catalogue of any size.
    for (const auto &other : products.productsBySku(sku))
        if (other && other->type != kVariantChild && other->live == QStringLiteral("1") &&
            other->guid != product.guid)
            return true;
    return false;
}

bool ProductSaveFlow::skuInUse(const QString &sku) const {
    return skuUsedByAnotherProduct(m_state->products(), *m_state->product, sku);
}

bool ProductSaveFlow::validateForm() const {
    return !missingField();
}

std::optional<QString> ProductSaveFlow::missingField() const {
    const Product &product = *m_state->product;
    const auto filled = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    if (!filled(product.name))
        return QStringLiteral("Name");
    if (!filled(product.sku))
        return QStringLiteral("SKU");
    if (product.type == kStandardProduct && !product.cost)
        return QStringLiteral("Cost Price (Excl.)");
    if (product.type == kStandardProduct && !product.sell)
        return QStringLiteral("Selling Price (Incl.)");
    return std::nullopt;
}

void ProductSaveFlow::setRefusedFields(std::function<QStringList()> refusedFields) {
    m_state->refusedFields = std::move(refusedFields);
}

QCoro::Task<bool> ProductSaveFlow::save(QString skuText, SaveControl control) {
    const std::shared_ptr<State> state = m_state;
    if (state->saving)
        co_return false;
    ToastService &toasts = state->toasts;
    // A refused text was never stored: saving now would send the values it replaced as if the
    // typed ones had been taken.
    if (const QStringList refused = state->refusedFields ? state->refusedFields() : QStringList();
        !refused.isEmpty()) {
        toasts.showToast(ToastStyle::warning, QStringLiteral("Not saved"),
                         refused.join(QStringLiteral(", ")) +
                             (refused.size() == 1 ? QStringLiteral(" holds a value that is not taken")
                                                  : QStringLiteral(" hold values that are not taken")) +
                             QStringLiteral(": correct ") +
                             (refused.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                             QStringLiteral(" and try again."));
        co_return false;
    }
    if (state->mode == Mode::inventory) {
        if (const auto duplicate = duplicateBarcode(control)) {
            toasts.showToast(ToastStyle::warning, QStringLiteral("Duplicate Barcode"),
                             QStringLiteral("Barcode \"") + *duplicate +
                                 QStringLiteral("\" already exists for this product."));
            co_return false;
        }
    }
    if (skuInUse(skuText)) {
        toasts.showToast(ToastStyle::warning, QStringLiteral("SKU Already Exists"),
                         QStringLiteral("Please use a unique SKU, and try again."));
        co_return false;
    }
    if (const std::optional<QString> missing = missingField()) {
        toasts.showToast(ToastStyle::warning, QStringLiteral("Validation Error"),
                         *missing + QStringLiteral(" needs a value: enter it and try again."));
        co_return false;
    }
    co_await upsertProduct();
    const std::shared_ptr<Product> product = state->product;
    if (state->quick() && !product->isSynced) {
        // Kept as it is on this till: the upload pass sends it once the back end answers.
        if (!psf::hasDate(product->createdAt))
            state->keptLocally = true;
        const QString title = QStringLiteral("Not yet saved at the back end");
        const QString text = QStringLiteral("The product is kept on this till and sent when the back end can "
                                            "be reached again.");
        if (state->flow && state->notices)
            VToastError::showToast(*state->notices, text, title,
                                   ToastOptions{Qt::AlignBottom | Qt::AlignHCenter, {}, ToastType::Warning});
        else
            toasts.showToast(ToastStyle::warning, title, text);
        state->rebuild();
    }
    if (state->mode == Mode::inventory) {
        state->ended = true;
        state->requestClose();
    } else {
        // What the quick editor saved is what a later Cancel keeps.
        psf::takeBaseline(*state);
    }
    co_return true;
}

QCoro::Task<> ProductSaveFlow::upsertProduct() {
    const std::shared_ptr<State> state = m_state;
    const psf::SavingScope saving(state);
    if (state->mode == Mode::inventory) {
        // Barcodes are not part of the upload pass: each save sends what is left of them.
        std::exception_ptr error;
        try {
            auto &barcodes = state->stores.get<BarcodeBloc>();
            co_await psf::sendUnsentBarcodes(barcodes);
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            psf::logError(QStringLiteral("Error saving barcode in database"), error);
    }

    std::exception_ptr failure;
    try {
        bool sent = false;
        const std::optional<qint64> type = state->product->type;
        if (type == kStandardProduct)
            sent = co_await psf::sendStandard(state);
        else if (type == kVariantParent)
            sent = co_await psf::sendVariantParent(state);
        else if (type == kCompositeProduct)
            sent = co_await psf::sendComposite(state);
        else
            debugLog(
                QStringLiteral("Product is missing a Type (1-3) and therefore cannot be saved to the DB"));
        // Whatever the back end made of the sends, the records of the types not chosen go now: left,
        // the upload pass would send them once the editor has closed.
        if (sent) {
            try {
                fireAndForget(psf::startedCleanUp(state));
            } catch (...) {
                psf::logError(QStringLiteral("Error cleaning up stale data: "), std::current_exception());
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        state->toasts.showToast(ToastStyle::warning, QStringLiteral("Failed to save product"),
                                QStringLiteral("Please try again."));
        psf::logError(QStringLiteral("Error saving product: "), failure);
    }
}

QCoro::Task<> ProductSaveFlow::cancel() {
    const std::shared_ptr<State> state = m_state;
    if (state->saving) {
        state->requestClose();
        co_return;
    }
    state->ended = true;
    std::exception_ptr error;
    try {
        const std::shared_ptr<Product> product = state->product;
        BarcodeBloc &barcodes = state->stores.get<BarcodeBloc>();
        const bool neverSent = psf::neverSentFromHere(*state);
        // A create that went out without an answer may have been taken: discarded here, the
        // product would come back from the back end with the next read, unannounced.
        const bool unanswered = neverSent && state->products().mayBeAtBackEnd(*product);
        const bool discarded = neverSent && !unanswered;
        // What this editor changed goes; what it was given stays.
        if (!discarded)
            psf::revertSession(*state, false);
        if (unanswered)
            state->toasts.showToast(
                ToastStyle::warning, QStringLiteral("May already be at the back end"),
                QStringLiteral(
                    "The product was sent and no answer came back, so the back end may hold it. It "
                    "stays on this till and is sent again with the next upload; delete it once the "
                    "back end has it to remove it."));
        if (product->guid && (state->mode == Mode::inventory || discarded))
            for (const auto &barcode : barcodes.barcodesOfProduct(*product->guid))
                if (!psf::hasDate(barcode->createdAt) && !barcode->isUploaded)
                    barcodes.removeBarcode(barcode);
        if (discarded) {
            co_await psf::deleteStaleData(state);
            co_await state->products().deleteProduct(product);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        psf::logError(QStringLiteral("Error discarding product: "), error);
    state->rebuild();
    state->requestClose();
}

DeleteDialogTexts ProductSaveFlow::deleteDialogTexts() const {
    return DeleteDialogTexts{
        deleteDialogTitle(QStringLiteral("product"), m_state->product->name),
        QStringLiteral("Are you sure you want to delete this product? This action cannot be undone."), false};
}

QCoro::Task<> ProductSaveFlow::showDeleteConfirmationDialog(QWidget *host) {
    const std::shared_ptr<State> state = m_state;
    DeleteStep step = [state](DeleteChoice choice) -> QCoro::Task<> {
        if (choice == DeleteChoice::remove)
            co_await psf::deleteRecords(state);
    };
    // Awaited into a local from named arguments: g++ 12 mishandles temporaries in a co_await.
    DeleteDialogTexts texts = deleteDialogTexts();
    const DeleteChoice choice = co_await askToDelete(host, std::move(texts), std::move(step));
    if (choice == DeleteChoice::remove) {
        state->ended = true;
        state->requestClose();
    }
}

QCoro::Task<> ProductSaveFlow::deleteProduct() {
    const std::shared_ptr<State> state = m_state;
    state->ended = true;
    co_await psf::deleteRecords(state);
    state->requestClose();
}

QCoro::Task<> ProductSaveFlow::cleanUpStaleData() {
    co_await psf::startedCleanUp(m_state);
}

} // namespace vantro
