/*
 * Builds the inventory home: which sections the sidebar shows, and the widget for the section that
 * is open. Each section has a view number and a chosen record in the shared home state;
 * buildContent turns the two into a screen name and has the screen built by that name with
 * callbacks. The callbacks change the view or the record first and rebuild afterwards, so the next
 * build reads the new state. Stock takes have their own path, because permission and a count in
 * progress also decide what appears.
 */
#include "inventory/inventory_screen.h"

#include "blocs/local_config_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/icons.h"
#include "components/v_button.h"
#include "components/v_sidebar_frame.h"
#include "db/box_object.h"
#include "models/stocktake.h"
#include "platform/log.h"
#include "shell/hosted_screens.h"
#include "shell/permissions.h"
#include "shell/tab_entries.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vantro {

namespace inventory_screen_detail {

constexpr char kAllowProducts[] = "Allow Products";
constexpr char kAllowStockTakes[] = "Allow Stock Takes";

using SectionText = SectionHome::SectionText;

// In the sidebar's order.
constexpr SectionText kSections[] = {
    {InventoryScreen::products, "Products", "Add and manage products", "inventoryProducts"},
    {InventoryScreen::categories, "Categories", "Add and manage categories", "inventoryCategories"},
    {InventoryScreen::brands, "Brands", "Add and manage brands", "inventoryBrands"},
    {InventoryScreen::attributes, "Attributes", "Add and manage variant attributes", "inventoryAttributes"},
    {InventoryScreen::promotions, "Promotions", "Run and manage promotions", "inventoryPromotions"},
    {InventoryScreen::stockTake, "Stock Take", "Count and keep track of stock", "inventoryStockTake"},
};

// Status 0 marks a count in progress; the search stops at the first one and skips null entries.
bool anyStockTakeInProgress(StoreRegistry &registry) {
    for (const auto &stockTake : registry.get<StockTakeBloc>().stockTakeBox().values())
        if (stockTake && stockTake->status == 0)
            return true;
    return false;
}

// What the Stock Take section shows to a user who may not count: a notice, and the menu button of
// narrow windows.
class NotAuthorisedPanel final : public QWidget {
public:
    explicit NotAuthorisedPanel(std::function<void()> onToggleSidebar) {
        setObjectName(QStringLiteral("inventoryNotAuthorised"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        m_menu = new VBackIcon(std::move(onToggleSidebar), this);
        m_menu->setObjectName(QStringLiteral("inventoryNotAuthorisedMenu"));
        m_menu->setIconName(icons::menu);
        layout->addWidget(m_menu, 0, Qt::AlignLeft | Qt::AlignTop);
        // The spare height is split 1 to 2 around the text: with 300 pixels left over, 100 go
        // above it and 200 below.
        layout->addStretch(1);
        auto *text = new QLabel(QStringLiteral("Not authorised to count stock takes."), this);
        text->setObjectName(QStringLiteral("inventoryNotAuthorisedText"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        QFont font = text->font();
        font.setPixelSize(16);
        font.setWeight(QFont::Medium);
        text->setFont(font);
        layout->addWidget(text);
        layout->addStretch(2);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The width of the whole window decides, not the panel's own, and at exactly kWideWidth
        // the button still shows.
        m_menu->setVisible(window()->width() <= VSidebarFrame::kWideWidth);
    }

private:
    // Owned by the panel as its Qt parent.
    VBackIcon *m_menu = nullptr;
};

} // namespace inventory_screen_detail

namespace isd = inventory_screen_detail;

InventoryScreen::InventoryScreen(const ScreenContext &context, std::shared_ptr<SectionHomeState> state,
                                 QWidget *parent)
    : SectionHome(QStringLiteral("inventory"), kSectionCount, std::move(state), parent)
    , m_context(context) {
    setObjectName(QStringLiteral("InventoryScreen"));
    // The parameter has the method's name and has already been moved from, so the state must be
    // reached through this->.
    SectionHomeState &home = this->state();
    // The opening section is chosen once for each shared state; a later screen given the same
    // state keeps the section and views it finds there.
    if (!home.started) {
        home.started = true;
        home.selected = checkPermission(m_context.registry, QString::fromLatin1(isd::kAllowProducts))
                            ? products
                            : categories;
        // Only the status counts here: a stock take in progress is taken up whoever signed in.
        if (isd::anyStockTakeInProgress(m_context.registry)) {
            // Replaces the choice made just above, and view 1 opens the count rather than the
            // list.
            home.selected = stockTake;
            setView(stockTake, 1);
        }
    }
    connect(&m_context.registry.get<LocalConfigBloc>(), &Bloc::changed, this, [this] { rebuild(); });
    rebuild();
}

InventoryScreen::~InventoryScreen() = default;

QString InventoryScreen::sectionTitle(int section) {
    return titleIn(isd::kSections, section);
}

// Null when no stock take is chosen or the record held is of another class.
std::shared_ptr<StockTake> InventoryScreen::selectedStockTake() const {
    return std::dynamic_pointer_cast<StockTake>(recordOf(stockTake));
}

bool InventoryScreen::mayCountStockTakes() const {
    return checkPermission(m_context.registry, QString::fromLatin1(isd::kAllowStockTakes));
}

std::vector<SectionHome::SectionEntry> InventoryScreen::sections() {
    StoreRegistry &registry = m_context.registry;
    const bool online = tillIsOnline(registry);
    std::vector<SectionEntry> entries;
    for (const isd::SectionText &text : isd::kSections) {
        SectionEntry entry = entryOf(text, QStringLiteral("inventoryItem"));
        switch (text.index) {
        case products:
            // Unlike the stock take check, this one is also handed a callback that rebuilds the
            // home.
            entry.shown = checkPermissionUpdateLive(registry, QString::fromLatin1(isd::kAllowProducts), this,
                                                    [this] { rebuild(); });
            break;
        case promotions:
            entry.shown = online;
            break;
        case stockTake:
            entry.shown = online && mayCountStockTakes();
            break;
        // Categories, brands and attributes keep the shown value that entryOf gave them.
        default:
            break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void InventoryScreen::beforeRebuild() {
    checkForInProgressStocktake();
}

// Sets the view both ways: 1 while some stock take has status 0, otherwise 0. The chosen record is
// left alone, and since buildStockTakeContent tests it first, an open detail stays open.
void InventoryScreen::checkForInProgressStocktake() {
    setView(stockTake, isd::anyStockTakeInProgress(m_context.registry) ? 1 : 0);
}

// Tells apart the two forms of the stock take section, by the same permission that makes
// buildStockTakeContent choose between the notice and the real screens.
int InventoryScreen::contentVariant(int section) {
    return section == stockTake && mayCountStockTakes() ? 1 : 0;
}

// Never returns null: without a builder, a label bearing the screen's name stands in, as both its
// text and its object name. The label has no parent yet, so the caller must take it over.
QWidget *InventoryScreen::hosted(const QString &name, const HostedScreenArgs &args) {
    QWidget *screen = buildHostedScreen(m_context, name, args);
    if (!screen) {
        // Only a root that registered no builder gets here (a test of the home alone).
        debugLog(QStringLiteral("InventoryScreen: no screen is registered as ") + name);
        auto *missing = new QLabel(name);
        missing->setObjectName(name);
        missing->setAlignment(Qt::AlignCenter);
        return missing;
    }
    return screen;
}

QWidget *InventoryScreen::buildContent(int section) {
    namespace names = inventory_screens;
    if (section == stockTake)
        return buildStockTakeContent();
    HostedScreenArgs args;
    args.onToggleSidebar = [this] { toggleSidebar(); };
    // Every editor but the category editor (for which none is a new category) needs its record.
    const bool editor = viewOf(section) == 1 && (recordOf(section) || section == categories);
    if (editor) {
        args.record = recordOf(section);
        args.onBack = [this, section] { onBack(section); };
    } else {
        // The section is captured by value because the callback runs after this function has
        // returned.
        args.onSelect = [this, section](const std::shared_ptr<db::BoxObject> &record) {
            onSelect(section, record);
        };
    }
    const bool list = !editor;
    switch (section) {
    case products:
        return hosted(list ? names::products : names::productEditor, args);
    case categories:
        return hosted(list ? names::categories : names::categoryEditor, args);
    case brands:
        return hosted(list ? names::brands : names::brandEditor, args);
    case promotions:
        return hosted(list ? names::promotions : names::promotionEditor, args);
    default:
        return hosted(list ? names::attributes : names::attributeEditor, args);
    }
}

// The order of the tests matters: permission first, then a chosen record, then the count view, and
// the list when none applies.
QWidget *InventoryScreen::buildStockTakeContent() {
    namespace names = inventory_screens;
    const auto toggle = [this] { toggleSidebar(); };
    // Counting, discarding and completing overwrite the till's stock: only for those who may.
    if (!mayCountStockTakes())
        return new isd::NotAuthorisedPanel(toggle);
    HostedScreenArgs args;
    args.onToggleSidebar = toggle;
    if (const auto chosen = recordOf(stockTake)) {
        args.record = chosen;
        // Both must be cleared: a record left behind would open the detail again, and view 1 would
        // lead to the count.
        args.onBack = [this] {
            setRecord(stockTake, nullptr);
            setView(stockTake, 0);
            rebuild();
        };
        return hosted(names::stockTakeDetail, args);
    }
    if (viewOf(stockTake) == 1) {
        args.onBack = [this] {
            setView(stockTake, 0);
            rebuild();
        };
        // The view stays 1 here, but the detail opens all the same because the record is tested
        // first.
        args.onSelect = [this](const std::shared_ptr<db::BoxObject> &completed) {
            setRecord(stockTake, completed);
            rebuild();
        };
        return hosted(names::stockTakeCount, args);
    }
    // Only the view changes; no stock take is created here.
    args.onStartCount = [this] {
        setView(stockTake, 1);
        rebuild();
    };
    args.onSelect = [this](const std::shared_ptr<db::BoxObject> &record) { onStockTakeChosen(record); };
    return hosted(names::stockTakes, args);
}

void InventoryScreen::onStockTakeChosen(const std::shared_ptr<db::BoxObject> &record) {
    const auto chosen = std::dynamic_pointer_cast<StockTake>(record);
    if (!chosen)
        return;
    // A stock take with status 2 becomes 0, the value anyStockTakeInProgress looks for, and the
    // count opens without a chosen record, which would bring up the detail instead. With another
    // status, such as 1, it becomes the chosen record and its detail opens.
    if (chosen->status == 2) {
        // A paused count goes on where it stopped; the back end hears of it when it is completed.
        chosen->status = 0;
        try {
            // A failed save is logged and does not stop the switch to the count view.
            chosen->save();
        } catch (const std::exception &error) {
            debugLog(QStringLiteral("Error resuming stocktake: ") + QString::fromUtf8(error.what()));
        }
        setView(stockTake, 1);
    } else {
        setRecord(stockTake, chosen);
    }
    rebuild();
}

} // namespace vantro
