// The product store, the centre of the catalogue on the till. It owns productBox and holds the
// boxes a product refers to: its tags and tag links, categories, brands, the component rows of
// composite products, and the company and site of the till.
//
// Locally it makes blank products, takes the product editor's changes of state, category, brand and
// tags (sending each new tag link at once), keeps composite rows, names and deactivates the variants
// of a product with variants, and takes the products, rows and image paths the synchronisation
// fetched. Towards the back end it sends products, composite rows, attributes, attribute options,
// variant links and tag links (the last four belong to other stores but are sent from here), and
// marks each accepted record synced, notifying this store's listeners.
//
// Look-ups by guid, sku and parent are hash look-ups (RecordIndex), so that a catalogue of 100,000
// products is never scanned more than once by one routine.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/brand.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/site.h"
#include "models/v_category.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <optional>
#include <vector>

namespace vantro {

struct Attribute;
struct AttributeLine;
struct ProductVariantAttributeJoin;

// Product types.
enum ProductType : qint64 {
    kStandardProduct = 1,
    kCompositeProduct = 2,
    kVariantParent = 3,
    kVariantChild = 4,
};

class ProductBloc : public Bloc {
    Q_OBJECT
public:
    explicit ProductBloc(const StoreServices &services);

    db::Box<Product> productBox() const { return m_productBox; }
    db::Box<ProductTag> productTagBox() const { return m_productTagBox; }
    db::Box<ProductTagJoin> productTagJoinBox() const { return m_productTagJoinBox; }
    db::Box<VCategory> categoryBox() const { return m_categoryBox; }
    db::Box<Brand> brandBox() const { return m_brandBox; }
    db::Box<Composite> compositeBox() const { return m_compositeBox; }
    db::Box<Company> companyBox() const { return m_companyBox; }
    db::Box<Site> siteBox() const { return m_siteBox; }

    // ---- Look-ups (hash look-ups; whatever the record's state, live or deleted) ----

    // The first product in box order with this guid or sku; none when there is none.
    std::shared_ptr<Product> productByGuid(const QString &guid) const;
    std::shared_ptr<Product> productBySku(const QString &sku) const;
    // Every product with exactly this sku, or guid, in box order.
    std::vector<std::shared_ptr<Product>> productsBySku(const QString &sku) const;
    std::vector<std::shared_ptr<Product>> productsByGuid(const QString &guid) const;
    // The variants of a product with variants: type 4 and parent equal to its guid, in box order.
    std::vector<std::shared_ptr<Product>> variantChildren(const Product &parent) const;
    // A step of making now the tables products are looked up in by guid and by sku (a scan's, an
    // on-hand row's), which are otherwise made at the first look-up after a start or a whole
    // catalogue's write, in one turn: the loading page and the on-hand copy take them a step a
    // turn instead, a large catalogue's on threads of their own. True while a step remains. Later
    // writes are caught up at the next look-up.
    bool prepareLookUps() const;
    // The composite row with this guid; none when there is none.
    std::shared_ptr<Composite> compositeByGuid(const QString &guid) const;
    // The rows of a composite product (parentGuid its guid), in box order.
    std::vector<std::shared_ptr<Composite>> compositeRows(const QString &parentGuid) const;

    // ---- Local changes ----

    // A blank standard product of the signed-in company (random id below 100, new guid, live "1",
    // prices and weight 0.0, type 1, favourite 0, physical, updatedAt now, flags clear), stored and
    // notified. With no company signed in or a failed write: logs "Error creating product: " and
    // fails; nothing is stored.
    QCoro::Task<std::shared_ptr<Product>> createProduct();
    QCoro::Task<std::shared_ptr<Product>> createOrRetrieveProduct();

    // The editor's change of live, category guid, brand guid (each only when given) and tag list.
    // `productTags` is the editor's own list of tag names, read as it stands while the walk runs:
    // each name that names a tag and is not linked to the product yet gets a link, stored and sent
    // at once (awaited). When the list changes its length during the walk, the walk stops; the
    // editor's next call links what was added. Then updatedAt now, both flags cleared, saved,
    // notified. Unknown names and failed links are logged and skipped.
    QCoro::Task<> updateProduct(std::shared_ptr<Product> product, std::optional<QString> live = std::nullopt,
                                std::optional<QString> category = std::nullopt,
                                std::optional<QString> brand = std::nullopt,
                                std::shared_ptr<const QStringList> productTags = nullptr);
    // Removes the product's link to the tag of that name, locally only; nobody is told.
    QCoro::Task<> deleteProductTag(std::shared_ptr<Product> product, QString tagName);
    // Removes the product at that position of productBox (a product never saved), then notifies.
    QCoro::Task<> deleteProduct(qsizetype position);
    // Removes that very record from productBox (a product never saved), then notifies; a record no
    // longer in the box removes nothing. Callers that await in between use this one: a position
    // read before an await may name another product by the time it is used.
    QCoro::Task<> deleteProduct(std::shared_ptr<Product> product);

