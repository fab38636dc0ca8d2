/*
 * Keeps the till's products, composite rows and tag links in their boxes, finds them through
 * indexes, and sends them to the back end. A write to an indexed box reads the index's change
 * count first and reports the record afterwards, so that look-ups stay current. A create or update
 * claims the record, builds its form, sends it and marks the record as synced once the answer
 * accepts it. Records fetched from the back end are written without notifying listeners.
 */
#include "blocs/product_bloc.h"

#include "blocs/send_claim.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product_variant_attribute_join.h"
#include "platform/errors.h"
#include "platform/log.h"

namespace vantro {

namespace product_bloc_detail {

// Creates, updates and deletes of one kind share its path; the send function chosen decides which
// of them the request is.
const QString kProductsPath = QStringLiteral("/products");
const QString kCompositesPath = QStringLiteral("/composite_products");
const QString kAttributesPath = QStringLiteral("/attributes");
const QString kAttributeLinesPath = QStringLiteral("/attributelines");
const QString kVariantsPath = QStringLiteral("/variants");
// Takes the links between products and tags, not the tags themselves.
const QString kProductTagsPath = QStringLiteral("/product_tags");

// The site the till is signed in at: the first site record in key order with isSignedIn set.
std::shared_ptr<Site> signedInSiteOf(const db::Box<Site> &siteBox) {
    for (const auto &site : siteBox.values())
        if (site && site->isSignedIn == true)
            return site;
    // Without a signed-in site sendProduct ends here with the error, before a request is made,
    // since a product is sent for one site.
    throw NoElementError(QString::fromLatin1(kNoElementText));
}

// Every key is left out when its field is missing; the site's guid goes third.
FormFields productForm(const Product &product, const std::optional<QString> &siteGuid) {
    const WhenEmpty out = WhenEmpty::leaveOutMissing();
    FormBuilder form;
    form.add(QStringLiteral("guid"), product.guid, out);
    form.add(QStringLiteral("cguid"), product.cguid, out);
    form.add(QStringLiteral("sguid"), siteGuid, out);
    form.add(QStringLiteral("type"), product.type, out);
    form.add(QStringLiteral("name"), product.name, out);
    form.add(QStringLiteral("description"), product.description, out);
    // brand_id and category_id carry guids, the same ones that updateProductFromDB resolves when
    // the product comes back.
    form.add(QStringLiteral("brand_id"), product.brandGuid, out);
    form.add(QStringLiteral("category_id"), product.categoryGuid, out);
    form.add(QStringLiteral("sku"), product.sku, out);
    form.add(QStringLiteral("qty"), product.qty, out);
    form.add(QStringLiteral("low_stock_warning_amount"), product.lowStockWarningAmount, out);
    form.add(QStringLiteral("cost"), product.cost, out);
    form.add(QStringLiteral("sell"), product.sell, out);
    form.add(QStringLiteral("vat"), product.vat, out);
    form.add(QStringLiteral("tax_id"), product.tax, out);
    form.add(QStringLiteral("live"), product.live, out);
    form.add(QStringLiteral("weight"), product.weight, out);
    form.add(QStringLiteral("unit"), product.unit, out);
    form.add(QStringLiteral("favourite"), product.favourite, out);
    form.add(QStringLiteral("print_label"), product.printLabel, out);
    form.add(QStringLiteral("ecommerce"), product.ecommerce, out);
    form.add(QStringLiteral("ecommerce_manage_stock"), product.ecommerceManageStock, out);
    form.add(QStringLiteral("is_physical"), product.isPhysical, out);
    form.add(QStringLiteral("parent"), product.parent, out);
    return form.fields();
}

// Amounts without a value go as "0" (qty) or "0.00"; the guids are left out when missing.
FormFields compositeForm(const Composite &row, const QString &siteGuid,
                         const std::optional<QString> &mainProductGuid) {
    const WhenEmpty out = WhenEmpty::leaveOutMissing();
    const WhenEmpty zero = WhenEmpty::send(QStringLiteral("0.00"));
    FormBuilder form;
    form.add(QStringLiteral("guid"), row.guid, out);
    form.add(QStringLiteral("sguid"), siteGuid);
    // The caller chooses the parent: the sync transporters give the row's own parentGuid, the
    // other two the guid of the product passed with the row.
    form.add(QStringLiteral("main_product_id"), mainProductGuid, out);
    form.add(QStringLiteral("product_id"), row.productGuid, out);
    form.add(QStringLiteral("qty"), row.qty, WhenEmpty::send(QStringLiteral("0")));
    form.add(QStringLiteral("cost"), row.cost, zero);
    form.add(QStringLiteral("sell"), row.sell, zero);
    form.add(QStringLiteral("disc"), row.discount, zero);
    form.add(QStringLiteral("discount_percentage"), row.discountPercentage, zero);
    form.add(QStringLiteral("markup"), row.markup, zero);
    return form.fields();
}

// Built at the first call and shared afterwards. It holds pointers to members, not values, so the
// fields are read from the record each time a form is made.
const FormTable<Attribute> &attributeForm() {
    static const FormTable<Attribute> form{WhenEmpty::leaveOutMissing(),
                                           {
                                               {QStringLiteral("guid"), &Attribute::guid},
                                               {QStringLiteral("cguid"), &Attribute::cguid},
                                               {QStringLiteral("name"), &Attribute::name},
                                           }};
    return form;
}

// An option is sent with attribute_guid, the attribute it belongs to, beside its own guid.
const FormTable<AttributeLine> &attributeLineForm() {
    static const FormTable<AttributeLine> form{
        WhenEmpty::leaveOutMissing(),
        {
            {QStringLiteral("guid"), &AttributeLine::guid},
            {QStringLiteral("cguid"), &AttributeLine::cguid},
            {QStringLiteral("attribute_guid"), &AttributeLine::attributeGuid},
            {QStringLiteral("name"), &AttributeLine::name},
        }};
    return form;
}

// A link goes with its own live, so that one removed before it was first sent arrives removed; a
// link without one counts as active.
const FormTable<ProductVariantAttributeJoin> &variantJoinForm() {
    using Join = ProductVariantAttributeJoin;
    // No guid of the link itself is sent; the parent, the child, the attribute and the option tell
    // the back end which link is meant. The create and the update use this same table.
    static const FormTable<Join> form{
        WhenEmpty::leaveOutMissing(),
        {
            {QStringLiteral("cguid"), &Join::cguid},
            {QStringLiteral("parent_product_guid"), &Join::parentProductGuid},
            {QStringLiteral("product_guid"), &Join::variantProductGuid},
            {QStringLiteral("attribute_guid"), &Join::attributeGuid},
            {QStringLiteral("attribute_line_guid"), &Join::attributeLineGuid},
            {QStringLiteral("live"),
             [](const Join &join) { return join.live.value_or(QStringLiteral("1")); }},
        }};
    return form;
}

// Gives no rule for missing values, unlike the tables above, so the default of FormTable applies.
const FormTable<ProductTagJoin> &tagJoinForm() {
    static const FormTable<ProductTagJoin> form{
        {QStringLiteral("product_guid"), &ProductTagJoin::productGuid},
        {QStringLiteral("tag_guid"), &ProductTagJoin::tagGuid},
    };
    return form;
}

// The numbers of the keys of each index.
enum ProductKey : std::size_t { productGuidKey, productSkuKey, productParentKey };
// Each value is a position in the list of key functions given to the index when it is made:
// compositeParentKey is 1 because parentGuid is the second function given to m_composites. Both
// orders must change together; otherwise a look-up searches another field and still compiles.
enum CompositeKey : std::size_t { compositeGuidKey, compositeParentKey };
enum NamedKey : std::size_t { namedGuidKey, namedNameKey }; // categories and brands
enum TagKey : std::size_t { tagNameKey };
enum TagLinkKey : std::size_t { tagLinkProductKey };
// This key and the next belong to the two temporary indexes that updateVariantNames makes, not to
// a member.
enum VariantLinkKey : std::size_t { variantLinkChildKey };
enum OptionKey : std::size_t { optionGuidKey };

// Key functions for the indexes. A record whose field is empty gives no key.
template <class T> std::optional<QString> guidOf(const T &record) {
    return record.guid;
}
template <class T> std::optional<QString> nameOf(const T &record) {
    return record.name;
}

// Names of the variant's options, in the order of its links: "Shirt / Red / Large".
QString variantName(const QString &parentName,
                    const std::vector<std::shared_ptr<ProductVariantAttributeJoin>> &links,
                    const RecordIndex<AttributeLine> &options) {
    // A link without an option guid, or with one that is not in the box, throws, so no name with a
    // gap is stored. An option that exists but has no name adds "Unknown". Without links the
    // result is the parent's name alone: "Shirt" stays "Shirt".
    QStringList parts{parentName};
    for (const auto &link : links) {
        const auto option =
            link->attributeLineGuid ? options.first(optionGuidKey, *link->attributeLineGuid) : nullptr;
        if (!option)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        parts.append(option->name.value_or(QStringLiteral("Unknown")));
    }
    return parts.join(QStringLiteral(" / "));
}

} // namespace product_bloc_detail

// The indexes are made over the box members, and members are initialised in the order the class
// declares them, so the boxes have to be declared before the indexes. The key functions stand in
// the order of the key enums above.
ProductBloc::ProductBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_productBox(lookUpBox<Product>(QStringLiteral("productBox")))
    , m_productTagBox(lookUpBox<ProductTag>(QStringLiteral("productTagBox")))
    , m_productTagJoinBox(lookUpBox<ProductTagJoin>(QStringLiteral("productTagJoinBox")))
    , m_categoryBox(lookUpBox<VCategory>(QStringLiteral("categoryBox")))
    , m_brandBox(lookUpBox<Brand>(QStringLiteral("brandBox")))
    , m_compositeBox(lookUpBox<Composite>(QStringLiteral("compositeBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_products(m_productBox, {&product_bloc_detail::guidOf<Product>, [](const Product &p) { return p.sku; },
                                [](const Product &p) -> std::optional<QString> {
                                    // Only a variant child is filed under its parent. A product of
                                    // another type that has a parent value therefore does not turn
                                    // up in variantChildren, and a change of type or parent has to
                                    // be reported to the index like any other write.
                                    if (p.type == kVariantChild)
                                        return p.parent;
                                    return std::nullopt;
                                }})
    , m_composites(m_compositeBox,
                   {&product_bloc_detail::guidOf<Composite>, [](const Composite &c) { return c.parentGuid; }})
    , m_tags(m_productTagBox, {&product_bloc_detail::nameOf<ProductTag>})
    , m_tagLinks(m_productTagJoinBox, {[](const ProductTagJoin &j) { return j.productGuid; }})
    , m_categories(m_categoryBox,
                   {&product_bloc_detail::guidOf<VCategory>, &product_bloc_detail::nameOf<VCategory>})
    , m_brands(m_brandBox, {&product_bloc_detail::guidOf<Brand>, &product_bloc_detail::nameOf<Brand>}) {
    notifyListeners();
}

// ---- Look-ups ----

std::shared_ptr<Product> ProductBloc::productByGuid(const QString &guid) const {
    // Gives null when no product has the guid. Where several share it this gives one of them;
    // productsByGuid gives them all.
    return m_products.first(product_bloc_detail::productGuidKey, guid);
}

std::shared_ptr<Product> ProductBloc::productBySku(const QString &sku) const {
    return m_products.first(product_bloc_detail::productSkuKey, sku);
}

bool ProductBloc::prepareLookUps() const {
    // The parent key is not in the list, so this call does not make variantChildren ready.
    return m_products.prepareStep({product_bloc_detail::productGuidKey, product_bloc_detail::productSkuKey});
}

std::vector<std::shared_ptr<Product>> ProductBloc::productsBySku(const QString &sku) const {
    return m_products.find(product_bloc_detail::productSkuKey, sku);
}

std::vector<std::shared_ptr<Product>> ProductBloc::productsByGuid(const QString &guid) const {
    return m_products.find(product_bloc_detail::productGuidKey, guid);
}

// A parent without a guid has no children. The list is returned by value, so a caller may save the
// children while it walks the list, although each save changes the index behind it.
std::vector<std::shared_ptr<Product>> ProductBloc::variantChildren(const Product &parent) const {
    if (!parent.guid)
        return {};
    return m_products.find(product_bloc_detail::productParentKey, *parent.guid);
}

std::shared_ptr<Composite> ProductBloc::compositeByGuid(const QString &guid) const {
    return m_composites.first(product_bloc_detail::compositeGuidKey, guid);
}

std::vector<std::shared_ptr<Composite>> ProductBloc::compositeRows(const QString &parentGuid) const {
    return m_composites.find(product_bloc_detail::compositeParentKey, parentGuid);
}

void ProductBloc::addProduct(const std::shared_ptr<Product> &product) {
    // The count must be read before the write: handed over with the record, it lets the index take
    // in this one change. A write that is not reported, as in createProductsFromDB, makes the next
    // look-up read the whole box again. When the add throws, nothing is reported.
    const quint64 before = m_products.changeCount();
    m_productBox.add(product);
    m_products.noteWritten(product, before);
}

// For callers that must know whether the write worked: a save that throws leaves before the index
// is told, and the exception reaches the caller's own handler.
void ProductBloc::saveProduct(const std::shared_ptr<Product> &product) {
    const quint64 before = m_products.changeCount();
    product->save();
    m_products.noteWritten(product, before);
}

void ProductBloc::startSaveProduct(const std::shared_ptr<Product> &product) {
    // A started save runs up to its write at once; when that write fails, the index sees no write.
    const quint64 before = m_products.changeCount();
    startSave(product);
    m_products.noteWritten(product, before);
}

// Composite rows have their own index with its own count, so their writes go through this method
// or saveComposite, or repeat the same three steps as createComposite does.
void ProductBloc::addComposite(const std::shared_ptr<Composite> &composite) {
    const quint64 before = m_composites.changeCount();
    m_compositeBox.add(composite);
    m_composites.noteWritten(composite, before);
}

void ProductBloc::saveComposite(const std::shared_ptr<Composite> &composite) {
    const quint64 before = m_composites.changeCount();
    composite->save();
    m_composites.noteWritten(composite, before);
}

// ---- Local changes ----

QCoro::Task<std::shared_ptr<Product>> ProductBloc::createProduct() {
    // The guid is made here, so links and composite rows can refer to the product before the back
    // end has heard of it. Nothing is sent; the new product waits in the box until a transporter
    // takes it.
    try {
        auto product = std::make_shared<Product>();
        product->id = newLocalId();
        product->guid = newGuid();
        product->cguid = currentCompanyGuid(m_companyBox);
        product->live = QStringLiteral("1");
        // Zeros instead of empty fields matter to the form: productForm leaves out a missing
        // field, so cost, sell, vat and weight go out as zero until they are edited, while the
        // unset name and SKU are not sent.
        product->cost = 0.0;
        product->sell = 0.0;
        product->markup = 0.0;
        product->vat = 0.0;
        product->weight = 0.0;
        product->type = kStandardProduct;
        product->favourite = 0;
        product->isPhysical = 1;
        product->updatedAt = storeNow();
        addProduct(product);
        notifyListeners();
        co_return product;
    } catch (...) {
        logFailure(QStringLiteral("Error creating product: "), std::current_exception());
        // Logged and then thrown on, because the caller awaits a product and has none to go on
        // with.
        throw;
    }
}

// Makes a new product on each call, exactly as createProduct does; no stored product is looked
// for.
QCoro::Task<std::shared_ptr<Product>> ProductBloc::createOrRetrieveProduct() {
    co_return co_await createProduct();
}

QCoro::Task<> ProductBloc::updateProduct(std::shared_ptr<Product> product, std::optional<QString> live,
                                         std::optional<QString> category, std::optional<QString> brand,
                                         std::shared_ptr<const QStringList> productTags) {
    // An empty argument means "leave as it is", so this method cannot be used to clear the
    // category or the brand. The new values are in memory from here on but reach the box only with
    // the save at the end, after the tag links have been sent.
    if (live)
        product->live = std::move(live);
    if (category)
        product->categoryGuid = std::move(category);
    if (brand)
        product->brandGuid = std::move(brand);

    if (productTags) {
        // The editor's own list: a chip added while a link is being sent ends the walk, and the
        // editor's next call (with the longer list) links the new name.
        const qsizetype length = productTags->size();
        try {
            for (qsizetype i = 0;; ++i) {
                // The size is compared before the end is tested, so that a tag added during the
                // last link is noticed too. With two names at the start and a third added while
                // the second is sent, i is 2 and the size 3: the walk throws instead of ending as
                // complete.
                if (productTags->size() != length)
                    throw Error(QStringLiteral("The tag list changed while its links were made."));
                if (i >= length)
                    break;
                // Copied before the wait, since the editor may change its list while the link is
                // being sent.
                const QString name = productTags->at(i);
                co_await linkTag(product, name);
            }
        } catch (...) {
            // A failure among the tags does not stop the product itself from being saved below.
            logFailure(QStringLiteral("Unexpected error: "), std::current_exception());
        }
    }

    try {
        product->updatedAt = storeNow();
        // Both flags are cleared before the save, so the stored product counts as unsent until
        // updateSync sets them again after an accepted send.
        product->isSynced = false;
        product->isUploaded = false;
        saveProduct(product);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating product: "), std::current_exception());
    }
}

// Links the product to a tag that is already in the tag box. An unknown name is logged and skipped
// without an exception, so that updateProduct goes on to the next name; no tag is made here.
QCoro::Task<> ProductBloc::linkTag(std::shared_ptr<Product> product, QString tagName) {
    std::shared_ptr<ProductTag> tag;
    try {
        tag = m_tags.first(product_bloc_detail::tagNameKey, tagName);
        if (!tag)
            throw NoElementError(QString::fromLatin1(kNoElementText));
    } catch (...) {
        logFailure(QStringLiteral("Error finding product tag for ") + tagName + QStringLiteral(": "),
                   std::current_exception());
    }
    if (!tag)
        co_return;

    // A product that already has the tag gets no second link. The editor hands over its whole list
    // each time, so with "New" linked earlier and "Sale" just added, "New" ends here and only
    // "Sale" goes on.
    if (product->guid)
        for (const auto &link : m_tagLinks.find(product_bloc_detail::tagLinkProductKey, *product->guid))
            if (link->tagGuid == tag->guid)
                co_return;

    try {
        auto link = std::make_shared<ProductTagJoin>();
        link->productGuid = product->guid;
        link->tagGuid = tag->guid;
        // The link is stored before it is sent. When the send throws, the catch below logs it, and
        // the link remains in the box without its synced flag.
        const quint64 before = m_tagLinks.changeCount();
        m_productTagJoinBox.add(link);
        m_tagLinks.noteWritten(link, before);
        co_await insertProductTagJoinTransporter(link);
    } catch (...) {
        logFailure(QStringLiteral("Error saving ProductTagJoin: "), std::current_exception());
    }
}

// Takes the link out of the till's box and sends nothing to the back end. An unknown tag, a
// product without a guid or a tag that is not linked ends quietly.
QCoro::Task<> ProductBloc::deleteProductTag(std::shared_ptr<Product> product, QString tagName) {
    const auto tag = m_tags.first(product_bloc_detail::tagNameKey, tagName);
    if (!tag || !product->guid)
        co_return;
    for (const auto &link : m_tagLinks.find(product_bloc_detail::tagLinkProductKey, *product->guid)) {
        if (link->tagGuid != tag->guid)
            continue;
        try {
            const quint64 before = m_tagLinks.changeCount();
            link->remove();
            // The pointer is still good after the removal, because the list being walked holds a
            // share in the link.
            m_tagLinks.noteRemoved(link.get(), before);
        } catch (...) {
            logFailure(QString(), std::current_exception());
        }
        // Ends after the first matching link, whether or not its removal worked; linkTag makes no
        // second link for the same product and tag.
        co_return;
    }
}

QCoro::Task<> ProductBloc::deleteProduct(qsizetype position) {
    try {
        // Fetched before the delete: the index has to be told which product went, and afterwards
        // the position may belong to the next one.
        const auto product = m_productBox.valueAt(position);
        const quint64 before = m_products.changeCount();
        m_productBox.deleteAt(position);
        m_products.noteRemoved(product.get(), before);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting product: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductBloc::deleteProduct(std::shared_ptr<Product> product) {
    try {
        // A product that has already left the box, or belongs to another box, is passed over
        // without a notification, so a second delete of the same product does nothing. The back
        // end is told separately, through deleteProductTransporter.
        if (product && product->isInBox() && product->box() == &m_productBox.base()) {
            const quint64 before = m_products.changeCount();
            product->remove();
            m_products.noteRemoved(product.get(), before);
            notifyListeners();
        }
    } catch (...) {
        logFailure(QStringLiteral("Error deleting product: "), std::current_exception());
    }
    co_return;
}

// A row that is null, not stored or in another box is ignored. There is no catch here, unlike in
// deleteProduct: a failed removal reaches the caller, and listeners hear nothing of it.
void ProductBloc::removeComposite(const std::shared_ptr<Composite> &composite) {
    if (!composite || !composite->isInBox() || composite->box() != &m_compositeBox.base())
        return;
    const quint64 before = m_composites.changeCount();
    composite->remove();
    m_composites.noteRemoved(composite.get(), before);
    notifyListeners();
}

void ProductBloc::markOpenInEditor(const QString &guid) {
    // Counts openings instead of setting a flag, because one product may be open in several
    // editors at once. A guid not seen before starts at 0 and becomes 1.
    ++m_openInEditor[guid];
}

void ProductBloc::markClosedInEditor(const QString &guid) {
    // Each close is noted, also when another editor still has the product open or the guid was
    // never marked as open.
    m_closedInEditor.push_back(guid);
    const auto found = m_openInEditor.find(guid);
    // The entry goes when its count reaches 0, since isOpenInEditor asks only whether the guid is
    // present. Opened twice, the count is 2: the first close leaves 1 and the product still counts
    // as open, the second removes it.
    if (found != m_openInEditor.end() && --found.value() <= 0)
        m_openInEditor.erase(found);
}

bool ProductBloc::mayBeAtBackEnd(const Product &product) const {
    // The set is filled by sendProduct when a create ends without an answer, and a later accepted
    // create takes the guid out. True means that the back end may know the product although the
    // till has it as unsent.
    return product.guid && m_unansweredCreates.contains(*product.guid);
}

bool ProductBloc::isOpenInEditor(const QString &guid) const {
    return m_openInEditor.contains(guid);
}

QCoro::Task<> ProductBloc::updateProductImage(QString imagePath, std::shared_ptr<Product> product) {
    try {
        product->imagePath = std::move(imagePath);
        product->updatedAt = storeNow();
        // The image path is not part of productForm, so the synced flags are left alone and the
        // change by itself does not make the product due for sending. Listeners are not notified.
        startSaveProduct(product);
    } catch (...) {
        logFailure(QStringLiteral("Error updating product image: "), std::current_exception());
    }
    co_return;
}

// Adds a component to a composite product, or counts it up when the composite already has a row
// for it. Nothing is sent; the transporters do that. A failure is logged and not thrown.
QCoro::Task<> ProductBloc::createComposite(std::shared_ptr<Product> composite,
                                           std::shared_ptr<Product> component) {
    try {
        std::shared_ptr<Composite> row;
        // The rows of this composite are searched for the component's guid. A row marked as
        // deleted matches too and is brought back below under its own guid, so that one component
        // does not get two rows.
        if (composite->guid)
            for (const auto &candidate : compositeRows(*composite->guid))
                if (candidate->productGuid == component->guid) {
                    row = candidate;
                    break;
                }
        if (!row) {
            row = std::make_shared<Composite>();
            row->id = newLocalId();
            row->guid = newGuid();
            row->parentGuid = composite->guid;
            row->productGuid = component->guid;
            row->qty = 1.0;
            // Prices and markup are copied at this moment; a later change of the component's price
            // does not reach the row through this method.
            row->cost = component->cost;
            row->sell = component->sell;
            row->markup = component->markup;
            row->vat = component->vat;
            row->live = component->live;
            row->updatedAt = storeNow();
            addComposite(row);
        } else {
            // Checked first, so that a row that cannot be counted is left as it was.
            if (!row->qty)
                throw Error(QStringLiteral("The composite row has no quantity."));
            row->deletedAt = std::nullopt;
            row->live = QStringLiteral("1");
            // Adding the same component again counts one more: a row with a quantity of 2 goes to
            // 3. Its prices stay as they were first copied.
            row->qty = *row->qty + 1;
            const quint64 before = m_composites.changeCount();
            startSave(row);
            m_composites.noteWritten(row, before);
        }
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating composite: "), std::current_exception());
    }
    co_return;
}

// Switches off the children of a parent, not the parent itself, which is left to the caller. Each
// child is marked as not synced, so that its new state is still to be sent.
QCoro::Task<> ProductBloc::cascadeInactiveToChildVariants(std::shared_ptr<Product> parent) {
    for (const auto &child : variantChildren(*parent)) {
        child->live = QStringLiteral("0");
        child->isSynced = false;
        startSaveProduct(child);
    }
    co_return;
}

QCoro::Task<>
ProductBloc::updateVariantNames(db::Box<AttributeLine> attributeLineBox, std::shared_ptr<Product> parent,
                                db::Box<ProductVariantAttributeJoin> productVariantAttributeJoinBox) {
    // One pass over each box, however many variants and links there are.
    const RecordIndex<ProductVariantAttributeJoin> links(
        productVariantAttributeJoinBox,
        {[](const ProductVariantAttributeJoin &j) { return j.variantProductGuid; }});
    const RecordIndex<AttributeLine> options(attributeLineBox, {&product_bloc_detail::guidOf<AttributeLine>});
    const QString parentName = parent->name.value_or(QStringLiteral("Unnamed"));
    for (const auto &child : variantChildren(*parent)) {
        // A child without a guid cannot have links, so it gets the parent's name alone.
        const auto childLinks = child->guid
                                    ? links.find(product_bloc_detail::variantLinkChildKey, *child->guid)
                                    : std::vector<std::shared_ptr<ProductVariantAttributeJoin>>{};
        // A name that cannot be made throws out of this method: children handled before it keep
        // their new names, and the later ones and the parent are not saved here.
        child->name = product_bloc_detail::variantName(parentName, childLinks, options);
        child->isSynced = false;
        startSaveProduct(child);
    }
    // Nothing but the flag changes in the parent here; the save also writes whatever the caller
    // set on it before, such as the new name the children were just given.
    parent->isSynced = false;
    startSaveProduct(parent);
    co_return;
}

// ---- Fetched records ----

QCoro::Task<> ProductBloc::createProductFromDB(std::shared_ptr<Product> product) {
    // Added as it is, without a search for a product of the same guid, so the caller must have
    // chosen between this and updateProductFromDB. Listeners are not notified.
    try {
        addProduct(product);
    } catch (...) {
        logFailure(QStringLiteral("Error creating product from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductBloc::createProductsFromDB(std::vector<std::shared_ptr<Product>> products) {
    try {
        // Not reported to the index: the next look-up takes the whole box in one pass.
        m_productBox.addAll(products);
    } catch (...) {
        logFailure(QStringLiteral("Error creating product from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductBloc::updateProductFromDB(std::shared_ptr<Product> product,
                                               std::shared_ptr<const Product> fetched) {
    // Both pointers must be set, as they are read outside the try. The fetched values win: an
    // empty one clears the local field, and an unsent local edit of these fields is lost. The
    // guid, image path, vat and markup are not copied.
    Product &local = *product;
    const Product &from = *fetched;
    local.name = from.name;
    local.description = from.description;
    local.sku = from.sku;
    local.qty = from.qty;
    local.cost = from.cost;
    local.sell = from.sell;
    local.lowStockWarningAmount = from.lowStockWarningAmount;
    local.tax = from.tax;
    local.weight = from.weight;
    local.parent = from.parent;
    local.favourite = from.favourite;
    local.printLabel = from.printLabel;
    local.unit = from.unit;
    local.isPhysical = from.isPhysical;
    local.ecommerce = from.ecommerce;
    local.ecommerceManageStock = from.ecommerceManageStock;
    local.live = from.live;
    local.type = from.type;

    // The back end names the category and the brand by guid; older answers named them by name.
    const auto resolve = [](const auto &index, const OptionalText &value, OptionalText &field,
                            const QString &failureText) {
        // Unlike the fields above, a missing category or brand keeps the local one, and so does a
        // value that matches nothing, after it has been logged.
        if (!value || value->isEmpty())
            return;
        try {
            // The guid is tried first and the name second. An older answer with "Drinks" finds no
            // such guid, then the category of that name, and that category's guid is stored, so
            // the product always refers by guid.
            auto found = index.first(product_bloc_detail::namedGuidKey, *value);
            if (!found)
                found = index.first(product_bloc_detail::namedNameKey, *value);
            if (!found)
                throw NoElementError(QString::fromLatin1(kNoElementText));
            field = found->guid;
        } catch (...) {
            logFailure(failureText, std::current_exception());
        }
    };
    // The categories and brands have to be in their boxes before this runs; one that arrives later
    // is not linked until the product is updated again.
    resolve(m_categories, from.categoryGuid, local.categoryGuid, QStringLiteral("Error finding category: "));
    resolve(m_brands, from.brandGuid, local.brandGuid, QStringLiteral("Error finding brand: "));

    try {
        local.createdAt = from.createdAt;
        local.updatedAt = from.updatedAt;
        local.deletedAt = from.deletedAt;
        // The local product now carries what the back end sent, so there is nothing left to send.
        // isUploaded keeps its value.
        local.isSynced = true;
        saveProduct(product);
    } catch (...) {
        logFailure(QStringLiteral("Error updating product from DB: "), std::current_exception());
    }
    co_return;
}

// Like createProductFromDB, this adds the row without looking for one with the same guid, but
// reports it to the composite index.
QCoro::Task<> ProductBloc::createCompositeFromDB(std::shared_ptr<Composite> composite) {
    try {
        addComposite(composite);
    } catch (...) {
        logFailure(QStringLiteral("Error creating composite: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductBloc::updateCompositeFromDB(std::shared_ptr<Composite> composite,
                                                 std::shared_ptr<const Composite> fetched) {
    try {
        Composite &local = *composite;
        const Composite &from = *fetched;
        // The parent may change here, and the index files rows by it, so the row is saved through
        // saveComposite and not directly. The row's live, vat, markup and deletedAt are not copied
        // and keep their local values.
        local.parentGuid = from.parentGuid;
        local.productGuid = from.productGuid;
        local.qty = from.qty;
        local.cost = from.cost;
        local.sell = from.sell;
        local.discount = from.discount;
        local.discountPercentage = from.discountPercentage;
        local.createdAt = from.createdAt;
        local.updatedAt = from.updatedAt;
        local.isSynced = true;
        saveComposite(composite);
    } catch (...) {
        logFailure(QStringLiteral("Error updating composite from DB: "), std::current_exception());
    }
    co_return;
}

// ---- Back-end writes ----

void ProductBloc::handleApiErrors(const BackEndAnswer &answer) {
    // Only logs; a refused write is not thrown. It serves every kind of record sent from here,
    // deletes included, so the text speaks of a product even when an attribute or a tag link was
    // refused.
    if (answer.status == 400)
        debugLog(QStringLiteral("Bad request - Please check the provided details and try again"));
    else
        debugLog(QStringLiteral(
            "An error occurred - Product creation failed. Please check your network and try again."));
}

// Separates two kinds of failure: an answer that refuses the write is logged and gives false,
// while a request without an answer throws through to the caller. The callers mark a record as
// synced only on true.
QCoro::Task<bool> ProductBloc::sendWriteOf(bool create, QString path, FormFields form, AnswerLog log) {
    BackEndAnswer answer;
    if (create)
        answer = co_await sendCreate(std::move(path), std::move(form), log);
    else
        answer = co_await sendUpdate(std::move(path), std::move(form), log);
    if (!answer.success)
        handleApiErrors(answer);
    co_return answer.success;
}

QCoro::Task<> ProductBloc::sendDeleteOf(QString path, std::optional<QString> guid) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), guid);
    // Refers into form, which lives in this coroutine until the answer has come, so it stays valid
    // across the wait.
    const FormFields &fields = form.fields();
    // Deletes take no claim and change nothing in the local box; here nothing but status 200
    // counts as success.
    const BackEndAnswer answer = co_await sendDelete(std::move(path), fields, DeleteSuccess::only200,
                                                     DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success)
        handleApiErrors(answer);
}

// The one path for creating and updating a product: claim it, build the form, send it, note an
// unanswered create, then mark the product as synced. A refused write leaves the flags alone, so
// the product stays unsent.
QCoro::Task<> ProductBloc::sendProduct(bool create, std::shared_ptr<Product> product) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("productBox");
    const auto send = create ? SendOf::create : SendOf::update;
    // Without a claim nothing is sent. The claim is held until this coroutine ends, so it covers
    // updateSync as well as the request, and the record is marked before the claim is given up.
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_productBox, product, send);
    if (!claim)
        co_return;
    // Built after the wait for the claim, so that it carries the product's fields as they are now
    // and not as they were when the send was asked for.
    const FormFields form =
        product_bloc_detail::productForm(*product, product_bloc_detail::signedInSiteOf(m_siteBox)->guid);
    // The update is the one write that logs no status line.
    const auto log = create ? AnswerLog::statusLine : AnswerLog::none;
    bool accepted = false;
    std::exception_ptr unanswered;
    try {
        accepted = co_await sendWriteOf(create, product_bloc_detail::kProductsPath, form, log);
    } catch (...) {
        // Held back, not handled: the guid has to be noted first, and the exception then goes on
        // to the caller.
        unanswered = std::current_exception();
    }
    // A create that went out and got no answer may have been acted on all the same.
    if (create && product->guid) {
        // An update never touches the set. A create that is answered with a refusal leaves it as
        // it was, so a guid noted after an earlier unanswered create stays noted.
        if (unanswered)
            m_unansweredCreates.insert(*product->guid);
        else if (accepted)
            m_unansweredCreates.remove(*product->guid);
    }
    if (unanswered)
        std::rethrow_exception(unanswered);
    if (accepted)
        co_await updateSync(product);
}

QCoro::Task<> ProductBloc::insertProductTransporter(std::shared_ptr<Product> product) {
    co_await sendProduct(true, std::move(product));
}

QCoro::Task<> ProductBloc::updateProductTransporter(std::shared_ptr<Product> product) {
    co_await sendProduct(false, std::move(product));
}

QCoro::Task<> ProductBloc::deleteProductTransporter(std::shared_ptr<Product> product) {
    // The product in the local box is not touched; removing it is up to the caller, through
    // deleteProduct.
    co_await sendDeleteOf(product_bloc_detail::kProductsPath, product->guid);
}

// Follows the steps of sendProduct, but keeps no note of unanswered creates: a request without an
// answer throws straight to the caller and the row stays unmarked.
QCoro::Task<> ProductBloc::sendComposite(bool create, std::shared_ptr<Composite> composite,
                                         std::optional<QString> mainProductGuid) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("compositeBox");
    const auto send = create ? SendOf::create : SendOf::update;
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_compositeBox, composite, send);
    if (!claim)
        co_return;
    const FormFields form =
        product_bloc_detail::compositeForm(*composite, currentSiteGuid(m_siteBox), mainProductGuid);
    const bool accepted =
        co_await sendWriteOf(create, product_bloc_detail::kCompositesPath, form, AnswerLog::statusLine);
    if (accepted)
        co_await updateCompositeSync(composite);
}

QCoro::Task<> ProductBloc::createCompositeSyncTransporter(std::shared_ptr<Composite> composite) {
    // Read before the call, because C++ does not fix the order in which arguments are evaluated:
    // beside std::move(composite), the pointer might be empty before its parentGuid was read.
    const std::optional<QString> parent = composite->parentGuid;
    co_await sendComposite(true, std::move(composite), parent);
}

QCoro::Task<> ProductBloc::updateCompositeSyncTransporter(std::shared_ptr<Composite> composite) {
    const std::optional<QString> parent = composite->parentGuid;
    co_await sendComposite(false, std::move(composite), parent);
}

QCoro::Task<> ProductBloc::createCompositeTransporter(std::shared_ptr<Composite> composite,
                                                      std::shared_ptr<Product> product) {
    // The guid comes from the product, not from the moved row, so it can be read within the call.
    co_await sendComposite(true, std::move(composite), product->guid);
}

QCoro::Task<> ProductBloc::updateCompositeTransporter(std::shared_ptr<Composite> composite,
                                                      std::shared_ptr<Product> product) {
    co_await sendComposite(false, std::move(composite), product->guid);
}

QCoro::Task<> ProductBloc::deleteCompositeTransporter(std::shared_ptr<Composite> composite) {
    co_await sendDeleteOf(product_bloc_detail::kCompositesPath, composite->guid);
}

QCoro::Task<> ProductBloc::insertAttributeTransporter(std::shared_ptr<Attribute> attribute) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("attributeBox");
    // Attributes have no box member or index in this class, so the box is looked up for each send;
    // the claim needs it.
    const auto box = lookUpBox<Attribute>(QStringLiteral("attributeBox"));
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, box, attribute, SendOf::create);
    if (!claim)
        co_return;
    auto fields = product_bloc_detail::attributeForm().fields(*attribute);
    const bool accepted = co_await sendWriteOf(true, product_bloc_detail::kAttributesPath, std::move(fields),
                                               AnswerLog::statusLine);
    if (accepted)
        co_await updateAttributeSync(attribute);
}

// Sends the same fields as the create, and the guid among them names the attribute to change. An
// accepted update marks the record through the same method as a create.
QCoro::Task<> ProductBloc::updateAttributeTransporter(std::shared_ptr<Attribute> attribute) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("attributeBox");
    const auto box = lookUpBox<Attribute>(QStringLiteral("attributeBox"));
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, box, attribute, SendOf::update);
    if (!claim)
        co_return;
    auto fields = product_bloc_detail::attributeForm().fields(*attribute);
    const bool accepted = co_await sendWriteOf(false, product_bloc_detail::kAttributesPath, std::move(fields),
                                               AnswerLog::statusLine);
    if (accepted)
        co_await updateAttributeSync(attribute);
}

// Sends an option of an attribute. The form is made after the claim here too, and a refusal leaves
// the option unmarked.
QCoro::Task<> ProductBloc::insertAttributeLinesTransporter(std::shared_ptr<AttributeLine> attributeLine) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("attributeLineBox");
    const auto box = lookUpBox<AttributeLine>(QStringLiteral("attributeLineBox"));
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, box, attributeLine, SendOf::create);
    if (!claim)
        co_return;
    auto fields = product_bloc_detail::attributeLineForm().fields(*attributeLine);
    const bool accepted = co_await sendWriteOf(true, product_bloc_detail::kAttributeLinesPath,
                                               std::move(fields), AnswerLog::statusLine);
    if (accepted)
        co_await updateAttributeLineSync(attributeLine);
}

