// Fetches a stored image address (a site's logo) as bytes for the documents. The address is any
// text a record holds, so only http and https addresses are fetched, and a transfer that stalls
// gives up after the time-out instead of holding the document back.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

struct ImageFetchTimings {
    int transferTimeoutMs = 15000; // no bytes moving for this long ends the fetch
};

// The table each fetch reads when it starts; tests shorten the time-out here.
ImageFetchTimings &imageFetchTimings();

// One GET of the address without headers, on a network manager of its own. Status 200 gives the
// body; any other status logs "Failed to load image. Status code: " + status and gives nothing.
// An address that is not http or https, a network failure or a time-out logs
// "Error fetching image: " + the reason and gives nothing. A body that grows beyond maxBytes (0: the
// cap of a file, answerCapBytes(AnswerKind::file)), or one not whole by the ceiling on a whole answer,
// is cut off and gives nothing too. Never throws.
QCoro::Task<std::optional<QByteArray>> fetchImageAsUint8List(QString address, qint64 maxBytes = 0);

} // namespace vantro
