// The searchable dropdowns: every variant closed, each one open, and the record dropdowns.
#include "components/date_picker_dialog.h"
#include "components/multi_select_dropdown.h"
#include "components/record_choosers.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/user_location_map.h"
#include "components/v_date_picker.h"
#include "gallery.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/product.h"
#include "models/tax_type.h"
#include "models/user.h"
#include "platform/position_service.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// Builds widgets filled with fixed records and registers each page or sheet as a named shot. Entry
// lists are made in plain loops and reach a dropdown through a loader, a callable whose coroutine
// hands back a ready list, so nothing here waits on a store or network. addDropdownShots stores
// builders that run later; a shot with a popup also stores opened, which finds the dropdown by its
// object name and opens it. That name is therefore shared by openPage, pickerPage and opened. The
// variant table is shared too, by loops and by fixed positions.
QCoro::Task<std::optional<DropdownItems>> galleryEntries(DropdownItems items) {
    co_return items;
}

// Each label serves as both text and value, so labels must differ for the values to differ. An
// empty list still gives a loader that returns a present but empty list, not an absent one; the
// add-tile and no-result shots use this.
SearchableDropdown::Loader galleryLoader(const QStringList &labels) {
    DropdownItems items;
    for (const QString &label : labels)
        items.push_back({label, label, std::nullopt, {}});
    // The lambda keeps its own copy, as the local list is gone when the loader runs. It is not a
    // coroutine itself: it passes the list by value to one, whose frame then holds the items
    // however long the lambda lives.
    return [items] { return galleryEntries(items); };
}

// Built on the first call and kept for the whole run, so the returned reference stays valid. One
// label starts with a letter outside ASCII.
const QStringList &galleryProducts() {
    static const QStringList products{
        QStringLiteral("Flat white"),   QStringLiteral("Cappuccino"), QStringLiteral("Croissant"),
        QStringLiteral("Orange juice"), QStringLiteral("Muffin"),     QStringLiteral("Rooibos tea"),
        QStringLiteral("Bagel"),        QStringLiteral("Çay"),        QStringLiteral("Brownie"),
        QStringLiteral("Iced latte"),   QStringLiteral("Scone"),      QStringLiteral("Hot chocolate"),
    };
    return products;
}

// The pointers refer to string literals, which live as long as the program, so a copy of a variant
// may be kept in a stored lambda. Both texts are read as Latin-1 and should stay within it.
struct GalleryVariant {
    const char *name;
    SearchableDropdownVariant variant;
    const char *hint;
};

// The order matters: other code here takes entries by position, 0 for standard, 1 for clearable, 6
// for product and 8 for chip. Add a new variant at the end, or adjust those positions; each entry
// also gains a row in closedSheet and an open shot of its own.
const GalleryVariant kGalleryVariants[] = {
    {"standard", SearchableDropdownVariant::standard, "Select..."},
    {"clearable", SearchableDropdownVariant::clearable, "Add a tag..."},
    {"customer-clearable", SearchableDropdownVariant::customerClearable, "Search customers..."},
    {"clearable-product", SearchableDropdownVariant::clearableProduct, "Add a product..."},
    {"open-product", SearchableDropdownVariant::openProduct, "Add products..."},
    {"product-promo", SearchableDropdownVariant::productPromo, "Add promotion products..."},
    {"product", SearchableDropdownVariant::product, "Select a product..."},
    {"button", SearchableDropdownVariant::button, ""},
    {"chip", SearchableDropdownVariant::chip, ""},
};

// Gives each variant the same settings, whether or not it is a chip, so callers that want another
// hint, title or look must set it afterwards. The dropdown is made without a parent; the layout or
// sheet it is put in has to take it over.
SearchableDropdown *galleryDropdown(const GalleryVariant &variant, const QStringList &labels) {
    auto *dropdown =
        new SearchableDropdown(SearchableDropdownSettings::of(variant.variant), galleryLoader(labels));
    dropdown->setHint(QString::fromLatin1(variant.hint));
    dropdown->setFieldLook(DropdownFieldLook::filled);
    dropdown->setChipTitle(QStringLiteral("All Categories"));
    dropdown->setFixedWidth(300);
    return dropdown;
}

