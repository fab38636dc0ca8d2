/*
 * Sets up the application's navigation: it names the routes, says which screen each one builds,
 * and opens the sign-in page. The constructor makes the page stack, then the router over it, then
 * the context that screens are built with, and only then registers the routes and pushes the first
 * page. Screens are made by small builder functions that run when a page is wanted, not at
 * registration. Screens hosted by the Inventory home get callbacks and a record besides the
 * context. On destruction the pages go first, as they were built with the context this component
 * owns.
 */
#include "root/app_component.h"

#include "cashup/cashup_screen.h"
#include "catalogue/attributes_main_editor_screen.h"
#include "components/page_stack.h"
#include "catalogue/attributes_manage_screen.h"
#include "catalogue/brand_editor_screen.h"
#include "catalogue/brands_manage_screen.h"
#include "catalogue/categories_manage_screen.h"
#include "catalogue/category_editor_screen.h"
#include "catalogue/promotion_editor_screen.h"
#include "catalogue/promotions_manage_screen.h"
#include "inventory/inventory_screen.h"
#include "models/attribute.h"
#include "models/brand.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/stocktake.h"
#include "models/v_category.h"
#include "net/analytics_service.h"
#include "platform/uncaught.h"
#include "products/product_editor_screen.h"
#include "products/products_manage_screen.h"
#include "products/products_onboarding_editor_screen.h"
#include "reports/reports_screen.h"
#include "root/loading_screen.h"
#include "root/main_screen.h"
#include "root/sign_out_screens.h"
#include "settings/customers/customer_editor_screen.h"
#include "settings/customers/customers_manage_screen.h"
#include "settings/onboarding/onboarding_screens.h"
#include "shell/hosted_screens.h"
#include "shell/router.h"
#include "signin/sign_in_screen.h"
#include "stocktake/stocktake_count_screen.h"
#include "stocktake/stocktake_detail_screen.h"
#include "stocktake/stocktake_manage_screen.h"
#include "till/customer_editor_hook.h"
#include "till/products_and_search.h"
#include "till/sales_history_screen.h"
#include "till/till_screen.h"

#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantro {

// The same path is spelled out again in addRoutes. Change both together, or the constructor pushes
// a route that has no builder.
const QString AppComponent::homeRoute = QStringLiteral("/sign-in");

QString windowTitle(Flavor flavor) {
    return flavor == Flavor::qa ? QStringLiteral("Vantro 2.0 QA") : QStringLiteral("Vantro 2.0");
}

namespace app_component_detail {

// A list of the Inventory home: it hands the home the record the user chose (or made).
template <typename List> void addList(Router &router, const QString &name) {
    // List must be constructible from the context, a selection callback and the sidebar callback,
    // in that order. A screen with other needs is registered by hand, as the stock-take list is.
    addHostedScreen(router, name,
                    [](const ScreenContext &context, const HostedScreenArgs &args) -> QWidget * {
                        // The generic lambda lets each list pass its own record type to the one
                        // onSelect. That callback is copied into the lambda because the list calls
                        // it long after args, a reference, may be gone. It is tested first since
                        // the host may have given none.
                        return new List(
                            context,
                            [onSelect = args.onSelect](const auto &record) {
                                if (onSelect)
                                    onSelect(record);
                            },
                            args.onToggleSidebar);
                    });
}

// An editor of the Inventory home, on the record the home kept for it.
template <typename Editor, typename Record> void addEditor(Router &router, const QString &name) {
    // The Record type has to be named by the caller because the home keeps its record under a
    // common base type. The cast needs the complete model class, which is why the model headers
    // are included above.
    addHostedScreen(router, name,
                    [](const ScreenContext &context, const HostedScreenArgs &args) -> QWidget * {
                        // The cast gives a null pointer when there is no record or when it is of
                        // another type, for instance a Brand arriving at the product editor.
                        // Editor then receives null rather than a wrongly typed object.
                        return new Editor(context, std::dynamic_pointer_cast<Record>(args.record),
                                          args.onToggleSidebar, args.onBack);
                    });
}

} // namespace app_component_detail

