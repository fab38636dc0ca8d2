/*
 * Keeps the filter choices of the detailed summary, adds them to the request and shows the answer.
 * Choosing a category, product or cashier just logs and stores the guid; requestInputs() reads the
 * stored values when a request is put together. An answer is checked as a whole before the body is
 * built from it, and its sites and totals are then kept for the accessors.
 */
#include "reports/sales_detailed_summary_screen.h"

#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/user.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "reports/report_parts.h"
#include "reports/sales_detailed_summary_body.h"
#include "shell/screen_context.h"

namespace vantro {

namespace {

// A filter's choice as the screen keeps it: the guid, or empty for none.
QString detailedChoice(const std::optional<QString> &guid) {
    // The tests run from left to right, so an absent guid is never dereferenced. Absent, "" and
    // "null" all give an empty string, while "a1" stays "a1".
    return !guid || guid->isEmpty() || *guid == QLatin1String("null") ? QString() : *guid;
}

} // namespace

SalesDetailedSummaryScreen::SalesDetailedSummaryScreen(const ScreenContext &context, QString periodStart,
                                                       QString periodEnd, QWidget *parent)
    : ListReportScreen(context, ReportKind::saleDetailedSummary, std::move(periodStart), std::move(periodEnd),
                       parent)
    , m_totals(std::make_unique<Json>(Json::object())) {
    setObjectName(QStringLiteral("salesDetailedSummaryScreen"));
    // Filtered to the signed-in store from the start, so the first request carries site_filter.
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("All Stores") : signedInStoreName(), true, 250);

    addCategoryFilter([this](const std::optional<QString> &guid) { chooseCategory(guid); });
    addProductFilter([this](const std::optional<QString> &guid) { chooseProduct(guid); });

    // The loader captures the registry's address, not the context, so the registry must outlive
    // the loader's use. A lambda coroutine's captures live in the lambda object, not in the
    // coroutine's frame; this body has no co_await, and one added before the registry is read
    // would need that object to be still alive.
    StoreRegistry *registry = &context.registry;
    RecordLoader<User> users = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<User>>> {
        std::vector<std::shared_ptr<User>> offered;
        // The entry for all users has just its two names set here, and it goes in first so that it
        // heads the list.
        auto all = std::make_shared<User>();
        all->fname = QStringLiteral("All");
        all->sname = QStringLiteral("Users");
        offered.push_back(all);
        // Empty pointers are skipped, and a user whose live flag is unset counts as not live.
        for (const auto &user : registry->get<UserBloc>().userBox().values())
            if (user && user->live.value_or(false) && !user->deletedAt)
                offered.push_back(user);
        co_return offered;
    };
    auto *cashierFilter =
        new VDropdownUsers(QStringLiteral("All Cashiers"), std::move(users),
                           [this](const std::optional<QString> &guid) { chooseCashier(guid); });
    cashierFilter->dropdown().setFieldLook(DropdownFieldLook::filled);
    cashierFilter->setObjectName(QStringLiteral("reportCashierFilter"));
    addFilter(QStringLiteral("Choose a Cashier"), cashierFilter, 250);

    setBody(m_body);
    refresh();
}

SalesDetailedSummaryScreen::~SalesDetailedSummaryScreen() = default;

const Json &SalesDetailedSummaryScreen::totals() const {
    return *m_totals;
}

void SalesDetailedSummaryScreen::chooseCategory(const std::optional<QString> &guid) {
    // Logs the guid as it came, before detailedChoice() clears it, so an absent guid and the text
    // "null" read the same in the log.
    debugLog(QStringLiteral("Selected category with guid: ") + guid.value_or(QStringLiteral("null")));
    m_category = detailedChoice(guid);
}

void SalesDetailedSummaryScreen::chooseProduct(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected product with guid: ") + guid.value_or(QStringLiteral("null")));
    m_product = detailedChoice(guid);
}

void SalesDetailedSummaryScreen::chooseCashier(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected cashier with guid: ") + guid.value_or(QStringLiteral("null")));
    m_cashier = detailedChoice(guid);
}

ReportInputs SalesDetailedSummaryScreen::requestInputs() const {
    // The base class's inputs come first and the choices are laid over them. An empty choice
    // leaves its option untouched: with category "c1" and nothing else chosen, categoryGuid alone
    // is set here.
    ReportInputs inputs = ReportScreen::requestInputs();
    if (!m_category.isEmpty())
        inputs.options.categoryGuid = m_category;
    if (!m_product.isEmpty())
        inputs.options.productGuid = m_product;
    if (!m_cashier.isEmpty())
        inputs.options.cashierGuid = m_cashier;
    return inputs;
}

void SalesDetailedSummaryScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The sales detailed summary is not an object"));
    const Json *sites = reportListMember(answer, "sites", "answer's");
    const Json *totals = reportObjectMember(answer, "totals", "answer's");
    if (!sites || !totals)
        throw TypeError(QStringLiteral("The sales detailed summary lacks its sites or totals"));
    for (const Json &store : *sites)
        SalesDetailedSummaryBody::checkStore(store);
    // From here on the pointers sites and totals refer to moved-from values, so the new objects
    // are used instead. The screen's kept data changes after setReport() returns, so an exception
    // from it leaves the former sites and totals in place.
    auto newSites = std::make_unique<Json>(std::move(answer["sites"]));
    auto newTotals = std::make_unique<Json>(std::move(answer["totals"]));
    m_body->setReport(*newSites, *newTotals);
    m_data.replace(std::move(newSites));
    m_totals = std::move(newTotals);
    refreshContent();
}

QString SalesDetailedSummaryScreen::dataForLog() const {
    return {}; // this report logs nothing after a fetch
}

} // namespace vantro