QCoro::Task<> ProductBloc::updateAttributeLinesTransporter(std::shared_ptr<AttributeLine> attributeLine) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("attributeLineBox");
    const auto box = lookUpBox<AttributeLine>(QStringLiteral("attributeLineBox"));
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, box, attributeLine, SendOf::update);
    if (!claim)
        co_return;
    auto fields = product_bloc_detail::attributeLineForm().fields(*attributeLine);
    const bool accepted = co_await sendWriteOf(false, product_bloc_detail::kAttributeLinesPath,
                                               std::move(fields), AnswerLog::statusLine);
    if (accepted)
        co_await updateAttributeLineSync(attributeLine);
}

// Sends the link that ties a variant child to its parent and to one option. A child with a colour
// and a size has two links and so needs two sends.
QCoro::Task<> ProductBloc::insertVariantTransporter(std::shared_ptr<ProductVariantAttributeJoin> join) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("productVariantAttributeJoinBox");
    const auto box = lookUpBox<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox"));
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, box, join, SendOf::create);
    if (!claim)
        co_return;
    auto fields = product_bloc_detail::variantJoinForm().fields(*join);
    const bool accepted = co_await sendWriteOf(true, product_bloc_detail::kVariantsPath, std::move(fields),
                                               AnswerLog::statusLine);
    if (accepted)
        co_await updateVariantJoinSync(join);
}

