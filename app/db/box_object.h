// Base of the records that live in a box. A stored record knows its box and key, so it can be
// written back (save) or removed in place. One record object is in at most one box under one key;
// the box attaches and detaches it.
#pragma once

#include "db/value.h"

#include <optional>

namespace vantro::db {

class BoxBase;

class BoxObject : public Record {
public:
    BoxObject() = default;
    // A copy is a new object: it is in no box.
    BoxObject(const BoxObject &other)
        : Record(other) {}
    BoxObject &operator=(const BoxObject &) { return *this; }
    ~BoxObject() override;

    BoxObject *asBoxObject() override { return this; }

    bool isInBox() const { return m_box != nullptr; }
    BoxBase *box() const { return m_box; }
    // The key it is stored under; none when it is in no box.
    std::optional<Key> key() const { return m_box ? std::optional<Key>(m_key) : std::nullopt; }

    // Puts this object back under its key. Throws DbError("This object is currently not in a box.").
    void save();
    // Deletes this object's key from its box. Throws the same error when it is in no box.
    void remove();

private:
    friend class BoxBase;
    BoxBase *m_box = nullptr;
    Key m_key; // meaningful while m_box is set

};

} // namespace vantro::db
