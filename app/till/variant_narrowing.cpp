/*
 * Narrows a product's variants one question at a time, using only the records collected up front.
 * The links are first grouped by attribute, and the attributes are put in asking order. After that
 * next() and choose() alternate: next() looks for the next attribute that still offers an option
 * among the candidates and remembers its links, and choose() uses those links to drop the
 * candidates that do not carry the answer. When one candidate is left or the attributes run out,
 * finalStep() turns what remains into the outcome.
 */
#include "till/variant_narrowing.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"

#include <QSet>
#include <algorithm>

namespace vantro {

namespace variant_narrowing_detail {

// An empty guid counts as a missing one, so a link with a blank field never forms a group or an
// option of its own.
bool isGiven(const std::optional<QString> &text) {
    return text && !text->isEmpty();
}

// Sorts by the lower-cased key, compared as plain text; equal keys keep their order.
template <class T, class KeyOf> void sortByLowerCased(std::vector<T> &items, KeyOf keyOf) {
    // Each key is worked out once per item and kept beside it, so the comparisons do not call
    // keyOf() and toLower() again. The items are moved out and back, which leaves `items` with the
    // same elements in the new order.
    std::vector<std::pair<QString, T>> keyed;
    keyed.reserve(items.size());
    for (auto &item : items)
        keyed.emplace_back(keyOf(item).toLower(), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    items.clear();
    for (auto &entry : keyed)
        items.push_back(std::move(entry.second));
}

} // namespace variant_narrowing_detail

VariantRecords VariantRecords::fromStores(StoreRegistry &registry, const QString &parentGuid) {
    VariantRecords records;
    records.joins = registry.get<ProductVariantAttributeJoinBloc>().joinsOfParent(parentGuid);
    auto &attributes = registry.get<AttributeBloc>();
    auto &options = registry.get<AttributeLineBloc>();
    for (const auto &join : records.joins) {
        if (!join)
            continue;
        // The contains() test also holds for a guid whose record was not found, because the null
        // result is stored too; each guid is looked up once however many links name it.
        if (variant_narrowing_detail::isGiven(join->attributeGuid) &&
            !records.attributes.contains(*join->attributeGuid))
            records.attributes.insert(*join->attributeGuid, attributes.attributeByGuid(*join->attributeGuid));
        if (variant_narrowing_detail::isGiven(join->attributeLineGuid) &&
            !records.options.contains(*join->attributeLineGuid))
            records.options.insert(*join->attributeLineGuid,
                                   options.attributeLineByGuid(*join->attributeLineGuid));
    }
    return records;
}

VariantNarrowing::VariantNarrowing(std::vector<std::shared_ptr<Product>> variants, VariantRecords records)
    : m_variants(std::move(variants))
    , m_records(std::move(records)) {
    using variant_narrowing_detail::isGiven;
    for (const auto &join : m_records.joins) {
        if (!join || !isGiven(join->attributeGuid))
            continue;
        auto found = m_joinsByAttribute.find(*join->attributeGuid);
        if (found == m_joinsByAttribute.end()) {
            // Attributes enter in the order their first link appears; the stable sort below keeps
            // that order between equal names.
            m_order.push_back(*join->attributeGuid);
            found = m_joinsByAttribute.insert(*join->attributeGuid, {});
        }
        // The plain pointers stay valid because m_records.joins keeps owning the links.
        found->push_back(join.get());
    }
    variant_narrowing_detail::sortByLowerCased(
        m_order, [this](const QString &guid) { return attributeName(guid).value_or(QString()); });
}

VariantNarrowing::~VariantNarrowing() = default;

std::optional<QString> VariantNarrowing::attributeName(const QString &attributeGuid) const {
    // value() gives a null pointer for an unknown guid, so a missing entry and a stored null both
    // end as no name.
    const auto attribute = m_records.attributes.value(attributeGuid);
    return attribute ? attribute->name : std::nullopt;
}

std::optional<QString> VariantNarrowing::optionName(const QString &optionGuid) const {
    const auto option = m_records.options.value(optionGuid);
    return option ? option->name : std::nullopt;
}

VariantNarrowing::Step VariantNarrowing::next() {
    using variant_narrowing_detail::isGiven;
    Step step;
    if (!m_started) {
        m_started = true;
        if (m_variants.size() == 1) {
            step.kind = Step::Kind::chosen;
            step.variant = m_variants.front();
            m_position = m_order.size();
            // Later calls find this single candidate and answer `chosen` again through
            // finalStep().
            m_candidates = m_variants;
            return step;
        }
        if (m_order.empty()) {
            // The step keeps its default kind, fallback. The candidates stay empty, so finalStep()
            // repeats the same answer on later calls.
            step.variants = m_variants;
            return step;
        }
        m_candidates = m_variants;
    }
    // Forgetting the last question makes a choose() after a final step do nothing.
    m_asked.reset();
    m_askedJoins.clear();
    // Only a choice shrinks the candidates, and one variant from the start ended above.
    if (m_candidates.size() == 1 || m_order.empty())
        return finalStep();
    while (m_position < m_order.size()) {
        // The position moves on before the attribute is examined, so neither an asked nor a
        // skipped attribute comes up twice.
        const QString &attribute = m_order[m_position++];
        QSet<QString> candidateGuids;
        for (const auto &candidate : m_candidates)
            if (candidate && candidate->guid)
                candidateGuids.insert(*candidate->guid);
        Joins joins;
        QSet<QString> offered;
        std::vector<std::shared_ptr<AttributeLine>> options;
        for (const ProductVariantAttributeJoin *join : m_joinsByAttribute.value(attribute)) {
            if (!join->variantProductGuid || !candidateGuids.contains(*join->variantProductGuid))
                continue;
            // The link is kept even when its option is already offered, since choose() needs every
            // variant behind an option. With links red to A, red to B and blue to C, two options
            // are offered but three links kept, and red leaves A and B.
            joins.push_back(join);
            if (!isGiven(join->attributeLineGuid) || offered.contains(*join->attributeLineGuid))
                continue;
            offered.insert(*join->attributeLineGuid);
            if (auto option = m_records.options.value(*join->attributeLineGuid))
                options.push_back(std::move(option));
        }
        // An attribute without a usable option among the candidates is passed over and removes
        // nobody.
        if (options.empty())
            continue;
        variant_narrowing_detail::sortByLowerCased(options, [](const std::shared_ptr<AttributeLine> &option) {
            return option->name.value_or(QString());
        });
        m_asked = attribute;
        m_askedJoins = std::move(joins);
        step.kind = Step::Kind::ask;
        step.attributeGuid = attribute;
        step.options = std::move(options);
        return step;
    }
    return finalStep();
}

VariantNarrowing::Step VariantNarrowing::finalStep() const {
    Step step;
    // No candidate is left, so the cashier gets the full list back instead of an empty one.
    if (m_candidates.empty()) {
        step.variants = m_variants;
    } else if (m_candidates.size() == 1) {
        step.kind = Step::Kind::chosen;
        step.variant = m_candidates.front();
    } else {
        step.kind = Step::Kind::confirm;
        step.variants = m_candidates;
    }
    return step;
}

void VariantNarrowing::choose(const AttributeLine &option) {
    if (!m_asked)
        return;
    const QString optionGuid = option.guid.value_or(QString());
    m_selections.push_back({*m_asked, optionGuid});
    QSet<QString> matching;
    for (const ProductVariantAttributeJoin *join : m_askedJoins) {
        if (join->attributeLineGuid && *join->attributeLineGuid == optionGuid &&
            variant_narrowing_detail::isGiven(join->variantProductGuid))
            matching.insert(*join->variantProductGuid);
    }
    // A candidate with no link to the asked attribute goes too, as it cannot match the answer. The
    // remaining ones keep their order.
    std::erase_if(m_candidates, [&matching](const std::shared_ptr<Product> &candidate) {
        return !candidate || !candidate->guid || !matching.contains(*candidate->guid);
    });
    m_asked.reset();
    m_askedJoins.clear();
}

} // namespace vantro