void AppComponent::addScreenBuilders(Router &router) {
    namespace detail = app_component_detail;
    namespace names = inventory_screens;
    // List and editor names are registered in pairs. Each editor's second template argument must
    // be the type of record its list hands over, or the cast in addEditor yields null.
    detail::addList<ProductsManageScreen>(router, names::products);
    detail::addEditor<ProductsEditorScreen, Product>(router, names::productEditor);
    detail::addList<CategoriesManageScreen>(router, names::categories);
    detail::addEditor<CategoryEditorScreen, VCategory>(router, names::categoryEditor);
    detail::addList<BrandsManageScreen>(router, names::brands);
    detail::addEditor<BrandEditorScreen, Brand>(router, names::brandEditor);
    detail::addList<PromotionsManageScreen>(router, names::promotions);
    detail::addEditor<PromotionEditorScreen, Promotion>(router, names::promotionEditor);
    detail::addList<AttributesManageScreen>(router, names::attributes);
    detail::addEditor<AttributesMainEditorScreen, Attribute>(router, names::attributeEditor);
    addHostedScreen(router, names::stockTakes,
                    [](const ScreenContext &context, const HostedScreenArgs &args) -> QWidget * {
                        // addList does not fit here: this screen also takes onStartCount, and its
                        // sidebar callback comes before the selection.
                        return new StockTakeManageScreen(
                            context, args.onToggleSidebar, args.onStartCount,
                            [onSelect = args.onSelect](const std::shared_ptr<StockTake> &stockTake) {
                                if (onSelect)
                                    onSelect(stockTake);
                            });
                    });
    addHostedScreen(router, names::stockTakeCount,
                    [](const ScreenContext &context, const HostedScreenArgs &args) -> QWidget * {
                        // The host's onSelect serves as the completion callback here: a finished
                        // count is reported with its stock take, the same way a choice in a list
                        // is.
                        return new StockTakeCountScreen(
                            context, args.onToggleSidebar, args.onBack,
                            [onComplete = args.onSelect](const std::shared_ptr<StockTake> &stockTake) {
                                if (onComplete)
                                    onComplete(stockTake);
                            });
                    });
    addHostedScreen(router, names::stockTakeDetail,
                    [](const ScreenContext &context, const HostedScreenArgs &args) -> QWidget * {
                        // The record is cast as in addEditor, so the detail screen gets null if
                        // the home kept no stock take.
                        return new StockTakeDetailScreen(context,
                                                         std::dynamic_pointer_cast<StockTake>(args.record),
                                                         args.onToggleSidebar, args.onBack);
                    });
    // The settings' customers list: the customer reports on the statement, as a page of its tab.
    addHostedScreen(router, kCustomerStatementsScreen,
                    [](const ScreenContext &context, const HostedScreenArgs &) -> QWidget * {
                        // The arguments equal those of the "/reports/statements" route, so the
                        // hosted page and the routed page open the same report. Keep the two in
                        // step.
                        return new ReportsScreen(context, 5, QStringLiteral("Customer Statement"));
                    });
}