QWidget *closedSheet(ToastPresenter &) {
    std::vector<std::pair<QString, std::vector<QWidget *>>> rows;
    for (const GalleryVariant &variant : kGalleryVariants)
        rows.push_back({QString::fromLatin1(variant.name), {galleryDropdown(variant, galleryProducts())}});
    // A kept choice with its clear icon, a locked one, and an active chip.
    auto *chosen = galleryDropdown(kGalleryVariants[0], galleryProducts());
    // The choice is set directly on the controller, so the closed field has one without its popup
    // being opened.
    chosen->controller().setChosenItem(
        SearchableDropdownMenuItem{QStringLiteral("Croissant"), QStringLiteral("c"), std::nullopt, {}});
    auto *locked = galleryDropdown(kGalleryVariants[0], galleryProducts());
    // These calls replace the hint and the filled look that galleryDropdown has just set, so they
    // must follow it.
    locked->setHint(QStringLiteral("Main Street"));
    locked->setEnabledFlag(false);
    locked->setFieldLook(DropdownFieldLook::outlined);
    auto *activeChip = galleryDropdown(kGalleryVariants[8], galleryProducts());
    activeChip->setChipTitle(QStringLiteral("Drinks"));
    activeChip->setChipActive(true);
    rows.push_back({QStringLiteral("chosen, locked"), {chosen, locked}});
    rows.push_back({QStringLiteral("active chip"), {activeChip}});
    return sheet(QStringLiteral("Searchable dropdowns"), rows);
}

// A page with one dropdown, at the top (the popup opens downwards) or at the bottom (upwards).
QWidget *openPage(const GalleryVariant &variant, const QStringList &labels, bool atBottom) {
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->resize(560, 640);
    auto *column = new QVBoxLayout(page);
    // In a page 560 wide the side margins leave 560 - 150 - 24 = 386, enough for the dropdown's
    // fixed 300.
    column->setContentsMargins(150, 24, 24, 24);
    if (atBottom)
        column->addStretch(1);
    auto *dropdown = galleryDropdown(variant, labels);
    // opened searches for exactly this name; a page without it cannot be used with that step.
    dropdown->setObjectName(QStringLiteral("galleryDropdown"));
    column->addWidget(dropdown);
    if (!atBottom)
        column->addStretch(1);
    return page;
}

// Expects a page from openPage or pickerPage, since the search result is used without a test. It
// returns the same page, now with its popup asked to open.
QWidget *opened(QWidget *page) {
    auto *dropdown = page->findChild<SearchableDropdown *>(QStringLiteral("galleryDropdown"));
    dropdown->showDropdownDialog();
    return page;
}

QCoro::Task<std::vector<std::shared_ptr<TaxType>>> galleryTaxes() {
    std::vector<std::shared_ptr<TaxType>> taxes;
    // The name doubles as the guid, so the two names must differ. The second rate is zero, which
    // puts a real 0.0 in the list beside 15.0.
    for (const auto &[percentage, name] :
         {std::pair{15.0, "Standard VAT"}, std::pair{0.0, "Zero Rated VAT"}}) {
        auto tax = std::make_shared<TaxType>();
        tax->percentage = percentage;
        tax->name = QString::fromLatin1(name);
        tax->guid = tax->name;
        taxes.push_back(tax);
    }
    co_return taxes;
}

QCoro::Task<std::vector<std::shared_ptr<User>>> galleryUsers() {
    auto ann = std::make_shared<User>();
    ann->fname = QStringLiteral("Ann");
    ann->sname = QStringLiteral("Smith");
    ann->guid = QStringLiteral("u1");
    co_return std::vector<std::shared_ptr<User>>{ann};
}

QCoro::Task<std::vector<double>> galleryPaperWidths() {
    co_return std::vector<double>{42.0, 48.0};
}

