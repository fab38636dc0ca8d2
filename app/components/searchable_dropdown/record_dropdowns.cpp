/*
 * Feeds a family of ready-made dropdowns, each bound to one kind of record or plain value. A
 * screen supplies a loader for its items; entryLoader joins it to a conversion function, and the
 * dropdown gets the combined loader, which awaits the items and turns them into entries. The
 * conversion functions decide the order, the visible text and the value of an entry, which is a
 * guid for most records and the text itself for plain values. VRecordDropdown wraps the actual
 * SearchableDropdown and holds the shared hint, look and add behaviour, so the concrete classes
 * are little more than constructors that choose settings and a conversion.
 */
#include "components/searchable_dropdown/record_dropdowns.h"

#include "models/attribute.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/product_tag.h"
#include "models/role.h"
#include "models/site.h"
#include "models/tax_type.h"
#include "models/user.h"
#include "models/v_category.h"
#include "net/text_form.h"

#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace record_dropdowns_detail {

// Replaces the caller's hint in dropdowns built with a fixed hint.
const QString kSelectHint = QStringLiteral("Select...");

// One entry per record: its name (or the fallback) as label and display, its guid as value.
template <class R>
DropdownItems namedEntries(const std::vector<std::shared_ptr<R>> &records, const QString &missingName = {}) {
    // Works for any record type with an optional name and guid. Null records are skipped, but an
    // unnamed record still gets an entry showing the fallback text, and the data part stays empty.
    DropdownItems entries;
    entries.reserve(records.size());
    for (const auto &record : records) {
        if (!record)
            continue;
        const QString name = record->name.value_or(missingName);
        entries.push_back({name, record->guid, name, {}});
    }
    return entries;
}

// Character-code order, upper case before lower case; equal labels in either order.
void sortByLabel(DropdownItems &entries) {
    // The stable sort keeps records with equal names in the order in which they were loaded.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SearchableDropdownMenuItem &a, const SearchableDropdownMenuItem &b) {
                         return a.label < b.label;
                     });
}

// The text serves as label, value and display at once, so the value of a picked entry is the very
// text shown. Repeated texts are kept as separate entries.
DropdownItems textEntries(const QStringList &texts) {
    DropdownItems entries;
    entries.reserve(size_t(texts.size()));
    for (const QString &text : texts)
        entries.push_back({text, text, text, {}});
    return entries;
}

// Takes both callables by value: a coroutine keeps its parameters in its own frame, so they
// survive the suspension even if the dropdown's loader is destroyed meanwhile. References would
// dangle there.
template <class T, class Convert>
QCoro::Task<std::optional<DropdownItems>> loadRecordEntries(RecordItemsLoader<T> load, Convert convert) {
    // No loader gives no result at all, which is distinct from a loader that ran and returned an
    // empty list.
    if (!load)
        co_return std::nullopt;
    // A named, non-const vector, because some conversions, such as communities, sort the records
    // in place and take them by non-const reference.
    std::vector<T> items = co_await load();
    co_return convert(items);
}

// The dropdown's loader: the screen's items, turned into entries.
template <class T, class Convert>
SearchableDropdown::Loader entryLoader(RecordItemsLoader<T> load, Convert convert) {
    // The lambda is not a coroutine itself; it only starts one and hands it copies. The captured
    // loader is copied and not moved out, so the dropdown can load again as often as it likes.
    return [load = std::move(load), convert]() { return loadRecordEntries<T, Convert>(load, convert); };
}

} // namespace record_dropdowns_detail

namespace record_entries {

// Sorted after conversion, by the visible label, so unnamed categories come first with their empty
// text.
DropdownItems categories(const std::vector<std::shared_ptr<VCategory>> &records) {
    DropdownItems entries = record_dropdowns_detail::namedEntries(records);
    record_dropdowns_detail::sortByLabel(entries);
    return entries;
}

// Same order rule as the categories.
DropdownItems brands(const std::vector<std::shared_ptr<Brand>> &records) {
    DropdownItems entries = record_dropdowns_detail::namedEntries(records);
    record_dropdowns_detail::sortByLabel(entries);
    return entries;
}

// Keeps the order in which the records were loaded, as do attributes, roles and sites below; any
// sorting is up to the screen's loader.
DropdownItems tags(const std::vector<std::shared_ptr<ProductTag>> &records) {
    return record_dropdowns_detail::namedEntries(records);
}

DropdownItems attributes(const std::vector<std::shared_ptr<Attribute>> &records) {
    return record_dropdowns_detail::namedEntries(records);
}

DropdownItems roles(const std::vector<std::shared_ptr<Role>> &records) {
    return record_dropdowns_detail::namedEntries(records);
}

DropdownItems sites(const std::vector<std::shared_ptr<Site>> &records) {
    return record_dropdowns_detail::namedEntries(records);
}

// Has its own loop because a user has two name fields, not one. The space is added even if one of
// them is missing.
DropdownItems users(const std::vector<std::shared_ptr<User>> &records) {
    DropdownItems entries;
    entries.reserve(records.size());
    for (const auto &user : records) {
        if (!user)
            continue;
        const QString name =
            user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString());
        entries.push_back({name, user->guid, name, {}});
    }
    return entries;
}

