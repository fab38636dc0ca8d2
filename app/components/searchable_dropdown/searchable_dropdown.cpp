/*
 * Draws the closed form of a dropdown (a painted field, a button or a chip), opens its popup and
 * reports the chosen value to the screen. The settings pick the closed form, what happens to a
 * choice and which search runs; the controller holds the loader, the entries, the choice and the
 * search text. A tap or key leads to showDropdownDialog, which loads or resets the entries and
 * places the popup over the window. Picks, the add tile and search text come back through
 * chooseEntry, addTileTapped and searchSettled. Screen callbacks may delete the dropdown, so the
 * code checks that it still exists before touching it again.
 */
#include "components/searchable_dropdown/searchable_dropdown.h"

#include "components/searchable_dropdown/custom_search_bar.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "platform/uncaught.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace vantro {

namespace searchable_dropdown_detail {

// The painted field is at least 8 + 24 + 8 = 40 pixels high, so the trailing icon fits between the
// vertical insets.
constexpr int kSideInset = 15;
constexpr int kVerticalInset = 8;
constexpr int kIconSide = 24;

// The clear icon of a chosen entry: it answers taps whether or not the dropdown is enabled.
class DropdownClearIcon : public QAbstractButton {
public:
    explicit DropdownClearIcon(QWidget *parent)
        : QAbstractButton(parent) {
        setObjectName(QStringLiteral("dropdownClearIcon"));
        setFixedSize(kIconSide, kIconSide);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The 18 pixel glyph sits centred in the 24 pixel button, 3 pixels in from each edge,
        // which leaves a tap area larger than the drawing.
        constexpr int kGlyph = 18;
        QPainter painter(this);
        painter.drawPixmap(
            (width() - kGlyph) / 2, (height() - kGlyph) / 2,
            iconPixmap(icons::close, ThemeService::current().onSurface, kGlyph, devicePixelRatioF()));
    }
};

} // namespace searchable_dropdown_detail

// Each variant starts from the default settings and overrides only what differs, so a changed
// default reaches every variant that does not set that member.
SearchableDropdownSettings SearchableDropdownSettings::of(SearchableDropdownVariant variant) {
    SearchableDropdownSettings s;
    switch (variant) {
    case SearchableDropdownVariant::standard:
        break;
    case SearchableDropdownVariant::clearable:
        // A hintField shows its hint whatever is chosen, so it is paired with a mode that reports
        // the pick and then forgets it.
        s.closedForm = DropdownClosedForm::hintField;
        s.chooseMode = DropdownChooseMode::pickAndClear;
        s.alwaysOfferAdd = true;
        break;
    case SearchableDropdownVariant::customerClearable:
        s.closedForm = DropdownClosedForm::hintField;
        s.chooseMode = DropdownChooseMode::pickAndClear;
        s.searchRoutine = DropdownSearchRoutine::customers;
        s.alwaysOfferAdd = true;
        // With this off, addTileTapped stops after the screen's callback: the loaded entries and
        // the choice stay as they are.
        s.addClearsEntries = false;
        break;
    case SearchableDropdownVariant::clearableProduct:
        s.closedForm = DropdownClosedForm::hintField;
        s.chooseMode = DropdownChooseMode::closeFirst;
        s.searchRoutine = DropdownSearchRoutine::products;
        break;
    case SearchableDropdownVariant::openProduct:
        s.closedForm = DropdownClosedForm::hintField;
        // The popup stays up after a pick, so several entries can be picked in one opening.
        s.chooseMode = DropdownChooseMode::stayOpen;
        s.searchRoutine = DropdownSearchRoutine::productsWithVariants;
        break;
    case SearchableDropdownVariant::productPromo:
        s.closedForm = DropdownClosedForm::hintField;
        s.chooseMode = DropdownChooseMode::pickAndClear;
        s.searchRoutine = DropdownSearchRoutine::products;
        break;
    case SearchableDropdownVariant::product:
        s.searchRoutine = DropdownSearchRoutine::products;
        break;
    case SearchableDropdownVariant::button:
        s.closedForm = DropdownClosedForm::button;
        s.chooseMode = DropdownChooseMode::pickAndClear;
        s.emptyText = QStringLiteral("No stored sales");
        s.popupLeftExtension = 120;
        break;
    case SearchableDropdownVariant::chip:
        s.closedForm = DropdownClosedForm::chip;
        s.chooseMode = DropdownChooseMode::pickAndClear;
        s.emptyText = QStringLiteral("No categories");
        s.popupWidth = 300;
        break;
    }
    return s;
}

