// Where screens read the records that their record dropdowns offer, and the loaders over them.
//
// DropdownRecordSource is what a screen's loader reads: every record of one kind, in box order, as
// the store's box holds it (the screen picks what to offer, such as the live categories of the
// company). StoreDropdownRecordSource reads through the stores of brands, product tags and tax
// types, and reads the boxes of categories, attributes, roles, sites, users and customers and
// suppliers from the open database by name until the stores of those kinds take them over.
#pragma once

#include "components/searchable_dropdown/record_loader.h"
#include "models/tender_type_enum.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace vantro {

class StoreRegistry;
struct Attribute;
struct Brand;
struct Community;
struct ProductTag;
struct Role;
struct Site;
struct TaxType;
struct User;
struct VCategory;

class DropdownRecordSource {
public:
    virtual ~DropdownRecordSource() = default;
    virtual std::vector<std::shared_ptr<VCategory>> categories() const = 0;
    virtual std::vector<std::shared_ptr<Brand>> brands() const = 0;
    virtual std::vector<std::shared_ptr<ProductTag>> productTags() const = 0;
    virtual std::vector<std::shared_ptr<Attribute>> attributes() const = 0;
    virtual std::vector<std::shared_ptr<Role>> roles() const = 0;
    virtual std::vector<std::shared_ptr<Site>> sites() const = 0;
    virtual std::vector<std::shared_ptr<User>> users() const = 0;
    virtual std::vector<std::shared_ptr<Community>> communities() const = 0;
    virtual std::vector<std::shared_ptr<TaxType>> taxTypes() const = 0;
};

// Over the till's stores. The registry must outlive the source. A box that is not open fails the
// read (and so the dropdown's load, which then keeps its progress indicator).
class StoreDropdownRecordSource final : public DropdownRecordSource {
public:
    explicit StoreDropdownRecordSource(StoreRegistry &registry)
        : m_registry(registry) {}

    std::vector<std::shared_ptr<VCategory>> categories() const override;
    std::vector<std::shared_ptr<Brand>> brands() const override;
    std::vector<std::shared_ptr<ProductTag>> productTags() const override;
    std::vector<std::shared_ptr<Attribute>> attributes() const override;
    std::vector<std::shared_ptr<Role>> roles() const override;
    std::vector<std::shared_ptr<Site>> sites() const override;
    std::vector<std::shared_ptr<User>> users() const override;
    std::vector<std::shared_ptr<Community>> communities() const override;
    std::vector<std::shared_ptr<TaxType>> taxTypes() const override;

private:
    StoreRegistry &m_registry;
};

// Loaders that read every record of the kind at the moment the dropdown loads.
RecordLoader<VCategory> categoriesLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<Brand> brandsLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<ProductTag> productTagsLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<Attribute> attributesLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<Role> rolesLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<Site> sitesLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<User> usersLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<Community> communitiesLoader(std::shared_ptr<const DropdownRecordSource> source);
RecordLoader<TaxType> taxTypesLoader(std::shared_ptr<const DropdownRecordSource> source);

// The fourteen tender kinds in their fixed order.
RecordItemsLoader<TenderTypeEnum> tenderTypesLoader();
// A fixed list (report names, the top-customer measures, printer models, paper widths).
RecordItemsLoader<QString> fixedTextsLoader(QStringList texts);
RecordItemsLoader<double> fixedValuesLoader(std::vector<double> values);

} // namespace vantro
