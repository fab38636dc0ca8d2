/*
 * Turns one page of customers into table rows and a tapped row back into its customer.
 * setCustomers() keeps the customers and builds one row for each in the same order, so a row
 * number is also an index into m_customers.
 */
#include "settings/customers/v_table_customers.h"

#include "components/theme/theme.h"
#include "models/community.h"

namespace vantro {

namespace customer_table_detail {

constexpr QRgb kInitialsBlue = 0xFF2196F3;

// A missing or empty name adds nothing: "ann" and "lee" give "AL", "ann" alone gives "A", and
// neither gives an empty text.
QString customerInitials(const Community &customer) {
    const auto first = [](const std::optional<QString> &name) {
        return name && !name->isEmpty() ? name->left(1).toUpper() : QString();
    };
    return first(customer.fname) + first(customer.sname);
}

} // namespace customer_table_detail

QString VTableCustomers::balanceText(const Community &customer) {
    if (customer.type != QLatin1String("0"))
        return {};
    return QString::number(customer.currentBalance.value_or(0.0), 'f', 2);
}

VTableCustomers::VTableCustomers(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(registry, QStringLiteral("Allow Edit or Delete Customers"),
                  {{QStringLiteral("Customer"), CellStyle::picture, 0, false,
                    PictureLook{{40, 40}, true, true, QColor(customer_table_detail::kInitialsBlue)}},
                   {QStringLiteral("Status"), CellStyle::pill},
                   {QStringLiteral("Balance"), CellStyle::text, 0, true}},
                  parent) {
    setObjectName(QStringLiteral("VTableCustomers"));
    // A negative row becomes a huge size_t, so the one comparison refuses it as well as a row past
    // the end.
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        if (onTap && size_t(row) < m_customers.size())
            onTap(m_customers[size_t(row)]);
    });
}

void VTableCustomers::setCustomers(std::vector<std::shared_ptr<Community>> customers) {
    // Replaced before the rows are set, so that a tap on a new row finds the new customer.
    m_customers = std::move(customers);
    std::vector<ManageRow> rows;
    rows.reserve(m_customers.size());
    for (const auto &customer : m_customers) {
        ManageCell picture;
        picture.text = customer->name.value_or(QString());
        picture.imagePath = customer->imagePath.value_or(QString());
        picture.initials = customer_table_detail::customerInitials(*customer);
        // Active as in every list; an inactive customer in grey rather than orange.
        ManageCell status = livePill(customer->live);
        // Anything but exactly "1" counts as inactive here.
        if (customer->live != QLatin1String("1"))
            status.pillColor = QColor(kGrey);
        rows.push_back({picture, status, ManageCell{balanceText(*customer)}});
    }
    setRows(std::move(rows));
}

} // namespace vantro
