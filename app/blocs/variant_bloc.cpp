/*
 * Builds and takes apart a product's variant matrix: attributes, their options, the child
 * products, and the links that tie a child to one option of an attribute. The create methods work
 * on the boxes alone, while the delete methods also send requests. Attributes, options and links
 * are found through keyed look-ups, so each write to their boxes reads changeCount() first and
 * reports with noteWritten() or noteRemoved() afterwards. A removal stamps and saves the record,
 * sends the request, and drops the record from its box only if the back end never had it. Deleted
 * records can therefore stay in the boxes, and live ones are told apart by their empty deletedAt.
 */
#include "blocs/variant_bloc.h"

#include "blocs/product_bloc.h"
#include "platform/errors.h"
#include "platform/log.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace vantro {

namespace variant_bloc_detail {
// A link is deleted through /variants and the variant itself through /products, since a variant is
// a product record with a parent.
const QString kVariantsPath = QStringLiteral("/variants");
const QString kProductsPath = QStringLiteral("/products");

// Both delete methods pass these texts on, so a failed request logs the same prefix whether an
// option or a whole attribute is being deleted.
const QString kLinkRequestFailure = QStringLiteral("Error deleting variant join from attribute: ");
const QString kVariantRequestFailure = QStringLiteral("Error deleting variant from attribute: ");

// The enumerators of these three enums are positions in the key-function lists that the
// constructor gives to m_attributes, m_options and m_links, so the two orders must match:
// linkParentKey is 1 because the parent's guid comes second in the list for m_links.
enum AttributeKey : std::size_t { attributeGuidKey };
enum OptionKey : std::size_t { optionGuidKey, optionAttributeKey };
enum LinkKey : std::size_t { linkVariantKey, linkParentKey };

// A stamp that is present but holds an invalid date counts as empty too.
bool isEmptyStamp(const std::optional<QDateTime> &stamp) {
    return !stamp || !stamp->isValid();
}

// Never accepted by the back end: such a record leaves its box when it is removed.
template <class T> bool neverSynced(const T &record) {
    // Both conditions have to hold: a createdAt or a set isSynced alone is enough to keep the
    // record in its box.
    return isEmptyStamp(record.createdAt) && !record.isSynced;
}

// The options a variant takes, as one text: sorted by code unit and joined with "_", so that two
// variants with the same options in any order of their links have the same key.
QString combinationKey(QStringList lineGuids) {
    // For example, "b", "a" and "a", "b" both give "a_b". An empty list gives an empty key, which
    // still counts as a combination of its own in the sets below.
    std::sort(lineGuids.begin(), lineGuids.end());
    return lineGuids.join(QLatin1Char('_'));
}
} // namespace variant_bloc_detail

// The three look-ups are built from the box members, so the class has to declare the boxes before
// them: C++ initialises members in declaration order, not in the order written here.
VariantBloc::VariantBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_attributeBox(lookUpBox<Attribute>(QStringLiteral("attributeBox")))
    , m_attributeLineBox(lookUpBox<AttributeLine>(QStringLiteral("attributeLineBox")))
    , m_productBox(lookUpBox<Product>(QStringLiteral("productBox")))
    , m_joinBox(lookUpBox<Link>(QStringLiteral("productVariantAttributeJoinBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox")))
    , m_attributes(m_attributeBox, {[](const Attribute &a) { return a.guid; }})
    , m_options(m_attributeLineBox, {[](const AttributeLine &o) { return o.guid; },
                                     [](const AttributeLine &o) { return o.attributeGuid; }})
    , m_links(m_joinBox, {[](const Link &l) { return l.variantProductGuid; },
                          [](const Link &l) { return l.parentProductGuid; }}) {
    notifyListeners();
}

// ---- Look-ups ----

std::vector<std::shared_ptr<Product>> VariantBloc::liveVariantsOf(const Product &parent) const {
    // A removed variant that the back end once accepted stays in the product box, so the children
    // are filtered by their deletion stamp here.
    std::vector<std::shared_ptr<Product>> live;
    for (auto &variant : store<ProductBloc>().variantChildren(parent))
        if (variant_bloc_detail::isEmptyStamp(variant->deletedAt))
            live.push_back(std::move(variant));
    return live;
}

