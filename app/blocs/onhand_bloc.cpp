/*
 * Keeps the site's stock rows in their box, finds a product's row through an index on the product
 * guid, and sends a row's quantity to the back end. Fetched rows are added or copied over local
 * ones; a failure there is logged and goes no further, while a send that gets no answer fails to
 * its caller.
 */
#include "blocs/onhand_bloc.h"

#include "platform/errors.h"

namespace vantro {

namespace onhand_bloc_detail {
// Built at the first call and shared afterwards. The selling price and cost are not in the table,
// so a send never carries them.
const FormTable<Onhand> &onhandForm() {
    static const FormTable<Onhand> form{
        {QStringLiteral("sguid"), &Onhand::sguid},
        {QStringLiteral("pguid"), &Onhand::productGuid},
        {QStringLiteral("onhand"), &Onhand::onhandQty},
        {QStringLiteral("checked"), &Onhand::checked},
    };
    return form;
}
} // namespace onhand_bloc_detail

OnhandBloc::OnhandBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_onhandBox(lookUpBox<Onhand>(QStringLiteral("onhandBox")))
    , m_byProduct(m_onhandBox, {[](const Onhand &row) { return row.productGuid; }}) {
    notifyListeners();
}

bool OnhandBloc::prepareLookUps() const {
    // Key 0 is the product guid, the one key this index has.
    return m_byProduct.prepareStep({0});
}

std::shared_ptr<Onhand> OnhandBloc::onhandOfProduct(const QString &productGuid) const {
    return m_byProduct.first(0, productGuid);
}

QCoro::Task<> OnhandBloc::createOnhand(std::shared_ptr<Onhand> onhand) {
    try {
        m_onhandBox.add(std::move(onhand));
    } catch (...) {
        logFailure(QStringLiteral("Error creating onhand: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> OnhandBloc::createOnhandsFromDB(std::vector<std::shared_ptr<Onhand>> rows) {
    try {
        m_onhandBox.addAll(rows);
    } catch (...) {
        logFailure(QStringLiteral("Error creating onhand: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> OnhandBloc::updateOnhandFromDB(std::shared_ptr<Onhand> onhand,
                                             std::shared_ptr<const Onhand> fetched) {
    try {
        if (!onhand || !fetched)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // A copy of the data fields alone, taken before the first assignment; the comparison below
        // needs the old values, and an unchanged row then costs no write.
        const Onhand::Fields unchanged = *onhand;
        onhand->sguid = fetched->sguid;
        onhand->productGuid = fetched->productGuid;
        onhand->onhandQty = fetched->onhandQty;
        onhand->checked = fetched->checked;
        onhand->sell = fetched->sell;
        onhand->cost = fetched->cost;
        if (static_cast<const Onhand::Fields &>(*onhand) != unchanged)
            startSave(onhand);
    } catch (...) {
        logFailure(QStringLiteral("Error updating onhand from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<bool> OnhandBloc::updateOnhandTransporter(std::shared_ptr<Onhand> onhand) {
    const QString path = QStringLiteral("/onhand");
    // The row is read without a check, so it must not be null.
    auto fields = onhand_bloc_detail::onhandForm().fields(*onhand);
    const BackEndAnswer answer = co_await sendCreate(path, std::move(fields));
    co_return answer.success;
}

} // namespace vantro
