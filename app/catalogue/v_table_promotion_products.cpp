/*
 * Edits the percentages of a promotion's rules, showing each one as a price and as a percentage
 * that follow one another. The rule record holds just the percentage; the price is worked out from
 * the product's sell price. Typing in either field goes through its handler, which changes the
 * record, rewrites the other field, saves and emits ruleEdited. Rows are matched to rules by
 * pointer and survive a rebuild, so typed text and focus stay while rules are added or removed. A
 * change between the narrow and the wide layout makes them all anew.
 */
#include "catalogue/v_table_promotion_products.h"

#include "blocs/bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/promotion_product_bloc.h"
#include "blocs/store_registry.h"
#include "components/picker_images.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/product.h"
#include "models/promotion_product.h"
#include "net/text_form.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace promotion_rules {

// A sell price of 20 at 15 percent gives 20 - 0.15 * 20 = 17. Without a percentage the full sell
// price stands, and without a sell price the result is 0.
double discountedPrice(std::optional<double> sell, std::optional<double> percent) {
    if (!sell)
        return 0;
    if (!percent)
        return *sell;
    return *sell - *percent / 100 * *sell;
}

// The way back from a price: 17 out of 20 gives 3 / 20 * 100 = 15. The negated test also catches a
// sell price that is not a number, and keeps zero out of the division. A price above the sell
// price would come out negative and is held at 0.
double discountPercentage(double sell, double price) {
    if (!(sell > 0))
        return 0;
    return std::clamp((sell - price) / sell * 100, 0.0, 100.0);
}

QString priceRefusal(std::optional<double> sell, double price) {
    if (!sell || !(*sell > 0) || std::llround(price * 100) <= std::llround(*sell * 100))
        return {};
    return QStringLiteral("Enter a discounted price from 0.00 to the sell price (") +
           QString::number(*sell, 'f', 2) + QStringLiteral(")");
}

std::optional<double> parseReal(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString priceText(std::optional<double> sell, std::optional<double> percent) {
    const double price = discountedPrice(sell, percent);
    // A price of zero is shown as empty text, so a rule at 100 percent, or one for a product
    // without a sell price, shows the placeholder.
    return price > 0 ? QString::number(price, 'f', 2) : QString();
}

} // namespace promotion_rules

namespace promotion_rules_table_detail {

constexpr int kRulePictureSide = 44;

QLabel *rulePicture(const Product *product, const PickerCatalog &catalog, QWidget *parent) {
    auto *picture = new QLabel(parent);
    picture->setObjectName(QStringLiteral("promotionRulePicture"));
    picture->setFixedSize(kRulePictureSide, kRulePictureSide);
    picture->setAlignment(Qt::AlignCenter);
    QImage image;
    // The web image is used only when the cache has it ready at this moment; in the other cases
    // the label falls back to initials on a coloured square, or to a plain grey one without a
    // product.
    if (product && product->imagePath && isWebImageAddress(*product->imagePath) &&
        PickerImageCache::shared().request(*product->imagePath, &image) == PickerImageCache::State::ready) {
        // Expanding makes the picture cover the whole square, and the fixed label size cuts off
        // the rest: 200 by 100 is scaled to 88 by 44 and loses its sides.
        picture->setPixmap(QPixmap::fromImage(image).scaled(picture->size(), Qt::KeepAspectRatioByExpanding,
                                                            Qt::SmoothTransformation));
        return picture;
    }
    picture->setText(product ? picker_entries::initialsOf(product->name) : QString());
    // A label does not paint its window colour by itself, so without this the fill below would not
    // show.
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    const QColor fill = product ? catalog.categoryColor(*product) : QColor::fromRgba(kGrey);
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::WindowText, inkOn(fill));
    picture->setPalette(palette);
    QFont font = picture->font();
    font.setBold(true);
    picture->setFont(font);
    return picture;
}