VariantBloc::Links VariantBloc::liveLinksOf(const Product &variant) const {
    Links live;
    // Without a guid there is nothing to search by, and the look-up below dereferences it.
    if (!variant.guid)
        return live;
    for (auto &link : m_links.find(variant_bloc_detail::linkVariantKey, *variant.guid))
        if (variant_bloc_detail::isEmptyStamp(link->deletedAt))
            live.push_back(std::move(link));
    return live;
}

bool VariantBloc::hasLiveLinkTo(const Product &variant, const Attribute &attribute) const {
    const Links links = liveLinksOf(variant);
    return std::any_of(links.begin(), links.end(),
                       [&](const auto &link) { return link->attributeGuid == attribute.guid; });
}

// Makes new links for the other variant with the same pairs of attribute and option. The link
// records themselves are not copied, so the new ones carry their own updatedAt.
void VariantBloc::copyLinks(const Links &links, const Product &parent, const Product &variant) {
    for (const auto &link : links) {
        const auto attribute = link->attributeGuid ? m_attributes.first(variant_bloc_detail::attributeGuidKey,
                                                                        *link->attributeGuid)
                                                   : nullptr;
        const auto option = link->attributeLineGuid ? m_options.first(variant_bloc_detail::optionGuidKey,
                                                                      *link->attributeLineGuid)
                                                    : nullptr;
        // A link whose attribute or option is no longer found is left out, so the new variant can
        // end up with fewer links than its source.
        if (attribute && option)
            createProductVariantAttributeJoinFromShell(*attribute, *option, parent, variant);
    }
}

// ---- The records the matrix is made of ----

std::shared_ptr<Attribute> VariantBloc::createAttributeFromShell() {
    try {
        auto attribute = std::make_shared<Attribute>();
        attribute->guid = newGuid();
        attribute->cguid = currentCompanyGuid(m_companyBox);
        attribute->name = QStringLiteral("New Attribute");
        attribute->live = QStringLiteral("1");
        // The count has to be read before the add: noteWritten gets it together with the record,
        // to set this one write against the state before it.
        const quint64 before = m_attributes.changeCount();
        m_attributeBox.add(attribute);
        m_attributes.noteWritten(attribute, before);
        notifyListeners();
        return attribute;
    } catch (...) {
        logFailure(QStringLiteral("Error creating attribute from shell: "), std::current_exception());
        // Rethrown after logging, because the callers use the returned record at once and could
        // not go on without it.
        throw;
    }
}

std::shared_ptr<AttributeLine> VariantBloc::createAttributeLineFromShell(const Attribute &attribute) {
    try {
        auto option = std::make_shared<AttributeLine>();
        option->guid = newGuid();
        option->cguid = currentCompanyGuid(m_companyBox);
        option->name = QStringLiteral("New Attribute Line");
        option->live = QStringLiteral("1");
        // This guid is what makes the option belong to the attribute;
        // createVariantsFromExistingAttribute finds options by it.
        option->attributeGuid = attribute.guid;
        const quint64 before = m_options.changeCount();
        m_attributeLineBox.add(option);
        m_options.noteWritten(option, before);
        notifyListeners();
        return option;
    } catch (...) {
        logFailure(QStringLiteral("Error creating attribute line from shell: "), std::current_exception());
        throw;
    }
}