// Also the way a removed link is reported: the form carries the link's live value, so the removal
// goes out as an update and not as a delete.
QCoro::Task<> ProductBloc::updateVariantTransporter(std::shared_ptr<ProductVariantAttributeJoin> join) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("productVariantAttributeJoinBox");
    const auto box = lookUpBox<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox"));
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, box, join, SendOf::update);
    if (!claim)
        co_return;
    auto fields = product_bloc_detail::variantJoinForm().fields(*join);
    const bool accepted = co_await sendWriteOf(false, product_bloc_detail::kVariantsPath, std::move(fields),
                                               AnswerLog::statusLine);
    if (accepted)
        co_await updateVariantJoinSync(join);
}

// Called by linkTag right after it stores the link. The box is the member that m_tagLinks is made
// over, so the claim and the index concern the same records.
QCoro::Task<> ProductBloc::insertProductTagJoinTransporter(std::shared_ptr<ProductTagJoin> join) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("productTagJoinBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_productTagJoinBox, join, SendOf::create);
    if (!claim)
        co_return;
    auto fields = product_bloc_detail::tagJoinForm().fields(*join);
    const bool accepted = co_await sendWriteOf(true, product_bloc_detail::kProductTagsPath, std::move(fields),
                                               AnswerLog::statusLine);
    if (accepted)
        co_await updateProductTagJoinSync(join);
}

