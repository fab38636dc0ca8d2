/*
 * Fills the choosers from the stores' boxes and carries the user's choice back. A multi-select's
 * constructor, or its setter for another record, runs reset(), which asks the subclass for its
 * rows and stored guids, fills the controller at once and marks the stored rows one event-loop
 * turn later. A user change returns through the controller's callback into the subclass's
 * writeBack(). The category chip and the plain combo boxes touch no store themselves: they pass
 * the choice to the caller's callback. User avatars come from the shared image cache, with
 * initials drawn until a picture is ready.
 */
#include "components/record_choosers.h"

#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/display_helpers.h"
#include "components/picker_images.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "models/community.h"
#include "models/promotion.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/user.h"
#include "models/v_category.h"
#include "platform/uncaught.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace vantro {

namespace record_choosers_detail {

// Side of an avatar in logical pixels; the initials tile's corner radius of 12 is half of it,
// which makes the tile a full circle, so the two change together.
constexpr int kAvatar = 24;

QString guidOf(const std::optional<QString> &guid) {
    return guid.value_or(QString());
}

// The colours are fixed in the text when it is built. The plain dropdowns call this in their
// constructors only, so a later theme change reaches their arrow, which reads the theme at each
// paint, but not this sheet.
QString plainStyle() {
    const Theme &theme = ThemeService::current();
    const QColor list = theme.tertiary.isValid() ? theme.tertiary : theme.secondary;
    return QStringLiteral("QComboBox { background: %1; border: none; border-radius: 11px; padding: 0 10px;"
                          " font-family: \"%2\"; font-size: 14px; color: %3; min-height: 40px; }"
                          "QComboBox::drop-down { border: none; width: 30px; }"
                          "QComboBox QAbstractItemView { background: %4; color: %3; }")
        .arg(theme.tertiaryContainer.name(QColor::HexArgb), ThemeService::fontFamily(),
             theme.onSurface.name(QColor::HexArgb), list.name(QColor::HexArgb));
}

// The down arrow at the field's right end, in the theme's on-surface colour.
void paintPlainArrow(QComboBox *box) {
    // The arrow and its 6 pixel margin fill the 30 pixel drop-down area of plainStyle(). In a box
    // 200 wide and 40 high it is drawn at x = 170, y = 8.
    constexpr int kArrow = 24;
    QPainter painter(box);
    const QColor colour = box->isEnabled() ? ThemeService::current().onSurface : QColor::fromRgba(kGrey);
    painter.drawPixmap(box->width() - kArrow - 6, (box->height() - kArrow) / 2,
                       iconPixmap(icons::arrowDropDown, colour, kArrow, box->devicePixelRatioF()));
}

QPixmap initialsAvatar(const QString &initials, qreal dpr) {
    // The pixmap is sized in device pixels and then told its ratio, so the painting below stays in
    // logical units: at a ratio of 1.5 it holds 36 x 36 pixels but is still drawn on as 24 x 24.
    // The ratio has to be set before the painter is opened.
    QPixmap pixmap(QSize(kAvatar, kAvatar) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so the corners outside the circle must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF546E7A)); // blue grey, under white text at 5.4:1
    painter.drawRoundedRect(QRectF(0, 0, kAvatar, kAvatar), 12, 12);
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kAvatar, kAvatar), Qt::AlignCenter, initials);
    return pixmap;
}

// Crops the picture to a circle that it covers completely, without distorting it.
QPixmap pictureAvatar(const QImage &image, qreal dpr) {
    QPixmap pixmap(QSize(kAvatar, kAvatar) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, kAvatar, kAvatar));
    painter.setClipPath(circle);
    // The shorter side is fitted to the avatar and the longer one overhangs equally at both ends.
    // A 96 x 48 picture becomes 48 x 24 and is drawn at x = (24 - 48) / 2 = -12, y = 0, so the
    // clip keeps its middle.
    const QSize covered = image.size().scaled(QSize(kAvatar, kAvatar), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRect((kAvatar - covered.width()) / 2, (kAvatar - covered.height()) / 2, covered.width(),
                            covered.height()),
                      image);
    return pixmap;
}

// The loader is taken by value so that the coroutine's own frame keeps it alive across the await,
// whatever happens to the lambda that passed it in. Without a loader the result is no list at all,
// which differs from an empty list.
QCoro::Task<std::optional<DropdownItems>> chipEntries(RecordLoader<VCategory> load) {
    if (!load)
        co_return std::nullopt;
    std::vector<std::shared_ptr<VCategory>> categories = co_await load();
    co_return chooser_entries::chipCategories(categories);
}

} // namespace record_choosers_detail

// --- record multi-selects -----------------------------------------------------------------------

