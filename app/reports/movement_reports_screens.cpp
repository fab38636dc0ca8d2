/*
 * Shows three reports about stock movements: by movement type, by store and supplier group, and
 * item by item. Each constructor sets the store, adds the filters, installs the body and then
 * starts the first load with refresh(). Each takeAnswer checks the whole answer before it changes
 * anything, so a malformed one throws while the former report is still in place. The two summaries
 * build headings and tables in a list body, whereas the item audit hands its categories to one
 * painted body that points into them, which dictates the order of its replacement and destruction.
 */
#include "reports/movement_reports_screens.h"

#include "components/searchable_dropdown/record_dropdowns.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "reports/item_audit_body.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"
#include "reports/v_table_movements.h"

namespace vantro {

namespace {

// A static object, so the reference handed to a table for missing totals does not dangle, as one
// to a temporary would.
const Json &movementsEmpty() {
    static const Json none = Json::object();
    return none;
}

const Json &movementsNone() {
    static const Json none = Json::array();
    return none;
}

// The answer's movements list, each entry an object; throws TypeError otherwise.
Json takeMovements(Json &answer, const char *what) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The %1 is not an object").arg(QLatin1String(what)));
    if (!reportListMember(answer, "movements", "answer's"))
        throw TypeError(QStringLiteral("The %1 lacks its movements").arg(QLatin1String(what)));
    // The list is moved out rather than copied, which is why the answer comes in as a changeable
    // reference; the caller should not read its movements afterwards.
    return std::move(answer["movements"]);
}

// Absent, empty and "null" all become an empty string, which requestInputs takes as no filter.
QString movementChoice(const std::optional<QString> &value) {
    return !value || value->isEmpty() || *value == QLatin1String("null") ? QString() : *value;
}

} // namespace

MovementSummaryScreen::MovementSummaryScreen(const ScreenContext &context, QString periodStart,
                                             QString periodEnd, QWidget *parent)
    : ListReportScreen(context, ReportKind::movementSummary, std::move(periodStart), std::move(periodEnd),
                       parent) {
    setObjectName(QStringLiteral("movementSummaryScreen"));
    // The filter's label depends on chosenStore(), so this must come before addStoreFilter.
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("All Stores") : signedInStoreName(), true);
    m_body->setObjectName(QStringLiteral("movementSummaryBody"));
    setBody(m_body);
    // Loading starts last, once the filters and the body that will take the answer are in place.
    refresh();
}

MovementSummaryScreen::~MovementSummaryScreen() = default;

void MovementSummaryScreen::takeAnswer(Json answer) {
    Json movements = takeMovements(answer, "movement summary");
    // These calls are made for their checks; the results are dropped. They run ahead of
    // m_data.assign so that a wrong entry deep in the list cannot leave a half-built report.
    for (const Json &movement : movements) {
        reportListMember(movement, "sites", "movement's");
        reportObjectMember(movement, "totals", "movement's");
    }
    m_data.assign(std::move(movements));
    m_body->start();
    bool first = true;
    // The loop runs over the list held by m_data, not the local one, which has been moved from and
    // would end with this call.
    for (const Json &movement : m_data.get()) {
        if (!first)
            m_body->addDivider();
        first = false;
        m_body->addHeading(shownAsSent(reportMember(movement, "type"), QStringLiteral("Unknown Movement")),
                           QStringLiteral("type"), 18, true);
        // Either member may be missing; the table then gets an empty list or object and the
        // movement still has its heading.
        const Json *sites = reportMember(movement, "sites");
        const Json *totals = reportMember(movement, "totals");
        m_body->addTable(
            new VTableMovementSummary(sites ? *sites : movementsNone(), totals ? *totals : movementsEmpty()));
    }
    m_body->finish();
    refreshContent();
}

SupplierSummaryScreen::SupplierSummaryScreen(const ScreenContext &context, QString periodStart,
                                             QString periodEnd, QWidget *parent)
    : ListReportScreen(context, ReportKind::supplierSummary, std::move(periodStart), std::move(periodEnd),
                       parent) {
    setObjectName(QStringLiteral("supplierSummaryScreen"));
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("All Stores") : signedInStoreName(), true);
    m_body->setObjectName(QStringLiteral("supplierSummaryBody"));
    setBody(m_body);
    refresh();
}

SupplierSummaryScreen::~SupplierSummaryScreen() = default;

