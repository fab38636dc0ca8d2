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
    m_box->put(key, Value(shared_from_this()));
}

void BoxObject::remove() {
    if (!m_box)
        throwNotInBox();
    const Key key = m_key; // the delete detaches this object
    m_box->deleteKey(key);
}

} // namespace vantro::db