VRecordMultiSelect::VRecordMultiSelect(StoreRegistry &registry, const QString &emptyText,
                                       const QString &searchHint, QWidget *parent)
    : VMultiSelectDropdown(emptyText, searchHint, parent)
    , m_registry(registry) {
    // The controller reports row positions, which index its current entries. Both forms are handed
    // on: the guids for records that store a guid list, the positions for the chooser that needs
    // the records themselves.
    controller().setOnUserChange([this](const std::vector<int> &rows) {
        QStringList guids;
        for (int row : rows)
            guids.append(controller().entries()[size_t(row)].value.toString());
        writeBack(guids, rows);
    });
}

// Calls the subclass's overrides, so it must run from the subclass's constructor, after its record
// member is set, and not from this base constructor, where those overrides are not yet in place.
void VRecordMultiSelect::reset() {
    // The stored list is read before the control is reset, and the reset reports nothing.
    const QStringList stored = storedGuids();
    std::vector<MultiSelectEntry> entries;
    for (auto &[label, guid] : listed())
        entries.push_back({label, guid, false, false});
    controller().setEntries(std::move(entries));
    // Raised before the early return, so that a pending selection is dropped even when the new
    // record has nothing stored. If record A leaves a timer with generation 1 and record B without
    // a selection follows, the timer finds 2 and does nothing.
    const quint64 generation = ++m_generation;
    if (stored.isEmpty())
        return;
    const QSet<QString> wanted(stored.begin(), stored.end());
    // After the frame that shows the entries; a chooser that has gone, or that was given another
    // record meanwhile, selects nothing.
    QTimer::singleShot(0, this, [this, generation, wanted] {
        if (generation != m_generation)
            return;
        controller().selectWhere(
            [&wanted](const MultiSelectEntry &entry) { return wanted.contains(entry.value.toString()); });
    });
}

VDropMultiCategories::VDropMultiCategories(StoreRegistry &registry, std::shared_ptr<ReceiptPrinter> printer,
                                           QWidget *parent)
    : VRecordMultiSelect(registry, QStringLiteral("All categories"), QStringLiteral("Search categories..."), parent)
    , m_printer(std::move(printer)) {
    setObjectName(QStringLiteral("dropMultiCategories"));
    reset();
}

// Compares pointers, not contents: passing the same printer object again after its stored
// categories changed does not list it anew.
void VDropMultiCategories::setPrinter(std::shared_ptr<ReceiptPrinter> printer) {
    if (printer == m_printer)
        return;
    m_printer = std::move(printer);
    reset();
}

// Keeps the records beside the rows, in the same order and number, because writeBack() finds a
// record by its row position. A null category therefore still gets a row; skipping it here alone
// would shift each later row onto the wrong record.
std::vector<std::pair<QString, QString>> VDropMultiCategories::listed() const {
    m_categories = m_registry.get<CategoryBloc>().categoryBox().values();
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &category : m_categories)
        rows.emplace_back(category ? category->name.value_or(QStringLiteral("Unknown Category"))
                                   : QStringLiteral("Unknown Category"),
                          category ? record_choosers_detail::guidOf(category->guid) : QString());
    return rows;
}

QStringList VDropMultiCategories::storedGuids() const {
    return m_printer ? m_printer->kitchenPrinterCategories.value_or(QStringList()) : QStringList();
}

// The store call takes category records, so the rows are looked up in the list saved by the last
// listed() and the guids go unused. Without a printer there is nothing to write to.
void VDropMultiCategories::writeBack(const QStringList &, const std::vector<int> &rows) {
    if (!m_printer)
        return;
    QList<std::shared_ptr<VCategory>> chosen;
    for (int row : rows)
        chosen.append(m_categories[size_t(row)]);
    // The update is not awaited, so this returns to the control before the store has necessarily
    // finished.
    fireAndForget(m_registry.get<ReceiptPrinterBloc>().updateKitchenPrinterCategories(chosen, m_printer));
}

VDropMultiPromoCustomers::VDropMultiPromoCustomers(StoreRegistry &registry, std::shared_ptr<Promotion> promotion,
                                                   QWidget *parent)
    : VRecordMultiSelect(registry, QStringLiteral("All customers"), QStringLiteral("Search customers..."), parent)
    , m_promotion(std::move(promotion)) {
    setObjectName(QStringLiteral("dropMultiPromoCustomers"));
    reset();
}

void VDropMultiPromoCustomers::setPromotion(std::shared_ptr<Promotion> promotion) {
    if (promotion == m_promotion)
        return;
    m_promotion = std::move(promotion);
    reset();
}