QWidget *recordSheet(ToastPresenter &) {
    // The record dropdowns take a callback for a choice; a sheet has nothing to update, so this
    // one ignores it.
    const auto none = [](const std::optional<QString> &) {};
    auto *tax = new VDropdownTax(QStringLiteral("Select..."), galleryTaxes, none);
    auto *users = new VDropdownUsers(QStringLiteral("All Cashiers"), galleryUsers, none);
    auto *lockedUsers = new VDropdownUsers(QStringLiteral("Ann Smith"), galleryUsers, none);
    lockedUsers->setEnabledFlag(false);
    // The text given here corresponds to the second of the two widths that galleryPaperWidths
    // returns, 48.0.
    auto *paper = new VDropdownValues(QStringLiteral("48.0"), galleryPaperWidths, none);
    std::vector<QWidget *> all{tax, users, lockedUsers, paper};
    for (QWidget *w : all)
        w->setFixedWidth(220);
    return sheet(QStringLiteral("Record dropdowns"),
                 {
                     {QStringLiteral("VDropdownTax"), {tax}},
                     {QStringLiteral("VDropdownUsers, locked"), {users, lockedUsers}},
                     {QStringLiteral("VDropdownValues"), {paper}},
                 });
}

// --- pickers, choosers, date fields and the map -------------------------------------------------

std::vector<std::shared_ptr<Product>> galleryProductRecords() {
    struct Row {
        const char *name, *sku;
        qint64 type;
        double sell;
    };
    std::vector<std::shared_ptr<Product>> products;
    // The rows differ on purpose: three type values, a zero price, an empty sku, a name of one
    // letter and one long enough to wrap. Keep such extremes when changing the list, as the picker
    // rows are drawn from it.
    for (const Row &row : {Row{"Flat White", "FW-001", 1, 32.5}, Row{"Breakfast Combo", "BC-10", 2, 0.0},
                           Row{"T-Shirt", "TS", 3, 150.0}, Row{"x", "", 1, 12.0},
                           Row{"A croissant with a very long name that needs two lines", "CR-7", 1, 28.0}}) {
        auto product = std::make_shared<Product>();
        // The guid is made from the name, so two rows with the same name would share one. It is
        // read as Latin-1 and the name as UTF-8; the two agree only while names are plain ASCII.
        product->guid = QString::fromLatin1(row.name);
        product->name = QString::fromUtf8(row.name);
        product->sku = QString::fromLatin1(row.sku);
        product->type = row.type;
        product->sell = row.sell;
        products.push_back(product);
    }
    return products;
}

// Any kind other than "sales" and "customers" falls through to the products. The sales count
// limits only the baskets and is ignored for the other kinds.
DropdownItems galleryPickerEntries(const QString &kind, size_t sales = 2) {
    if (kind == QLatin1String("sales")) {
        std::vector<std::shared_ptr<Basket>> baskets;
        for (const auto &[number, note] : {std::pair{"S-001", "Table 4"}, std::pair{"", "null"}}) {
            // Tested before a basket is made, so 1 keeps just S-001, 0 gives an empty list, and
            // anything above 2 still gives the two listed here.
            if (baskets.size() == sales)
                break;
            auto basket = std::make_shared<Basket>();
            basket->guid = QString::fromLatin1(number);
            // An empty number leaves documentNumber as Basket's constructor set it, so the second
            // basket stands for a sale that was given none. Its note is the literal text "null",
            // not a missing note.
            if (*number)
                basket->documentNumber = QString::fromLatin1(number);
            basket->note = QString::fromLatin1(note);
            basket->lineQty = 3;
            basket->incl = 145.5;
            // A fixed moment rather than the current time, so the record is the same on every run.
            // Day, month, hour and minute are all below ten.
            basket->updatedAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7));
            baskets.push_back(basket);
        }
        return picker_entries::sales(baskets);
    }
    if (kind == QLatin1String("customers")) {
        std::vector<std::shared_ptr<Community>> records;
        // Both type values occur, and the contact details and balance are the same for all three
        // records.
        for (const auto &[name, type] : {std::pair{"Thandi Nkosi", "0"}, std::pair{"Acme Supplies", "1"},
                                         std::pair{"Bob", "0"}}) {
            auto record = std::make_shared<Community>();
            record->guid = QString::fromLatin1(name);
            record->name = QString::fromLatin1(name);
            record->type = QString::fromLatin1(type);
            record->email = QStringLiteral("hello@example.com");
            record->number = QStringLiteral("082 555 0101");
            record->currentBalance = 250.0;
            records.push_back(record);
        }
        return picker_entries::customers(records);
    }
    return picker_entries::tillProducts(galleryProductRecords(), PickerCatalog());
}

