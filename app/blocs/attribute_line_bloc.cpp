/*
 * Keeps the attribute options and their two look-ups, by guid and by owning attribute. Creating
 * and renaming write the box at once and report the write to the index with the change count read
 * just before it; soft and permanent deletions and the writes of fetched records make no such
 * report. The request to the back end is separate from local deletion. Creation rethrows a failure
 * after logging it, whereas the other local writes end normally.
 */
#include "blocs/attribute_line_bloc.h"

#include "platform/log.h"

namespace vantro {

AttributeLineBloc::AttributeLineBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_attributeLineBox(lookUpBox<AttributeLine>(QStringLiteral("attributeLineBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox")))
    , m_lineIndex(m_attributeLineBox, {[](const AttributeLine &record) { return record.guid; },
                                       [](const AttributeLine &record) { return record.attributeGuid; }}) {
    notifyListeners();
}

std::shared_ptr<AttributeLine> AttributeLineBloc::attributeLineByGuid(const QString &guid) const {
    // Keys 0 and 1 follow the order of the key functions in the constructor: the guid, then
    // attributeGuid.
    return m_lineIndex.first(0, guid);
}

std::vector<std::shared_ptr<AttributeLine>>
AttributeLineBloc::linesOfAttribute(const QString &attributeGuid) const {
    return m_lineIndex.find(1, attributeGuid);
}

QCoro::Task<std::shared_ptr<AttributeLine>>
AttributeLineBloc::createAttributeLine(std::shared_ptr<Attribute> attribute) {
    try {
        auto line = std::make_shared<AttributeLine>();
        line->guid = newGuid();
        line->cguid = currentCompanyGuid(m_companyBox);
        line->name = QStringLiteral("New Attribute Option");
        line->live = QStringLiteral("1");
        // This guid is what ties the option to its attribute, and what linesOfAttribute looks up;
        // the option's own guid plays no part there.
        line->attributeGuid = attribute->guid;
        // Reported to the index, so that the editors' next look-up needs no pass over the box.
        const quint64 before = m_lineIndex.changeCount();
        // When this write throws, the report after it is skipped and the caller gets the
        // exception, so the index is not told of an option that was not stored.
        m_attributeLineBox.add(line);
        m_lineIndex.noteWritten(line, before);
        notifyListeners();
        co_return line;
    } catch (...) {
        logFailure(QStringLiteral("Error creating attribute line: "), std::current_exception());
        throw;
    }
}

QCoro::Task<> AttributeLineBloc::updateAttributeLine(std::shared_ptr<AttributeLine> attributeLine,
                                                     QString name) {
    try {
        attributeLine->name = std::move(name);
        attributeLine->isSynced = false;
        attributeLine->updatedAt = storeNow();
        // Read before the save, so that it stands for the box as it was without this write.
        const quint64 before = m_lineIndex.changeCount();
        attributeLine->save();
        m_lineIndex.noteWritten(attributeLine, before);
        notifyListeners();
        // Reached only when the save went through, so a failed rename is logged as an error and
        // not as this event.
        logEvent(QStringLiteral("variant_attribute_line_updated"));
    } catch (...) {
        logFailure(QStringLiteral("Error updating attribute line: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> AttributeLineBloc::deleteAttributeLine(std::shared_ptr<AttributeLine> attributeLine) {
    try {
        attributeLine->live = QStringLiteral("0");
        // linesOfAttribute goes on returning the option after this, since the index looks at
        // neither live nor deletedAt.
        attributeLine->deletedAt = storeNow();
        startSave(attributeLine);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting attributeLine: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<>
AttributeLineBloc::deleteAttributeLinePermanently(std::shared_ptr<AttributeLine> attributeLine) {
    try {
        startRemove(std::move(attributeLine));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting attributeLine permanently: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<>
AttributeLineBloc::deleteAttributeLineTransporter(std::shared_ptr<AttributeLine> attributeLine) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), attributeLine->guid);
    const QString path = QStringLiteral("/attributelines");
    // Refers into form, which therefore has to outlive the await below.
    const FormFields &fields = form.fields();
    const BackEndAnswer answer = co_await sendDelete(path, fields, DeleteSuccess::only200,
                                                     DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success)
        debugLog(QStringLiteral("Error deleting attributeLine in cloud"));
}

QCoro::Task<> AttributeLineBloc::createAttributeLineFromDB(std::shared_ptr<AttributeLine> attributeLine) {
    try {
        m_attributeLineBox.add(std::move(attributeLine));
    } catch (...) {
        logFailure(QStringLiteral("Error creating attribute line from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> AttributeLineBloc::updateAttributeLineFromDB(std::shared_ptr<AttributeLine> attributeLine,
                                                           std::optional<QString> attributeGuid,
                                                           std::optional<QDateTime> createdAt,
                                                           std::optional<QString> live,
                                                           std::optional<QString> name,
                                                           std::optional<QDateTime> updatedAt) {
    try {
        // The option may move to another attribute here; linesOfAttribute then lists it under the
        // new guid.
        attributeLine->attributeGuid = std::move(attributeGuid);
        attributeLine->createdAt = std::move(createdAt);
        attributeLine->live = std::move(live);
        attributeLine->name = std::move(name);
        attributeLine->updatedAt = std::move(updatedAt);
        // Cleared, unlike an attribute's; isUploaded stays, so the upload pass does not resend it.
        attributeLine->isSynced = false;
        attributeLine->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating attribute line from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