// Reorders the caller's vector before converting it. Sorting the entries afterwards would not do
// the same, since by then a missing name has become "Unknown".
DropdownItems communities(std::vector<std::shared_ptr<Community>> &records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const std::shared_ptr<Community> &a, const std::shared_ptr<Community> &b) {
                         // A screen's transient entry ("All Customers") has no guid and stays first.
                         const bool transientA = a && !a->guid;
                         const bool transientB = b && !b->guid;
                         // Entries without a guid form a group ahead of all the others, so "All
                         // Customers" stays above "Abel". Names are compared only within a group.
                         if (transientA != transientB)
                             return transientA;
                         // A missing name sorts as empty text, so an "Unknown" entry stands at the
                         // head of its group and not among the names with U. A null record sorts
                         // the same way and is dropped in the conversion.
                         const QString left = a ? a->name.value_or(QString()) : QString();
                         const QString right = b ? b->name.value_or(QString()) : QString();
                         return left < right;
                     });
    return record_dropdowns_detail::namedEntries(records, QStringLiteral("Unknown"));
}

// The value is the percentage text and not the guid, so two tax types with the same rate cannot be
// told apart by value.
DropdownItems taxTypes(const std::vector<std::shared_ptr<TaxType>> &records) {
    DropdownItems entries;
    entries.reserve(records.size());
    for (const auto &tax : records) {
        if (!tax)
            continue;
        // Every tax type carries a percentage; one without counts as a zero rate.
        const QString percentage = textForm(tax->percentage.value_or(0.0));
        const QString name = tax->name.value_or(QString());
        // Label and display differ only in the percent sign. If textForm gives "15" for a tax
        // named "VAT", the label is "15 - VAT", the value "15" and the display "15% - VAT".
        entries.push_back({percentage + QStringLiteral(" - ") + name,
                           percentage,
                           percentage + QStringLiteral("% - ") + name,
                           {}});
    }
    return entries;
}

// The value is the label text and not the enum, so a receiver that needs the kind has to map it
// back. The order is that of the given list.
DropdownItems tenderTypes(const std::vector<TenderTypeEnum> &kinds) {
    QStringList names;
    for (TenderTypeEnum kind : kinds)
        names.append(TenderTypeEnumExtension::label(kind));
    return record_dropdowns_detail::textEntries(names);
}

DropdownItems texts(const QStringList &texts) {
    return record_dropdowns_detail::textEntries(texts);
}

// Numbers pass through textForm first, so the callback gets that text and has to parse it if it
// needs the number.
DropdownItems values(const std::vector<double> &numbers) {
    QStringList texts;
    for (double number : numbers)
        texts.append(textForm(number));
    return record_dropdowns_detail::textEntries(texts);
}

} // namespace record_entries

// --- VRecordDropdown ---------------------------------------------------------------------------

VRecordDropdown::VRecordDropdown(SearchableDropdownSettings settings, SearchableDropdown::Loader loader,
                                 const QString &hint, ValueCallback onChanged, QWidget *parent,
                                 bool fixedHint, SearchableDropdownController *controller)
    : QWidget(parent)
    , m_dropdown(new SearchableDropdown(std::move(settings), std::move(loader), this, controller))
    , m_fixedHint(fixedHint) {
    // Without margins the wrapper takes exactly the space of the dropdown in it, stretching in
    // width and keeping its height.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_dropdown);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dropdown->setOnChanged(std::move(onChanged));
    m_dropdown->setFieldLook(DropdownFieldLook::filled);
    // Goes through setHint so that the fixed-hint rule applies from the start; m_fixedHint is
    // already set by the initialiser list.
    setHint(hint);
}

// With a fixed hint the given text is ignored, on later calls as well as in the constructor.
void VRecordDropdown::setHint(const QString &hint) {
    m_dropdown->setHint(m_fixedHint ? record_dropdowns_detail::kSelectHint : hint);
}

// Changes flag and look together, so that a disabled dropdown is outlined and an enabled one
// filled. Setting only the flag would leave the old look in place.
void VRecordDropdown::applyEnabled(bool enabled) {
    m_dropdown->setEnabledFlag(enabled);
    m_dropdown->setFieldLook(enabled ? DropdownFieldLook::filled : DropdownFieldLook::outlined);
}

// The wrapper gives the dropdown a callback that can be called even when the screen passed none;
// the text is then dropped. Whether adding is offered depends on allowAdd alone, not on the
// callback.
void VRecordDropdown::useAdd(bool allowAdd, AddCallback onAdd) {
    m_dropdown->setAllowAdd(allowAdd);
    m_dropdown->setOnAdd([onAdd = std::move(onAdd)](const QString &text) {
        if (onAdd)
            onAdd(text);
    });
}

// --- the members ------------------------------------------------------------------------------

namespace record_dropdowns_detail {
// Settings shared by the dropdowns below, except for the tags, which use the clearable variant.
SearchableDropdownSettings standardSettings() {
    return SearchableDropdownSettings::of(SearchableDropdownVariant::standard);
}
// Adapts the std::vector that a loader returns to the QStringList that texts() expects.
DropdownItems textVectorEntries(const std::vector<QString> &texts) {
    return record_entries::texts(QStringList(texts.begin(), texts.end()));
}
} // namespace record_dropdowns_detail