QWidget *pickerPage(const QString &kind, QSize window = {560, 640}, size_t sales = 2) {
    // Must branch on the same kinds as galleryPickerEntries, so that the variant fits the entries;
    // an unknown kind ends with products in both.
    const SearchableDropdownVariant variant = kind == QLatin1String("sales")       ? SearchableDropdownVariant::button
                                              : kind == QLatin1String("customers") ? SearchableDropdownVariant::customerClearable
                                                                                   : SearchableDropdownVariant::clearableProduct;
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->resize(window);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(150, 24, 24, 24);
    // Built once with the page and copied into the loader, so every load returns the same records.
    const DropdownItems entries = galleryPickerEntries(kind, sales);
    auto *dropdown =
        new SearchableDropdown(SearchableDropdownSettings::of(variant), [entries] { return galleryEntries(entries); });
    dropdown->setObjectName(QStringLiteral("galleryDropdown"));
    dropdown->setHint(QStringLiteral("Search..."));
    dropdown->setFieldLook(DropdownFieldLook::filled);
    // Draws the entries as picker rows; the delegate is created with whatever parent the dropdown
    // hands over. No fixed width is set here, unlike in galleryDropdown, so a wider window leaves
    // the field more room: up to 386 at 560 and 1106 at 1280.
    dropdown->setItemDelegateFactory([](QObject *parent) { return new PickerRowDelegate(parent); });
    column->addWidget(dropdown);
    column->addStretch(1);
    return page;
}

QWidget *choosersSheet(ToastPresenter &) {
    // The first argument matches the key of the second entry, "sale", not its label.
    auto *plain = new VDropdownPlain(QStringLiteral("sale"), {{"all", "All types"}, {"sale", "Sales"}}, {});
    auto ann = std::make_shared<User>();
    ann->fname = QStringLiteral("Ann");
    ann->sname = QStringLiteral("Smith");
    // The second user is left as constructed, with no name set, to show how the list copes with
    // such a record.
    auto *users = new VDropdownPlainUsers(ann, {ann, std::make_shared<User>()}, {});
    auto *empty = new VMultiSelectDropdown(QStringLiteral("All categories"), QStringLiteral("Search categories..."));
    auto *chosen = new VMultiSelectDropdown(QStringLiteral("All sites"), QStringLiteral("Search sites..."));
    std::vector<MultiSelectEntry> entries;
    for (const char *name : {"Main Street", "Harbour", "Airport", "Station"})
        entries.push_back({QString::fromLatin1(name), QString::fromLatin1(name), false, false});
    chosen->controller().setEntries(entries);
    // Selects three of the four sites, all but Airport, so the field shows a partial choice. The
    // entries are set first because the condition is applied to them.
    chosen->controller().selectWhere([](const MultiSelectEntry &e) { return e.label != QLatin1String("Airport"); });
    auto *date = new VDatePickerField(QStringLiteral("Select..."), false, {});
    date->setText(QStringLiteral("2024-03-05"));
    auto *range = new VDatePickerField(QStringLiteral("Select..."), true, {});
    auto *dateTime = new VDateTimePickerField(QStringLiteral("Choose a Date..."));
    dateTime->setText(QStringLiteral("05/03/2024 14:07:09"));
    auto *locked = new VDateTimePickerField(QStringLiteral("Choose a Date..."));
    locked->setEnabledFlag(false);
    for (QWidget *w : std::vector<QWidget *>{plain, users, empty, chosen, date, range, dateTime, locked})
        w->setFixedWidth(260);
    return sheet(QStringLiteral("Choosers and date fields"),
                 {
                     {QStringLiteral("VDropdownPlain, VDropdownPlainUsers"), {plain, users}},
                     {QStringLiteral("multi-select: empty, chosen"), {empty, chosen}},
                     {QStringLiteral("VDatePickerField: date, range"), {date, range}},
                     {QStringLiteral("VDateTimePickerField, locked"), {dateTime, locked}},
                 });
}

