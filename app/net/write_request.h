// How a write reaches the wire: at most once, without cookies, and complete or not at all.
//
// Qt's HTTP layer quietly sends a request again when its connection closes before the answer
// starts (a fresh connection or a reused keep-alive one). For a write that could book a tender
// twice, so a write body goes out as a one-shot device that cannot be rewound: a needed re-send
// then fails with ContentReSendError instead of happening, and the caller gets the failure.
//
// An answer only counts when it arrived whole: a reply that ends with a connection-level error (a
// body cut short of its length, a chunked body cut mid-way) fails like a request without answer,
// whatever status it carried. So does one that Qt ended because its transfer stalled beyond the
// request's transfer time-out.
#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace vantro {

struct HttpResponse;
struct MultipartRequest;

// Sends the request with the body handed over once. The reply owns the body device.
QNetworkReply *sendWriteOnce(QNetworkAccessManager &manager, QNetworkRequest request,
                             const QByteArray &method, QByteArray body);

// The whole answer of a finished reply; a redirect (3xx, never followed) is an answer like any
// other. Throws NetworkError, naming the address, when there was none ("No answer from ..."), or
// when the reply ended with a connection-level error ("... was cut short: "). `taken` is the start of
// the body already read from the reply as it came.
HttpResponse completeResponse(QNetworkReply &reply, QByteArray taken = {});

// Goes on once the reply has finished (at once when it has already), on a later turn of the event
// loop: Qt emits `finished` inside its own work (an abort, the transfer time-out), and what the
// waiting coroutine does next may destroy the reply or its manager. A reply destroyed before the
// wait goes on (its manager went) ends no wait: the waiting frames are dropped with whatever owned
// them. The only wait for a reply.
QCoro::Task<> replyFinished(QNetworkReply &reply);

// Stops the manager from keeping or replaying cookies: a write carries exactly the headers its
// caller gives.
void keepNoCookies(QNetworkAccessManager &manager);

struct MultipartBody {
    QByteArray contentType; // "multipart/form-data; boundary=..."
    QByteArray bytes;
};

// The multipart/form-data encoding of the request: its text fields in order, then its files, with
// a random boundary that occurs nowhere in the parts.
MultipartBody encodeMultipart(const MultipartRequest &request);

} // namespace vantro
