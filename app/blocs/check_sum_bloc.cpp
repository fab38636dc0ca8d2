/*
 * Keeps CheckSum records in a box and changes their stamps. updateCheckSum sets values,
 * logoutSiteCheckSum empties the group tied to a site, and both work on the record the caller
 * passes and then start a save. forgetStampsOfBoxes instead walks the box itself and empties
 * chosen stamps on the records it finds. These local operations log their failures, while
 * insertSiteCheckSumTransporter, which posts the site group, lets them reach its caller.
 */
#include "blocs/check_sum_bloc.h"

#include "platform/errors.h"

namespace vantro {

namespace {
// Only presence is tested: a given empty text still overwrites the field, and times are not
// compared with the one already stored. An empty optional leaves the field alone.
template <class Field, class Value> void moveForward(Field &field, const Value &value) {
    if (value)
        field = value;
}

// Stops a null record before it is dereferenced. updateCheckSum and logoutSiteCheckSum throw this
// inside their try, so it ends in the log; insertSiteCheckSumTransporter has no try, so it reaches
// whoever awaits the task.
void requireRecord(const std::shared_ptr<CheckSum> &checkSum) {
    if (!checkSum)
        throw NoElementError(QString::fromLatin1(kNoElementText));
}

// Pairs each form key with the member that supplies its value. The table is built on the first
// call and shared afterwards. It covers the same fields that logoutSiteCheckSum resets, so a new
// site stamp belongs in both places.
const FormTable<CheckSum> &siteCheckSumForm() {
    static const FormTable<CheckSum> form{
        {QStringLiteral("sguid"), &CheckSum::sguid},
        {QStringLiteral("baskets"), &CheckSum::baskets},
        {QStringLiteral("cashups"), &CheckSum::cashups},
        {QStringLiteral("movements"), &CheckSum::movements},
        {QStringLiteral("stocktakes"), &CheckSum::stocktakes},
        {QStringLiteral("supplier_orders"), &CheckSum::supplierOrders},
        {QStringLiteral("tenders"), &CheckSum::tenders},
        {QStringLiteral("onhand"), &CheckSum::onhand},
    };
    return form;
}
// The stamps of the kinds that each box holds (the product box holds the variants as well).
struct BoxStamps {
    const char *box;
    // Pointers to members let one loop clear whichever stamps a box stands for. An unused second
    // place is nullptr and has to be skipped before use.
    std::optional<QDateTime> CheckSumFields::*stamps[2];
};
// The names are lower case and compared exactly, so "productBox" would match no row while
// "productbox" matches the first.
constexpr BoxStamps kBoxStamps[] = {
    {"productbox", {&CheckSumFields::products, &CheckSumFields::variants}},
    {"sitebox", {&CheckSumFields::sites, nullptr}},
    {"communitybox", {&CheckSumFields::community, nullptr}},
    {"userbox", {&CheckSumFields::users, nullptr}},
    {"categorybox", {&CheckSumFields::categories, nullptr}},
    {"brandbox", {&CheckSumFields::brands, nullptr}},
    {"tendertypebox", {&CheckSumFields::tenderTypes, nullptr}},
    {"basketbox", {&CheckSumFields::baskets, nullptr}},
    {"producttagbox", {&CheckSumFields::tags, nullptr}},
    {"attributebox", {&CheckSumFields::attributes, nullptr}},
    {"cashupbox", {&CheckSumFields::cashups, nullptr}},
    {"imagebox", {&CheckSumFields::images, nullptr}},
    {"stocktakebox", {&CheckSumFields::stocktakes, nullptr}},
    {"supplierorderbox", {&CheckSumFields::supplierOrders, nullptr}},
    {"userpermissionbox", {&CheckSumFields::userPermissions, nullptr}},
    {"tenderbox", {&CheckSumFields::tenders, nullptr}},
    {"attributelinebox", {&CheckSumFields::attributeLines, nullptr}},
    {"onhandbox", {&CheckSumFields::onhand, nullptr}},
};
} // namespace

CheckSumBloc::CheckSumBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_checkSumBox(lookUpBox<CheckSum>(QStringLiteral("checkSumBox"))) {}

QCoro::Task<> CheckSumBloc::createCheckSum(std::shared_ptr<CheckSum> checkSum) {
    try {
        m_checkSumBox.add(std::move(checkSum));
    } catch (...) {
        logFailure(QStringLiteral("Error creating checkSum: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CheckSumBloc::updateCheckSum(std::shared_ptr<CheckSum> checkSum, CheckSumValues values) {
    try {
        requireRecord(checkSum);
        CheckSum &record = *checkSum;
        moveForward(record.cguid, values.cguid);
        moveForward(record.sguid, values.sguid);
        moveForward(record.products, values.products);
        moveForward(record.sites, values.sites);
        moveForward(record.community, values.community);
        moveForward(record.users, values.users);
        moveForward(record.categories, values.categories);
        moveForward(record.brands, values.brands);
        moveForward(record.tenderTypes, values.tenderTypes);
        moveForward(record.baskets, values.baskets);
        moveForward(record.tags, values.tags);
        moveForward(record.attributes, values.attributes);
        moveForward(record.cashups, values.cashups);
        moveForward(record.images, values.images);
        moveForward(record.movements, values.movements);
        moveForward(record.stocktakes, values.stocktakes);
        moveForward(record.supplierOrders, values.supplierOrders);
        moveForward(record.userPermissions, values.userPermissions);
        moveForward(record.variants, values.variants);
        moveForward(record.tenders, values.tenders);
        moveForward(record.attributeLines, values.attributeLines);
        moveForward(record.onhand, values.onhand);
        // The save starts only after the last field is set, so it covers the whole set of changes.
        startSave(checkSum);
    } catch (...) {
        logFailure(QStringLiteral("Error updating checkSum: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CheckSumBloc::logoutSiteCheckSum(std::shared_ptr<CheckSum> checkSum) {
    try {
        requireRecord(checkSum);
        CheckSum &record = *checkSum;
        record.sguid.reset();
        record.baskets.reset();
        record.cashups.reset();
        record.movements.reset();
        record.stocktakes.reset();
        record.supplierOrders.reset();
        record.tenders.reset();
        record.onhand.reset();
        startSave(checkSum);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error clearing site checkSum: "), std::current_exception());
    }
    co_return;
}

// Works in two steps: the names become member pointers, then those members are reset on the stored
// records. For example, "productbox" and "sitebox" give products, variants and sites. A name
// without a row adds nothing, and a name given twice merely resets the same stamp twice.
void CheckSumBloc::forgetStampsOfBoxes(const std::vector<QString> &boxes) {
    std::vector<std::optional<QDateTime> CheckSumFields::*> forgotten;
    for (const QString &box : boxes)
        for (const BoxStamps &entry : kBoxStamps)
            if (box == QLatin1String(entry.box))
                for (auto stamp : entry.stamps)
                    if (stamp)
                        forgotten.push_back(stamp);
    // With nothing to forget, the records are neither changed nor saved.
    if (forgotten.empty())
        return;
    try {
        for (const auto &record : m_checkSumBox.values()) {
            if (!record)
                continue;
            // All chosen stamps are reset before the single save below, so each record is written
            // once however many boxes were named.
            for (auto stamp : forgotten)
                ((*record).*stamp).reset();
            record->save();
        }
    } catch (...) {
        logFailure(QStringLiteral("Error clearing checkSum: "), std::current_exception());
    }
}

QCoro::Task<> CheckSumBloc::insertSiteCheckSumTransporter(std::shared_ptr<CheckSum> checkSum) {
    requireRecord(checkSum);
    const QString path = QStringLiteral("/checksums");
    // The form is filled before the request is awaited, from the record as it stands at this
    // point.
    auto fields = siteCheckSumForm().fields(*checkSum);
    co_await sendCreate(path, std::move(fields));
}

} // namespace vantro