// Both modes get the same two dates, 1 and 7 March 2024. The page has no size of its own, so the
// layout around the dialog determines it.
QWidget *dateDialogPage(bool range) {
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    auto *dialog = new DatePickerDialog(range, QDate(2024, 3, 1), QDate(2024, 3, 7), date_texts::firstDate(),
                                        date_texts::lastDate());
    // Adding the dialog to the layout makes it a child of the page, so it is drawn inside the page
    // and not as a separate window.
    column->addWidget(dialog);
    return page;
}

QWidget *mapSheet(ToastPresenter &) {
    // The maps receive pointers to these services and outlive this function, so the services are
    // static. Only the first is given a position; the second stays without one for the waiting
    // map.
    static LocalPositionService here;
    here.setPosition(GeoPosition{-33.9249, 18.4241});
    static LocalPositionService nowhere;
    auto *map = new UserLocationMap(nullptr, &here, MapTileSource{});
    auto *waiting = new UserLocationMap(nullptr, &nowhere, MapTileSource{});
    for (QWidget *w : {static_cast<QWidget *>(map), static_cast<QWidget *>(waiting)})
        w->setFixedSize(290, 290);
    return sheet(QStringLiteral("User location map"), {{QStringLiteral("positioned, no tile source; waiting"), {map, waiting}}});
}

} // namespace

// Appends to the list without building any widget: each builder runs only when its shot is called
// for. The lambdas capture loop variables by value, because a reference would be dead by then.
void addDropdownShots(std::vector<Shot> &shots) {
    for (const char *kind : {"products", "customers", "sales"}) {
        const QString name = QStringLiteral("components-picker-open-") + QString::fromLatin1(kind);
        shots.push_back({name, [kind](ToastPresenter &) { return pickerPage(QString::fromLatin1(kind)); }, opened});
    }
    // "Retrieve Sale" with one stored sale, in a window of the opening size and a narrow one: a box
    // as tall as its row.
    for (const QSize window : {QSize(1280, 800), QSize(560, 800)})
        shots.push_back({QStringLiteral("components-picker-retrieve-one-sale-%1").arg(window.width()),
                         [window](ToastPresenter &) {
                             // The final 1 stops the sales loop after S-001. The window's width
                             // goes into the shot's name, giving two names that end in 1280 and
                             // 560.
                             return pickerPage(QStringLiteral("sales"), window, 1);
                         },
                         opened});
    // Sheets and date dialogs have no opening step, as they hold no dropdown named for opened.
    shots.push_back({QStringLiteral("components-choosers"), choosersSheet});
    shots.push_back({QStringLiteral("components-date-dialog-single"), [](ToastPresenter &) { return dateDialogPage(false); }});
    shots.push_back({QStringLiteral("components-date-dialog-range"), [](ToastPresenter &) { return dateDialogPage(true); }});
    shots.push_back({QStringLiteral("components-location-map"), mapSheet});
    shots.push_back({QStringLiteral("components-dropdowns-closed"), closedSheet});
    shots.push_back({QStringLiteral("components-dropdowns-records"), recordSheet});
    for (const GalleryVariant &variant : kGalleryVariants) {
        const QString name = QStringLiteral("components-dropdown-open-") + QString::fromLatin1(variant.name);
        // Copies the variant into the lambda; its name also ends the shot's name, so names in the
        // table must be unique.
        shots.push_back({name,
                         [variant](ToastPresenter &) { return openPage(variant, galleryProducts(), false); },
                         opened});
    }
    shots.push_back({QStringLiteral("components-dropdown-open-upwards"),
                     [](ToastPresenter &) { return openPage(kGalleryVariants[0], galleryProducts(), true); },
                     opened});
    // No labels are passed, so the popup opens on an empty list. This shot and the no-result one
    // differ only in the variant, clearable here and product there.
    shots.push_back({QStringLiteral("components-dropdown-open-add-tile"),
                     [](ToastPresenter &) { return openPage(kGalleryVariants[1], {}, false); }, opened});
    shots.push_back({QStringLiteral("components-dropdown-open-no-result"),
                     [](ToastPresenter &) { return openPage(kGalleryVariants[6], {}, false); }, opened});
}

} // namespace vantro::shots
