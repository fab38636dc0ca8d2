// The variant matrix of a product with variants: its attributes are the axes, their options the
// values, and each variant takes one option of each attribute through a variant link. The product
// editor calls the five operations below from the attribute selector and the attribute editor.
//
// The store owns no record kind: it writes attributes, options, variants and variant links into
// their boxes. Whatever it makes is stored live and unsynced and is sent later by the product
// store's writes (the editor's save) or the upload pass. New variants copy the parent, never another
// variant, and carry the parent's name until the product store renames them.
//
// Removals are told to the back end at once, one DELETE per removed link and per removed variant;
// a failed or unanswered request is logged and never retried. A removed record is soft-deleted
// (live "0", deletedAt now) and, when it was never synced (no createdAt, isSynced clear), then
// taken out of its box. A removed variant takes all its links with it, locally only (a link's
// DELETE names the variant, and the back end drops every link of it).
//
// The order in which records are made is part of the behaviour: screens show the matrix in box
// order and the back end receives the records in that order. Listeners are told after every record
// made, so a screen may show a half-built matrix while an operation runs. Look-ups are hash
// look-ups (RecordIndex) that keep box order; products are found through the product store.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/company.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"

#include <vector>

namespace vantro {

class VariantBloc : public Bloc {
    Q_OBJECT
public:
    using Link = ProductVariantAttributeJoin;
    using Links = std::vector<std::shared_ptr<Link>>;

    explicit VariantBloc(const StoreServices &services);

    db::Box<Attribute> attributeBox() const { return m_attributeBox; }
    db::Box<AttributeLine> attributeLineBox() const { return m_attributeLineBox; }
    db::Box<Product> productBox() const { return m_productBox; }
    db::Box<Link> productVariantAttributeJoinBox() const { return m_joinBox; }
    db::Box<Company> companyBox() const { return m_companyBox; }

    // ---- The matrix (`product` is always the product with variants) ----

    // A new attribute with one new option: every live variant is linked to it, or, without
    // variants, a first variant is made and linked.
    QCoro::Task<> createVariantFromAttribute(std::shared_ptr<Product> product);
    // Crosses the matrix with every live option of a catalogue attribute: each variant not linked
    // to the attribute yet takes its first option and gets one copy per further option. Without
    // live options it logs "No attribute lines found for attribute <name>" and changes nothing.
    QCoro::Task<> createVariantsFromExistingAttribute(std::shared_ptr<Product> product,
                                                      std::shared_ptr<Attribute> attribute);
    // A new option of the attribute and one new variant per distinct combination of the other
    // options; variants without a link to the attribute take the new option instead.
    QCoro::Task<> createVariantFromAttributeLine(std::shared_ptr<Product> product,
                                                 std::shared_ptr<Attribute> attribute);
    // Removes the product's links to the option (also those already deleted) and their variants.
    // An option whose attribute is not stored fails ("Error deleting variant from attribute line:
    // "), as does a failed box write; listeners are then not told.
    QCoro::Task<> deleteVariantFromAttributeLine(std::shared_ptr<Product> product,
                                                 std::shared_ptr<AttributeLine> attributeLine);
    // Removes the product's live links to the attribute, then the variants left without a live
    // link and those now duplicating an earlier variant's combination. A failed box write fails
    // ("Error deleting variant from attribute: ") without telling listeners.
    QCoro::Task<> deleteVariantFromAttribute(std::shared_ptr<Product> product,
                                             std::shared_ptr<Attribute> attribute);

    // ---- The records the matrix is made of ----
    // Each is stored, notified and returned; with no company signed in or a failed write it logs
    // its text ("Error creating attribute from shell: ", ...) and throws.

    std::shared_ptr<Attribute> createAttributeFromShell();
    std::shared_ptr<AttributeLine> createAttributeLineFromShell(const Attribute &attribute);
    std::shared_ptr<Product> createVariantFromShell(const Product &parent);
    std::shared_ptr<Link> createProductVariantAttributeJoinFromShell(const Attribute &attribute,
                                                                     const AttributeLine &attributeLine,
                                                                     const Product &parent,
                                                                     const Product &variant);

    // ---- Back-end deletes (a client made for each; only 200 counts, other answers go to the
    // product store's handleApiErrors; a request without an answer fails to the caller) ----

    // DELETE /variants naming the link's variant as product_guid.
    QCoro::Task<> deleteVariantJoinTransporter(std::shared_ptr<Link> join);
    // DELETE /products with the variant's guid.
    QCoro::Task<> deleteProductTransporter(std::shared_ptr<Product> variant);

private:
    std::vector<std::shared_ptr<Product>> liveVariantsOf(const Product &parent) const;
    Links liveLinksOf(const Product &variant) const;
    bool hasLiveLinkTo(const Product &variant, const Attribute &attribute) const;
    // Gives `variant` a link like each of `links` (same attribute and option); a link whose
    // attribute or option is not stored is skipped.
    void copyLinks(const Links &links, const Product &parent, const Product &variant);

    // Soft delete, DELETE request, and out of the box when never synced. A request that throws is
    // logged with `requestFailureText`; box failures go to the caller.
    QCoro::Task<> removeLink(std::shared_ptr<Link> link, QString requestFailureText);
    QCoro::Task<> removeVariant(std::shared_ptr<Product> variant, QString requestFailureText);

    db::Box<Attribute> m_attributeBox;
    db::Box<AttributeLine> m_attributeLineBox;
    db::Box<Product> m_productBox;
    db::Box<Link> m_joinBox;
    db::Box<Company> m_companyBox;

    RecordIndex<Attribute> m_attributes;  // guid
    RecordIndex<AttributeLine> m_options; // guid, attributeGuid
    RecordIndex<Link> m_links;            // variantProductGuid, parentProductGuid
};

} // namespace vantro
