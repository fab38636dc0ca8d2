// The choosers bound to records, and the plain ones:
// - VDropMultiCategories, VDropMultiPromoCustomers and VDropMultiPromoSites edit one list of guids
//   of their record (a kitchen printer's categories, a promotion's customers or locations): they
//   list the records of a store's box, show the stored selection and write every change of the
//   user straight back through the store. Showing a selection never writes.
// - VDropdownChipCategories: the till's category chip with a searchable list.
// - VDropdownPlain: a plain list of text values; VDropdownPlainUsers: users with their avatars.
#pragma once

#include "components/multi_select_dropdown.h"
#include "components/searchable_dropdown/record_loader.h"
#include "components/searchable_dropdown/searchable_dropdown_controller.h"

#include <QComboBox>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class SearchableDropdown;
class StoreRegistry;
struct Promotion;
struct ReceiptPrinter;
struct User;
struct VCategory;

// What the three record choosers share: the entries from the box, the stored selection set after
// the first frame, and the write-back of user changes.
class VRecordMultiSelect : public VMultiSelectDropdown {
    Q_OBJECT
protected:
    VRecordMultiSelect(StoreRegistry &registry, const QString &emptyText, const QString &searchHint,
                       QWidget *parent);
    // Lists the entries and sets the stored selection again (a new record, or the first showing).
    void reset();

    // One entry per listed record: its label and its guid (an empty text for one without).
    virtual std::vector<std::pair<QString, QString>> listed() const = 0;
    virtual QStringList storedGuids() const = 0;
    virtual void writeBack(const QStringList &guids, const std::vector<int> &rows) = 0;

    StoreRegistry &m_registry;

private:
    quint64 m_generation = 0;
};

class VDropMultiCategories : public VRecordMultiSelect {
    Q_OBJECT
public:
    VDropMultiCategories(StoreRegistry &registry, std::shared_ptr<ReceiptPrinter> printer, QWidget *parent = nullptr);
    // Another printer: listed again with its stored categories; neither printer is written.
    void setPrinter(std::shared_ptr<ReceiptPrinter> printer);

protected:
    std::vector<std::pair<QString, QString>> listed() const override;
    QStringList storedGuids() const override;
    void writeBack(const QStringList &guids, const std::vector<int> &rows) override;

private:
    std::shared_ptr<ReceiptPrinter> m_printer;
    mutable std::vector<std::shared_ptr<VCategory>> m_categories; // as last listed, for the write-back
};

class VDropMultiPromoCustomers : public VRecordMultiSelect {
    Q_OBJECT
public:
    VDropMultiPromoCustomers(StoreRegistry &registry, std::shared_ptr<Promotion> promotion,
                             QWidget *parent = nullptr);
    void setPromotion(std::shared_ptr<Promotion> promotion);

protected:
    std::vector<std::pair<QString, QString>> listed() const override;
    QStringList storedGuids() const override;
    void writeBack(const QStringList &guids, const std::vector<int> &rows) override;

private:
    std::shared_ptr<Promotion> m_promotion;
};

class VDropMultiPromoSites : public VRecordMultiSelect {
    Q_OBJECT
public:
    VDropMultiPromoSites(StoreRegistry &registry, std::shared_ptr<Promotion> promotion, QWidget *parent = nullptr);
    void setPromotion(std::shared_ptr<Promotion> promotion);

protected:
    std::vector<std::pair<QString, QString>> listed() const override;
    QStringList storedGuids() const override;
    void writeBack(const QStringList &guids, const std::vector<int> &rows) override;

private:
    std::shared_ptr<Promotion> m_promotion;
};

// The till's category chip: its label and selected look come from the screen, which keeps the
// choice; the list offers the loader's categories by name.
class VDropdownChipCategories : public QWidget {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QString &categoryGuid)>;
    VDropdownChipCategories(const QString &label, RecordLoader<VCategory> loadItems, ChangeCallback onChanged,
                            bool selected, QWidget *parent = nullptr);
    SearchableDropdown &dropdown() const { return *m_dropdown; }

private:
    SearchableDropdown *m_dropdown;
};

namespace chooser_entries {
// Sorted by label in character-code order; a category without a name is shown as "Categories".
DropdownItems chipCategories(const std::vector<std::shared_ptr<VCategory>> &categories);
// "fname sname" with a missing part empty, trimmed.
QString userFullName(const User &user);
// The initials of the avatar: the first letters of fname and sname upper-cased, or "?".
QString userInitials(const User &user);
} // namespace chooser_entries

// A plain dropdown of texts: the caller passes the selected value and redraws with its choice.
class VDropdownPlain : public QComboBox {
    Q_OBJECT
public:
    struct Item {
        QString value;
        QString label;
    };
    VDropdownPlain(const QString &selected, std::vector<Item> items, std::function<void(const QString &)> onChanged,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain dropdown of users, each with an avatar and the full name.
class VDropdownPlainUsers : public QComboBox {
    Q_OBJECT
public:
    VDropdownPlainUsers(std::shared_ptr<User> selected, std::vector<std::shared_ptr<User>> users,
                        std::function<void(std::shared_ptr<User>)> onChanged, QWidget *parent = nullptr);
    // The avatar shown for the n-th user (its picture once loaded, its initials until then).
    QPixmap avatarOf(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshAvatars();

    std::vector<std::shared_ptr<User>> m_users;
};

} // namespace vantro