std::vector<std::pair<QString, QString>> VDropMultiPromoCustomers::listed() const {
    std::vector<std::pair<QString, QString>> rows;
    // Rows may be skipped here because the write-back uses the guids, not the positions in the
    // box. A record with no type at all counts as a customer, and a deletion time that is present
    // but invalid does not count as deleted.
    for (const auto &record : m_registry.get<CommunityBloc>().communityBox().values()) {
        // Live customers only: suppliers and soft-deleted records are never offered.
        if (!record || (record->deletedAt && record->deletedAt->isValid()) ||
            record->type.value_or(QString()) == QLatin1String("1"))
            continue;
        rows.emplace_back(record->name.value_or(QStringLiteral("Unknown Community")),
                          record_choosers_detail::guidOf(record->guid));
    }
    return rows;
}

QStringList VDropMultiPromoCustomers::storedGuids() const {
    return m_promotion ? m_promotion->internalLinks.value_or(QStringList()) : QStringList();
}

// The guids are the whole new selection, not a difference from the old one. The row positions are
// ignored, as they refer to the filtered list.
void VDropMultiPromoCustomers::writeBack(const QStringList &guids, const std::vector<int> &) {
    if (m_promotion)
        fireAndForget(m_registry.get<PromotionBloc>().updatePromotionCustomers(m_promotion, guids));
}

VDropMultiPromoSites::VDropMultiPromoSites(StoreRegistry &registry, std::shared_ptr<Promotion> promotion,
                                           QWidget *parent)
    : VRecordMultiSelect(registry, QStringLiteral("All sites"), QStringLiteral("Search sites..."), parent)
    , m_promotion(std::move(promotion)) {
    setObjectName(QStringLiteral("dropMultiPromoSites"));
    reset();
}

void VDropMultiPromoSites::setPromotion(std::shared_ptr<Promotion> promotion) {
    if (promotion == m_promotion)
        return;
    m_promotion = std::move(promotion);
    reset();
}

// Null sites get no row, which is harmless to the write-back because it goes by guid.
std::vector<std::pair<QString, QString>> VDropMultiPromoSites::listed() const {
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &site : m_registry.get<SiteBloc>().siteBox().values())
        if (site)
            rows.emplace_back(site->name.value_or(QStringLiteral("Unknown Site")),
                              record_choosers_detail::guidOf(site->guid));
    return rows;
}

QStringList VDropMultiPromoSites::storedGuids() const {
    return m_promotion ? m_promotion->sguids.value_or(QStringList()) : QStringList();
}

void VDropMultiPromoSites::writeBack(const QStringList &guids, const std::vector<int> &) {
    if (m_promotion)
        fireAndForget(m_registry.get<PromotionBloc>().updatePromotionSites(m_promotion, guids));
}

// --- category chip ------------------------------------------------------------------------------

namespace chooser_entries {

// Null categories are left out. Each entry carries the raw name, empty when missing, as well as
// the title shown in its row, where "Categories" stands in for an empty name.
DropdownItems chipCategories(const std::vector<std::shared_ptr<VCategory>> &categories) {
    DropdownItems entries;
    for (const auto &category : categories) {
        if (!category)
            continue;
        const QString name = category->name.value_or(QString());
        PickerRow row;
        row.kind = PickerRow::Kind::swatch;
        row.title = name.isEmpty() ? QStringLiteral("Categories") : name;
        row.tileColor = categoryColorFromCategory(*category);
        entries.push_back({name, category->guid, row.title, QVariant::fromValue(row)});
    }
    // The comparison is by character code, not by language rules: "Zebra" comes before "apple", as
    // Z is 0x5A and a is 0x61. The stable sort keeps categories with equal labels in the order
    // they were loaded.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SearchableDropdownMenuItem &a, const SearchableDropdownMenuItem &b) {
                         return a.label < b.label;
                     });
    return entries;
}

// The joining space is added unconditionally and trimmed off when a part is missing: "Ann" without
// a surname gives "Ann", and a user with neither part gives an empty text.
QString userFullName(const User &user) {
    const QString name = user.fname.value_or(QString()) + QLatin1Char(' ') + user.sname.value_or(QString());
    return name.trimmed();
}

// A missing part is skipped rather than replaced: "ann" and "lee" give "AL", "lee" alone gives
// "L".
QString userInitials(const User &user) {
    QString initials;
    const QString first = user.fname.value_or(QString());
    const QString last = user.sname.value_or(QString());
    if (!first.isEmpty())
        initials += first.left(1).toUpper();
    if (!last.isEmpty())
        initials += last.left(1).toUpper();
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

} // namespace chooser_entries