std::shared_ptr<Product> VariantBloc::createVariantFromShell(const Product &parent) {
    try {
        auto variant = std::make_shared<Product>();
        variant->guid = newGuid();
        variant->cguid = currentCompanyGuid(m_companyBox);
        // The parent's values are copied once, at creation. With a parent qty of 12 the new child
        // starts at 12 as well, and this method does nothing to keep the two in step afterwards.
        variant->name = parent.name;
        variant->description = parent.description;
        variant->sku = parent.sku;
        variant->cost = parent.cost;
        variant->sell = parent.sell;
        variant->markup = parent.markup;
        variant->vat = parent.vat;
        variant->tax = parent.tax;
        variant->weight = parent.weight;
        variant->qty = parent.qty;
        variant->imagePath = parent.imagePath;
        variant->type = kVariantChild;
        variant->parent = parent.guid;
        variant->isPhysical = 1;
        variant->live = QStringLiteral("1");
        // Products are not covered by the three look-ups, so this add has nothing to report;
        // variants are found through ProductBloc.
        m_productBox.add(variant);
        notifyListeners();
        return variant;
    } catch (...) {
        logFailure(QStringLiteral("Error creating variant from shell: "), std::current_exception());
        throw;
    }
}

std::shared_ptr<VariantBloc::Link>
VariantBloc::createProductVariantAttributeJoinFromShell(const Attribute &attribute,
                                                        const AttributeLine &attributeLine,
                                                        const Product &parent, const Product &variant) {
    try {
        auto link = std::make_shared<Link>();
        link->cguid = currentCompanyGuid(m_companyBox);
        link->attributeGuid = attribute.guid;
        link->attributeLineGuid = attributeLine.guid;
        link->parentProductGuid = parent.guid;
        link->variantProductGuid = variant.guid;
        link->live = QStringLiteral("1");
        // Only updatedAt is set. Filling createdAt here would make neverSynced false, and a link
        // the back end never had would then stay in the box after its removal.
        link->updatedAt = storeNow();
        const quint64 before = m_links.changeCount();
        m_joinBox.add(link);
        m_links.noteWritten(link, before);
        notifyListeners();
        return link;
    } catch (...) {
        logFailure(QStringLiteral("Error creating productVariantAttributeJoin from shell: "),
                   std::current_exception());
        throw;
    }
}

// ---- The matrix ----

QCoro::Task<> VariantBloc::createVariantFromAttribute(std::shared_ptr<Product> product) {
    // The attribute and its option come first because the links need both guids. A product with
    // three live variants gets three links and no new variant; a product with none gets one
    // variant to carry the option.
    const auto attribute = createAttributeFromShell();
    const auto option = createAttributeLineFromShell(*attribute);
    auto variants = liveVariantsOf(*product);
    if (variants.empty())
        variants.push_back(createVariantFromShell(*product));
    for (const auto &variant : variants)
        createProductVariantAttributeJoinFromShell(*attribute, *option, *product, *variant);
    co_return;
}

QCoro::Task<> VariantBloc::createVariantsFromExistingAttribute(std::shared_ptr<Product> product,
                                                               std::shared_ptr<Attribute> attribute) {
    std::vector<std::shared_ptr<AttributeLine>> options;
    if (attribute->guid)
        for (auto &option : m_options.find(variant_bloc_detail::optionAttributeKey, *attribute->guid))
            if (variant_bloc_detail::isEmptyStamp(option->deletedAt))
                options.push_back(std::move(option));
    // Returning here also keeps options.front() below valid, as it needs at least one option.
    if (options.empty()) {
        debugLog(QStringLiteral("No attribute lines found for attribute ") +
                 attribute->name.value_or(QString()));
        co_return;
    }

    const auto variants = liveVariantsOf(*product);
    // With no variants yet, the options alone make up the matrix: three options give three
    // variants with one link each.
    if (variants.empty()) {
        for (const auto &option : options) {
            const auto variant = createVariantFromShell(*product);
            createProductVariantAttributeJoinFromShell(*attribute, *option, *product, *variant);
        }
    } else {
        // Variants that already have a live link to the attribute are left out, so a second run
        // with the same attribute finds none to extend.
        std::vector<std::shared_ptr<Product>> unlinked;
        for (const auto &variant : variants)
            if (!hasLiveLinkTo(*variant, *attribute))
                unlinked.push_back(variant);
        for (const auto &variant : unlinked) {
            // Its links to the other attributes, before it takes this one.
            const Links others = liveLinksOf(*variant);
            // The existing variant takes the first option and new copies take the others, which is
            // why the loop starts at 1. With variants red and blue and options S, M and L, red and
            // blue become S, each gets two copies, and the product ends with six variants.
            createProductVariantAttributeJoinFromShell(*attribute, *options.front(), *product, *variant);
            for (std::size_t i = 1; i < options.size(); ++i) {
                const auto copy = createVariantFromShell(*product);
                copyLinks(others, *product, *copy);
                createProductVariantAttributeJoinFromShell(*attribute, *options[i], *product, *copy);
            }
        }
    }
    notifyListeners();
}

