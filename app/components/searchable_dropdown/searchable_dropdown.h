// The kit's single-choice dropdown with a search field, and every variant of it as settings.
//
// Closed, it is a field (or a button, or a chip) showing the chosen entry or a hint. Tapped, it
// opens a popup card over its window, anchored below the field or, when there is too little room
// below, above it; the card holds the search bar and the list of entries (a QListView over a model
// of the shown entries, drawn by a delegate). Entries come once from the loader through a
// SearchableDropdownController; they stay loaded across openings until the add tile is used, the
// controller is taken by another dropdown or the dropdown is made again.
//
// The variants differ only in the points of SearchableDropdownSettings: the closed form, what an
// empty list offers, what choosing an entry does, which search runs and where the popup box sits.
// SearchableDropdownSettings::of() gives the settings of each named variant.
#pragma once

#include "components/searchable_dropdown/searchable_dropdown_controller.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemDelegate;

namespace vantro {

struct DropdownPlacement;
class DropdownPopup;
class VChipButton;
class VSecondaryButton;

enum class SearchableDropdownVariant {
    standard,          // the base dropdown, under the record dropdowns
    clearable,         // tags
    customerClearable, // the detailed customer picker
    clearableProduct,  // product and composite pickers
    openProduct,       // cost picker: several products in a row, variants searchable
    productPromo,      // promotion products: one pick, then closed
    product,           // a kept product choice
    button,            // stored sales behind "Retrieve Sale"
    chip,              // the category chip
};

// What the closed dropdown looks like.
enum class DropdownClosedForm {
    field,     // the chosen entry or the hint, a down arrow or (while chosen) a clear icon
    hintField, // always the hint and the down arrow
    button,    // "Retrieve Sale" with a receipt icon, as wide as allowed
    chip,      // a chip with a title, at its own width
};

// What tapping an entry does.
enum class DropdownChooseMode {
    keep,         // choose it, tell onChanged, close
    pickAndClear, // tell onChanged, forget it, close
    closeFirst,   // close, tell onChanged, forget it (a dialog onChanged opens is on top)
    stayOpen,     // tell onChanged, forget it, stay open for the next pick
};

// Which search the settled search text runs.
enum class DropdownSearchRoutine { local, products, productsWithVariants, customers };

// The closed field's box: none drawn, filled with the theme's tertiary container colour, or no
// fill with a thin faint outline (a locked choice). Corners of radius 11.
enum class DropdownFieldLook { plain, filled, outlined };

struct SearchableDropdownSettings {
    DropdownClosedForm closedForm = DropdownClosedForm::field;
    DropdownChooseMode chooseMode = DropdownChooseMode::keep;
    DropdownSearchRoutine searchRoutine = DropdownSearchRoutine::local;
    bool alwaysOfferAdd = false;  // an empty list offers the add tile even without allowAdd
    bool addClearsEntries = true; // the add tile drops the loaded entries and the choice
    QString emptyText = QStringLiteral("No result");
    int popupLeftExtension = 0;    // the popup box starts this far left of the field, as much wider
    std::optional<int> popupWidth; // a fixed popup width in place of the field's

    static SearchableDropdownSettings of(SearchableDropdownVariant variant);
};

class SearchableDropdown : public QWidget {
    Q_OBJECT
public:
    using Loader = SearchableDropdownController::Loader;
    using ValueCallback = std::function<void(const std::optional<QString> &value)>;
    using AddCallback = std::function<void(const QString &query)>;

    // With a controller the caller keeps owning it (and must outlive this dropdown's use of it);
    // without one the dropdown makes its own.
    SearchableDropdown(SearchableDropdownSettings settings, Loader futureRequest, QWidget *parent = nullptr,
                       SearchableDropdownController *controller = nullptr);
    ~SearchableDropdown() override;

    const SearchableDropdownSettings &settings() const { return m_settings; }
    SearchableDropdownController &controller() const { return *m_controller; }

    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    // Whether a hint asks for a choice (and is drawn as a hint) rather than naming what stands
    // chosen (drawn as a value).
    static bool isPromptHint(const QString &hint);
    void setOnChanged(ValueCallback onChanged) { m_onChanged = std::move(onChanged); }
    void setOnAdd(AddCallback onAdd) { m_onAdd = std::move(onAdd); }
    void setAllowAdd(bool allowAdd) { m_allowAdd = allowAdd; }
    bool allowAdd() const { return m_allowAdd; }
    // False: tapping the closed form does nothing; the clear icon still clears.
    void setEnabledFlag(bool enabled);
    bool isEnabledFlag() const { return m_enabled; }
    void setFieldLook(DropdownFieldLook look);
    DropdownFieldLook fieldLook() const { return m_look; }
    // The chip form's title and state (active: selected, with a refresh icon).
    void setChipTitle(const QString &title);
    void setChipActive(bool active);
    // The record filters the store-backed searches run.
    void setRecordSearch(std::shared_ptr<const DropdownRecordSearch> search);
    // A delegate of the caller's for richer rows; the dropdown takes ownership. Its rows get the
    // entry's text as the display role and its data under DropdownEntryRoles::data.
    void setItemDelegateFactory(std::function<QAbstractItemDelegate *(QObject *parent)> factory);

    // Opens the popup (what a tap on the closed form does while enabled).
    void showDropdownDialog();
    DropdownPopup *popup() const;
    // Where the popup goes for the field as it stands now; none while the field is not shown.
    std::optional<DropdownPlacement> currentPlacement() const;
    void closePopup();

    // What the closed field shows now.
    QString selectionText() const;
    bool showsClearIcon() const;
    // The closed form's control for the button and chip forms; null for the fields.
    QWidget *closedControl() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The popup went, whatever closed it: a choice, Escape, a tap outside it.
    void popupClosed();

public:
    // Used by the popup.
    void chooseEntry(const SearchableDropdownMenuItem &entry);
    void addTileTapped();
    void searchSettled(const QString &text);
    bool offersAddTile() const { return m_allowAdd || m_settings.alwaysOfferAdd; }
    QAbstractItemDelegate *makeItemDelegate(QObject *parent) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildClosedForm();
    void refreshClosedForm();
    void clearTapped();
    void tellChanged(const std::optional<QString> &value);
    QRect textRect() const;
    QRect trailingRect() const;

    SearchableDropdownSettings m_settings;
    QPointer<SearchableDropdownController> m_controller;
    std::unique_ptr<SearchableDropdownController> m_ownController;
    QString m_hint;
    ValueCallback m_onChanged;
    AddCallback m_onAdd;
    bool m_allowAdd = false;
    bool m_enabled = true;
    bool m_pressed = false;
    DropdownFieldLook m_look = DropdownFieldLook::plain;
    QString m_chipTitle;
    bool m_chipActive = false;
    std::function<QAbstractItemDelegate *(QObject *)> m_delegateFactory;
    QWidget *m_clearIcon = nullptr;
    VSecondaryButton *m_button = nullptr;
    VChipButton *m_chip = nullptr;
    QPointer<DropdownPopup> m_popup;
};

} // namespace vantro