// ---- Sync markings ----
// Products and composite rows keep their indexes current; the flags stay set in memory when the
// save fails.

QCoro::Task<> ProductBloc::updateSync(std::shared_ptr<Product> product) {
    product->isSynced = true;
    product->isUploaded = true;
    try {
        // Set only when it is missing: a product from createProduct has no createdAt, so its first
        // accepted send stamps it, and later sends keep that time. updatedAt stays, as marking is
        // not an edit.
        if (!product->createdAt)
            product->createdAt = storeNow();
        saveProduct(product);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating product after cloud sync: "), std::current_exception());
    }
    co_return;
}

// Does for a composite row what updateSync does for a product, saving through saveComposite so
// that the composite index hears of the write.
QCoro::Task<> ProductBloc::updateCompositeSync(std::shared_ptr<Composite> composite) {
    composite->isSynced = true;
    composite->isUploaded = true;
    try {
        if (!composite->createdAt)
            composite->createdAt = storeNow();
        saveComposite(composite);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating composite after cloud sync: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductBloc::updateAttributeSync(std::shared_ptr<Attribute> attribute) {
    const QString prefix = QStringLiteral("Error updating attribute after cloud sync: ");
    // The class holds no index over attributes, options or variant links, so the shared helper can
    // save these three kinds without reporting the write to one.
    co_await markSynced<SyncMarking::flagsAndFirstCreatedAt>(attribute, prefix);
}

QCoro::Task<> ProductBloc::updateAttributeLineSync(std::shared_ptr<AttributeLine> attributeLine) {
    const QString prefix = QStringLiteral("Error updating attributeLine after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndFirstCreatedAt>(attributeLine, prefix);
}

QCoro::Task<> ProductBloc::updateVariantJoinSync(std::shared_ptr<ProductVariantAttributeJoin> join) {
    const QString prefix = QStringLiteral("Error updating variantJoin after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndFirstCreatedAt>(join, prefix);
}

QCoro::Task<> ProductBloc::updateProductTagJoinSync(std::shared_ptr<ProductTagJoin> join) {
    join->isSynced = true;
    join->isUploaded = true;
    try {
        // Written out here and not left to markSynced, because the tag link index has to be told
        // of the save; unreported, it would make the next linkTag read the whole box again. No
        // createdAt is set for a link.
        const quint64 before = m_tagLinks.changeCount();
        join->save();
        m_tagLinks.noteWritten(join, before);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating tagJoin after cloud sync: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