QCoro::Task<> VariantBloc::createVariantFromAttributeLine(std::shared_ptr<Product> product,
                                                          std::shared_ptr<Attribute> attribute) {
    const auto option = createAttributeLineFromShell(*attribute);
    const auto variants = liveVariantsOf(*product);
    if (variants.empty()) {
        const auto variant = createVariantFromShell(*product);
        createProductVariantAttributeJoinFromShell(*attribute, *option, *product, *variant);
        co_return;
    }

    // The split is made before any link is added, because a variant that has just taken the new
    // option would count as linked.
    std::vector<std::shared_ptr<Product>> linked;
    std::vector<std::shared_ptr<Product>> unlinked;
    for (const auto &variant : variants)
        (hasLiveLinkTo(*variant, *attribute) ? linked : unlinked).push_back(variant);
    // A variant without this attribute simply takes the new option.
    for (const auto &variant : unlinked)
        createProductVariantAttributeJoinFromShell(*attribute, *option, *product, *variant);
    if (linked.empty())
        co_return;

    // Leaves out the links to this attribute, since a new variant takes the new option in their
    // place.
    const auto otherLinksOf = [&](const Product &variant) {
        Links others;
        for (auto &link : liveLinksOf(variant))
            if (link->attributeGuid != attribute->guid)
                others.push_back(std::move(link));
        return others;
    };
    // One new variant per combination of the other options, copied from its first holder.
    std::vector<std::shared_ptr<Product>> representatives;
    // Take variants S-red, M-red, S-blue and M-blue and a new size. Their keys without the size
    // are red, red, blue and blue, so two representatives remain and two variants are added, one
    // per colour. If size is the only attribute, the keys are all empty and one variant is added.
    QSet<QString> keys;
    for (const auto &variant : linked) {
        QStringList lineGuids;
        for (const auto &link : otherLinksOf(*variant))
            lineGuids.append(link->attributeLineGuid.value_or(QString()));
        const QString key = variant_bloc_detail::combinationKey(std::move(lineGuids));
        if (keys.contains(key))
            continue;
        keys.insert(key);
        representatives.push_back(variant);
    }
    for (const auto &representative : representatives) {
        // Name, prices and the other values come from the parent product; the representative
        // supplies only its links to the other attributes.
        const auto variant = createVariantFromShell(*product);
        copyLinks(otherLinksOf(*representative), *product, *variant);
        createProductVariantAttributeJoinFromShell(*attribute, *option, *product, *variant);
    }
}

