// How the till narrows the variants of a product with variants down to one: the attributes are
// asked one after another (by name, ignoring case), each offering only the options that lead to a
// variant still in the running, until one variant is left, the cashier must pick among the
// variants that share every chosen option, or nothing can be asked and every variant is listed.
//
// The narrowing reads the records it is given and nothing else, so the screen's flow and the tests
// drive it alike: next() tells what to do, choose() answers an ask. The parent's links are grouped
// by attribute once, when the narrowing is made; each attribute then looks only at its own links.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class StoreRegistry;
struct Attribute;
struct AttributeLine;
struct Product;
struct ProductVariantAttributeJoin;

// What one opening of the variant picker reads: the parent's links as stored (whatever their live
// flag or deletedAt), in box order, and the attributes and options they name, the first record of
// each guid (null when there is none).
struct VariantRecords {
    std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joins;
    QHash<QString, std::shared_ptr<Attribute>> attributes;
    QHash<QString, std::shared_ptr<AttributeLine>> options;

    // Hash look-ups in the link, attribute and option stores; throws as a closed box does.
    static VariantRecords fromStores(StoreRegistry &registry, const QString &parentGuid);
};

class VariantNarrowing {
public:
    struct Step {
        enum class Kind {
            chosen,   // `variant` is the one: hand it on and close
            ask,      // ask `attributeGuid`, offering `options`; answer with choose()
            confirm,  // several variants share every chosen option: the cashier picks among `variants`
            fallback, // nothing to ask (or nothing left): every variant is listed in `variants`
        };
        Kind kind = Kind::fallback;
        std::shared_ptr<Product> variant;
        QString attributeGuid;
        std::vector<std::shared_ptr<AttributeLine>> options; // by lower-cased name
        std::vector<std::shared_ptr<Product>> variants;
    };
    // One answer: the attribute and the chosen option's guid ("" when it has none).
    struct Selection {
        QString attributeGuid;
        QString optionGuid;
    };

    // `variants` are the parent's live variants in box order.
    VariantNarrowing(std::vector<std::shared_ptr<Product>> variants, VariantRecords records);
    ~VariantNarrowing();

    // What comes next. After an ask, choose() must answer it before next() is called again; after
    // any other step the narrowing is over and next() tells the same again.
    Step next();
    // The answer to the last ask: one of the options it offered.
    void choose(const AttributeLine &option);

    // In the order they were made.
    const std::vector<Selection> &selections() const { return m_selections; }
    // The attributes in the order they are asked (missing or unnamed ones first).
    const std::vector<QString> &attributeOrder() const { return m_order; }
    // None when the record is missing or has no name.
    std::optional<QString> attributeName(const QString &attributeGuid) const;
    std::optional<QString> optionName(const QString &optionGuid) const;

private:
    using Joins = std::vector<const ProductVariantAttributeJoin *>;

    Step finalStep() const;

    std::vector<std::shared_ptr<Product>> m_variants;
    VariantRecords m_records;
    // Each attribute's links, in box order.
    QHash<QString, Joins> m_joinsByAttribute;
    std::vector<QString> m_order;
    std::size_t m_position = 0;
    std::vector<std::shared_ptr<Product>> m_candidates;
    std::vector<Selection> m_selections;
    bool m_started = false;
    // The attribute asked last and its links to the candidates of that moment.
    std::optional<QString> m_asked;
    Joins m_askedJoins;
};

} // namespace vantro