// The object name set in the body is what findChild or a style sheet selector would match, here
// and in the classes below, so changing one affects any look-up by it.
VDropdownCategories::VDropdownCategories(const QString &hint, RecordLoader<VCategory> loadItems,
                                         ValueCallback onChanged, QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::categories),
                      hint, std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownCategories"));
}

// Entries are sorted by name, and the value of each is the brand's guid.
VDropdownBrands::VDropdownBrands(const QString &hint, RecordLoader<Brand> loadItems, ValueCallback onChanged,
                                 QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::brands),
                      hint, std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownBrands"));
}

// The true at the end fixes the hint, so the hint passed in is not shown.
VDropdownTags::VDropdownTags(const QString &hint, RecordLoader<ProductTag> loadItems, ValueCallback onChanged,
                             AddCallback onAdd, QWidget *parent)
    : VRecordDropdown(SearchableDropdownSettings::of(SearchableDropdownVariant::clearable),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::tags), hint,
                      std::move(onChanged), parent, true) {
    setObjectName(QStringLiteral("dropdownTags"));
    // Adding starts switched off with the callback already in place. This has to run in the body,
    // once the base class has created the dropdown.
    useAdd(false, std::move(onAdd));
}

// The only class here that passes on a controller from the screen. Its controller comes before the
// parent, the reverse of the base constructor's order.
VDropdownAttributes::VDropdownAttributes(const QString &hint, RecordLoader<Attribute> loadItems,
                                         ValueCallback onChanged, SearchableDropdownController *controller,
                                         QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::attributes),
                      hint, std::move(onChanged), parent, true, controller) {
    setObjectName(QStringLiteral("dropdownAttributes"));
}

// Also uses the fixed hint; the hint argument has no visible effect.
VDropdownRoles::VDropdownRoles(const QString &hint, RecordLoader<Role> loadItems, ValueCallback onChanged,
                               QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::roles), hint,
                      std::move(onChanged), parent, true) {
    setObjectName(QStringLiteral("dropdownRoles"));
}

// Lists Site records by name in loaded order. Like users and communities below, it derives from
// VLockableRecordDropdown and not directly from VRecordDropdown.
VDropdownStores::VDropdownStores(const QString &hint, RecordLoader<Site> loadItems, ValueCallback onChanged,
                                 QWidget *parent)
    : VLockableRecordDropdown(
          record_dropdowns_detail::standardSettings(),
          record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::sites), hint,
          std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownStores"));
}

VDropdownUsers::VDropdownUsers(const QString &hint, RecordLoader<User> loadItems, ValueCallback onChanged,
                               QWidget *parent)
    : VLockableRecordDropdown(
          record_dropdowns_detail::standardSettings(),
          record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::users), hint,
          std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownUsers"));
}

// The conversion sorts the vector that the loading coroutine owns, so the vector itself is not
// shared with the screen, though its records are.
VDropdownCommunities::VDropdownCommunities(const QString &hint, RecordLoader<Community> loadItems,
                                           ValueCallback onChanged, QWidget *parent)
    : VLockableRecordDropdown(
          record_dropdowns_detail::standardSettings(),
          record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::communities), hint,
          std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownCommunities"));
}

// What is picked here is a percentage text, unlike the guid of the record dropdowns above.
VDropdownTax::VDropdownTax(const QString &hint, RecordLoader<TaxType> loadItems, ValueCallback onChanged,
                           QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::taxTypes),
                      hint, std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownTax"));
}

VDropdownTenderTypes::VDropdownTenderTypes(const QString &hint, RecordItemsLoader<TenderTypeEnum> loadItems,
                                           ValueCallback onChanged, QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::tenderTypes),
                      hint, std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownTenderTypes"));
}

// Built just like VDropdownStrings below apart from the object name, so a change to the one
// usually belongs in the other.
VDropdownReportType::VDropdownReportType(const QString &hint, RecordItemsLoader<QString> loadItems,
                                         ValueCallback onChanged, QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems),
                                                           record_dropdowns_detail::textVectorEntries),
                      hint, std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownReportType"));
}

VDropdownStrings::VDropdownStrings(const QString &hint, RecordItemsLoader<QString> loadItems,
                                   ValueCallback onChanged, QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems),
                                                           record_dropdowns_detail::textVectorEntries),
                      hint, std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownStrings"));
}

// Takes plain doubles, yet an entry's value is their text form.
VDropdownValues::VDropdownValues(const QString &hint, RecordItemsLoader<double> loadItems,
                                 ValueCallback onChanged, QWidget *parent)
    : VRecordDropdown(record_dropdowns_detail::standardSettings(),
                      record_dropdowns_detail::entryLoader(std::move(loadItems), record_entries::values),
                      hint, std::move(onChanged), parent) {
    setObjectName(QStringLiteral("dropdownValues"));
}

} // namespace vantro
