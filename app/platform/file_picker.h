// The platform's file picker: one existing file, chosen by the user. A test answers with a path of
// its own through the interface.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

class BinaryMessenger;

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file's path, or none when the user cancels. nameFilters are Qt's name filters
    // ("Images (*.png *.jpg)"); none offers every file. Throws Error when no picker can be shown.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) = 0;
};

// Asks the host over "vantro.file_picker" ("pickFile"), whose dialog is window-modal.
class ChannelFilePicker final : public FilePicker {
public:
    // The messenger must outlive the picker.
    explicit ChannelFilePicker(BinaryMessenger &messenger)
        : m_messenger(messenger) {}
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) override;

private:
    BinaryMessenger &m_messenger;
};

} // namespace vantro
