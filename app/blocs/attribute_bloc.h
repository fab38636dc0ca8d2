// The company's attributes, the axes along which the variants of a product differ (size, colour).
// The attribute list makes them with a default name, the attribute editor deletes them (softly, or
// for good while they were never sent), and the synchronisation hands in the fetched ones.
//
// New and renamed attributes are sent by the product store's writes, never from here; this store
// only sends deletions.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/attribute.h"
#include "models/company.h"

#include <optional>

namespace vantro {

class AttributeBloc : public Bloc {
    Q_OBJECT
public:
    explicit AttributeBloc(const StoreServices &services);

    db::Box<Attribute> attributeBox() const { return m_attributeBox; }
    // The first record in box order with this guid, whatever its state; none when there is none.
    // A hash look-up.
    std::shared_ptr<Attribute> attributeByGuid(const QString &guid) const;
    db::Box<Company> companyBox() const { return m_companyBox; }

    // A new live attribute "New Attribute" of the signed-in company (new guid, flags clear, no
    // dates), stored and notified. With no company signed in or a failed write: logs "Error
    // creating attribute: " and fails; nothing is stored.
    QCoro::Task<std::shared_ptr<Attribute>> createAttribute();
    // live "0" and deletedAt now, the save started; notified. The options are left alone.
    QCoro::Task<> deleteAttribute(std::shared_ptr<Attribute> attribute);
    // Starts taking the attribute out of its box; notified.
    QCoro::Task<> deleteAttributePermanently(std::shared_ptr<Attribute> attribute);
    // DELETE /attributes with the guid through a client made for it; only 200 counts, anything
    // else logs "Error deleting attribute in cloud". Nothing changes locally. A request without an
    // answer fails to the caller.
    QCoro::Task<> deleteAttributeTransporter(std::shared_ptr<Attribute> attribute);

    // Fetched attributes: added as received, or the four fields copied, isSynced set and saved.
    // Listeners are not told.
    QCoro::Task<> createAttributeFromDB(std::shared_ptr<Attribute> attribute);
    QCoro::Task<> updateAttributeFromDB(std::shared_ptr<Attribute> attribute,
                                        std::optional<QDateTime> createdAt, std::optional<QString> live,
                                        std::optional<QString> name, std::optional<QDateTime> updatedAt);

private:
    db::Box<Attribute> m_attributeBox;
    db::Box<Company> m_companyBox;
    RecordIndex<Attribute> m_byGuid;
};

} // namespace vantro
