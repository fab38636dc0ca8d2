// The options of the company's attributes ("Small" of "Size"). The attribute editor adds them with
// a default name and renames them, the editors delete them (softly, or for good while they were
// never sent), and the synchronisation hands in the fetched ones.
//
// New and renamed options are sent by the product store's writes, never from here; this store
// only sends deletions.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/company.h"

#include <optional>
#include <vector>

namespace vantro {

class AttributeLineBloc : public Bloc {
    Q_OBJECT
public:
    explicit AttributeLineBloc(const StoreServices &services);

    db::Box<AttributeLine> attributeLineBox() const { return m_attributeLineBox; }
    // The first record in box order with this guid, whatever its state; none when there is none.
    // A hash look-up.
    std::shared_ptr<AttributeLine> attributeLineByGuid(const QString &guid) const;
    // All options of the attribute (attributeGuid its guid), in box order, whatever their live
    // flag or deletedAt. A hash look-up, so a list may ask for every row at every redraw.
    std::vector<std::shared_ptr<AttributeLine>> linesOfAttribute(const QString &attributeGuid) const;
    db::Box<Company> companyBox() const { return m_companyBox; }

    // A new live option "New Attribute Option" of the attribute, for the signed-in company (new
    // guid, flags clear, no dates), stored and notified. With no company signed in or a failed
    // write: logs "Error creating attribute line: " and fails; nothing is stored.
    QCoro::Task<std::shared_ptr<AttributeLine>> createAttributeLine(std::shared_ptr<Attribute> attribute);
    // The new name, isSynced cleared (isUploaded kept), updatedAt now, saved; notified and
    // "variant_attribute_line_updated" logged.
    QCoro::Task<> updateAttributeLine(std::shared_ptr<AttributeLine> attributeLine, QString name);
    // live "0" and deletedAt now, the save started; notified.
    QCoro::Task<> deleteAttributeLine(std::shared_ptr<AttributeLine> attributeLine);
    // Starts taking the option out of its box; notified.
    QCoro::Task<> deleteAttributeLinePermanently(std::shared_ptr<AttributeLine> attributeLine);
    // DELETE /attributelines with the guid through a client made for it; only 200 counts, anything
    // else logs "Error deleting attributeLine in cloud". Nothing changes locally. A request
    // without an answer fails to the caller.
    QCoro::Task<> deleteAttributeLineTransporter(std::shared_ptr<AttributeLine> attributeLine);

    // Fetched options: added as received, or the five fields copied and saved. Unlike attributes,
    // an overwritten option ends with isSynced clear. Listeners are not told.
    QCoro::Task<> createAttributeLineFromDB(std::shared_ptr<AttributeLine> attributeLine);
    QCoro::Task<> updateAttributeLineFromDB(std::shared_ptr<AttributeLine> attributeLine,
                                            std::optional<QString> attributeGuid,
                                            std::optional<QDateTime> createdAt, std::optional<QString> live,
                                            std::optional<QString> name, std::optional<QDateTime> updatedAt);

private:
    db::Box<AttributeLine> m_attributeLineBox;
    db::Box<Company> m_companyBox;
    RecordIndex<AttributeLine> m_lineIndex; // guid, attributeGuid
};

} // namespace vantro