QLabel *ruleHeading(const QString &text, Qt::Alignment alignment, QWidget *parent) {
    QLabel *label = manageLabel(text, 13, QFont::DemiBold, parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace promotion_rules_table_detail

// One rule's widgets and the texts worked out for it. The field pointers refer to widgets that are
// cells or lie inside one, so the destructor clears them away through the cells alone.
struct VTablePromotionProducts::Row {
    std::shared_ptr<PromotionProduct> rule;
    std::shared_ptr<Product> product;
    // The rule's product guid, empty when it has none; the lookups and ruleEdited go by it.
    QString key;
    QString name;
    QString sell;
    // Set while one handler writes the other field, so that the text change this causes is not
    // taken for typing.
    bool updating = false;
    std::vector<QWidget *> cells;
    VTextFieldCurrency *price = nullptr;
    VTextFieldDiscount *percent = nullptr;
    VButtonIcon *remove = nullptr;
    std::vector<QMetaObject::Connection> listeners;

    // A row may go while its own remove button is being pressed.
    ~Row() {
        // The listeners hold a plain pointer to this row, while the widgets live on until the
        // event loop deletes them. Disconnecting first keeps a late text change from reaching a
        // row that is gone.
        for (const auto &listener : listeners)
            QObject::disconnect(listener);
        for (QWidget *cell : cells) {
            // Hidden at once, because the delayed deletion would otherwise leave the cell visible
            // until the event loop runs again.
            cell->hide();
            cell->deleteLater();
        }
    }
};

VTablePromotionProducts::VTablePromotionProducts(StoreRegistry &registry, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry) {
    setObjectName(QStringLiteral("promotionRulesTable"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(10);
}

VTablePromotionProducts::~VTablePromotionProducts() = default;

void VTablePromotionProducts::setRules(std::vector<std::shared_ptr<PromotionProduct>> rules) {
    // This compares pointers: the same records in the same order are no change, even when a
    // percentage in one of them differs, and the fields are left as they are.
    if (rules == m_rules)
        return;
    m_rules = std::move(rules);
    rebuild();
}

void VTablePromotionProducts::rebuild() {
    namespace detail = promotion_rules_table_detail;
    // Empties the grid without touching the rows: deleting a layout item leaves its widget alive,
    // so the cells can be placed again below. The headings are made anew each time and so are
    // deleted here.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *widget = item->widget();
            widget && widget->objectName() == QLatin1String("promotionRulesHeading"))
            delete widget;
        delete item;
    }
    const QStringList headings =
        m_narrow ? QStringList{QStringLiteral("Product"), QString()}
                 : QStringList{QStringLiteral("Product"), QStringLiteral("Discounted Price"),
                               QStringLiteral("Discount Percent")};
    for (int c = 0; c < headings.size(); ++c) {
        QLabel *heading = detail::ruleHeading(headings[c], c == 0 ? Qt::AlignLeft : Qt::AlignRight, this);
        heading->setObjectName(QStringLiteral("promotionRulesHeading"));
        m_grid->addWidget(heading, 0, c);
    }
    std::vector<std::unique_ptr<Row>> rows;
    rows.reserve(m_rules.size());
    std::optional<PickerCatalog> catalog; // taken once, when the first new row needs it
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const auto &rule = m_rules[i];
        // Entries already moved into the new list are null by now, hence the test before the
        // comparison.
        auto kept = std::find_if(m_rows.begin(), m_rows.end(), [&rule](const std::unique_ptr<Row> &row) {
            return row && row->rule == rule;
        });
        if (kept != m_rows.end()) {
            rows.push_back(std::move(*kept));
        } else {
            if (!catalog)
                catalog = PickerCatalog::fromStores(m_registry);
            rows.push_back(makeRow(rule, *catalog));
        }
        // Grid row 0 holds the headings, so the rule at index 0 goes into row 1.
        const Row &row = *rows.back();
        for (size_t c = 0; c < row.cells.size(); ++c)
            m_grid->addWidget(row.cells[c], int(i) + 1, int(c), c == 0 ? Qt::Alignment() : Qt::AlignRight);
    }
    m_rows = std::move(rows); // the rows of rules no longer shown go with their widgets
    // The grid remembers stretches from the previous layout, so all three are set: 2, 1, 1 when
    // wide and 2, 1, 0 when narrow.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c == 0 ? 2 : (c < headings.size() ? 1 : 0));
}

std::unique_ptr<VTablePromotionProducts::Row>
VTablePromotionProducts::makeRow(const std::shared_ptr<PromotionProduct> &rule, const PickerCatalog &catalog) {
    namespace detail = promotion_rules_table_detail;
    auto row = std::make_unique<Row>();
    row->rule = rule;
    row->key = rule->productGuid.value_or(QString());
    // The product may be missing from the store; the row is then shown as "Unknown Product" at
    // 0.00, and its rule can still be removed.
    row->product = m_registry.get<ProductBloc>().productByGuid(row->key);
    row->name = row->product ? catalog.listedName(*row->product) : QStringLiteral("Unknown Product");
    const std::optional<double> sell = row->product ? row->product->sell : std::nullopt;
    row->sell = sell ? QString::number(*sell, 'f', 2) : QStringLiteral("0.00");

    auto *product = new QWidget(this);
    product->setObjectName(QStringLiteral("promotionRuleProduct"));
    auto *productColumn = new QVBoxLayout(product);
    productColumn->setContentsMargins(0, 0, 0, 0);
    productColumn->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(detail::rulePicture(row->product.get(), catalog, product), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = manageLabel(row->name, 14, QFont::DemiBold, product);
    name->setObjectName(QStringLiteral("promotionRuleName"));
    name->setWordWrap(true);
    // Leaves room for two lines of the name, so that a long one does not stretch the row.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(name);
    QLabel *sellLine = manageLabel(QStringLiteral("Sell Price: ") + row->sell, 12, QFont::Normal, product);
    sellLine->setObjectName(QStringLiteral("promotionRuleSell"));
    QPalette palette = sellLine->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().secondaryText);
    sellLine->setPalette(palette);
    texts->addWidget(sellLine);
    line->addLayout(texts, 1);
    productColumn->addLayout(line);

    // The two fields and the button start without a parent; the layout branch further down gives
    // them one, which then owns them.
    row->price = new VTextFieldCurrency;
    row->price->setNumberKind(NumberKind::Money);
    row->price->setObjectName(QStringLiteral("promotionRulePrice"));
    row->price->setPlaceholderText(QStringLiteral("Enter..."));
    row->percent = new VTextFieldDiscount;
    row->percent->setNumberKind(NumberKind::Percent);
    row->percent->setObjectName(QStringLiteral("promotionRulePercent"));
    row->percent->setPlaceholderText(QStringLiteral("Enter..."));
    row->percent->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Both fields are filled before the listeners are connected, so showing a rule does not count
    // as editing it, which would stamp and save the record.
    row->price->setText(promotion_rules::priceText(sell, rule->discountPercentage));
    row->percent->setText(rule->discountPercentage ? textForm(*rule->discountPercentage) : QString());
    // The button's action keeps a copy of the key instead of the row, as the row may be destroyed
    // while the press is still being handled.
    const QString key = row->key;
    row->remove = new VButtonIcon(icons::close, [this, key] { removeRule(key); });
    row->remove->setObjectName(QStringLiteral("promotionRuleRemove"));
    row->remove->setForegroundColor(QColor::fromRgba(kStandardRed));

    // The pointer stays good when rebuild moves the owning unique_ptr to another list, since the
    // row itself does not move in memory.
    Row *raw = row.get();
    row->listeners.push_back(connect(row->percent, &QLineEdit::textChanged, this,
                                     [this, raw](const QString &text) { percentEdited(*raw, text); }));
    row->listeners.push_back(connect(row->price, &QLineEdit::textChanged, this,
                                     [this, raw](const QString &text) { priceEdited(*raw, text); }));

    row->cells.push_back(product);
    // Narrow rows have two cells, with both fields stacked under the product; wide rows have
    // three, with the remove button beside the percentage. rebuild sets its headings to match.
    if (m_narrow) {
        for (auto [caption, field] :
             {std::pair<QString, QWidget *>{QStringLiteral("Discounted Price *"), row->price},
              std::pair<QString, QWidget *>{QStringLiteral("Discount Percent *"), row->percent}}) {
            productColumn->addWidget(manageLabel(caption, 13, QFont::Medium, product));
            field->setParent(product);
            productColumn->addWidget(field);
        }
        row->remove->setParent(this);
        row->cells.push_back(row->remove);
    } else {
        row->price->setParent(this);
        row->price->setMinimumWidth(120);
        row->cells.push_back(row->price);
        auto *percentCell = new QWidget(this);
        auto *percentLine = new QHBoxLayout(percentCell);
        percentLine->setContentsMargins(0, 0, 0, 0);
        percentLine->setSpacing(6);
        row->percent->setParent(percentCell);
        row->percent->setMinimumWidth(120);
        percentLine->addWidget(row->percent, 1);
        row->remove->setParent(percentCell);
        percentLine->addWidget(row->remove);
        row->cells.push_back(percentCell);
    }
    // A widget added to a parent that is already on screen stays hidden until it is shown.
    for (QWidget *cell : row->cells)
        cell->show();
    return row;
}

void VTablePromotionProducts::percentEdited(Row &row, const QString &) {
    if (row.updating)
        return;
    // A percentage outside 0-100, or text that is no number, is refused at the field and leaves
    // the rule as it was.
    const std::optional<double> percent = row.percent->numberToStore(row.rule->discountPercentage);
    // An unchanged percentage ends here, so retyping the same number neither stamps the record nor
    // reports an edit.
    if (!percent || row.rule->discountPercentage == percent)
        return;
    row.rule->discountPercentage = *percent;
    row.rule->updatedAt = storeNow();
    // Without the guard the rounded price would come back as a percentage: 33.333 percent off 10
    // shows 6.67, which priceEdited would turn into 33.3 and store over the number typed.
    row.updating = true;
    row.price->setText(promotion_rules::priceText(row.product ? row.product->sell : std::nullopt, *percent));
    row.updating = false;
    // A rule that is not in the box is changed in memory only.
    if (row.rule->isInBox())
        row.rule->save();
    // Emitted last, so a listener finds the record, its change time and the other field already in
    // step.
    Q_EMIT ruleEdited(row.key);
}

void VTablePromotionProducts::priceEdited(Row &row, const QString &) {
    if (row.updating)
        return;
    // A refused price (no price, or one above the sell price, which no percentage gives) puts the
    // rule back at the percentage it had before the price was typed, and the field says why.
    const std::optional<double> sell = row.product ? row.product->sell : std::nullopt;
    const std::optional<double> stored =
        row.price->numberToStore(row.rule->discountPercentage, nullptr,
                                 [sell](double price) { return promotion_rules::priceRefusal(sell, price); });
    // Only a price the field takes becomes a percentage; otherwise (refused, or a sign that starts
    // a number) what came back is the rule's percentage as it stood.
    const bool isPrice = row.price->holdsTakenNumber();
    // Nothing is stored when the field gave no number, nor when a price was taken but the product
    // has no positive sell price to work out a percentage from.
    if (!stored || (isPrice && (!sell || !(*sell > 0))))
        return;
    // With a sell price of 20, a typed 17 becomes 15 percent. If the price was not taken, the
    // number is already a percentage and goes in unconverted.
    const double percent = isPrice ? promotion_rules::discountPercentage(*sell, *stored) : *stored;
    if (row.rule->discountPercentage == percent)
        return;
    row.rule->discountPercentage = percent;
    row.rule->updatedAt = storeNow();
    row.updating = true;
    // The field shows two decimals while the record keeps the full number: a price of 7 out of
    // 9.99 shows 29.93 for 29.929... percent. The guard keeps percentEdited from storing the
    // shortened one.
    row.percent->setText(QString::number(percent, 'f', 2));
    row.updating = false;
    if (row.rule->isInBox())
        row.rule->save();
    Q_EMIT ruleEdited(row.key);
}

QStringList VTablePromotionProducts::refusedFields() {
    QStringList refused;
    for (const auto &row : m_rows) {
        // The percentage is read again before the marks are looked at; the price field is judged
        // by the mark it already has.
        row->percent->readNumberForAction(nullptr);
        for (auto [field, caption] :
             {std::pair<VTextFieldBase *, const char *>{row->price, "Discounted Price"},
              std::pair<VTextFieldBase *, const char *>{row->percent, "Discount Percent"}})
            if (field->isMarkedRefused())
                refused.append(QString::fromLatin1(caption) + QStringLiteral(" of ") + row->name +
                               QStringLiteral(": ") + field->toolTip());
    }
    return refused;
}

void VTablePromotionProducts::removeRule(const QString &productGuid) {
    const Row *row = rowOf(productGuid);
    if (!row)
        return;
    // The rule and the store outlive the table: nothing below touches it.
    fireAndForget([](PromotionProductBloc &store, std::shared_ptr<PromotionProduct> rule) -> QCoro::Task<> {
        // The store and the rule are parameters, not captures: the coroutine keeps its parameters,
        // whereas the lambda object is gone at the end of the statement that starts it. A failure
        // of the first call is logged and does not stop the second. The row itself goes when
        // setRules brings a list without the rule.
        try {
            co_await store.deletePromotionProductTransporter(rule);
        } catch (...) {
            debugLog(QStringLiteral("Error deleting promotion product: ") +
                     errorText(std::current_exception()));
        }
        co_await store.deletePromotionProduct(rule);
    }(m_registry.get<PromotionProductBloc>(), row->rule));
}

// Returns the first row with that key, or null. The pointer must not be kept, because setRules or
// a change of layout may destroy the row; the same goes for the fields handed out below.
const VTablePromotionProducts::Row *VTablePromotionProducts::rowOf(const QString &productGuid) const {
    for (const auto &row : m_rows)
        if (row->key == productGuid)
            return row.get();
    return nullptr;
}

VTextFieldCurrency *VTablePromotionProducts::priceField(const QString &productGuid) const {
    const Row *row = rowOf(productGuid);
    return row ? row->price : nullptr;
}

VTextFieldDiscount *VTablePromotionProducts::percentField(const QString &productGuid) const {
    const Row *row = rowOf(productGuid);
    return row ? row->percent : nullptr;
}

QAbstractButton *VTablePromotionProducts::removeButton(const QString &productGuid) const {
    const Row *row = rowOf(productGuid);
    return row ? row->remove : nullptr;
}

// Gives the name as it was when the row was made; empty text means there is no row for the
// product.
QString VTablePromotionProducts::productName(const QString &productGuid) const {
    const Row *row = rowOf(productGuid);
    return row ? row->name : QString();
}

QString VTablePromotionProducts::sellText(const QString &productGuid) const {
    const Row *row = rowOf(productGuid);
    return row ? row->sell : QString();
}

void VTablePromotionProducts::applyWidth() {
    const QWidget *top = window();
    // The window's width decides, not the table's own, so panels beside the table do not change
    // its layout.
    const bool narrow = (top ? top->width() : width()) < kNarrowWidth;
    // Resizing on one side of the limit must not go further: remaking the rows fills the fields
    // from the records and loses focus and any refused text.
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    m_rows.clear(); // every row is made again in the other layout
    rebuild();
}

void VTablePromotionProducts::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// The table may have been made before it was put into its window, so the width is checked again
// once it is shown.
void VTablePromotionProducts::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
}

} // namespace vantro
