/*
 * Shows the stock of one store: the in stock report as a block per category, the low stock report
 * as one table. Both constructors choose the signed-in store, add their filters, set the body and
 * only then call refresh. The in stock filters just store their choice in m_category, m_product
 * and m_zeroQuantity, which requestInputs reads when a request is built. Each takeAnswer checks
 * the JSON first, then moves the list into m_data, rebuilds what is shown and calls
 * refreshContent.
 */
#include "reports/stock_reports_screens.h"

#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"
#include "reports/v_table_stock.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantro {

namespace {

// Turns the ways a dropdown can report no choice into one: no value, an empty text and the text
// "null" all give an empty string, while "a1" stays "a1". The test for no value comes first
// because the later ones dereference guid.
QString stockChoice(const std::optional<QString> &guid) {
    return !guid || guid->isEmpty() || *guid == QLatin1String("null") ? QString() : *guid;
}

} // namespace

InStockScreen::InStockScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                             QWidget *parent)
    : ListReportScreen(context, ReportKind::inStock, std::move(periodStart), std::move(periodEnd), parent)
    , m_totals(std::make_unique<Json>(Json::object())) {
    setObjectName(QStringLiteral("inStockScreen"));
    // Must come before addStoreFilter, whose label depends on chosenStore(): "Select..." when it
    // is empty, otherwise the signed-in store's name.
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    addCategoryFilter([this](const std::optional<QString> &guid) { chooseCategory(guid); });
    addProductFilter([this](const std::optional<QString> &guid) { chooseProduct(guid); });
    auto *zero = new QWidget;
    auto *row = new QHBoxLayout(zero);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_yes = new VPrimaryButton(
        QStringLiteral("Yes"), [this] { chooseExcludeZero(true); }, zero);
    m_yes->setObjectName(QStringLiteral("inStockZeroYes"));
    m_no = new VPrimaryButton(
        QStringLiteral("No"), [this] { chooseExcludeZero(false); }, zero);
    m_no->setObjectName(QStringLiteral("inStockZeroNo"));
    row->addWidget(m_yes);
    row->addWidget(m_no);
    row->addStretch();
    addFilter(QStringLiteral("Exclude Zero Qty"), zero, 150);
    // Needs both buttons to exist, since it colours them through m_yes and m_no. m_zeroQuantity
    // already holds "true" from its initialiser, so Yes starts out marked.
    markZeroChoice();
    m_body->setObjectName(QStringLiteral("inStockBody"));
    setBody(m_body);
    refresh();
}

InStockScreen::~InStockScreen() = default;

const Json &InStockScreen::totals() const {
    return *m_totals;
}

void InStockScreen::chooseCategory(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected category with guid: ") + guid.value_or(QStringLiteral("null")));
    m_category = stockChoice(guid);
}

void InStockScreen::chooseProduct(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected product with guid: ") + guid.value_or(QStringLiteral("null")));
    m_product = stockChoice(guid);
}

void InStockScreen::chooseExcludeZero(bool exclude) {
    m_zeroQuantity = exclude ? QStringLiteral("true") : QStringLiteral("false");
    markZeroChoice();
}

void InStockScreen::markZeroChoice() {
    const Theme &theme = ThemeService::current();
    for (VButton *button : {m_yes, m_no}) {
        // True for the button that matches the stored choice. With "false", Yes gives true ==
        // false and is not chosen, while No gives false == false and is, so exactly one button is
        // marked.
        const bool chosen = (button == m_yes) == (m_zeroQuantity == QLatin1String("true"));
        button->setBackgroundColor(chosen ? theme.greyFill : theme.tertiaryContainer);
        button->setForegroundColor(chosen ? QColor(Qt::white) : withOpacity(theme.onSurface, 0.5));
        button->setProperty("selected", chosen);
    }
}

ReportInputs InStockScreen::requestInputs() const {
    ReportInputs inputs = singleStoreInputs();
    inputs.zeroQuantity = m_zeroQuantity;
    // An empty guid means no filter, so the option is left unset instead of being set to an empty
    // string.
    if (!m_category.isEmpty())
        inputs.options.categoryGuid = m_category;
    if (!m_product.isEmpty())
        inputs.options.productGuid = m_product;
    return inputs;
}

void InStockScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The in stock report is not an object"));
    const Json *instock = reportObjectMember(answer, "instock", "answer's");
    const Json *list = instock ? reportListMember(*instock, "categories", "answer's") : nullptr;
    if (!list)
        throw TypeError(QStringLiteral("The in stock report lacks its categories"));
    // Runs over the whole list before anything is stored, so a throw leaves the earlier report in
    // place. The totals result is dropped: the call is made only for its check. Iterating the
    // products object visits its values, not its keys.
    for (const Json &category : *list) {
        reportObjectMember(category, "totals", "category's");
        if (const Json *products = reportObjectMember(category, "products", "category's"))
            for (const Json &product : *products)
                if (!product.is_object())
                    throw TypeError(QStringLiteral("A product of the in stock report is not an object"));
    }
    // The totals may be absent, unlike the categories. An empty object then replaces the earlier
    // totals, so old figures can't stand under new categories.
    const Json *totals = reportObjectMember(answer, "totals", "answer's");
    *m_totals = totals ? std::move(answer["totals"]) : Json::object();
    m_data.assign(std::move(answer["instock"]["categories"]));

    // Static, so the reference handed to a table for a category without products or totals stays
    // valid after this method returns.
    static const Json none = Json::object();
    m_body->start();
    bool first = true;
    for (const Json &category : m_data.get()) {
        if (!first)
            m_body->addDivider();
        first = false;
        const Json *name = reportMember(category, "name");
        m_body->addHeading(name ? shownAsSent(name) : QStringLiteral("Uncategorized"),
                           QStringLiteral("category"), 14, true);
        const Json *products = reportMember(category, "products");
        const Json *categoryTotals = reportMember(category, "totals");
        m_body->addTable(
            new VTableInStock(products ? *products : none, categoryTotals ? *categoryTotals : none));
    }
    // Three categories give two dividers between the blocks and a third here, above the grand
    // total. Without categories neither this divider nor the total is added.
    if (!m_data.empty()) {
        m_body->addDivider();
        m_body->addTable(new VTableInStockTotals(*m_totals));
    }
    m_body->finish();
    refreshContent();
}

LowStockScreen::LowStockScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                               QWidget *parent)
    : TableReportScreen(context, ReportKind::lowStock, std::move(periodStart), std::move(periodEnd), parent) {
    setObjectName(QStringLiteral("lowStockScreen"));
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    m_holder->setObjectName(QStringLiteral("lowStockBody"));
    showTable();
    setBody(m_holder);
    refresh();
}

LowStockScreen::~LowStockScreen() = default;

ReportInputs LowStockScreen::requestInputs() const {
    return singleStoreInputs();
}

void LowStockScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The low stock report is not an object"));
    if (!reportListMember(answer, "low_stock", "answer's"))
        throw TypeError(QStringLiteral("The low stock report lacks its products"));
    m_data.assign(std::move(answer["low_stock"]));
    showTable();
    refreshContent();
}

// Constant, so an empty low_stock list still counts as something to show.
bool LowStockScreen::hasRows() const {
    return true;
}

} // namespace vantro
