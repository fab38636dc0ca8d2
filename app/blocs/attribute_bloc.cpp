/*
 * Keeps the attribute records: local edits change the shared record, write it and notify, while
 * the two methods for fetched records write without notifying. Removal is split into independent
 * steps, a soft mark, a removal from the box and a request to the back end that touches nothing
 * stored. Creation logs a failure and rethrows it; the other box writes log it and end normally,
 * so their callers cannot tell from the task that a write failed.
 */
#include "blocs/attribute_bloc.h"

#include "platform/log.h"

namespace vantro {

AttributeBloc::AttributeBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_attributeBox(lookUpBox<Attribute>(QStringLiteral("attributeBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox")))
    , m_byGuid(m_attributeBox, {[](const Attribute &record) { return record.guid; }}) {
    notifyListeners();
}

std::shared_ptr<Attribute> AttributeBloc::attributeByGuid(const QString &guid) const {
    // Key 0 is the sole key function handed to the index in the constructor.
    return m_byGuid.first(0, guid);
}

QCoro::Task<std::shared_ptr<Attribute>> AttributeBloc::createAttribute() {
    try {
        auto attribute = std::make_shared<Attribute>();
        attribute->guid = newGuid();
        // Asked before the box is touched, so that without a signed-in company the method fails
        // here with nothing stored.
        attribute->cguid = currentCompanyGuid(m_companyBox);
        attribute->name = QStringLiteral("New Attribute");
        attribute->live = QStringLiteral("1");
        m_attributeBox.add(attribute);
        notifyListeners();
        co_return attribute;
    } catch (...) {
        logFailure(QStringLiteral("Error creating attribute: "), std::current_exception());
        throw;
    }
}

QCoro::Task<> AttributeBloc::deleteAttribute(std::shared_ptr<Attribute> attribute) {
    try {
        attribute->live = QStringLiteral("0");
        attribute->deletedAt = storeNow();
        // The save is started, not awaited: the task may end before the save does.
        startSave(attribute);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting attribute: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> AttributeBloc::deleteAttributePermanently(std::shared_ptr<Attribute> attribute) {
    try {
        startRemove(std::move(attribute));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting attribute permanently: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> AttributeBloc::deleteAttributeTransporter(std::shared_ptr<Attribute> attribute) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), attribute->guid);
    const QString path = QStringLiteral("/attributes");
    // A reference into the builder, which lives in the coroutine's frame until the request has
    // been answered.
    const FormFields &fields = form.fields();
    const BackEndAnswer answer = co_await sendDelete(path, fields, DeleteSuccess::only200,
                                                     DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success)
        debugLog(QStringLiteral("Error deleting attribute in cloud"));
}

QCoro::Task<> AttributeBloc::createAttributeFromDB(std::shared_ptr<Attribute> attribute) {
    try {
        m_attributeBox.add(std::move(attribute));
    } catch (...) {
        logFailure(QStringLiteral("Error creating attribute from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> AttributeBloc::updateAttributeFromDB(std::shared_ptr<Attribute> attribute,
                                                   std::optional<QDateTime> createdAt,
                                                   std::optional<QString> live, std::optional<QString> name,
                                                   std::optional<QDateTime> updatedAt) {
    try {
        attribute->createdAt = std::move(createdAt);
        attribute->live = std::move(live);
        attribute->name = std::move(name);
        attribute->updatedAt = std::move(updatedAt);
        // The values just copied are the back end's own, so nothing is left to send.
        attribute->isSynced = true;
        attribute->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating attribute from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
