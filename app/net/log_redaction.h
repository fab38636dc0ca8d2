// The one way a request or response body reaches the debug log: credential values are masked, the
// body is kept to one line and very long bodies are cut. Every "log the body" site goes through
// redactedForLog.
#pragma once

#include <QString>
#include <QStringList>

namespace vantro {

// Keys whose values never reach the log, in JSON and in form text alike (matched whole, without
// regard to case). A new credential field is added here, once.
const QStringList &credentialKeys();

inline constexpr qsizetype kMaxLoggedBodyLength = 4000;

// The body as one log line:
// - the value of every credential key is replaced: in JSON ("pin": <any JSON value, also a list,
//   an object or one cut off>) by "***", in form text (pin=1234 at the start, after "&", "?" or a
//   line break) by ***;
// - line breaks are written as \r, \n (and \u0085, \u2028, \u2029), so a body cannot pose as
//   another log line;
// - after kMaxLoggedBodyLength characters the text is cut, noting how long the body was.
// Only the start of a long body is looked at, so a huge answer costs no more than a short one.
QString redactedForLog(const QString &body);

// The same for a body as received: only its start is decoded (by the charset of contentType, as
// HttpResponse::body does), and a cut notes how many bytes it had. Decoding all of a 60 MB answer
// alone would hold up the event loop for seconds.
QString redactedForLog(const QByteArray &bytes, const QString &contentType);

} // namespace vantro
