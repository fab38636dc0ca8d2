/*
 * Lets the user pick one of three product types from cards and shows the matching editor panel
 * underneath. A tap runs through the card's callback to selectTab, which writes the type into the
 * shared product record, announces it through the product store and refreshes. Store changes also
 * request a refresh, which sets the cards' state, lays them out and lastly rebuilds the panel if
 * the tab or type it was made for has changed. Window resizes reach only the card layout, through
 * an event filter.
 */
#include "products/product_type_tabs.h"

#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "manage/manage_label.h"
#include "models/product.h"
#include "platform/durations.h"
#include "products/attribute_selector.h"
#include "products/composite_editor.h"
#include "products/panel_parts.h"
#include "products/standard_editor.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVariantAnimation>

namespace vantro {

namespace product_type_tabs_detail {

// The cards stand in a row in windows wider than this.
constexpr int kRowAbove = 767;
constexpr int kCardGap = 10;
constexpr int kPanelGap = 30;

struct TabText {
    const char *title;
    const char *subtitle;
    const char *icon;
};

// The position is the tab number that tabForType and typeForTab use, so reordering the entries
// means changing both mappings. An added entry also needs the constructor's loop, which stops at
// 3.
const TabText kTabs[] = {
    {"Standard", "Single item that has its own SKU and inventory", "productStandard"},
    {"Product with Variants", "Multiple variants of a product, each with its own SKU and inventory",
     "variants"},
    {"Composite Product",
     "Single item that is made up of 2 or more products, with its own SKU but the inventory levels of the "
     "products within it",
     "composite"},
};

// One selectable card: its icon, title and subtitle on a rounded, bordered fill.
class TypeCard : public QWidget {
public:
    TypeCard(int index, std::function<void(int)> onTap, QWidget *parent)
        : QWidget(parent)
        , m_index(index)
        , m_onTap(std::move(onTap)) {
        const TabText &text = kTabs[index];
        setObjectName(QStringLiteral("productTypeCard%1").arg(index));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(0);
        m_icon = new QLabel(this);
        m_icon->setAlignment(Qt::AlignCenter);
        column->addWidget(m_icon);
        column->addSpacing(15);
        m_title = manageLabel(QString::fromLatin1(text.title), 14, QFont::DemiBold, this);
        m_title->setObjectName(QStringLiteral("productTypeTitle"));
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setWordWrap(true);
        column->addWidget(m_title);
        column->addSpacing(5);
        m_subtitle = manageLabel(QString::fromLatin1(text.subtitle), 12, QFont::Normal, this);
        m_subtitle->setObjectName(QStringLiteral("productTypeSubtitle"));
        m_subtitle->setAlignment(Qt::AlignCenter);
        m_subtitle->setWordWrap(true);
        column->addWidget(m_subtitle);
        column->addStretch(1);
        setSelected(false);
    }

