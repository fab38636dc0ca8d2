// The editors' write-as-typed rule: a field is filled from the record first and listened to only
// after, so filling it is no edit; each edit is written into the record, and a record that is
// stored is saved at once with both sync flags cleared, so that the next upload pass sends it.
// Cancel therefore keeps the edits of a stored record.
#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>
#include <memory>

namespace vantro {

// Fills the field with `initial`, then calls `onEdit` with the text of every later change.
inline void bindText(QLineEdit *field, const QString &initial, std::function<void(const QString &)> onEdit) {
    field->setText(initial);
    QObject::connect(field, &QLineEdit::textChanged, field, std::move(onEdit));
}

// Applies `change` to the record, clears both sync flags and saves a stored record.
template <class T, class Change> void writeAsTyped(const std::shared_ptr<T> &record, Change &&change) {
    change(*record);
    record->isSynced = false;
    record->isUploaded = false;
    if (record->isInBox())
        record->save();
}

} // namespace vantro