// Static, so a router can be filled without an AppComponent. It does more than fill the router,
// though: it also sets two hooks for the till that live outside it.
void AppComponent::addRoutes(Router &router) {
    addScreenBuilders(router);
    // The till's customer pickers open the settings' customer editor as a dialog.
    setCustomerEditorOpener(&showCustomerEditorModal);
    router.addRoute(QStringLiteral("/home"),
                    [](const ScreenContext &context) -> QWidget * { return new MainScreen(context); });
    router.addRoute(QStringLiteral("/sign-in"),
                    [](const ScreenContext &context) -> QWidget * { return new SignInScreen(context); });
    router.addRoute(QStringLiteral("/onboarding"),
                    [](const ScreenContext &context) -> QWidget * { return new OnboardingScreens(context); });
    router.addRoute(QStringLiteral("/till"),
                    [](const ScreenContext &context) -> QWidget * { return new TillScreen(context); });
    router.addRoute(QStringLiteral("/till/history"), [](const ScreenContext &context) -> QWidget * {
        return new SalesHistoryScreen(context);
    });
    router.addRoute(QStringLiteral("/cashup"),
                    [](const ScreenContext &context) -> QWidget * { return new CashUpScreen(context); });
    // The same screen class serves "/reports/statements"; only the constructor's arguments tell
    // the two routes apart.
    router.addRoute(QStringLiteral("/reports"),
                    [](const ScreenContext &context) -> QWidget * { return new ReportsScreen(context, 1); });
    // The settings' customers list: the customer reports on the statement.
    router.addRoute(QStringLiteral("/reports/statements"), [](const ScreenContext &context) -> QWidget * {
        return new ReportsScreen(context, 5, QStringLiteral("Customer Statement"));
    });
    router.addRoute(QStringLiteral("/switch"),
                    [](const ScreenContext &context) -> QWidget * { return new SwitchStoreScreen(context); });
    router.addRoute(QStringLiteral("/loading"),
                    [](const ScreenContext &context) -> QWidget * { return new LoadingScreen(context); });
    router.addRoute(QStringLiteral("/sign-out"),
                    [](const ScreenContext &context) -> QWidget * { return new SignOutScreen(context); });
    // The till's add-product actions open the quick product editor of the product screens.
    setQuickProductEditor([](const ScreenContext &context, std::shared_ptr<Product> product,
                             std::function<void()> close) -> QWidget * {
        // Product and close callback arrive by value, so they are moved on to the editor instead
        // of being copied again.
        return new ProductsOnboardingEditorScreen(context, std::move(product), std::move(close));
    });
}

// The steps depend on each other: the router needs the stack, the context needs the router, and
// the first page needs the context and the routes.
AppComponent::AppComponent(StoreRegistry &registry, ToastPresenter &toasts, PlatformServices &platform,
                           AnalyticsService &analytics, Flavor flavor, QWidget *parent)
    : QWidget(parent)
    , m_stack(new PageStack(this)) {
    setObjectName(QStringLiteral("appComponent"));
    m_stack->setObjectName(QStringLiteral("rootStack"));
    auto *layout = new QVBoxLayout(this);
    // Without this the style's default margins would leave a border around every page.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_router = std::make_unique<Router>(*m_stack);
    // Router and context refer to each other, so the router is made first without a context and is
    // given it on the next line. The context sits on the heap, so the pointer the router gets
    // keeps its address for the component's life.
    m_context = std::make_unique<ScreenContext>(ScreenContext{registry, *m_router, toasts, platform});
    m_router->setContext(m_context.get());
    addRoutes(*m_router);
    // Other flavours never connect, so their page changes are not reported. The connection is made
    // before the home page is pushed, so that page is not missed. The lambda holds a reference to
    // analytics, which is why the service must outlive the component.
    if (flavor == Flavor::production) {
        connect(m_router.get(), &Router::pageShown, this,
                [&analytics](const QString &route) { fireAndForget(analytics.logScreenView(route)); });
    }
    // The desktop's back request (Alt+Left, the mouse's back button sends the same key).
    auto *back = new QShortcut(QKeySequence::Back, this);
    // The key works wherever the focus is in the window, not only when this widget has it.
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] { m_router->back(); });
    // Must stay last: pushing builds a screen at once or later from the routes and the context set
    // up above.
    m_router->pushNamed(homeRoute);
}

// The pages go while the context they were built with is still there.
AppComponent::~AppComponent() {
    // Members are destroyed before the QWidget base deletes its children, so pages left to the
    // base would outlive both context and router. Deleting a page also takes it out of the stack,
    // so count() falls each time and index 0 is the next page.
    while (m_stack->count() > 0)
        delete m_stack->widget(0);
    // The hook is kept outside this object and would otherwise stay set after the component is
    // gone.
    setQuickProductEditor({});
}

} // namespace vantro
