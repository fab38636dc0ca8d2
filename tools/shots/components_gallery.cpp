// The kit's controls in their states.
#include "components/display_helpers.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "components/v_rectangle_icon.h"
#include "components/v_sidebar_item.h"
#include "components/v_stepper.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "gallery.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace vantro::shots {

// Builds the pages on which the kit's controls are pictured. Each builder returns a new widget
// without a parent, and addComponentShots stores the builders by name, so no control is made until
// a stored function is called. Most builders make their controls loose and pass them to sheet as
// captioned rows; adding a row to the page's layout makes the page their parent. The sidebar and
// toast builders lay out a page of their own, and the open menu shot returns the menu itself.
// Captions take their colours from the theme that is current when sheet runs, so a theme must be
// set before building.
QWidget *sheet(const QString &title, const std::vector<std::pair<QString, std::vector<QWidget *>>> &rows) {
    const Theme &theme = ThemeService::current();
    auto *page = new QWidget;
    // Makes the page paint its own window colour even when it is placed inside another widget.
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    auto *heading = new QLabel(title);
    QFont big = heading->font();
    // Set in pixels and not points, so the heading's size does not follow the screen's DPI
    // setting.
    big.setPixelSize(20);
    big.setWeight(QFont::DemiBold);
    heading->setFont(big);
    // HexArgb writes the colour as #AARRGGBB, which keeps the theme colour's alpha; the default
    // name() would drop it.
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(theme.titleText.name(QColor::HexArgb)));
    column->addWidget(heading);
    for (const auto &[caption, widgets] : rows) {
        // The row has no parent yet, so the widgets added to it stay loose until addLayout below
        // ties the row to the page.
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *label = new QLabel(caption);
        // One width for every caption lines up the first controls of all rows: 24 margin + 170
        // caption + 12 spacing puts them 206 px from the page's left edge.
        label->setFixedWidth(170);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(theme.secondaryText.name(QColor::HexArgb)));
        row->addWidget(label);
        for (QWidget *w : widgets)
            row->addWidget(w);
        // Takes up the spare width, so the controls stay together at the left instead of spreading
        // over the row.
        row->addStretch(1);
        column->addLayout(row);
    }
    // Does the same for the height: rows stay at the top when the page is taller than they need.
    column->addStretch(1);
    return page;
}