    // The products open in an editor, by guid (an editor opened twice counts twice). The start-up
    // clean-up never removes them nor their variants, however unfinished they look.
    void markOpenInEditor(const QString &guid);
    void markClosedInEditor(const QString &guid);
    bool isOpenInEditor(const QString &guid) const;
    // Every guid markClosedInEditor was given in this run, in order (one closed twice, twice): an
    // editor edits its product and variants in place, so what it leaves is judged again by those
    // who keep a verdict on the products' fields.
    const std::vector<QString> &closedInEditor() const { return m_closedInEditor; }
    // Whether a create of the product (POST /products) went out in this run and no answer came
    // back, and no later create was accepted: the back end may hold the product although the till
    // has no createdAt for it, so it is not to be discarded as never sent.
    bool mayBeAtBackEnd(const Product &product) const;
    // Takes that very composite row out of compositeBox (locally only) and notifies; a row no
    // longer in the box removes nothing. A failed write fails to the caller.
    void removeComposite(const std::shared_ptr<Composite> &composite);
    // Sets the image path and updatedAt and starts the save; flags kept, nobody told.
    QCoro::Task<> updateProductImage(QString imagePath, std::shared_ptr<Product> product);

    // Adds the component to the composite product: a new row (qty 1.0, the component's prices and
    // live) or, when a row of that pair exists (also inactive or deleted), that row revived with one
    // more. Notifies.
    QCoro::Task<> createComposite(std::shared_ptr<Product> composite, std::shared_ptr<Product> component);

    // Every variant of the parent: live "0", isSynced cleared, save started. Nobody told.
    QCoro::Task<> cascadeInactiveToChildVariants(std::shared_ptr<Product> parent);
    // Every variant of the parent named "<parent name> / <option> / ..." after its variant links
    // (in box order), isSynced cleared and save started; then the parent's isSynced cleared and its
    // save started. A parent without a name is "Unnamed", an option without one "Unknown". A link
    // whose option is not in the option box fails the call at that variant (NoElementError).
    QCoro::Task<> updateVariantNames(db::Box<AttributeLine> attributeLineBox, std::shared_ptr<Product> parent,
                                     db::Box<ProductVariantAttributeJoin> productVariantAttributeJoinBox);

    // ---- Fetched records (none of these notify) ----

    QCoro::Task<> createProductFromDB(std::shared_ptr<Product> product);
    // The same for many at once, in order and in one write: a whole catalogue arrives this way.
    // A failed write adds none of them and is logged as createProductFromDB logs it.
    QCoro::Task<> createProductsFromDB(std::vector<std::shared_ptr<Product>> products);
    // Copies the fetched product's catalogue fields, category and brand (resolved among the local
    // ones by guid, then by name; kept when neither matches) and stamps onto the local product, sets
    // isSynced and saves. markup, vat, imagePath, cguid, id, guid and isUploaded stay local.
    QCoro::Task<> updateProductFromDB(std::shared_ptr<Product> product,
                                      std::shared_ptr<const Product> fetched);
    QCoro::Task<> createCompositeFromDB(std::shared_ptr<Composite> composite);
    // Copies parent, component, qty, prices, discounts, createdAt and updatedAt, sets isSynced and
    // saves; markup, vat, live, deletedAt and isUploaded stay local.
    QCoro::Task<> updateCompositeFromDB(std::shared_ptr<Composite> composite,
                                        std::shared_ptr<const Composite> fetched);

    // ---- Back-end writes ----
    // Creates and updates count a status of 299 or below as accepted and then run the kind's sync
    // marking (both flags, createdAt now only when still empty, saved, this store notified); any
    // other status goes to handleApiErrors and the record keeps its flags. Deletes count only 200
    // and change nothing locally. A request without an answer fails to the caller (NetworkError).

