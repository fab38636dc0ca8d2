#include "shell/search_filters.h"

#include "blocs/barcode_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_tag_join_bloc.h"
#include "blocs/store_registry.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"

#include <QHash>
#include <QObject>
#include <algorithm>
#include <array>
#include <cstring>

namespace vantro {

namespace search_filters_detail {

QString lowered(const std::optional<QString> &text) { return text ? text->toLower() : QString(); }

// Stands between the fields of a product's joined search text, so that no match runs from one
// field into the next. A text holding it is matched field by field instead.
constexpr QChar kFieldBreak = QChar(0xFFFF);

// One product with everything it is found by, in lower case.
struct IndexedProduct {
    std::shared_ptr<Product> product;
    QString name, sku, category, brand;
    std::vector<QString> tags;
    QByteArray joined; // the fields above, each after a field break, in UTF-8
};

// The product lookup tables, kept beside the product store and rebuilt when a box changes.
class ProductIndex : public QObject {
public:
    explicit ProductIndex(QObject *parent)
        : QObject(parent) {}

    std::array<quint64, 6> counts{};
    bool built = false;
    std::vector<IndexedProduct> byName; // not deleted, sorted by name (character codes)
    QHash<QString, qsizetype> positionOfGuid;           // guid -> index in byName
    QMultiHash<QString, qsizetype> positionsOfBarcode; // lower-case extra code -> index in byName
    // The last texts looked for, newest first, each with the positions whose own fields hold it.
    // A text that holds one of them can only match among its positions, so typing narrows the
    // last list and a backspace finds its text again, instead of starting over.
    struct Found {
        QString text;
        std::vector<quint32> positions;
    };
    std::vector<Found> recent;
};

constexpr char kIndexName[] = "vantroSearchIndex";

ProductIndex &productIndex(StoreRegistry &registry) {
    auto &products = registry.get<ProductBloc>();
    auto &barcodes = registry.get<BarcodeBloc>();
    const auto productBox = products.productBox();
    const auto categoryBox = registry.get<CategoryBloc>().categoryBox();
    const auto brandBox = registry.get<BrandBloc>().brandBox();
    const auto tagBox = registry.get<ProductTagBloc>().productTagBox();
    const auto joinBox = registry.get<ProductTagJoinBloc>().productTagJoinBox();
    const auto barcodeBox = barcodes.barcodeBox();
    const std::array<quint64, 6> counts{productBox.changeCount(), categoryBox.changeCount(),
                                        brandBox.changeCount(),   tagBox.changeCount(),
                                        joinBox.changeCount(),    barcodeBox.changeCount()};

    auto *index = dynamic_cast<ProductIndex *>(
        products.findChild<QObject *>(QLatin1String(kIndexName), Qt::FindDirectChildrenOnly));
    if (!index) {
        index = new ProductIndex(&products);
        index->setObjectName(QLatin1String(kIndexName));
    }
    if (index->built && index->counts == counts)
        return *index;

    QHash<QString, QString> categoryNames, brandNames, tagNames;
    for (const auto &c : categoryBox.values())
        if (c && c->guid)
            categoryNames.insert(*c->guid, lowered(c->name));
    for (const auto &b : brandBox.values())
        if (b && b->guid)
            brandNames.insert(*b->guid, lowered(b->name));
    for (const auto &t : tagBox.values())
        if (t && t->guid)
            tagNames.insert(*t->guid, lowered(t->name));
    QHash<QString, std::vector<QString>> tagsOfProduct;
    for (const auto &j : joinBox.values())
        if (j)
            tagsOfProduct[j->productGuid.value_or(QString())].push_back(j->tagGuid.value_or(QString()));

    index->byName.clear();
    for (const auto &p : productBox.values()) {
        if (!p || p->deletedAt)
            continue;
        IndexedProduct entry{p, lowered(p->name), lowered(p->sku), {}, {}, {}, {}};
        const QString guid = p->guid.value_or(QString());
        if (p->categoryGuid)
            entry.category = categoryNames.value(*p->categoryGuid);
        if (p->brandGuid)
            entry.brand = brandNames.value(*p->brandGuid);
        const auto tags = tagsOfProduct.constFind(guid);
        if (tags != tagsOfProduct.constEnd())
            for (const auto &tag : *tags)
                entry.tags.push_back(tagNames.value(tag));
        QString joined = kFieldBreak + entry.name + kFieldBreak + entry.sku + kFieldBreak + entry.category +
                         kFieldBreak + entry.brand;
        for (const auto &tag : entry.tags)
            joined += kFieldBreak + tag;
        entry.joined = joined.toUtf8();
        index->byName.push_back(std::move(entry));
    }
    std::stable_sort(index->byName.begin(), index->byName.end(), [](const auto &a, const auto &b) {
        return a.product->name.value_or(QString()) < b.product->name.value_or(QString());
    });
    index->positionOfGuid.clear();
    for (qsizetype i = 0; i < qsizetype(index->byName.size()); ++i)
        if (const auto &guid = index->byName[size_t(i)].product->guid)
            index->positionOfGuid.insert(*guid, i);
    index->positionsOfBarcode.clear();
    for (const auto &code : barcodeBox.values()) {
        if (!code || !code->barcode || !code->productGuid)
            continue;
        const auto found = index->positionOfGuid.constFind(*code->productGuid);
        if (found != index->positionOfGuid.constEnd())
            index->positionsOfBarcode.insert(code->barcode->toLower(), *found);
    }
    index->counts = counts;
    index->built = true;
    index->recent.clear();
    return *index;
}

bool matchesOwnFields(const IndexedProduct &p, const QString &text) {
    if (p.name.contains(text) || p.sku.contains(text) || p.category.contains(text) || p.brand.contains(text))
        return true;
    return std::any_of(p.tags.begin(), p.tags.end(), [&](const QString &tag) { return tag.contains(text); });
}

constexpr size_t kRecentSearches = 16;

// The positions in byName whose own fields hold `text`, in byName order. UTF-8 is searched as
// bytes: a valid UTF-8 text occurs in another exactly where its characters do.
std::vector<quint32> ownMatches(ProductIndex &index, const QString &text) {
    for (size_t i = 0; i < index.recent.size(); ++i)
        if (index.recent[i].text == text) {
            std::rotate(index.recent.begin(), index.recent.begin() + qsizetype(i), index.recent.begin() + qsizetype(i) + 1);
            return index.recent.front().positions;
        }
    const ProductIndex::Found *narrowest = nullptr;
    for (const auto &found : index.recent)
        if (text.contains(found.text) && (!narrowest || found.positions.size() < narrowest->positions.size()))
            narrowest = &found;

    const QByteArray needle = text.toUtf8();
    const bool joinedWorks = !text.contains(kFieldBreak);
    const auto test = [&](const IndexedProduct &p) {
        if (!joinedWorks)
            return matchesOwnFields(p, text);
        return needle.isEmpty() ||
               memmem(p.joined.constData(), size_t(p.joined.size()), needle.constData(), size_t(needle.size()));
    };
    std::vector<quint32> own;
    if (narrowest) {
        for (const quint32 i : narrowest->positions)
            if (test(index.byName[i]))
                own.push_back(i);
    } else {
        for (size_t i = 0; i < index.byName.size(); ++i)
            if (test(index.byName[i]))
                own.push_back(quint32(i));
    }
    if (index.recent.size() == kRecentSearches)
        index.recent.pop_back();
    index.recent.insert(index.recent.begin(), ProductIndex::Found{text, own});
    return own;
}

// The positions in byName of the products that match `text`, in byName order.
std::vector<char> matchingPositions(ProductIndex &index, const QString &text) {
    std::vector<char> matched(index.byName.size(), 0);
    for (const quint32 i : ownMatches(index, text))
        matched[i] = 1;
    for (auto it = index.positionsOfBarcode.constFind(text);
         it != index.positionsOfBarcode.constEnd() && it.key() == text; ++it)
        matched[size_t(it.value())] = 1;
    return matched;
}

void filterProductsExcluding(StoreRegistry &registry, const Receiver<Product> &receiver, const QString &text,
                             qint64 excludedType) {
    ProductIndex &index = productIndex(registry);
    const QString needle = text.toLower();
    const auto matched = matchingPositions(index, needle);
    std::vector<std::shared_ptr<Product>> result;
    for (size_t i = 0; i < matched.size(); ++i)
        if (matched[i] && index.byName[i].product->type != excludedType)
            result.push_back(index.byName[i].product);
    receiver(std::move(result));
}

void filterCommunity(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text,
                     bool suppliers) {
    const QString needle = text.toLower();
    std::vector<std::shared_ptr<Community>> result;
    for (const auto &c : registry.get<CommunityBloc>().communityBox().values()) {
        if (!c || c->deletedAt)
            continue;
        const QString type = c->type.value_or(QString());
        const bool wanted = suppliers ? type == QLatin1String("1")
                                      : (type == QLatin1String("0") || type == QLatin1String("2"));
        if (!wanted)
            continue;
        if (lowered(c->name).contains(needle) || lowered(c->fname).contains(needle) ||
            lowered(c->sname).contains(needle) || lowered(c->email).contains(needle) ||
            lowered(c->number).contains(needle))
            result.push_back(c);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
        return a->name.value_or(QString()) < b->name.value_or(QString());
    });
    receiver(std::move(result));
}

} // namespace search_filters_detail

