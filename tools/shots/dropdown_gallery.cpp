// The searchable dropdowns: every variant closed, each one open, and the record dropdowns.
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "gallery.h"
#include "models/tax_type.h"
#include "models/user.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

QCoro::Task<std::optional<DropdownItems>> galleryEntries(DropdownItems items) {
    co_return items;
}

SearchableDropdown::Loader galleryLoader(const QStringList &labels) {
    DropdownItems items;
    for (const QString &label : labels)
        items.push_back({label, label, std::nullopt, {}});
    return [items] { return galleryEntries(items); };
}

const QStringList &galleryProducts() {
    static const QStringList products{
        QStringLiteral("Flat white"),   QStringLiteral("Cappuccino"), QStringLiteral("Croissant"),
        QStringLiteral("Orange juice"), QStringLiteral("Muffin"),     QStringLiteral("Rooibos tea"),
        QStringLiteral("Bagel"),        QStringLiteral("Çay"),        QStringLiteral("Brownie"),
        QStringLiteral("Iced latte"),   QStringLiteral("Scone"),      QStringLiteral("Hot chocolate"),
    };
    return products;
}

struct GalleryVariant {
    const char *name;
    SearchableDropdownVariant variant;
    const char *hint;
};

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
    chosen->controller().setChosenItem(
        SearchableDropdownMenuItem{QStringLiteral("Croissant"), QStringLiteral("c"), std::nullopt, {}});
    auto *locked = galleryDropdown(kGalleryVariants[0], galleryProducts());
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
    column->setContentsMargins(150, 24, 24, 24);
    if (atBottom)
        column->addStretch(1);
    auto *dropdown = galleryDropdown(variant, labels);
    dropdown->setObjectName(QStringLiteral("galleryDropdown"));
    column->addWidget(dropdown);
    if (!atBottom)
        column->addStretch(1);
    return page;
}

QWidget *opened(QWidget *page) {
    auto *dropdown = page->findChild<SearchableDropdown *>(QStringLiteral("galleryDropdown"));
    dropdown->showDropdownDialog();
    return page;
}

QCoro::Task<std::vector<std::shared_ptr<TaxType>>> galleryTaxes() {
    std::vector<std::shared_ptr<TaxType>> taxes;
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
    const auto none = [](const std::optional<QString> &) {};
    auto *tax = new VDropdownTax(QStringLiteral("Select..."), galleryTaxes, none);
    auto *users = new VDropdownUsers(QStringLiteral("All Cashiers"), galleryUsers, none);
    auto *lockedUsers = new VDropdownUsers(QStringLiteral("Ann Smith"), galleryUsers, none);
    lockedUsers->setEnabledFlag(false);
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

} // namespace

void addDropdownShots(std::vector<Shot> &shots) {
    shots.push_back({QStringLiteral("components-dropdowns-closed"), closedSheet});
    shots.push_back({QStringLiteral("components-dropdowns-records"), recordSheet});
    for (const GalleryVariant &variant : kGalleryVariants) {
        const QString name = QStringLiteral("components-dropdown-open-") + QString::fromLatin1(variant.name);
        shots.push_back({name,
                         [variant](ToastPresenter &) { return openPage(variant, galleryProducts(), false); },
                         opened});
    }
    shots.push_back({QStringLiteral("components-dropdown-open-upwards"),
                     [](ToastPresenter &) { return openPage(kGalleryVariants[0], galleryProducts(), true); },
                     opened});
    shots.push_back({QStringLiteral("components-dropdown-open-add-tile"),
                     [](ToastPresenter &) { return openPage(kGalleryVariants[1], {}, false); }, opened});
    shots.push_back({QStringLiteral("components-dropdown-open-no-result"),
                     [](ToastPresenter &) { return openPage(kGalleryVariants[6], {}, false); }, opened});
}

} // namespace vantro::shots