    // The colour is baked into the icon's pixmap and the label palettes, so each call makes them
    // again from the current theme; border and fill follow through update().
    void setSelected(bool selected) {
        m_selected = selected;
        const Theme &theme = ThemeService::current();
        const QColor title = selected ? theme.primary : withOpacity(theme.onPrimary, 0.7);
        const QColor subtitle = selected ? theme.primary : theme.mutedText;
        for (const auto &[label, colour] : {std::pair{m_title, title}, std::pair{m_subtitle, subtitle}}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
        m_icon->setPixmap(
            iconPixmap(QString::fromLatin1(kTabs[m_index].icon), title, 28, devicePixelRatioF()));
        update();
    }
    bool isSelected() const { return m_selected; }
    void setTappable(bool tappable) { m_tappable = tappable; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = ThemeService::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2 px pen is centred on the outline, so half of it falls outside. Pulling the box in
        // by 1 keeps it whole: on a card 200 wide the box runs from 1 to 199 and the stroke covers
        // 0 to 200.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(m_selected ? withOpacity(theme.primary, 0.5) : QColor(Qt::transparent), 2));
        painter.setBrush(m_selected ? withOpacity(theme.primary, 0.1) : withOpacity(QColor(kGrey), 0.1));
        painter.drawRoundedRect(box, 11, 11);
    }
    // Accepting the press makes the card the receiver of the matching release; an ignored press
    // would pass to the parent and no tap would follow.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap(m_index);
    }

private:
    int m_index;
    std::function<void(int)> m_onTap;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    bool m_selected = false;
    bool m_tappable = true;
};

int panelHeight(QWidget *panel, int width) {
    if (!panel)
        return 0;
    return panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
}

} // namespace product_type_tabs_detail

// m_product must stay declared before m_selectedTab, because the initialiser reads the type from
// the member once the parameter has been moved from. The product must not be null.
ProductTypeTabs::ProductTypeTabs(const ScreenContext &context, std::shared_ptr<Product> product,
                                 QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product))
    , m_selectedTab(tabForType(m_product->type)) {
    namespace detail = product_type_tabs_detail;
    setObjectName(QStringLiteral("ProductTypeTabs"));
    m_redraw = new CoalescedRedraw(this, [this] { refresh(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(detail::kPanelGap);
    m_cardsHost = new QWidget(this);
    m_cardsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_cardsHost);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(detail::kCardGap);
    for (int index = 0; index < 3; ++index) {
        auto *card = new detail::TypeCard(
            index,
            [this](int tapped) {
                // Asked again at the tap, because the card's tappable flag is only as recent as
                // the last refresh.
                if (isNew())
                    selectTab(tapped);
            },
            m_cardsHost);
        m_cardsLayout->addWidget(card, 1);
        m_cards.push_back(card);
    }
    layout->addWidget(m_cardsHost);
    m_panelHost = new QWidget(this);
    m_panelHost->setObjectName(QStringLiteral("productTypePanel"));
    m_panelLayout = new QGridLayout(m_panelHost);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelHost);
    layout->addStretch(1);
    // The signal covers the whole store, so changes to other products arrive here too. showPanel
    // leaves a matching panel alone, so these refreshes do not replace an editor in use.
    connect(&m_context.registry.get<ProductBloc>(), &Bloc::changed, m_redraw, &CoalescedRedraw::request);
    refresh();
}

ProductTypeTabs::~ProductTypeTabs() = default;

int ProductTypeTabs::tabForType(const std::optional<qint64> &type) {
    switch (type.value_or(kStandardProduct)) {
    case kVariantParent:
        return 1;
    case kCompositeProduct:
        return 2;
    default:
        return 0;
    }
}

qint64 ProductTypeTabs::typeForTab(int index) {
    switch (index) {
    case 1:
        return kVariantParent;
    case 2:
        return kCompositeProduct;
    default:
        return kStandardProduct;
    }
}

// Being unsynced is not enough: a product with a createdAt keeps its type fixed even while
// isSynced is false.
bool ProductTypeTabs::isNew() const {
    return !m_product->isSynced && !m_product->createdAt;
}

// Expects an index from 0 to 2 and does not check isNew() itself; the cards' callback does, and
// another caller must too. The type is written, and saved if the record is in its box, before the
// signal, so listeners find the new type in the record.
void ProductTypeTabs::selectTab(int index) {
    m_selectedTab = index;
    m_product->type = typeForTab(index);
    if (m_product->isInBox())
        m_product->save();
    // The editor around the tabs and every listening screen follow the new type.
    Q_EMIT m_context.registry.get<ProductBloc>().changed();
    refresh();
}

std::vector<QWidget *> ProductTypeTabs::shownCards() const {
    // isHidden() reflects the explicit setVisible, so the answer holds even before the window is
    // shown, when isVisible() would be false for every card.
    std::vector<QWidget *> shown;
    for (QWidget *card : m_cards)
        if (!card->isHidden())
            shown.push_back(card);
    return shown;
}

QWidget *ProductTypeTabs::card(int index) const {
    return index >= 0 && index < int(m_cards.size()) ? m_cards[size_t(index)] : nullptr;
}

bool ProductTypeTabs::cardsInARow() const {
    return m_cardsLayout->direction() == QBoxLayout::LeftToRight;
}

// Visibility has to be settled before placeCards, which measures only the cards that are not
// hidden.
void ProductTypeTabs::refresh() {
    namespace detail = product_type_tabs_detail;
    const bool choosing = isNew();
    for (int index = 0; index < int(m_cards.size()); ++index) {
        auto *card = static_cast<detail::TypeCard *>(m_cards[size_t(index)]);
        card->setSelected(index == m_selectedTab);
        card->setTappable(choosing);
        card->setVisible(choosing || index == m_selectedTab);
    }
    placeCards();
    showPanel();
}

void ProductTypeTabs::placeCards() {
    namespace detail = product_type_tabs_detail;
    const QWidget *win = window();
    const int windowWidth = win && win != this ? win->width() : width();
    const bool row = windowWidth > detail::kRowAbove;
    m_cardsLayout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // One under another, all as tall as the tallest.
    int tallest = 0;
    // Before its first layout the host can be very narrow; the floor of 200 keeps the wrapped
    // texts from being measured as far too tall.
    const int cardWidth = std::max(m_cardsHost->width(), 200);
    for (QWidget *card : m_cards) {
        card->setMinimumHeight(0);
        if (!row && !card->isHidden())
            tallest = std::max(tallest, card->heightForWidth(cardWidth));
    }
    // Stacked cards needing 110, 130 and 170 all get a minimum of 170. In a row the layout already
    // stretches them to one height, so the minimum goes back to 0.
    for (QWidget *card : m_cards)
        card->setMinimumHeight(row ? 0 : tallest);
}

// Each editor works on the same record and is owned by m_panelHost. An unknown type gives null,
// which showPanel accepts.
QWidget *ProductTypeTabs::makePanel(qint64 type) {
    switch (type) {
    case kStandardProduct:
        return new StandardEditor(m_context, m_product, m_panelHost);
    case kVariantParent:
        return new AttributeSelector(m_context, m_product, m_panelHost);
    case kCompositeProduct:
        return new CompositeEditor(m_context, m_product, m_panelHost);
    default:
        return nullptr;
    }
}

// Tab and type are both compared. A type going from none to 1 keeps tab 0 but still gets a fresh
// panel, swapped in without animation because the tab is the same.
void ProductTypeTabs::showPanel() {
    const std::optional<qint64> type = m_product->type;
    if (m_panelMade && m_panelTab == m_selectedTab && m_panelType == type)
        return;
    const bool animate = m_panelMade && m_panelTab != m_selectedTab && isVisible();
    m_panelMade = true;
    m_panelTab = m_selectedTab;
    m_panelType = type;
    QWidget *old = m_panel;
    m_panel = makePanel(type.value_or(kStandardProduct));
    if (m_panel)
        m_panelLayout->addWidget(m_panel, 0, 0, Qt::AlignTop);
    if (!animate) {
        delete old;
        return;
    }
    // The new panel fades in while the space grows or shrinks to it; the old one fades out.
    const int duration = scaledMs(durations().productPanelFadeMs);
    auto *group = new QParallelAnimationGroup(this);
    const int from = old ? old->height() : 0;
    const int to = product_type_tabs_detail::panelHeight(m_panel, m_panelHost->width());
    auto *size = new QVariantAnimation(group);
    size->setStartValue(from);
    size->setEndValue(std::max(to, 0));
    size->setDuration(duration);
    // Only the cap on the host's height moves, say from 300 to 120, while both panels lie over
    // each other in the same grid cell.
    connect(size, &QVariantAnimation::valueChanged, m_panelHost,
            [host = m_panelHost](const QVariant &value) { host->setMaximumHeight(value.toInt()); });
    group->addAnimation(size);
    const auto fade = [&](QWidget *panel, qreal start, qreal end) {
        if (!panel)
            return;
        auto *effect = new QGraphicsOpacityEffect(panel);
        effect->setOpacity(start);
        panel->setGraphicsEffect(effect);
        auto *opacity = new QPropertyAnimation(effect, "opacity", group);
        opacity->setStartValue(start);
        opacity->setEndValue(end);
        opacity->setDuration(duration);
        group->addAnimation(opacity);
    };
    fade(m_panel, 0.0, 1.0);
    fade(old, 1.0, 0.0);
    // Either panel may be deleted before the fade ends, for instance by a further switch; the
    // guarded pointers then read null and the handler passes over them.
    QPointer<QWidget> oldPanel(old);
    QPointer<QWidget> newPanel(m_panel);
    connect(group, &QAbstractAnimation::finished, this, [this, oldPanel, newPanel] {
        delete oldPanel.data();
        if (newPanel)
            newPanel->setGraphicsEffect(nullptr);
        // With the cap left in place, the host would stay at the animation's end height and cut
        // off a panel that grows later.
        m_panelHost->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Passes the event on, so the window still handles its own resize. The window already has its new
// width when the event arrives, and placeCards reads it.
bool ProductTypeTabs::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        placeCards();
    return QWidget::eventFilter(watched, event);
}

// The tabs may be built before they are put into their window, or be moved to another one later;
// the filter moves along, so a window they have left no longer triggers the layout.
void ProductTypeTabs::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    placeCards();
}

} // namespace vantro