void filterProducts(StoreRegistry &registry, const Receiver<Product> &receiver, const QString &text) {
    search_filters_detail::filterProductsExcluding(registry, receiver, text, 4);
}

void filterProductsWithVariants(StoreRegistry &registry, const Receiver<Product> &receiver, const QString &text) {
    search_filters_detail::filterProductsExcluding(registry, receiver, text, 3);
}

void filterStockTakeLines(StoreRegistry &registry, const Receiver<StockTakeLine> &receiver, const QString &text,
                          const std::vector<std::shared_ptr<StockTakeLine>> &lines) {
    using namespace search_filters_detail;
    const ProductIndex &index = productIndex(registry);
    const QString needle = text.toLower();
    std::vector<std::pair<QString, std::shared_ptr<StockTakeLine>>> kept;
    for (const auto &line : lines) {
        if (!line || !line->productGuid)
            continue;
        const auto found = index.positionOfGuid.constFind(*line->productGuid);
        if (found == index.positionOfGuid.constEnd())
            continue; // not stored, or deleted
        const IndexedProduct &p = index.byName[size_t(*found)];
        if (p.product->live == QLatin1String("0"))
            continue;
        bool matches = matchesOwnFields(p, needle);
        for (auto it = index.positionsOfBarcode.constFind(needle);
             !matches && it != index.positionsOfBarcode.constEnd() && it.key() == needle; ++it)
            matches = it.value() == *found;
        if (matches)
            kept.emplace_back(p.name, line);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::shared_ptr<StockTakeLine>> result;
    result.reserve(kept.size());
    for (auto &entry : kept)
        result.push_back(std::move(entry.second));
    receiver(std::move(result));
}

void filterCustomers(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text) {
    search_filters_detail::filterCommunity(registry, receiver, text, false);
}

void filterSuppliers(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text) {
    search_filters_detail::filterCommunity(registry, receiver, text, true);
}

void filterSupplierOrders(StoreRegistry &registry, const Receiver<SupplierOrder> &receiver,
                          const std::vector<std::shared_ptr<SupplierOrder>> &documents, const QString &text) {
    using namespace search_filters_detail;
    const QString needle = text.toLower();
    const auto communities = registry.get<CommunityBloc>().communityBox().values();
    QHash<QString, QString> supplierNames; // the first record of each guid
    for (const auto &c : communities)
        if (c && c->guid && !supplierNames.contains(*c->guid))
            supplierNames.insert(*c->guid, lowered(c->name));
    std::vector<std::shared_ptr<SupplierOrder>> result;
    for (const auto &d : documents) {
        if (!d)
            continue;
        const QString date = d->updatedAt ? d->updatedAt->toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss"))
                                          : QString();
        bool keep = lowered(d->name).contains(needle) || lowered(d->docNumber).contains(needle) ||
                    lowered(d->note).contains(needle) || date.contains(needle);
        if (!keep && d->supplierGuid) {
            const auto supplier = supplierNames.constFind(*d->supplierGuid);
            keep = supplier != supplierNames.constEnd() && supplier->contains(needle);
        }
        if (keep)
            result.push_back(d);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
        if (!a->updatedAt || !b->updatedAt)
            return a->updatedAt.has_value() && !b->updatedAt.has_value();
        return *a->updatedAt > *b->updatedAt;
    });
    receiver(std::move(result));
}

} // namespace vantro