QCoro::Task<> VariantBloc::deleteVariantFromAttributeLine(std::shared_ptr<Product> product,
                                                          std::shared_ptr<AttributeLine> attributeLine) {
    try {
        const auto attribute =
            attributeLine->attributeGuid
                ? m_attributes.first(variant_bloc_detail::attributeGuidKey, *attributeLine->attributeGuid)
                : nullptr;
        // The links are matched by this attribute's guid, so without it nothing is touched and the
        // failure is logged and passed to the caller.
        if (!attribute)
            throw NoElementError(QString::fromLatin1(kNoElementText));

        // A copy of the matching links, so that taking them out of the box leaves the walk alone.
        Links links;
        if (product->guid)
            for (auto &link : m_links.find(variant_bloc_detail::linkParentKey, *product->guid))
                if (link->attributeGuid == attribute->guid && link->attributeLineGuid == attributeLine->guid)
                    links.push_back(std::move(link));

        // Each variant is looked up once; removing one changes no other's look-up, and one that left
        // its box is looked up again.
        ProductBloc &products = store<ProductBloc>();
        // A guid with no product behind it is stored as null. That still satisfies contains(), so
        // it is not searched for twice here, and the loop below then removes only its link.
        QHash<QString, std::shared_ptr<Product>> found;
        for (const auto &link : links)
            if (link->variantProductGuid && !found.contains(*link->variantProductGuid))
                found.insert(*link->variantProductGuid, products.productByGuid(*link->variantProductGuid));

        for (const auto &link : links) {
            std::shared_ptr<Product> variant;
            if (link->variantProductGuid) {
                variant = found.value(*link->variantProductGuid);
                if (variant && !variant->isInBox())
                    variant = products.productByGuid(*link->variantProductGuid);
            }
            // The link goes before its variant: it is stamped as deleted by then, so
            // removeVariant, which collects live links only, does not handle it again. Both calls
            // log a failed request themselves, so one refusal does not end the walk.
            co_await removeLink(link, variant_bloc_detail::kLinkRequestFailure);
            if (variant)
                co_await removeVariant(variant, variant_bloc_detail::kVariantRequestFailure);
        }
    } catch (...) {
        logFailure(QStringLiteral("Error deleting variant from attribute line: "), std::current_exception());
        throw;
    }
    notifyListeners();
}

QCoro::Task<> VariantBloc::deleteVariantFromAttribute(std::shared_ptr<Product> product,
                                                      std::shared_ptr<Attribute> attribute) {
    try {
        Links links;
        if (product->guid)
            for (auto &link : m_links.find(variant_bloc_detail::linkParentKey, *product->guid))
                if (variant_bloc_detail::isEmptyStamp(link->deletedAt) &&
                    link->attributeGuid == attribute->guid)
                    links.push_back(std::move(link));

        // Holds each variant once, in the order of the links. That order matters later: of two
        // variants left with the same options, the earlier one is kept.
        QStringList affected;
        for (const auto &link : links) {
            if (link->variantProductGuid && !affected.contains(*link->variantProductGuid))
                affected.append(*link->variantProductGuid);
            // The attribute's links are all removed before any variant is judged, so the next loop
            // sees only what the variants have left.
            co_await removeLink(link, variant_bloc_detail::kLinkRequestFailure);
        }

        // Variants left without a link, and later ones whose remaining options repeat an earlier one's.
        QStringList marked;
        QSet<QString> keys;
        for (const QString &guid : affected) {
            QStringList lineGuids;
            // Tracked apart from lineGuids, because a live link without an option guid adds
            // nothing to the key but still keeps its variant from counting as empty.
            bool remaining = false;
            for (const auto &link : m_links.find(variant_bloc_detail::linkVariantKey, guid)) {
                if (!variant_bloc_detail::isEmptyStamp(link->deletedAt))
                    continue;
                remaining = true;
                if (link->attributeLineGuid)
                    lineGuids.append(*link->attributeLineGuid);
            }
            // If the deleted attribute was the product's only one, the affected variants all end
            // up here and are removed.
            if (!remaining) {
                marked.append(guid);
                continue;
            }
            // Removing the size from S-red, M-red, S-blue and M-blue leaves the keys red, red,
            // blue and blue. The second red and the second blue are marked, and one variant per
            // colour stays.
            const QString key = variant_bloc_detail::combinationKey(std::move(lineGuids));
            if (keys.contains(key))
                marked.append(guid);
            else
                keys.insert(key);
        }

        // All are looked up before the first goes: removing one changes no other's look-up.
        ProductBloc &products = store<ProductBloc>();
        std::vector<std::shared_ptr<Product>> variants;
        for (const QString &guid : marked)
            if (auto variant = products.productByGuid(guid))
                variants.push_back(std::move(variant));
        for (const auto &variant : variants)
            co_await removeVariant(variant, variant_bloc_detail::kVariantRequestFailure);
    } catch (...) {
        logFailure(QStringLiteral("Error deleting variant from attribute: "), std::current_exception());
        throw;
    }
    notifyListeners();
}

