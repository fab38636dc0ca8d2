// The record dropdowns: one small component for each kind of choice screens offer in a field (a
// category, a brand, a tag, an attribute, a role, a location, a user, a customer or supplier, a tax
// type, a tender kind, a report type, a text or a number from a fixed list).
//
// Each wraps one searchable dropdown, turns the list its loader delivers into entries (label,
// value, display), picks the hint, the look of the closed field and the add behaviour, and passes
// the chosen value back. They read no store: the screen hands in the loader (dropdown_record_sources.h
// has loaders over the stores) and keeps no list or selection here; the dropdown loads on its
// first opening and holds the choice.
#pragma once

#include "components/searchable_dropdown/record_loader.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "models/tender_type_enum.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Attribute;
struct Brand;
struct Community;
struct ProductTag;
struct Role;
struct Site;
struct TaxType;
struct User;
struct VCategory;

// The entries of each member from its items (records without a value are left out). Categories
// and brands come sorted by label and customers and suppliers by name, by character code (upper
// case first); the others keep the delivered order.
namespace record_entries {
DropdownItems categories(const std::vector<std::shared_ptr<VCategory>> &records);
DropdownItems brands(const std::vector<std::shared_ptr<Brand>> &records);
DropdownItems tags(const std::vector<std::shared_ptr<ProductTag>> &records);
DropdownItems attributes(const std::vector<std::shared_ptr<Attribute>> &records);
DropdownItems roles(const std::vector<std::shared_ptr<Role>> &records);
DropdownItems sites(const std::vector<std::shared_ptr<Site>> &records);
// "fname sname"; a missing part counts as the empty text.
DropdownItems users(const std::vector<std::shared_ptr<User>> &records);
// Sorts the records themselves by name (missing: the empty text), records without a guid (a
// screen's transient "All ..." entry) first; a missing name shows "Unknown".
DropdownItems communities(std::vector<std::shared_ptr<Community>> &records);
// Label "15.0 - VAT", value "15.0", display "15.0% - VAT".
DropdownItems taxTypes(const std::vector<std::shared_ptr<TaxType>> &records);
// The kind's display name as label, value and display.
DropdownItems tenderTypes(const std::vector<TenderTypeEnum> &kinds);
DropdownItems texts(const QStringList &texts);
// The shortest text that reads back as the number, whole numbers with ".0" (48 gives 48.0).
DropdownItems values(const std::vector<double> &numbers);
} // namespace record_entries

// What every member shares: the wrapped dropdown, its hint and its field look.
class VRecordDropdown : public QWidget {
    Q_OBJECT
public:
    using ValueCallback = SearchableDropdown::ValueCallback;
    using AddCallback = SearchableDropdown::AddCallback;

    SearchableDropdown &dropdown() const { return *m_dropdown; }
    // The closed field's text while nothing is chosen; the tag, attribute and role dropdowns
    // always show "Select...".
    void setHint(const QString &hint);

protected:
    VRecordDropdown(SearchableDropdownSettings settings, SearchableDropdown::Loader loader,
                    const QString &hint, ValueCallback onChanged, QWidget *parent, bool fixedHint = false,
                    SearchableDropdownController *controller = nullptr);
    // The members with an enabled setting: a locked field has no fill and a faint outline.
    void applyEnabled(bool enabled);
    // The categories' and brands' add: the text goes to the screen's onAdd, when it gave one.
    void useAdd(bool allowAdd, AddCallback onAdd);

private:
    SearchableDropdown *m_dropdown;
    bool m_fixedHint;
};

// The members that can be locked (enabled no): taps do nothing, the clear icon still clears.
class VLockableRecordDropdown : public VRecordDropdown {
    Q_OBJECT
public:
    void setEnabledFlag(bool enabled) { applyEnabled(enabled); }
    bool isEnabledFlag() const { return dropdown().isEnabledFlag(); }

protected:
    using VRecordDropdown::VRecordDropdown;
};

class VDropdownCategories : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownCategories(const QString &hint, RecordLoader<VCategory> loadItems, ValueCallback onChanged,
                        QWidget *parent = nullptr);
    // With allowAdd, an empty search result offers the add tile; onAdd receives the search text.
    void setAdd(bool allowAdd, AddCallback onAdd = {}) { useAdd(allowAdd, std::move(onAdd)); }
};

class VDropdownBrands : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownBrands(const QString &hint, RecordLoader<Brand> loadItems, ValueCallback onChanged,
                    QWidget *parent = nullptr);
    void setAdd(bool allowAdd, AddCallback onAdd = {}) { useAdd(allowAdd, std::move(onAdd)); }
};

// Tags are picked one at a time: the field always reads "Select...", forgets each pick at once and
// has no clear icon; a search that finds nothing always offers the add tile.
class VDropdownTags : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownTags(const QString &hint, RecordLoader<ProductTag> loadItems, ValueCallback onChanged,
                  AddCallback onAdd, QWidget *parent = nullptr);
};

// The screen owns the controller and disposes of it.
class VDropdownAttributes : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownAttributes(const QString &hint, RecordLoader<Attribute> loadItems, ValueCallback onChanged,
                        SearchableDropdownController *controller, QWidget *parent = nullptr);
};

class VDropdownRoles : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownRoles(const QString &hint, RecordLoader<Role> loadItems, ValueCallback onChanged,
                   QWidget *parent = nullptr);
};

class VDropdownStores : public VLockableRecordDropdown {
    Q_OBJECT
public:
    VDropdownStores(const QString &hint, RecordLoader<Site> loadItems, ValueCallback onChanged,
                    QWidget *parent = nullptr);
};

class VDropdownUsers : public VLockableRecordDropdown {
    Q_OBJECT
public:
    VDropdownUsers(const QString &hint, RecordLoader<User> loadItems, ValueCallback onChanged,
                   QWidget *parent = nullptr);
};

class VDropdownCommunities : public VLockableRecordDropdown {
    Q_OBJECT
public:
    VDropdownCommunities(const QString &hint, RecordLoader<Community> loadItems, ValueCallback onChanged,
                         QWidget *parent = nullptr);
};

class VDropdownTax : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownTax(const QString &hint, RecordLoader<TaxType> loadItems, ValueCallback onChanged,
                 QWidget *parent = nullptr);
};

// The tender-type editors convert the chosen display name back with TenderTypeEnumExtension::fromString.
class VDropdownTenderTypes : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownTenderTypes(const QString &hint, RecordItemsLoader<TenderTypeEnum> loadItems,
                         ValueCallback onChanged, QWidget *parent = nullptr);
};

class VDropdownReportType : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownReportType(const QString &hint, RecordItemsLoader<QString> loadItems, ValueCallback onChanged,
                        QWidget *parent = nullptr);
};

class VDropdownStrings : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownStrings(const QString &hint, RecordItemsLoader<QString> loadItems, ValueCallback onChanged,
                     QWidget *parent = nullptr);
};

class VDropdownValues : public VRecordDropdown {
    Q_OBJECT
public:
    VDropdownValues(const QString &hint, RecordItemsLoader<double> loadItems, ValueCallback onChanged,
                    QWidget *parent = nullptr);
};

} // namespace vantro
