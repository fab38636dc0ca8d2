/*
 * Builds the dialog that starts a full or partial stocktake and shows it as a modal layer. The
 * chosen type, the two optional guids and the online flag are the shared state: taps and dropdowns
 * change them, and rebuild repaints the cards, the partial fields and the Start button from the
 * type and the flag. Pressing Start runs one coroutine that checks the connection, fetches,
 * validates and creates, in that order, then reports the start and closes. After each await it
 * checks that the screen still exists.
 */
#include "stocktake/stocktake_type_screen.h"

#include "blocs/brand_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "manage/manage_label.h"
#include "models/brand.h"
#include "models/v_category.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "stocktake/stocktake_common.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

// One of the two choices: a heading and a line on a card outlined in the primary colour while it
// is the chosen type, in grey otherwise. A tap anywhere on it runs its action.
class StocktakeTypeCard : public QFrame {
public:
    StocktakeTypeCard(const QString &name, const QString &heading, const QString &text,
                      std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap)) {
        // The name has to be set before setChosen runs, because the style sheet there selects the
        // card by it.
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(96);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(6);
        m_heading = manageLabel(heading, 15, QFont::DemiBold, this);
        m_heading->setObjectName(name + QStringLiteral("Heading"));
        column->addWidget(m_heading);
        m_text = new QLabel(text, this);
        m_text->setWordWrap(true);
        column->addWidget(m_text);
        column->addStretch();
    }

    // Selecting by object name keeps the outline off the labels: QLabel is itself a QFrame, so a
    // plain QFrame rule would draw a border around each of them too. HexArgb is needed for the
    // fill, as the default colour name drops the alpha and would turn the 8 % tint into the full
    // colour.
    void setChosen(bool chosen) {
        m_chosen = chosen;
        const QColor colour = chosen ? ThemeService::current().primary : QColor(kGrey);
        setStyleSheet(
            QStringLiteral("QFrame#%1 { border: 2px solid %2; border-radius: 12px; background: %3; }"
                           " QFrame#%1 QLabel { border: none; background: transparent; }")
                .arg(objectName(), colour.name(), withOpacity(colour, 0.08).name(QColor::HexArgb)));
        m_heading->setStyleSheet(
            QStringLiteral("color: %1;").arg(textTone(colour, ThemeService::current()).name()));
    }
    bool isChosen() const { return m_chosen; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release must still be inside the card, so a press that is dragged off before letting
        // go does not count as a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QLabel *m_heading = nullptr;
    QLabel *m_text = nullptr;
    bool m_chosen = false;
};

namespace stocktake_type_detail {

QLabel *fieldLabel(const QString &text, QWidget *parent) {
    return manageLabel(text, 13, QFont::DemiBold, parent);
}

// Keeps the records whose live is exactly "1", in their given order; null records and any other
// value are dropped.
template <class R> std::vector<std::shared_ptr<R>> liveOnly(const std::vector<std::shared_ptr<R>> &records) {
    std::vector<std::shared_ptr<R>> out;
    for (const auto &record : records)
        if (record && record->live == QLatin1String("1"))
            out.push_back(record);
    return out;
}

} // namespace stocktake_type_detail

