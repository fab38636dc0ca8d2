// The picture of a record in its editor (a user, a customer, a supplier, a location).
//
// RecordImagePanel is the box itself: a progress indicator while a picture is being picked or
// sent; the picture with a dark "Edit" band along its bottom; or, without one, an image icon, "Add
// Image" and a hint. A circle clips the picture to itself; a rectangle (a location's logo) shows it
// whole, scaled to fit. A tap asks for a pick.
//
// RecordPicture is the editors' whole picture column: the box and, under it, the size advice until
// a picture is picked in the editor. A tap picks a picture and sends it at once: the upload under
// the record's guid and type, the read-back of its address, and `store` with that address (the
// editor writes it into the record and saves it). The steps after the pick run to their end when the
// editor goes meanwhile; they never touch the closed editor. A failure is logged ("Error picking or
// uploading image: ") and the box shows what it showed before.
#pragma once

#include "shell/record_pictures.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;

namespace vantro {

class ImagePicker;
class StoreRegistry;
class VBusyIndicator;

class RecordImagePanel : public QAbstractButton {
    Q_OBJECT
public:
    enum class Shape { circle, rectangle };
    static constexpr int kDiameter = 250;

    // `name` prefixes the object names ("supplier" -> "supplierImage", "supplierImageBusy").
    RecordImagePanel(const QString &name, QSize size = {kDiameter, kDiameter}, Shape shape = Shape::circle,
                     QString hint = QStringLiteral("Click to browse or drag to upload"),
                     QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Shows the picture ("Edit" band) or, for a null picture with hasPicture, an empty box with the
    // band while the picture is still on its way.
    void setPicture(const QImage &picture, bool hasPicture);
    bool showsPlaceholder() const { return !m_hasPicture; }
    // Fetches the picture at a stored address (web addresses only) and shows it, unless another
    // picture was set meanwhile.
    void showAddress(const QString &address);
    // A picture decoded for the box (none when the bytes are no picture).
    QImage decoded(const QByteArray &bytes) const;

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> fetchAddress(QString address);

    QSize m_size;
    Shape m_shape;
    QString m_hint;
    bool m_busy = false;
    bool m_hasPicture = false;
    int m_pictureSerial = 0; // counts setPicture calls, so a late fetch does not cover a newer picture
    QImage m_picture;
    VBusyIndicator *m_indicator = nullptr;
};

struct RecordPictureLook {
    QSize size{RecordImagePanel::kDiameter, RecordImagePanel::kDiameter};
    RecordImagePanel::Shape shape = RecordImagePanel::Shape::circle;
    QString hint = QStringLiteral("Click to browse or drag to upload");
    QString advice = QStringLiteral("Recommended size: 500 x 500");
};

class RecordPicture : public QWidget {
    Q_OBJECT
public:
    // Whose picture it is, read at every pick (guid and company guid, empty text when missing).
    struct Owner {
        QString guid;
        QString cguid;
    };
    using OwnerOf = std::function<Owner()>;
    // Gets the stored address; it must not refer to the editor, which may have gone.
    using Store = std::function<void(const QString &address)>;

    // The registry and the picker must outlive every pick.
    RecordPicture(const QString &name, StoreRegistry &registry, ImagePicker &picker, QString type,
                  RecordPictureLook look, OwnerOf owner, Store store, QWidget *parent = nullptr);

    RecordImagePanel &panel() const { return *m_panel; }
    QLabel &advice() const { return *m_advice; }
    bool isBusy() const { return m_panel->isBusy(); }
    // A tap on the box; ignored while a pick runs.
    void pick();

private:
    QCoro::Task<> pickAndSend();

    StoreRegistry &m_registry;
    ImagePicker &m_picker;
    QString m_type;
    OwnerOf m_owner;
    Store m_store;
    RecordImagePanel *m_panel = nullptr;
    QLabel *m_advice = nullptr;
};

} // namespace vantro