// The order matters: the controller must be set before buildClosedForm, which registers the field
// with it, and the form must be built before refreshClosedForm, which updates its widgets. The
// loader is only handed over here.
SearchableDropdown::SearchableDropdown(SearchableDropdownSettings settings, Loader futureRequest,
                                       QWidget *parent, SearchableDropdownController *controller)
    : QWidget(parent)
    , m_settings(std::move(settings)) {
    // Without a controller from the caller the dropdown makes and owns one; a passed controller is
    // used through a plain pointer and is not deleted here.
    if (!controller) {
        m_ownController = std::make_unique<SearchableDropdownController>();
        controller = m_ownController.get();
    }
    m_controller = controller;
    m_controller->take(std::move(futureRequest));
    setObjectName(QStringLiteral("searchableDropdown"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buildClosedForm();
    connect(m_controller, &SearchableDropdownController::chosenItemChanged, this,
            &SearchableDropdown::refreshClosedForm);
    refreshClosedForm();
}

SearchableDropdown::~SearchableDropdown() {
    // An own controller is a member and still exists while this body runs, so closePopup can
    // disconnect the popup from it.
    closePopup();
    // An outside controller may be handed on; it must not keep pointing at this dropdown's field.
    if (m_controller && m_controller->field() &&
        (m_controller->field() == this || m_controller->field()->parentWidget() == this))
        m_controller->setField(nullptr);
}

// Runs once, from the constructor. It creates either the clear icon, the button or the chip, and
// the other methods test those pointers to tell the forms apart. The widget registered as the
// controller's field is the one the popup is later placed against.
void SearchableDropdown::buildClosedForm() {
    using namespace searchable_dropdown_detail;
    const Theme &theme = ThemeService::current();
    switch (m_settings.closedForm) {
    case DropdownClosedForm::field:
    case DropdownClosedForm::hintField: {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kVerticalInset * 2 + kIconSide);
        // A hintField gets the icon too, but showsClearIcon is false for that form, so
        // refreshClosedForm keeps it hidden.
        auto *clear = new DropdownClearIcon(this);
        connect(clear, &QAbstractButton::clicked, this, &SearchableDropdown::clearTapped);
        m_clearIcon = clear;
        m_controller->setField(this);
        break;
    }
    case DropdownClosedForm::button: {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // The button handles its own clicks and opens the popup itself, which is why the mouse and
        // key handlers below leave this form out.
        m_button = new VSecondaryButton(QStringLiteral("Retrieve Sale"), [this] { showDropdownDialog(); });
        m_button->setObjectName(QStringLiteral("dropdownButton"));
        m_button->setIconName(icons::receipt);
        m_button->setIconSize(QSize(20, 20));
        m_button->setForegroundColor(theme.primary);
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(m_button);
        m_controller->setField(m_button);
        break;
    }
    case DropdownClosedForm::chip: {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        m_chip = new VChipButton(m_chipTitle, [this] { showDropdownDialog(); });
        m_chip->setObjectName(QStringLiteral("dropdownChip"));
        row->addWidget(m_chip);
        // The stretch takes up the spare width, so the chip keeps its natural size at the left
        // instead of filling the row.
        row->addStretch(1);
        m_controller->setField(m_chip);
        break;
    }
    }
}

// Brings the closed form in line with the choice and the chip's state; it runs at construction,
// when the chosen item changes and after each chip setter.
void SearchableDropdown::refreshClosedForm() {
    if (m_clearIcon)
        m_clearIcon->setVisible(showsClearIcon());
    if (m_chip) {
        m_chip->setText(m_chipTitle);
        m_chip->setSelected(m_chipActive);
        m_chip->setIconName(m_chipActive ? icons::refresh : icons::arrowDropDown);
        // A new title or icon can change the width the chip needs, so the layout is told to ask
        // for its size again.
        m_chip->updateGeometry();
    }
    update();
}

void SearchableDropdown::setHint(const QString &hint) {
    m_hint = hint;
    update();
}

// The dropdown keeps its own flag instead of using QWidget::setEnabled, which would disable the
// child clear icon as well and stop a locked field from being cleared.
void SearchableDropdown::setEnabledFlag(bool enabled) {
    m_enabled = enabled;
    if (m_button)
        m_button->setEnabledFlag(enabled);
    if (m_chip)
        m_chip->setEnabledFlag(enabled);
    update();
}

void SearchableDropdown::setFieldLook(DropdownFieldLook look) {
    m_look = look;
    update();
}

void SearchableDropdown::setChipTitle(const QString &title) {
    m_chipTitle = title;
    refreshClosedForm();
}

void SearchableDropdown::setChipActive(bool active) {
    m_chipActive = active;
    refreshClosedForm();
}

void SearchableDropdown::setRecordSearch(std::shared_ptr<const DropdownRecordSearch> search) {
    m_controller->setRecordSearch(std::move(search));
}

void SearchableDropdown::setItemDelegateFactory(std::function<QAbstractItemDelegate *(QObject *)> factory) {
    m_delegateFactory = std::move(factory);
}

// A factory set by the screen replaces the default delegate entirely; the parent is passed on in
// both cases.
QAbstractItemDelegate *SearchableDropdown::makeItemDelegate(QObject *parent) const {
    if (m_delegateFactory)
        return m_delegateFactory(parent);
    return new DropdownEntryDelegate(parent);
}

// Accepts three dots as well as the single ellipsis character: "Select..." is a prompt, while "All
// Stores" and an empty hint are not.
bool SearchableDropdown::isPromptHint(const QString &hint) {
    return hint.endsWith(QLatin1String("...")) || hint.endsWith(QChar(0x2026));
}

// Only the field form shows the chosen entry. A hintField returns its hint even during the moment
// an entry is set.
QString SearchableDropdown::selectionText() const {
    switch (m_settings.closedForm) {
    case DropdownClosedForm::field:
        return m_controller->chosenItem() ? m_controller->chosenItem()->shownText() : m_hint;
    case DropdownClosedForm::hintField:
        return m_hint;
    case DropdownClosedForm::button:
        return m_button->text();
    case DropdownClosedForm::chip:
        return m_chipTitle;
    }
    return {};
}

// The clear icon and the arrow share trailingRect, so this one test decides both: paintEvent
// leaves out the arrow whenever it is true.
bool SearchableDropdown::showsClearIcon() const {
    return m_settings.closedForm == DropdownClosedForm::field && m_controller->chosenItem().has_value();
}

// Null for the painted forms, where the dropdown itself is the control.
QWidget *SearchableDropdown::closedControl() const {
    if (m_button)
        return m_button;
    return m_chip;
}

QSize SearchableDropdown::sizeHint() const {
    using namespace searchable_dropdown_detail;
    // The button and chip sit in a layout, and QWidget's own hint is taken from it.
    if (m_button || m_chip)
        return QWidget::sizeHint();
    // The taller of icon and text sets the height: a 20 pixel font gives 16 + 24 = 40, a 30 pixel
    // font gives 16 + 30 = 46.
    return {240, kVerticalInset * 2 + std::max(kIconSide, QFontMetrics(dropdownTextFont()).height())};
}

QRect SearchableDropdown::trailingRect() const {
    using namespace searchable_dropdown_detail;
    // In a field of 240 by 40 the icon starts at x = 240 - 15 - 24 = 201 and y = 8.
    return {width() - kSideInset - kIconSide, (height() - kIconSide) / 2, kIconSide, kIconSide};
}

QRect SearchableDropdown::textRect() const {
    using namespace searchable_dropdown_detail;
    // The text ends 8 pixels before the icon: at a width of 240 it gets 201 - 8 - 15 = 178 pixels.
    // In a very narrow field the result would be negative, so it is held at 0.
    return QRect(kSideInset, kVerticalInset, std::max(0, trailingRect().left() - 8 - kSideInset),
                 height() - 2 * kVerticalInset);
}

// The painted field has no layout, so the clear icon has to be moved by hand to stay at the right
// edge.
void SearchableDropdown::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_clearIcon)
        m_clearIcon->move(trailingRect().topLeft());
}