StocktakeTypeScreen::StocktakeTypeScreen(const ScreenContext &context, std::function<void()> onStarted,
                                         std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onStarted(std::move(onStarted))
    , m_onClose(std::move(onClose))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    namespace detail = stocktake_type_detail;
    setObjectName(QStringLiteral("StocktakeTypeScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    auto *back = new VBackIcon(
        [this] {
            if (m_onClose)
                m_onClose();
        },
        this);
    back->setObjectName(QStringLiteral("stocktakeTypeBack"));
    titleRow->addWidget(back);
    auto *title = manageLabel(QStringLiteral("New Stock Take"), 20, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("stocktakeTypeTitle"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    column->addWidget(detail::fieldLabel(QStringLiteral("Type of Stock Take"), this));
    m_cards = new QWidget(this);
    // The cards are children of this widget but not yet in its grid; arrange places them at the
    // end of the constructor.
    new QGridLayout(m_cards);
    m_cards->layout()->setContentsMargins(0, 0, 0, 0);
    m_fullCard = new StocktakeTypeCard(
        QStringLiteral("stocktakeTypeFull"), QStringLiteral("Full Count"),
        QStringLiteral("Count and keep track of all your stock"), [this] { toggleStocktakeType(); }, m_cards);
    m_partialCard = new StocktakeTypeCard(
        QStringLiteral("stocktakeTypePartial"), QStringLiteral("Partial Count"),
        QStringLiteral("Only count stock from selected Categories or Brands"),
        [this] { toggleStocktakeType(); }, m_cards);
    column->addWidget(m_cards);

    // Only the live categories and brands are offered, as the stores hold them when the list opens.
    StoreRegistry &registry = context.registry;
    m_partialFields = new QWidget(this);
    auto *fields = new QVBoxLayout(m_partialFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);
    fields->addWidget(detail::fieldLabel(QStringLiteral("Choose a Category *"), m_partialFields));
    // The loader captures the registry itself, not the constructor's context argument, so it can
    // run long after the constructor has returned, as long as the registry lives. It reads the box
    // on each call, which is how later changes to the categories get into the list.
    auto *categories = new VDropdownCategories(
        QStringLiteral("Select..."),
        [&registry]() -> QCoro::Task<std::vector<std::shared_ptr<VCategory>>> {
            co_return stocktake_type_detail::liveOnly(registry.get<CategoryBloc>().categoryBox().values());
        },
        [this](const std::optional<QString> &guid) { chooseCategory(guid); }, m_partialFields);
    categories->setObjectName(QStringLiteral("stocktakeTypeCategory"));
    fields->addWidget(categories);
    fields->addWidget(detail::fieldLabel(QStringLiteral("Choose a Brand *"), m_partialFields));
    auto *brands = new VDropdownBrands(
        QStringLiteral("Select..."),
        [&registry]() -> QCoro::Task<std::vector<std::shared_ptr<Brand>>> {
            co_return stocktake_type_detail::liveOnly(registry.get<BrandBloc>().brandBox().values());
        },
        [this](const std::optional<QString> &guid) { chooseBrand(guid); }, m_partialFields);
    brands->setObjectName(QStringLiteral("stocktakeTypeBrand"));
    fields->addWidget(brands);
    column->addWidget(m_partialFields);
    column->addStretch();

    m_start = new VButtonPrimaryLarge(
        QStringLiteral("Start"), [this] { fireAndForget(start()); }, this);
    m_start->setObjectName(QStringLiteral("stocktakeTypeStart"));
    column->addWidget(m_start);
    // Both calls come last because they use the cards, the partial fields and the Start button,
    // which must all exist by then.
    rebuild();
    arrange();
}

StocktakeTypeScreen::~StocktakeTypeScreen() = default;

// Switching to the full count hides the category and brand but does not clear them, so they are
// still chosen on switching back.
void StocktakeTypeScreen::toggleStocktakeType() {
    m_type = m_type == kFullStockTake ? kPartialStockTake : kFullStockTake;
    rebuild();
}

// A full count needs no choice. For a partial one either guid is enough: a category with no brand
// passes, while both unset fails.
bool StocktakeTypeScreen::validateForm() const {
    if (m_type != kPartialStockTake)
        return true;
    return (m_brandGuid && !m_brandGuid->isEmpty()) || (m_categoryGuid && !m_categoryGuid->isEmpty());
}

// No value means the choice was cleared and is stored as such. An empty guid is refused with a
// toast, and the earlier choice stays.
void StocktakeTypeScreen::chooseCategory(const std::optional<QString> &guid) {
    if (guid && guid->isEmpty()) {
        VToastError::showToast(m_context.toasts, QStringLiteral("Cannot find selected category"),
                               QStringLiteral("An unexpected error occurred"));
        return;
    }
    m_categoryGuid = guid;
}

void StocktakeTypeScreen::chooseBrand(const std::optional<QString> &guid) {
    if (guid && guid->isEmpty()) {
        VToastError::showToast(m_context.toasts, QStringLiteral("Cannot find selected brand"),
                               QStringLiteral("An unexpected error occurred"));
        return;
    }
    m_brandGuid = guid;
}

// m_starting covers the whole run, while the spinner shows only during the creation. Each return
// that leaves the screen open has to reset the flag first, or Start would ignore every later
// press; the returns after a failed self check touch no member, because the object is gone.
QCoro::Task<> StocktakeTypeScreen::start() {
    if (m_starting)
        co_return; // one Start at a time: a second press would make a second stock take
    const QPointer<StocktakeTypeScreen> self = this;
    const ScreenContext context = m_context;
    m_starting = true;
    auto hooks = sessionHooksFor(context.router);
    co_await checkConnection(context.registry, this, std::move(hooks));
    if (!self)
        co_return;
    // The result is kept in a member so that rebuild can colour the button; it is acted on only
    // after the fetch below.
    m_online = stockTakeTillOnline(context.registry);
    rebuild();
    const SyncContext sync(context.registry, this);
    co_await m_retrieval->fetchOnhand(sync);
    if (!self)
        co_return;
    if (!m_online) {
        m_starting = false;
        VToastError::showToast(context.toasts, kStockTakeOfflineText, kStockTakeOfflineTitle);
        co_return;
    }
    // Checked after the waits, so it judges the type and choices as they stand now, which are also
    // the ones the creation uses, not those at the moment of the press.
    if (!validateForm()) {
        m_starting = false;
        ToastOptions options;
        options.autoCloseDurationMs = kStockTakeFormCheckToastMs;
        VToastError::showToast(context.toasts, QStringLiteral("Failed to start stocktake, please try again"),
                               QStringLiteral("Check that all fields are filled"), options);
        co_return;
    }
    setLoading(true);
    auto &store = context.registry.get<StockTakeBloc>();
    // Only the partial count is given the guids, so choices left over from an earlier switch have
    // no effect on a full count.
    const bool created = m_type == kPartialStockTake
                             ? co_await store.createPartialStockTake(m_brandGuid, m_categoryGuid)
                             : co_await store.createFullStockTake();
    if (!self)
        co_return;
    setLoading(false);
    m_starting = false;
    if (!created) {
        VToastError::showToast(context.toasts, QStringLiteral("Failed to start stocktake, please try again"),
                               QStringLiteral("Something went wrong"));
        co_return;
    }
    if (m_onStarted)
        m_onStarted();
    // The start callback is foreign code that may destroy this screen, hence the second look at
    // self before reading m_onClose. Closing comes last, since it can end the screen's life too.
    if (self && m_onClose)
        m_onClose();
}

void StocktakeTypeScreen::setLoading(bool loading) {
    m_loading = loading;
    if (loading) {
        auto *spinner = new VBusyIndicator(24, VBusyIndicator::Tone::OnPrimary);
        spinner->setObjectName(QStringLiteral("stocktakeTypeStarting"));
        m_start->setContentWidget(spinner);
    } else {
        m_start->setContentWidget(nullptr);
    }
}

// Derives the look from m_type and m_online alone, so it can be called after any change to them
// and repeated without harm.
void StocktakeTypeScreen::rebuild() {
    m_fullCard->setChosen(m_type == kFullStockTake);
    m_partialCard->setChosen(m_type == kPartialStockTake);
    m_partialFields->setVisible(m_type == kPartialStockTake);
    m_start->setBackgroundColor(m_online ? ThemeService::current().primary : ThemeService::current().greyFill);
}

void StocktakeTypeScreen::arrange() {
    const bool stacked = width() < kStackedBelowWidth;
    auto *grid = static_cast<QGridLayout *>(m_cards->layout());
    // The empty grid marks the first call, which has to place the cards whatever m_stacked holds.
    // Later calls return early unless the width has crossed the limit, which spares the layout
    // work on each resize step.
    if (grid->count() && stacked == m_stacked)
        return;
    m_stacked = stacked;
    // Taking a widget out of a layout neither deletes nor hides it, so the cards keep their parent
    // and state while they move. On the first call they are not in the grid yet and this does
    // nothing.
    grid->removeWidget(m_fullCard);
    grid->removeWidget(m_partialCard);
    grid->setSpacing(12);
    grid->addWidget(m_fullCard, 0, 0);
    if (stacked)
        grid->addWidget(m_partialCard, 1, 0);
    else
        grid->addWidget(m_partialCard, 0, 1);
}

void StocktakeTypeScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

DialogLayer *showStocktakeTypeModal(QWidget *host, const ScreenContext &context,
                                    std::function<void()> onStarted) {
    // The close action must name the layer, but the layer is made from the screen that holds the
    // action. The shared handle breaks the circle: it is empty at first and filled once the layer
    // is presented. Its QPointer turns null if the layer is deleted, and the isFinished test keeps
    // it from being finished twice.
    auto layerHandle = std::make_shared<QPointer<DialogLayer>>();
    auto *screen = new StocktakeTypeScreen(context, std::move(onStarted), [layerHandle] {
        if (*layerHandle && !(*layerHandle)->isFinished())
            (*layerHandle)->finish();
    });
    QWidget *top = host->window();
    // Leaves 40 pixels of the window free, within 320 and 800: a window 1280 wide gives 800, one
    // of 600 gives 560, and one of 300 still gives 320.
    screen->setFixedWidth(qMin(800, qMax(320, top->width() - 40)));
    DialogOptions options;
    options.barrier = QColor(0, 0, 0, 80);
    *layerHandle = DialogLayer::present(top, screen, options);
    return *layerHandle;
}

} // namespace vantro