void SupplierSummaryScreen::takeAnswer(Json answer) {
    // The stores arrive under the same "movements" member as in the movement summary, so the same
    // helper takes them out.
    Json stores = takeMovements(answer, "supplier summary");
    for (const Json &store : stores)
        if (const Json *types = reportListMember(store, "types", "store's"))
            for (const Json &group : *types) {
                reportListMember(group, "orders", "group's");
                reportObjectMember(group, "totals", "group's");
            }
    m_data.assign(std::move(stores));
    m_body->start();
    // Two flags keep dividers strictly between entries. Two stores with two groups each give one
    // divider between the stores and one inside each card: three dividers and four tables.
    bool firstStore = true;
    for (const Json &store : m_data.get()) {
        if (!firstStore)
            m_body->addDivider();
        firstStore = false;
        m_body->addHeading(shownAsSent(reportMember(store, "site"), QStringLiteral("Unknown Site")),
                           QStringLiteral("site"), 18, true);
        m_body->beginCard();
        if (const Json *types = reportMember(store, "types")) {
            bool firstGroup = true;
            for (const Json &group : *types) {
                if (!firstGroup)
                    m_body->addDivider();
                firstGroup = false;
                m_body->addHeading(
                    shownAsSent(reportMember(group, "type"), QStringLiteral("Unknown Movement")),
                    QStringLiteral("type"), 13, true);
                const Json *orders = reportMember(group, "orders");
                const Json *totals = reportMember(group, "totals");
                m_body->addTable(new VTableSuppliersSummary(orders ? *orders : movementsNone(),
                                                            totals ? *totals : movementsEmpty()));
            }
        }
        m_body->endCard();
    }
    m_body->finish();
    refreshContent();
}

// The chosen text itself goes into the request as the movement type, so these spellings are more
// than labels. The first entry must match the one that chooseMovementType turns into no filter.
const QStringList &ItemAuditScreen::movementTypes() {
    static const QStringList types{
        QStringLiteral("All Movements"),        QStringLiteral("Sale"),   QStringLiteral("Received"),
        QStringLiteral("Transfer Received"),    QStringLiteral("Return"), QStringLiteral("Transfer"),
        QStringLiteral("Stock Take Difference")};
    return types;
}

ItemAuditScreen::ItemAuditScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                                 QWidget *parent)
    : ListReportScreen(context, ReportKind::itemAudit, std::move(periodStart), std::move(periodEnd), parent) {
    setObjectName(QStringLiteral("itemAuditScreen"));
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    auto *types = new VDropdownReportType(
        QStringLiteral("All Movements"),
        []() -> QCoro::Task<std::vector<QString>> {
            // The dropdown gets its own copy of the list. The lambda captures nothing, so the
            // coroutine has no captured state that could be gone when it runs.
            co_return std::vector<QString>(movementTypes().begin(), movementTypes().end());
        },
        [this](const std::optional<QString> &type) { chooseMovementType(type); });
    types->dropdown().setFieldLook(DropdownFieldLook::filled);
    types->setObjectName(QStringLiteral("reportMovementTypeFilter"));
    addFilter(QStringLiteral("Choose a Movement Type"), types, 250);
    addCategoryFilter([this](const std::optional<QString> &guid) { chooseCategory(guid); });
    addProductFilter([this](const std::optional<QString> &guid) { chooseProduct(guid); });
    setBody(m_body);
    refresh();
}

ItemAuditScreen::~ItemAuditScreen() {
    // An empty list leaves no rows behind, so passing a temporary here creates no pointers into
    // it.
    m_body->setCategories(Json::array()); // the rows point into the categories
}

void ItemAuditScreen::chooseMovementType(const std::optional<QString> &type) {
    debugLog(QStringLiteral("Selected movement type: ") + type.value_or(QStringLiteral("null")));
    const QString chosen = movementChoice(type);
    // "All Movements" is stored as an empty string, so it is left out of the request, while "Sale"
    // is stored and sent as it stands.
    m_movementType = chosen == QLatin1String("All Movements") ? QString() : chosen;
}

void ItemAuditScreen::chooseCategory(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected category with guid: ") + guid.value_or(QStringLiteral("null")));
    m_category = movementChoice(guid);
}

void ItemAuditScreen::chooseProduct(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected product with guid: ") + guid.value_or(QStringLiteral("null")));
    m_product = movementChoice(guid);
}

// An option is set only for a filter that has a choice; the others stay unset instead of being
// sent as empty text.
ReportInputs ItemAuditScreen::requestInputs() const {
    ReportInputs inputs = singleStoreInputs();
    if (!m_movementType.isEmpty())
        inputs.options.movementType = m_movementType;
    if (!m_category.isEmpty())
        inputs.options.categoryGuid = m_category;
    if (!m_product.isEmpty())
        inputs.options.productGuid = m_product;
    return inputs;
}

void ItemAuditScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The item audit is not an object"));
    const Json *list = reportListMember(answer, "categories", "answer's");
    if (!list)
        throw TypeError(QStringLiteral("The item audit lacks its categories"));
    // All categories are checked while the list is still in the answer, because setCategories
    // relies on their shape.
    for (const Json &category : *list)
        ItemAuditBody::checkCategory(category);
    // The body is pointed at the new list while m_data still holds the former one, so its rows do
    // not refer to destroyed data in between. Handing over the unique_ptr moves only the pointer;
    // the Json stays where the rows expect it.
    auto categories = std::make_unique<Json>(std::move(answer["categories"]));
    m_body->setCategories(*categories);
    m_data.replace(std::move(categories));
    refreshContent();
}

} // namespace vantro
