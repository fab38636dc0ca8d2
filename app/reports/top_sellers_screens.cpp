/*
 * Ranks one store's products or customers by a sort choice. TopSellerScreen sets up the store and
 * the "Sort By" filter and adds the chosen label to the request inputs; the two screens derived
 * from it supply the sort labels, the body and takeAnswer. Their constructors call refresh last,
 * once the body is set. An answer is checked, its list is moved into the screen's own member, and
 * the page or table is rebuilt from that member before refreshContent runs.
 */
#include "reports/top_sellers_screens.h"

#include "components/searchable_dropdown/record_dropdowns.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"
#include "reports/v_table_top_sellers.h"

#include <QVBoxLayout>

namespace vantro {

// The first sort option is the default, and value(0) gives an empty string if the list is empty.
// m_sortLabel reads m_sortOptions, so the latter must stay declared first. This constructor
// doesn't call refresh: the derived part doesn't exist yet, and virtual calls made from here would
// not reach its overrides.
TopSellerScreen::TopSellerScreen(const ScreenContext &context, ReportKind kind, QStringList sortOptions,
                                 QString periodStart, QString periodEnd, QWidget *parent)
    : ReportScreen(context, kind, std::move(periodStart), std::move(periodEnd), parent)
    , m_sortOptions(std::move(sortOptions))
    , m_sortLabel(m_sortOptions.value(0)) {
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    const QStringList options = m_sortOptions;
    // The loader captures its own copy of the options, so it doesn't reach into the screen for
    // them. The choice callback does use the screen, through this.
    auto *sort = new VDropdownStrings(
        m_sortLabel,
        [options]() -> QCoro::Task<std::vector<QString>> {
            co_return std::vector<QString>(options.begin(), options.end());
        },
        [this](const std::optional<QString> &label) { chooseSort(label); });
    sort->dropdown().setFieldLook(DropdownFieldLook::filled);
    sort->setObjectName(QStringLiteral("reportSortFilter"));
    addFilter(QStringLiteral("Sort By"), sort, 250);
}

// Only stores the label; requestInputs picks it up when a request is built. For the products
// screen "Total Gross Profit" is kept as it is, while no value, an empty text or "null" goes back
// to "Total Quantity".
void TopSellerScreen::chooseSort(const std::optional<QString> &label) {
    debugLog(label.value_or(QStringLiteral("null")));
    m_sortLabel =
        !label || label->isEmpty() || *label == QLatin1String("null") ? m_sortOptions.value(0) : *label;
}

ReportInputs TopSellerScreen::requestInputs() const {
    ReportInputs inputs = singleStoreInputs();
    inputs.sortOrder = m_sortLabel;
    return inputs;
}

TopProductsScreen::TopProductsScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                                     QWidget *parent)
    : TopSellerScreen(context, ReportKind::topProducts,
                      {QStringLiteral("Total Quantity"), QStringLiteral("Total Gross Profit")},
                      std::move(periodStart), std::move(periodEnd), parent)
    , m_body(new ReportPage)
    , m_categories(std::make_unique<Json>(Json::array())) {
    setObjectName(QStringLiteral("topProductsScreen"));
    m_body->setObjectName(QStringLiteral("topProductsBody"));
    setBody(m_body);
    refresh();
}

TopProductsScreen::~TopProductsScreen() = default;

const Json &TopProductsScreen::categories() const {
    return *m_categories;
}

void TopProductsScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The top products report is not an object"));
    // The list sits two levels deep, as in {"categories": {"categories": [...]}}, so the outer
    // object has to be found before its list is looked up.
    const Json *outer = reportObjectMember(answer, "categories", "answer's");
    const Json *list = outer ? reportListMember(*outer, "categories", "answer's") : nullptr;
    if (!list)
        throw TypeError(QStringLiteral("The top products report lacks its categories"));
    // Checks the whole list before m_categories is replaced, so an answer that throws leaves the
    // page shown as it was. The name's result is dropped because the call is made only for its
    // check; the heading looks the name up again later.
    for (const Json &category : *list) {
        reportTextMember(category, "name", "category's");
        if (const Json *products = reportObjectMember(category, "products", "category's"))
            for (const Json &product : *products)
                if (!product.is_object())
                    throw TypeError(QStringLiteral("A product of the top products report is not an object"));
    }
    *m_categories = std::move(answer["categories"]["categories"]);
    // Static, so the reference given to a table for a category without products stays valid after
    // this method returns.
    static const Json noProducts = Json::object();
    m_body->start();
    bool first = true;
    for (const Json &category : *m_categories) {
        // The divider goes before each block but the first, so three categories get two dividers
        // and none trails after the last.
        if (!first)
            m_body->addDivider();
        first = false;
        const Json *name = reportMember(category, "name");
        m_body->addHeading(name ? shownAsSent(name) : QStringLiteral("Uncategorized"),
                           QStringLiteral("category"), 14, true);
        const Json *products = reportMember(category, "products");
        m_body->addTable(new VTableTopProducts(products ? *products : noProducts));
    }
    m_body->finish();
    refreshContent();
}

bool TopProductsScreen::hasRows() const {
    return !m_categories->empty();
}

QString TopProductsScreen::dataForLog() const {
    return {}; // nothing is logged after a fetch
}

void TopProductsScreen::applyWidth(int width) {
    m_body->setWindowWidth(width);
}

TopCustomersScreen::TopCustomersScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                                       QWidget *parent)
    : TopSellerScreen(
          context, ReportKind::topCustomers,
          {QStringLiteral("Total Spent"), QStringLiteral("Average Amount"), QStringLiteral("Total Sales")},
          std::move(periodStart), std::move(periodEnd), parent)
    , m_holder(new QWidget)
    , m_customers(std::make_unique<Json>(Json::array())) {
    setObjectName(QStringLiteral("topCustomersScreen"));
    m_holder->setObjectName(QStringLiteral("topCustomersBody"));
    auto *layout = new QVBoxLayout(m_holder);
    layout->setContentsMargins(0, 0, 0, 0);
    setBody(m_holder);
    refresh();
}

TopCustomersScreen::~TopCustomersScreen() = default;

const Json &TopCustomersScreen::customers() const {
    return *m_customers;
}

void TopCustomersScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The top customers report is not an object"));
    const Json *list = reportListMember(answer, "customers", "answer's");
    if (!list)
        throw TypeError(QStringLiteral("The top customers report lacks its customers"));
    *m_customers = std::move(answer["customers"]);
    // Built from m_customers, since the list has already been moved out of answer. The earlier
    // table is deleted only once the new one exists, so m_table doesn't point to a deleted widget
    // if the constructor throws.
    auto *table = new VTableTopCustomers(*m_customers, m_holder);
    delete m_table;
    m_table = table;
    // A new table has missed the earlier applyWidth calls, so it is given the current width here.
    // While there is no width yet, applyWidth will supply it.
    if (laidOutWidth() > 0)
        table->setWindowWidth(laidOutWidth());
    m_holder->layout()->addWidget(table);
    m_holder->layout()->setAlignment(table, Qt::AlignTop); // as tall as its rows, at the top
    refreshContent();
}

bool TopCustomersScreen::hasRows() const {
    return !m_customers->empty();
}

QString TopCustomersScreen::dataForLog() const {
    return fromStd(m_customers->dump());
}

void TopCustomersScreen::applyWidth(int width) {
    // The width can arrive before the first answer has created a table.
    if (m_table)
        m_table->setWindowWidth(width);
}

} // namespace vantro