namespace {

// Stands in where a control wants a callback but the picture needs no action. The "No action"
// button is given {} instead, to show a button without one.
const auto galleryNoop = [] {};

// Hands back the same pointer with its own type, so a widget can be named in the middle of a
// braced list and still be used as its concrete class. The name is what findChild looks for.
template <class T> T *named(T *widget, const QString &name) {
    widget->setObjectName(name);
    return widget;
}

// The presenter goes unused here; the parameter is kept so that every builder has the one
// signature a Shot stores.
QWidget *buttonsSheet(ToastPresenter &) {
    auto *withIcon = new VPrimaryButton(QStringLiteral("Add Product"), galleryNoop);
    withIcon->setIconName(icons::plus);
    auto *disabled = new VPrimaryButton(QStringLiteral("Save"), galleryNoop);
    disabled->setEnabledFlag(false);
    auto *orange = new VPrimaryButton(QStringLiteral("Refund"), galleryNoop);
    // Read from lightTheme() and not from ThemeService::current(), so this button's colour does
    // not follow the current theme as the captions do.
    orange->setBackgroundColor(lightTheme().warningText);
    auto *secondaryIcon = new VSecondaryButton(QStringLiteral("Export"), galleryNoop);
    secondaryIcon->setIconName(icons::amount);
    auto *destructive = new VSecondaryButton(QStringLiteral("Delete"), galleryNoop);
    // fromRgba reads the alpha from the top byte of the constant, so a constant given here must
    // carry it: 0xAARRGGBB. With a zero top byte the colour would be fully transparent.
    destructive->setForegroundColor(QColor::fromRgba(kStandardRed));
    auto *busy = new VButtonPrimaryLarge(QString(), galleryNoop);
    auto *spinner = new QProgressBar;
    // Minimum and maximum both 0 put a QProgressBar in its busy state, with no share of work done
    // to show.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 6);
    // The bar is in no row of its own; it reaches the page only through this button.
    busy->setContentWidget(spinner);
    busy->setMinimumWidth(200);
    auto *large = new VButtonPrimaryLarge(QStringLiteral("Continue"), galleryNoop);
    large->setMinimumWidth(200);
    auto *iconEnabled = new VButtonIcon(icons::deleteItem, galleryNoop);
    auto *iconGreen = new VButtonIcon(icons::search, galleryNoop);
    iconGreen->setBackgroundColor(QColor::fromRgba(kBrandGreen));
    iconGreen->setForegroundColor(Qt::white);
    auto *iconDisabled = new VButtonIcon(icons::deleteItem, galleryNoop);
    iconDisabled->setEnabledFlag(false);
    // The row shows one back icon left as constructed and three with another icon name; only the
    // last two also get a pixel size.
    auto *menuBack = new VBackIcon(galleryNoop);
    menuBack->setIconName(icons::menu);
    auto *closeBack = new VBackIcon(galleryNoop);
    closeBack->setIconName(icons::close);
    closeBack->setIconPixelSize(25);
    auto *arrowBack = new VBackIcon(galleryNoop);
    arrowBack->setIconName(icons::arrowBack);
    arrowBack->setIconPixelSize(25);
    return sheet(
        QStringLiteral("Buttons"),
        {
            {QStringLiteral("VPrimaryButton"),
             {named(new VPrimaryButton(QStringLiteral("Pay"), galleryNoop), "primary"), withIcon, orange,
              disabled}},
            {QStringLiteral("VSecondaryButton"),
             {new VSecondaryButton(QStringLiteral("Cancel"), galleryNoop), secondaryIcon, destructive,
              new VSecondaryButton(QStringLiteral("No action"), {})}},
            {QStringLiteral("VButtonPrimaryLarge"), {large, busy}},
            {QStringLiteral("VButtonIcon"), {iconEnabled, iconGreen, iconDisabled}},
            {QStringLiteral("VBackIcon"), {new VBackIcon(galleryNoop), menuBack, closeBack, arrowBack}},
        });
}

QWidget *chipsSheet(ToastPresenter &) {
    auto *selected = new VChipButton(QStringLiteral("Drinks"), galleryNoop);
    selected->setSelected(true);
    auto *withIcon = new VChipButton(QStringLiteral("Category"), galleryNoop);
    withIcon->setIconName(icons::close);
    auto *selectedIcon = new VChipButton(QStringLiteral("Brand"), galleryNoop);
    selectedIcon->setIconName(icons::close);
    selectedIcon->setSelected(true);
    std::vector<QWidget *> tiles;
    // The loop variable is a QString so that each literal is converted as it is read. The last key
    // breaks the pattern of the other eight, so the row also shows the tile drawn for such a key.
    for (const QString key : {"strokeRoundedMoney01", "strokeRoundedCreditCard", "strokeRoundedWallet01",
                              "strokeRoundedBank", "strokeRoundedSmartPhone04", "strokeRoundedQrCode",
                              "strokeRoundedTips", "strokeRoundedLoyaltyCard", "unknownKey"})
        tiles.push_back(new VRectangleIcon(QColor::fromRgba(kBrandGreen), key));
    std::vector<QWidget *> categoryTiles;
    // The first four are six digits without a hash; the last has a hash and three digits, to show
    // what colorFromHex makes of another form.
    for (const QString hex : {"59B55A", "2196F3", "FF9800", "E91E63", "#bad"})
        categoryTiles.push_back(new VRectangleIcon(colorFromHex(hex), icons::menu));
    auto *switchOn = new VSwitch(true, {});
    auto *switchOff = new VSwitch(false, {});
    return sheet(
        QStringLiteral("Chips, tiles and switches"),
        {
            {QStringLiteral("VChipButton"),
             {new VChipButton(QStringLiteral("All"), galleryNoop), selected, withIcon, selectedIcon}},
            {QStringLiteral("VRectangleIcon (tenders)"), tiles},
            {QStringLiteral("Category colours"), categoryTiles},
            {QStringLiteral("VSwitch on / off"), {switchOn, switchOff}},
        });
}

// Makes a fresh opener on each call, as it is used twice: closed on menuSheet, and alone as the
// widget that the open menu shot clicks.
VPopupMenuButton *galleryMenu() {
    auto *opener = new VPopupMenuButton(icons::moreVertical, QStringLiteral("More"));
    opener->addItem(new VPopupMenuItem(icons::plus, galleryNoop, QStringLiteral("Add note"), 1));
    opener->addItem(new VPopupMenuItem(icons::amount, galleryNoop, QStringLiteral("Discount"), 2));
    auto *voidItem = new VPopupMenuItem(icons::deleteItem, galleryNoop, QStringLiteral("Void"), 3);
    voidItem->setTextColor(QColor::fromRgba(kStandardRed));
    opener->addItem(voidItem);
    return opener;
}

QWidget *menuSheet(ToastPresenter &) {
    // Given no items, as it is only pictured closed.
    auto *iconOnly = new VPopupMenuButton(icons::moreVertical, QString());
    return sheet(QStringLiteral("Popup menu"),
                 {{QStringLiteral("VPopupMenuButton"), {iconOnly, galleryMenu()}}});
}

QWidget *sidebarSheet(ToastPresenter &) {
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    // Less the two 16 px margins, this leaves each item 288 px.
    page->setFixedWidth(320);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    // The flag after the icon runs true, false, false, true, and only the second and fourth items
    // pass a last argument, so each pairing of the two appears once.
    column->addWidget(new VSidebarItem(QStringLiteral("Supplier Orders"),
                                       QStringLiteral("Orders to suppliers"), icons::menu, true,
                                       galleryNoop));
    column->addWidget(new VSidebarItem(QStringLiteral("Stock Received"), QStringLiteral("Supplier invoices"),
                                       icons::amount, false, galleryNoop, true));
    column->addWidget(new VSidebarItem(QStringLiteral("Returns"), QStringLiteral("Stock sent back"),
                                       icons::arrowBack, false, galleryNoop));
    column->addWidget(new VSidebarItem(QStringLiteral("Transfers"), QStringLiteral("Between locations"),
                                       icons::search, true, galleryNoop, true));
    column->addStretch(1);
    return page;
}

// Leaves the given presenter alone and makes one over this page, so that the toasts land on the
// widget that is returned.
QWidget *toastsSheet(ToastPresenter &) {
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    // The page has no layout to work out a size from, so it is given one before the sink and the
    // toasts are made.
    page->resize(760, 600);
    auto *sink = new WidgetToastSink(page);
    // The page owns the sink and the service through these parents.
    auto *service = new ToastPresenter(*sink, page);
    // Passes no options, so this one shows the defaults; the next sets the type.
    VToastError::showToast(*service, QStringLiteral("The amount is more than the balance due"),
                           QStringLiteral("Payment"));
    ToastOptions error;
    error.type = ToastType::Error;
    VToastError::showToast(*service, QStringLiteral("The card was declined"), QStringLiteral("Card Payment"),
                           error);
    VToastError::showSuccessToast(*service,
                                  QStringLiteral("Successfully emailed the receipt to the customer"),
                                  QStringLiteral("Email Sent"));
    // A copy, so it stays of type Error and differs from the toast above in alignment alone.
    ToastOptions centred = error;
    centred.alignment = Qt::AlignCenter;
    VToastError::showToast(*service, QStringLiteral("Centred, for card-payment failures"),
                           QStringLiteral("Transaction Failed"), centred);
    // Takes the wording from the field class itself, so the picture follows any change to it.
    service->showSnackBar(VTextFieldCurrencyCashup::noticeText(), 10000);
    return page;
}

// Unlike the other builders here, this one uses the presenter it is given: the cashup field is
// constructed with it.
QWidget *fieldsSheet(ToastPresenter &toasts) {
    auto *general = named(new VTextField, "general");
    general->setPlaceholderText(QStringLiteral("Name..."));
    auto *filled = new VTextField;
    filled->setText(QStringLiteral("Flat white"));
    auto *search = new VTextField;
    search->setLeadingIcon(icons::search);
    search->setPlaceholderText(QStringLiteral("Search products..."));
    auto *disabled = new VTextField;
    disabled->setText(QStringLiteral("Read only"));
    // Disabled, not setReadOnly, whatever its text says: the field takes no focus and is drawn in
    // its disabled state.
    disabled->setEnabled(false);
    auto *password = new VPasswordTextField;
    password->setPlaceholderText(QStringLiteral("Enter password..."));
    password->setText(QStringLiteral("secret"));
    // The callback holds a plain pointer to the field, which must therefore exist first and
    // outlive any press of the button. Each press flips the obscuring and leaves the icon as it
    // is.
    auto *eye =
        new VButtonIcon(icons::visibility, [password] { password->setObscure(!password->isObscure()); });
    eye->setForegroundColor(QColor::fromRgba(kGrey));
    eye->setFixedSize(32, 32);
    password->setTrailingControl(eye);
    auto *money = new VTextFieldCurrency;
    money->setPlaceholderText(QStringLiteral("0.00"));
    auto *moneyFilled = new VTextFieldCurrency;
    moneyFilled->setText(QStringLiteral("12.50"));
    auto *moneyDisabled = new VTextFieldCurrency;
    moneyDisabled->setText(QStringLiteral("3.00"));
    moneyDisabled->setEnabled(false);
    auto *cashup = new VTextFieldCurrencyCashup(toasts);
    cashup->setText(QStringLiteral("250.00"));
    auto *discount = new VTextFieldDiscount;
    discount->setPlaceholderText(QStringLiteral("0"));
    auto *valueDiscount = new VTextFieldValueDiscount([](DiscountMode) {});
    auto *qty = new VTextFieldQty;
    auto *sku = new VTextFieldSKU;
    // Held in a variable, unlike on the other sheets, because the widths are set below before
    // sheet gets the rows. The steppers take a plain, a negative fractional and a very large
    // value.
    std::vector<std::pair<QString, std::vector<QWidget *>>> rows{
        {QStringLiteral("VTextField"), {general, filled}},
        {QStringLiteral("search, disabled"), {search, disabled}},
        {QStringLiteral("VPasswordTextField"), {password}},
        {QStringLiteral("VTextFieldCurrency"), {money, moneyFilled, moneyDisabled}},
        {QStringLiteral("VTextFieldCurrencyCashup"), {cashup}},
        {QStringLiteral("VTextFieldDiscount"), {discount}},
        {QStringLiteral("VTextFieldValueDiscount"), {valueDiscount}},
        {QStringLiteral("VTextFieldQty, SKU"), {qty, sku}},
        {QStringLiteral("VStepper"), {new VStepper(1, {}), new VStepper(-2.5, {}), new VStepper(1e12, {})}},
    };
    // Gives the line edits one width. qobject_cast yields null for any other widget, such as one
    // that only contains a line edit, and that keeps its own size.
    for (auto &row : rows)
        for (QWidget *w : row.second)
            if (qobject_cast<QLineEdit *>(w))
                w->setFixedWidth(200);
    return sheet(QStringLiteral("Text fields and stepper"), rows);
}

// Plain Qt widgets with no styling set here, so the picture shows what the application's style and
// palette make of them.
QWidget *standardSheet(ToastPresenter &) {
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(QStringLiteral("A plain line edit"));
    edit->setFixedWidth(220);
    auto *check = new QCheckBox(QStringLiteral("Print receipts"));
    check->setChecked(true);
    auto *uncheck = new QCheckBox(QStringLiteral("Open drawer"));
    auto *table = new QTableWidget(6, 3);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Product"), QStringLiteral("Qty"), QStringLiteral("Total")});
    // The table's row count, this list and the loop's limit must all stay at six: the loop indexes
    // the array without a check.
    const char *names[] = {"Flat white", "Croissant", "Orange juice", "Muffin", "Tea", "Bagel"};
    for (int r = 0; r < 6; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(names[r])));
        table->setItem(r, 1, new QTableWidgetItem(QString::number(r + 1)));
        // Two decimals at 3.5 apiece: the third row has quantity 3 and total "10.50".
        table->setItem(r, 2, new QTableWidgetItem(QString::number((r + 1) * 3.5, 'f', 2)));
    }
    table->selectRow(1);
    table->verticalHeader()->hide();
    table->setFixedSize(300, 160);
    auto *list = new QListWidget;
    for (int i = 1; i <= 12; ++i)
        list->addItem(QStringLiteral("Location %1").arg(i));
    // Rows count from 0 and the labels from 1, so this picks "Location 3". It has to follow the
    // loop, as an empty list has no row to select.
    list->setCurrentRow(2);
    list->setFixedSize(180, 160);
    auto *calendar = new QCalendarWidget;
    // A fixed day keeps the month on show the same whenever the shots are made. It falls on a
    // Saturday, so the selection is seen on a weekend day.
    calendar->setSelectedDate(QDate(2026, 3, 14));
    // As the App's date picker sets it: weekend days look like the others.
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, QTextCharFormat());
    calendar->setFixedSize(300, 220);
    auto *progress = new QProgressBar;
    // Out of the default range of 0 to 100, so the bar is drawn 60% full, unlike the busy one
    // among the buttons.
    progress->setValue(60);
    progress->setTextVisible(false);
    progress->setFixedWidth(200);
    return sheet(QStringLiteral("Standard widgets"),
                 {
                     {QStringLiteral("QLineEdit, QCheckBox"), {edit, check, uncheck}},
                     {QStringLiteral("QTableWidget, QListWidget"), {table, list}},
                     {QStringLiteral("QCalendarWidget"), {calendar}},
                     {QStringLiteral("QProgressBar"), {progress}},
                 });
}

} // namespace

