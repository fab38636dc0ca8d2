#include "db/box_object.h"

#include "db/box.h"
#include "platform/errors.h"

namespace vantro::db {

namespace {
[[noreturn]] void throwNotInBox() {
    throw DbError(QStringLiteral("This object is currently not in a box."));
}
} // namespace

BoxObject::~BoxObject() = default;

void BoxObject::save() {
    if (!m_box)
        throwNotInBox();
    const Key key = m_key; // the write detaches and attaches this object
    // While this object is in its box, the box's entry under its key holds it: that reference is
    // the one written back.
    Value held = m_box->get(key);
    const RecordPtr *record = held.getIf<RecordPtr>();
    if (!record || record->get() != this)
        throw DbError(QStringLiteral("This object is not the one its box holds under its key."));
    m_box->put(key, std::move(held));
}

void BoxObject::remove() {
    if (!m_box)
        throwNotInBox();
    const Key key = m_key; // the delete detaches this object
    m_box->deleteKey(key);
}

} // namespace vantro::db
