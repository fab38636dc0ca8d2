// The pictures of the records that editors show in a picture panel (products, suppliers): sending
// a picked picture to the back end and reading back where it keeps it, and loading a stored one.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class StoreRegistry;

// Sends the picture as the owner's image of that type (multipart POST /images, whose outcome is
// only logged) and reads the image record back (GET /images): its url. Fails when the read fails
// or answers no record.
QCoro::Task<QString> uploadRecordPicture(StoreRegistry &registry, QString ownerGuid, QString cguid,
                                         QString type, QByteArray bytes);

// The stored picture at the address, decoded for a panel (http and https only, at most 4 MB, no
// side above 6000 pixels, scaled down to twice the panel); a null image when it cannot be had.
QCoro::Task<QImage> loadRecordPicture(QString address);
// The same for bytes already at hand (a picture just picked).
QImage decodeRecordPicture(const QByteArray &bytes);

} // namespace vantro