// Only appends, so entries already in the list stay and the order here is the order they take in
// it.
void addComponentShots(std::vector<Shot> &shots) {
    shots.push_back({QStringLiteral("components-buttons"), buttonsSheet});
    shots.push_back({QStringLiteral("components-chips-tiles-switches"), chipsSheet});
    shots.push_back({QStringLiteral("components-popup-menu"), menuSheet});
    // Has a second function, which receives the widget the first one built and returns the one to
    // use in its place.
    shots.push_back({QStringLiteral("components-popup-menu-open"),
                     [](ToastPresenter &) -> QWidget * { return galleryMenu(); },
                     [](QWidget *built) -> QWidget * {
                         // The cast is unchecked and holds only because the function above returns
                         // galleryMenu(); change the two together.
                         auto *opener = static_cast<VPopupMenuButton *>(built);
                         // Opens the menu from code, and must come before menu() is returned, so
                         // that the menu handed back has been opened.
                         opener->click();
                         return opener->menu();
                     }});
    shots.push_back({QStringLiteral("components-sidebar"), sidebarSheet});
    shots.push_back({QStringLiteral("components-toasts"), toastsSheet});
    shots.push_back({QStringLiteral("components-text-fields"), fieldsSheet});
    shots.push_back({QStringLiteral("components-standard-widgets"), standardSheet});
}

} // namespace vantro::shots
