// The change stamps by which the back-end synchronisation fetches only what changed.
#pragma once

#include "blocs/bloc.h"
#include "models/check_sum.h"

#include <QDateTime>
#include <optional>

namespace vantro {

// The values updateCheckSum may move forward; a value left out (or none) keeps its field. roles
// and id are never set this way.
struct CheckSumValues {
    std::optional<QString> cguid;
    std::optional<QString> sguid;
    std::optional<QDateTime> products;
    std::optional<QDateTime> sites;
    std::optional<QDateTime> community;
    std::optional<QDateTime> users;
    std::optional<QDateTime> categories;
    std::optional<QDateTime> brands;
    std::optional<QDateTime> tenderTypes;
    std::optional<QDateTime> baskets;
    std::optional<QDateTime> tags;
    std::optional<QDateTime> attributes;
    std::optional<QDateTime> cashups;
    std::optional<QDateTime> images;
    std::optional<QDateTime> movements;
    std::optional<QDateTime> stocktakes;
    std::optional<QDateTime> supplierOrders;
    std::optional<QDateTime> userPermissions;
    std::optional<QDateTime> variants;
    std::optional<QDateTime> tenders;
    std::optional<QDateTime> attributeLines;
    std::optional<QDateTime> onhand;
};

class CheckSumBloc : public Bloc {
    Q_OBJECT
public:
    explicit CheckSumBloc(const StoreServices &services);

    db::Box<CheckSum> checkSumBox() const { return m_checkSumBox; }

    // Adds the stamps; listeners are not told. Failures are logged ("Error creating checkSum: ").
    QCoro::Task<> createCheckSum(std::shared_ptr<CheckSum> checkSum);

    // Sets every given value on the stored record and starts saving it; listeners are not told.
    // No stamp can be cleared this way.
    QCoro::Task<> updateCheckSum(std::shared_ptr<CheckSum> checkSum, CheckSumValues values = {});

    // On sign-out and location switch: clears sguid and the seven site stamps, keeps the company's,
    // starts saving and notifies.
    QCoro::Task<> logoutSiteCheckSum(std::shared_ptr<CheckSum> checkSum);

    // After the boxes named (lower-cased) lost records to a cut at opening: clears the stamps of
    // the kinds they hold on every stored record and saves it, so that the next load fetches those
    // kinds whole. Failures are logged ("Error clearing checkSum: ").
    void forgetStampsOfBoxes(const std::vector<QString> &boxes);

    // POST /checksums with the record's site stamps; the record need not be stored and is not
    // changed. A request without an answer fails to the caller.
    QCoro::Task<> insertSiteCheckSumTransporter(std::shared_ptr<CheckSum> checkSum);

private:
    db::Box<CheckSum> m_checkSumBox;
};

} // namespace vantro