void SearchableDropdown::paintEvent(QPaintEvent *) {
    if (m_button || m_chip)
        return;
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (m_look) {
    case DropdownFieldLook::plain:
        break;
    case DropdownFieldLook::filled:
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.tertiaryContainer);
        painter.drawRoundedRect(QRectF(rect()), 11, 11);
        break;
    case DropdownFieldLook::outlined:
        // Drawn inside the edge, so a locked field keeps the size of an open one. A locked field
        // has the outline of the other read-only fields.
        painter.setPen(QPen(m_enabled ? withOpacity(theme.onSurface, 0.12) : theme.tertiary, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 pixel pen is centred on its path, so the path runs half a pixel inside the edge; on
        // the edge itself, half of the line would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        break;
    }
    painter.setFont(dropdownTextFont());
    // The hint of a field with nothing chosen is drawn as an input's hint, not as a value, when it
    // asks for a choice: the system's own such hints end in an ellipsis ("Select...", "Search
    // Products by Name, SKU, Category, Brand, Tags..."). A hint that a screen sets to what stands
    // chosen (a user's or a category's name, "All Stores", the report shown) is drawn as a value.
    // A search field (the till's product and customer searches) always shows its hint.
    const bool hint = isPromptHint(m_hint) &&
                      (m_settings.closedForm == DropdownClosedForm::hintField ||
                       (m_settings.closedForm == DropdownClosedForm::field && !m_controller->chosenItem()));
    // A locked field reads as read-only: its text in the theme's muted text, and no arrow that
    // offers a choice.
    painter.setPen(hint ? theme.inputHint : m_enabled ? theme.onSurface : theme.mutedText);
    const QRect text = textRect();
    // One line that fades out (elides) at its end.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(selectionText(), Qt::ElideRight, text.width()));
    // The arrow shows only when a tap would open the popup and the clear icon does not take its
    // place. A locked field with a choice still shows the clear icon.
    if (m_enabled && !showsClearIcon())
        painter.drawPixmap(trailingRect().topLeft(),
                           iconPixmap(icons::arrowDropDown, theme.onSurface,
                                      searchable_dropdown_detail::kIconSide, devicePixelRatioF()));
}

void SearchableDropdown::mousePressEvent(QMouseEvent *event) {
    // Pressing a second button during a left press resets the flag, so the release that follows
    // does not open the popup.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// A tap is a left press and release that ends inside the field; dragging off before letting go
// cancels it.
void SearchableDropdown::mouseReleaseEvent(QMouseEvent *event) {
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tapped && m_enabled && !m_button && !m_chip)
        showDropdownDialog();
}

// Space, Return, Enter and Down open an enabled painted field; any other key goes to the base
// class so that normal key handling continues.
void SearchableDropdown::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if (!m_button && !m_chip && m_enabled &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)) {
        showDropdownDialog();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Every way of opening ends here. Nothing happens while locked or when the field has no bounds on
// screen. A popup that is still open is closed first, so that at most one belongs to the dropdown.
void SearchableDropdown::showDropdownDialog() {
    if (!m_enabled)
        return;
    QWidget *field = m_controller->field();
    const std::optional<QRect> bounds = globalPaintBounds(field);
    if (!bounds)
        return;
    closePopup();
    // currentPlacement is empty only for a field without bounds, the same case in which the check
    // above returns.
    const DropdownPlacement placement = *currentPlacement();
    // Every opening starts from the whole list; the first one (and the first after an add) loads.
    if (!m_controller->items())
        fireAndForget(m_controller->getItemsWithFutureRequest());
    else
        m_controller->showAllItems();
    // The load is started without waiting for it, so the popup can appear before the entries
    // arrive. It gets the same window whose size the placement was worked out from.
    m_popup = new DropdownPopup(this, placement, field->window());
    m_popup->show();
    // Focus goes to the search line, so the user can type at once.
    m_popup->searchBar()->lineEdit()->setFocus(Qt::PopupFocusReason);
}

// Works out the placement afresh on each call from the window size, the field's bounds and the
// settings, so it follows a moved or resized field.
std::optional<DropdownPlacement> SearchableDropdown::currentPlacement() const {
    QWidget *field = m_controller->field();
    const std::optional<QRect> bounds = globalPaintBounds(field);
    if (!bounds)
        return std::nullopt;
    return DropdownPlacement::place(field->window()->size(), *bounds, m_settings);
}

DropdownPopup *SearchableDropdown::popup() const {
    return m_popup;
}

// Does nothing without an open popup, so popupClosed is sent once for each popup closed.
void SearchableDropdown::closePopup() {
    if (!m_popup)
        return;
    DropdownPopup *popup = m_popup;
    // Cleared before anything else runs, so a slot of popupClosed that calls closePopup again
    // returns at once, and one that opens a new popup does not have it overwritten.
    m_popup = nullptr;
    // Until it is deleted, the closed popup no longer follows the entries: a reopening's whole
    // list would otherwise be laid out in it too.
    if (m_controller) {
        disconnect(m_controller, nullptr, popup, nullptr);
        disconnect(m_controller, nullptr, popup->model(), nullptr);
    }
    popup->hide();
    // Deletion waits for the event loop, so a call that began inside the popup can still return
    // through it.
    popup->deleteLater();
    Q_EMIT popupClosed();
}

// An empty optional tells the screen that the choice was cleared; a value is a pick.
void SearchableDropdown::tellChanged(const std::optional<QString> &value) {
    if (m_onChanged)
        m_onChanged(value);
}

// The modes differ in when the screen is told: before or after the popup closes, and whether the
// choice is kept.
void SearchableDropdown::chooseEntry(const SearchableDropdownMenuItem &entry) {
    // onChanged may take this dropdown away (its screen rebuilds); nothing is touched after that.
    QPointer<SearchableDropdown> self(this);
    switch (m_settings.chooseMode) {
    case DropdownChooseMode::keep:
        // Stored before the callback, so a screen that looks at the controller there already finds
        // the new entry.
        m_controller->setChosenItem(entry);
        tellChanged(entry.value);
        if (self)
            closePopup();
        break;
    case DropdownChooseMode::pickAndClear:
        // The popup is still open while the screen reacts; the choice is emptied and the popup
        // closed only afterwards.
        tellChanged(entry.value);
        if (!self)
            return;
        m_controller->setChosenItem(std::nullopt);
        closePopup();
        break;
    case DropdownChooseMode::closeFirst:
        // The popup is hidden and popupClosed sent before the screen hears of the pick, so
        // whatever the callback opens is not closed again here.
        closePopup();
        tellChanged(entry.value);
        if (self)
            m_controller->setChosenItem(std::nullopt);
        break;
    case DropdownChooseMode::stayOpen:
        tellChanged(entry.value);
        if (self)
            m_controller->setChosenItem(std::nullopt);
        break;
    }
}

void SearchableDropdown::clearTapped() {
    QPointer<SearchableDropdown> self(this);
    // The choice is emptied before the screen is told, so its callback finds nothing chosen. The
    // guard covers listeners of the controller that remove the dropdown on the way.
    m_controller->setChosenItem(std::nullopt);
    if (self)
        tellChanged(std::nullopt);
}

void SearchableDropdown::addTileTapped() {
    QPointer<SearchableDropdown> self(this);
    // Copied before the callback, which may change the search text or remove the dropdown.
    const QString query = m_controller->query();
    if (m_onAdd)
        m_onAdd(query);
    if (!self || !m_settings.addClearsEntries)
        return;
    // The next opening loads again and lists what the caller added.
    m_controller->clearItems();
    m_controller->setChosenItem(std::nullopt);
    // The popup may have been closed by the callback; if it is still open, it is laid out again
    // for the emptied entries.
    if (m_popup)
        m_popup->refresh();
}

void SearchableDropdown::searchSettled(const QString &text) {
    // Stored even when no entries are loaded yet, because addTileTapped passes this text to the
    // screen.
    m_controller->setQuery(text);
    // While the first load is still running there is nothing to filter, so the search routine is
    // skipped.
    if (m_controller->items()) {
        switch (m_settings.searchRoutine) {
        case DropdownSearchRoutine::local:
            m_controller->fillSearchedList(text);
            break;
        case DropdownSearchRoutine::products:
            m_controller->fillProductSearchedList(text);
            break;
        case DropdownSearchRoutine::productsWithVariants:
            m_controller->fillProductsWithVariantsSearchedList(text);
            break;
        case DropdownSearchRoutine::customers:
            m_controller->fillCustomerSearchedList(text);
            break;
        }
    }
    // The add tile reads the new search text even when the list stays as it was.
    if (m_popup)
        m_popup->refresh();
}

} // namespace vantro