    // POST / PATCH /products. With no site signed in both fail before sending (NoElementError).
    QCoro::Task<> insertProductTransporter(std::shared_ptr<Product> product);
    QCoro::Task<> updateProductTransporter(std::shared_ptr<Product> product);
    QCoro::Task<> deleteProductTransporter(std::shared_ptr<Product> product);
    // POST / PATCH /composite_products with the row's own parent as main_product_id ...
    QCoro::Task<> createCompositeSyncTransporter(std::shared_ptr<Composite> composite);
    QCoro::Task<> updateCompositeSyncTransporter(std::shared_ptr<Composite> composite);
    // ... or with the given composite product's guid.
    QCoro::Task<> createCompositeTransporter(std::shared_ptr<Composite> composite,
                                             std::shared_ptr<Product> product);
    QCoro::Task<> updateCompositeTransporter(std::shared_ptr<Composite> composite,
                                             std::shared_ptr<Product> product);
    QCoro::Task<> deleteCompositeTransporter(std::shared_ptr<Composite> composite);
    QCoro::Task<> insertAttributeTransporter(std::shared_ptr<Attribute> attribute);
    QCoro::Task<> updateAttributeTransporter(std::shared_ptr<Attribute> attribute);
    QCoro::Task<> insertAttributeLinesTransporter(std::shared_ptr<AttributeLine> attributeLine);
    QCoro::Task<> updateAttributeLinesTransporter(std::shared_ptr<AttributeLine> attributeLine);
    // POST / PATCH /variants; the link's own guid is never sent, its live goes as stored ("1" when
    // it has none).
    QCoro::Task<> insertVariantTransporter(std::shared_ptr<ProductVariantAttributeJoin> join);
    QCoro::Task<> updateVariantTransporter(std::shared_ptr<ProductVariantAttributeJoin> join);
    // POST /product_tags; links are only ever created at the back end.
    QCoro::Task<> insertProductTagJoinTransporter(std::shared_ptr<ProductTagJoin> join);

    // Logs the one of two texts that fits a failed answer (400, or any other status). The variant
    // store reports its failed deletes here too.
    static void handleApiErrors(const BackEndAnswer &answer);

    // Sync markings after an accepted write.
    QCoro::Task<> updateSync(std::shared_ptr<Product> product);
    QCoro::Task<> updateCompositeSync(std::shared_ptr<Composite> composite);
    QCoro::Task<> updateAttributeSync(std::shared_ptr<Attribute> attribute);
    QCoro::Task<> updateAttributeLineSync(std::shared_ptr<AttributeLine> attributeLine);
    QCoro::Task<> updateVariantJoinSync(std::shared_ptr<ProductVariantAttributeJoin> join);
    QCoro::Task<> updateProductTagJoinSync(std::shared_ptr<ProductTagJoin> join);

private:
    // Writes of the indexed boxes that keep their index current.
    void addProduct(const std::shared_ptr<Product> &product);
    void saveProduct(const std::shared_ptr<Product> &product);
    void startSaveProduct(const std::shared_ptr<Product> &product);
    void addComposite(const std::shared_ptr<Composite> &composite);
    void saveComposite(const std::shared_ptr<Composite> &composite);

    QCoro::Task<> sendProduct(bool create, std::shared_ptr<Product> product);
    QCoro::Task<> sendComposite(bool create, std::shared_ptr<Composite> composite,
                                std::optional<QString> mainProductGuid);
    // Sends and reports a failed answer to handleApiErrors; true when it was accepted.
    QCoro::Task<bool> sendWriteOf(bool create, QString path, FormFields form, AnswerLog log);
    QCoro::Task<> sendDeleteOf(QString path, std::optional<QString> guid);
    // The linking of one tag name during updateProduct.
    QCoro::Task<> linkTag(std::shared_ptr<Product> product, QString tagName);

    db::Box<Product> m_productBox;
    db::Box<ProductTag> m_productTagBox;
    db::Box<ProductTagJoin> m_productTagJoinBox;
    db::Box<VCategory> m_categoryBox;
    db::Box<Brand> m_brandBox;
    db::Box<Composite> m_compositeBox;
    db::Box<Company> m_companyBox;
    db::Box<Site> m_siteBox;

    RecordIndex<Product> m_products;        // guid, sku, parent of variants
    RecordIndex<Composite> m_composites;    // guid, parentGuid
    RecordIndex<ProductTag> m_tags;         // name
    RecordIndex<ProductTagJoin> m_tagLinks; // productGuid
    RecordIndex<VCategory> m_categories;    // guid, name
    RecordIndex<Brand> m_brands;            // guid, name
    QHash<QString, int> m_openInEditor;     // guid → editors showing it
    std::vector<QString> m_closedInEditor;
    QSet<QString> m_unansweredCreates;      // guids of creates sent without an answer
};

} // namespace vantro
