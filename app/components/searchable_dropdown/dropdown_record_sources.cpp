/*
 * Supplies dropdowns with their choices: records read from the stores' boxes, the tender kinds, or
 * a fixed list given by the caller. The record source does the reading, either through a store or
 * from a box opened by name. Each loader wraps one such read in a function that returns a task, so
 * making a loader reads nothing and each run reads afresh. The fixed lists take the same path, so
 * a dropdown can treat them like records.
 */
#include "components/searchable_dropdown/dropdown_record_sources.h"

#include "blocs/brand_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tax_type_bloc.h"
#include "db/box_database.h"
#include "models/attribute.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/product_tag.h"
#include "models/role.h"
#include "models/site.h"
#include "models/tax_type.h"
#include "models/user.h"
#include "models/v_category.h"

namespace vantro {

namespace dropdown_record_sources_detail {

// Kinds whose stores are still to come: their boxes, as those stores will hold them.
template <class T>
std::vector<std::shared_ptr<T>> boxRecords(StoreRegistry &registry, const QString &boxName) {
    // The box is looked up again at each read. The compiler cannot check that the record type and
    // the box name belong together, so the callers below must pair them correctly.
    return registry.services().database.box<T>(boxName).values();
}

// The function is taken by value so that it lives in the coroutine's own frame. A reference could
// dangle once the loader that made it has returned. There is no co_await inside, so the read runs
// in one go, and an exception from it surfaces where the task is awaited.
template <class T> QCoro::Task<std::vector<T>> readWhenAsked(std::function<std::vector<T>()> read) {
    co_return read();
}

// One body for the record kinds: the member pointer says which list to read, and as those methods
// are virtual, the call reaches the source's actual class. The loader shares ownership of the
// source, but not of what the source itself refers to. A null source would be dereferenced at the
// load, not here.
template <class R>
RecordLoader<R> sourceLoader(std::shared_ptr<const DropdownRecordSource> source,
                             std::vector<std::shared_ptr<R>> (DropdownRecordSource::*read)() const) {
    return [source = std::move(source), read]() {
        // The source is copied, not moved, into each read, so the same loader can run again.
        return readWhenAsked<std::shared_ptr<R>>([source, read] { return ((*source).*read)(); });
    };
}

} // namespace dropdown_record_sources_detail

std::vector<std::shared_ptr<VCategory>> StoreDropdownRecordSource::categories() const {
    return dropdown_record_sources_detail::boxRecords<VCategory>(m_registry, QStringLiteral("categoryBox"));
}

// Goes through the brands' store rather than a box name, so the name of the box stays that store's
// concern. Product tags and tax types do the same.
std::vector<std::shared_ptr<Brand>> StoreDropdownRecordSource::brands() const {
    return m_registry.get<BrandBloc>().brandBox().values();
}

std::vector<std::shared_ptr<ProductTag>> StoreDropdownRecordSource::productTags() const {
    return m_registry.get<ProductTagBloc>().productTagBox().values();
}

std::vector<std::shared_ptr<Attribute>> StoreDropdownRecordSource::attributes() const {
    return dropdown_record_sources_detail::boxRecords<Attribute>(m_registry, QStringLiteral("attributeBox"));
}

std::vector<std::shared_ptr<Role>> StoreDropdownRecordSource::roles() const {
    return dropdown_record_sources_detail::boxRecords<Role>(m_registry, QStringLiteral("roleBox"));
}

std::vector<std::shared_ptr<Site>> StoreDropdownRecordSource::sites() const {
    return dropdown_record_sources_detail::boxRecords<Site>(m_registry, QStringLiteral("siteBox"));
}

std::vector<std::shared_ptr<User>> StoreDropdownRecordSource::users() const {
    return dropdown_record_sources_detail::boxRecords<User>(m_registry, QStringLiteral("userBox"));
}

std::vector<std::shared_ptr<Community>> StoreDropdownRecordSource::communities() const {
    return dropdown_record_sources_detail::boxRecords<Community>(m_registry, QStringLiteral("communityBox"));
}

std::vector<std::shared_ptr<TaxType>> StoreDropdownRecordSource::taxTypes() const {
    return m_registry.get<TaxTypeBloc>().taxTypeBox().values();
}

// This loader and those below differ just in the method they name. The record type must match that
// method's return type, or the call does not compile.
RecordLoader<VCategory> categoriesLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source), &DropdownRecordSource::categories);
}

RecordLoader<Brand> brandsLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source), &DropdownRecordSource::brands);
}

RecordLoader<ProductTag> productTagsLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source),
                                                        &DropdownRecordSource::productTags);
}

RecordLoader<Attribute> attributesLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source), &DropdownRecordSource::attributes);
}

RecordLoader<Role> rolesLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source), &DropdownRecordSource::roles);
}

RecordLoader<Site> sitesLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source), &DropdownRecordSource::sites);
}

RecordLoader<User> usersLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source), &DropdownRecordSource::users);
}

RecordLoader<Community> communitiesLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source),
                                                        &DropdownRecordSource::communities);
}

RecordLoader<TaxType> taxTypesLoader(std::shared_ptr<const DropdownRecordSource> source) {
    return dropdown_record_sources_detail::sourceLoader(std::move(source), &DropdownRecordSource::taxTypes);
}

// Needs no source, as the kinds come from a static list. They are copied into a vector because
// that is what the task delivers.
RecordItemsLoader<TenderTypeEnum> tenderTypesLoader() {
    return [] {
        return dropdown_record_sources_detail::readWhenAsked<TenderTypeEnum>([] {
            const QList<TenderTypeEnum> &kinds = TenderTypeEnumExtension::values();
            return std::vector<TenderTypeEnum>(kinds.begin(), kinds.end());
        });
    };
}

// The texts move into the loader once and are copied for each run, so a repeated load gives the
// same list, in the same order and with duplicates kept. An empty list loads as an empty vector,
// not as a failure.
RecordItemsLoader<QString> fixedTextsLoader(QStringList texts) {
    return [texts = std::move(texts)] {
        return dropdown_record_sources_detail::readWhenAsked<QString>(
            [texts] { return std::vector<QString>(texts.begin(), texts.end()); });
    };
}

// As with the texts, each run returns a copy and the loader keeps its own values. They are already
// a vector, so nothing is converted.
RecordItemsLoader<double> fixedValuesLoader(std::vector<double> values) {
    return [values = std::move(values)] {
        return dropdown_record_sources_detail::readWhenAsked<double>([values] { return values; });
    };
}

} // namespace vantro