VDropdownChipCategories::VDropdownChipCategories(const QString &label, RecordLoader<VCategory> loadItems,
                                                 ChangeCallback onChanged, bool selected, QWidget *parent)
    : QWidget(parent)
    , m_dropdown(new SearchableDropdown(SearchableDropdownSettings::of(SearchableDropdownVariant::chip),
                                        [loadItems = std::move(loadItems)]() {
                                            return record_choosers_detail::chipEntries(loadItems);
                                        },
                                        this)) {
    setObjectName(QStringLiteral("dropdownChipCategories"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_dropdown);
    m_dropdown->setChipTitle(label);
    m_dropdown->setChipActive(selected);
    // Matches the PickerRow that chipCategories() puts into each entry; the two have to stay in
    // step.
    m_dropdown->setItemDelegateFactory([](QObject *parent) { return new PickerRowDelegate(parent); });
    // A change that carries no value is not passed on, because the callback takes a plain guid.
    m_dropdown->setOnChanged([onChanged = std::move(onChanged)](const std::optional<QString> &value) {
        if (onChanged && value)
            onChanged(*value);
    });
}

// --- plain dropdowns ----------------------------------------------------------------------------

VDropdownPlain::VDropdownPlain(const QString &selected, std::vector<Item> items,
                               std::function<void(const QString &)> onChanged, QWidget *parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("dropdownPlain"));
    setStyleSheet(record_choosers_detail::plainStyle());
    setFixedHeight(40);
    for (const Item &item : items)
        addItem(item.label, item.value);
    // Needed even when the value is unknown: Qt makes the first item added to an empty combo box
    // current, while findData() gives -1 here, which shows no choice.
    setCurrentIndex(findData(selected));
    // activated comes only from the user's own choice, so the setCurrentIndex() above does not
    // call back. It also comes when the user picks the current item again.
    connect(this, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
        if (onChanged && index >= 0)
            onChanged(itemData(index).toString());
    });
}

void VDropdownPlain::paintEvent(QPaintEvent *event) {
    // The base class paints the field first; the arrow would be covered in the other order.
    QComboBox::paintEvent(event);
    record_choosers_detail::paintPlainArrow(this);
}

VDropdownPlainUsers::VDropdownPlainUsers(std::shared_ptr<User> selected, std::vector<std::shared_ptr<User>> users,
                                         std::function<void(std::shared_ptr<User>)> onChanged, QWidget *parent)
    : QComboBox(parent)
    , m_users(std::move(users)) {
    setObjectName(QStringLiteral("dropdownPlainUsers"));
    setStyleSheet(record_choosers_detail::plainStyle());
    setFixedHeight(40);
    setIconSize(QSize(record_choosers_detail::kAvatar, record_choosers_detail::kAvatar));
    const QFontMetrics metrics(font());
    // Row i must stay user i, since the avatars and the callback index m_users by row, so a null
    // user gets an empty row. The text is cut to 170 pixels, and the full name is kept as the
    // item's data.
    for (const auto &user : m_users) {
        const QString name = user ? chooser_entries::userFullName(*user) : QString();
        addItem(metrics.elidedText(name, Qt::ElideRight, 170), name);
    }
    refreshAvatars();
    // Found by pointer, so another object for the same user does not match and the box shows no
    // choice.
    const auto found = std::find(m_users.begin(), m_users.end(), selected);
    setCurrentIndex(found == m_users.end() ? -1 : int(found - m_users.begin()));
    // The signal names one address, but all rows are gone through again: several users may share a
    // picture, and asking for one already loaded just copies it.
    connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, this, [this] { refreshAvatars(); });
    connect(this, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
        if (onChanged && index >= 0 && index < int(m_users.size()))
            onChanged(m_users[size_t(index)]);
    });
}

void VDropdownPlainUsers::paintEvent(QPaintEvent *event) {
    QComboBox::paintEvent(event);
    record_choosers_detail::paintPlainArrow(this);
}

QPixmap VDropdownPlainUsers::avatarOf(int index) const {
    return itemIcon(index).pixmap(iconSize());
}

// Gives each user the best avatar available now. The first pass also starts the loads, and later
// passes replace the initials of those that have arrived; a failed picture keeps its initials.
void VDropdownPlainUsers::refreshAvatars() {
    using namespace record_choosers_detail;
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < int(m_users.size()); ++i) {
        const auto &user = m_users[size_t(i)];
        if (!user)
            continue;
        const QString address = user->imagePath.value_or(QString());
        QImage image;
        // The address check comes first, so an empty or non-web address never reaches the cache.
        const bool ready = isWebImageAddress(address) &&
                           PickerImageCache::shared().request(address, &image) == PickerImageCache::State::ready;
        setItemIcon(i, QIcon(ready ? pictureAvatar(image, dpr) : initialsAvatar(chooser_entries::userInitials(*user), dpr)));
    }
}

} // namespace vantro
