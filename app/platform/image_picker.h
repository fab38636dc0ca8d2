// Lets the user choose a picture and gives its bytes, for the record editors that upload images.
// Screens take the interface; tests hand in a fake.
#pragma once

#include <QByteArray>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

class FilePicker;

class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // The chosen image's bytes, or none when the user cancels or the file cannot be read. Never
    // throws.
    virtual QCoro::Task<std::optional<QByteArray>> pickImage() = 0;
};

// One image file from the platform's picker, read whole. Logs "Attempting to pick image..." first,
// and "Error picking image: " with the error when picking or reading fails.
class PlatformImagePicker final : public ImagePicker {
public:
    // The picker must outlive this object.
    explicit PlatformImagePicker(FilePicker &picker)
        : m_picker(picker) {}
    QCoro::Task<std::optional<QByteArray>> pickImage() override;

    // The name filter of image files offered by the picker.
    static QString imageFilter();

private:
    FilePicker &m_picker;
};

} // namespace vantro