// ---- Removal ----

QCoro::Task<> VariantBloc::removeLink(std::shared_ptr<Link> link, QString requestFailureText) {
    // The deletion is stamped and saved before the request goes out, so the link no longer counts
    // as live while the answer is awaited or if it never comes.
    link->live = QStringLiteral("0");
    link->deletedAt = storeNow();
    quint64 before = m_links.changeCount();
    link->save();
    m_links.noteWritten(link, before);
    // A failed request is logged and goes no further: the local deletion stands and the caller
    // carries on with its next record.
    try {
        co_await deleteVariantJoinTransporter(link);
    } catch (...) {
        logFailure(requestFailureText, std::current_exception());
    }
    // Tested after the await, because other code can run meanwhile: a link accepted by the back
    // end in that time is kept, and one already taken out of the box is not removed twice.
    if (variant_bloc_detail::neverSynced(*link) && link->isInBox()) {
        // Read afresh, since the save above and anything that ran during the request may have
        // moved the count.
        before = m_links.changeCount();
        link->remove();
        // The link has left the box by now, but the coroutine's own shared pointer keeps the
        // record alive for this call.
        m_links.noteRemoved(link.get(), before);
    }
}

QCoro::Task<> VariantBloc::removeVariant(std::shared_ptr<Product> variant, QString requestFailureText) {
    variant->live = QStringLiteral("0");
    variant->deletedAt = storeNow();
    variant->save();
    // Its links to the other attributes go with it: left live, a save would send links to a variant
    // that exists nowhere. They need no request of their own: a link's DELETE names the variant,
    // and the back end drops every link of it.
    if (variant->guid) {
        // Collected before the loop that follows, because that loop saves and removes links and so
        // changes what the look-up covers.
        Links rest;
        for (auto &link : m_links.find(variant_bloc_detail::linkVariantKey, *variant->guid))
            if (variant_bloc_detail::isEmptyStamp(link->deletedAt))
                rest.push_back(std::move(link));
        for (const auto &link : rest) {
            link->live = QStringLiteral("0");
            link->deletedAt = storeNow();
            quint64 before = m_links.changeCount();
            link->save();
            m_links.noteWritten(link, before);
            if (variant_bloc_detail::neverSynced(*link) && link->isInBox()) {
                before = m_links.changeCount();
                link->remove();
                m_links.noteRemoved(link.get(), before);
            }
        }
    }
    // Sent only after the variant and its links are stamped, so code that runs during the await
    // finds none of them live.
    try {
        co_await deleteProductTransporter(variant);
    } catch (...) {
        logFailure(requestFailureText, std::current_exception());
    }
    // As with links, this is judged after the answer, so a variant whose create was accepted
    // during the wait keeps its deleted record.
    if (variant_bloc_detail::neverSynced(*variant) && variant->isInBox())
        variant->remove();
}

// ---- Back-end deletes ----

QCoro::Task<> VariantBloc::deleteVariantJoinTransporter(std::shared_ptr<Link> join) {
    FormBuilder form;
    form.add(QStringLiteral("product_guid"), join->variantProductGuid);
    const FormFields &fields = form.fields();
    // Only status 200 counts as success, so even a 204 goes to handleApiErrors. Whatever is thrown
    // from here ends in removeLink's catch.
    const BackEndAnswer answer =
        co_await sendDelete(variant_bloc_detail::kVariantsPath, fields, DeleteSuccess::only200,
                            DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success)
        ProductBloc::handleApiErrors(answer);
}

QCoro::Task<> VariantBloc::deleteProductTransporter(std::shared_ptr<Product> variant) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), variant->guid);
    const FormFields &fields = form.fields();
    // Judged like the link's delete, but the request names the product by its own guid. A failure
    // ends in removeVariant's log and does not bring the variant back.
    const BackEndAnswer answer =
        co_await sendDelete(variant_bloc_detail::kProductsPath, fields, DeleteSuccess::only200,
                            DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success)
        ProductBloc::handleApiErrors(answer);
}

} // namespace vantro
