// The image records fetched from the back end, and the upload of pictures the editors pick.
#pragma once

#include "blocs/bloc.h"
#include "models/v_image.h"

#include <QByteArray>

namespace vantro {

class VImageBloc : public Bloc {
    Q_OBJECT
public:
    explicit VImageBloc(const StoreServices &services);

    db::Box<VImage> imageBox() const { return m_imageBox; }

    // Adds a fetched image; listeners are not told. Failures are logged ("Error creating image: ").
    QCoro::Task<> createVImage(std::shared_ptr<VImage> image);

    // Sets url, size, live and type on the stored image and starts saving it; listeners are not
    // told.
    QCoro::Task<> updateVImageFromDB(std::shared_ptr<VImage> image, std::optional<qint64> live,
                                     std::optional<QString> size, std::optional<QString> type,
                                     std::optional<QString> url);

    // Multipart POST /images: the fields guid, cguid and type, and the bytes as the file "image"
    // named "User-<guid>" (image/jpeg). Logs the outcome; never fails to the caller, not even
    // without a connection. Nothing is stored: the record arrives with the next image fetch.
    QCoro::Task<> insertVImageTransporter(QString guid, QString cguid, QString type, QByteArray bytes);

private:
    db::Box<VImage> m_imageBox;
};

} // namespace vantro
