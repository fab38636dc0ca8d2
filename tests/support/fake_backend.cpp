/*
 * Answers HTTP requests on the loopback address from a table of routes, in place of a real back
 * end. A request enters through handle(), which records it in m_requests, asks answerFor() for an
 * answer and carries that out, either through the responder or by writing raw bytes to its socket.
 * answerFor() looks at hanging, counted trouble and per-route trouble before the routes.
 * Connections left open on purpose are kept in m_held and delayed answers in m_late, until
 * dropHeld() or the destructor ends them. After dropHeld(), answers that would keep a connection
 * open abort it instead.
 */
#include "support/fake_backend.h"

#include "support/backend_data.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace vantro::test {

namespace {
// Both variables belong to the whole process: the constructor overwrites them and the destructor
// puts the earlier state back.
constexpr const char *kUrlVariable = "VANTRO_BACKEND_URL";
constexpr const char *kReleaseVariable = "VANTRO_RELEASE_URL";

// These texts are compared exactly with the method given to route() and the trouble calls, so
// those must be upper case too. A method without a case here is recorded as "UNKNOWN".
QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Finds one parameter of a header value: from `form-data; name="guid"` the name "name" yields
// `guid`. The match is on the start of a piece including "=", so "name" does not pick up
// "filename=". The parameter's name ignores case, its value keeps it.
QByteArray parameterOf(const QByteArray &headerValue, const QByteArray &name) {
    for (const QByteArray &piece : headerValue.split(';')) {
        const QByteArray trimmed = piece.trimmed();
        if (trimmed.toLower().startsWith(QByteArray(name.toLower() + '='))) {
            QByteArray value = trimmed.mid(name.size() + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// Puts a backslash before quotes and backslashes, so that a value such as `a"b` does not end its
// JSON string early.
QString jsonEscaped(const QString &text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// A JSON object of the received form fields, which the write endpoints echo back.
QByteArray fieldsAsJson(const TextPairs &fields) {
    // Every value becomes a JSON string, also a number: the fields a=1 and b=2 give
    // {"a":"1","b":"2"}. No fields give {}.
    QString json = QStringLiteral("{");
    for (const auto &[key, value] : fields) {
        // A size above 1 means a pair already follows the opening brace, so the comma goes between
        // pairs and never first.
        if (json.size() > 1)
            json += QLatin1Char(',');
        json += QLatin1Char('"') + jsonEscaped(key) + QStringLiteral("\":\"") + jsonEscaped(value) +
                QLatin1Char('"');
    }
    return (json + QLatin1Char('}')).toUtf8();
}
// The raw bytes of an answer that stops before its body is complete, or whose end is the closed
// connection (unsized).
QByteArray cutOffAnswer(const Answer &answer) {
    // Written by hand, since these answers break the framing that the responder would otherwise
    // get right.
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) +
                       " Cut\r\nContent-Type: " + answer.contentType + "\r\n";
    // Without a length or chunked encoding, the client can tell the end of the body by the close
    // alone.
    if (answer.kind == Answer::Kind::unsized)
        return bytes + "Connection: close\r\n\r\n" + answer.body;
    // The length promises ten bytes too many: a body of 20 bytes is announced as 30, so the close
    // comes while the client still waits for the rest.
    if (answer.kind == Answer::Kind::cutOff)
        return bytes + "Content-Length: " + QByteArray::number(answer.body.size() + 10) + "\r\n\r\n" +
               answer.body;
    // The chunk itself is whole, its size in hexadecimal (26 bytes are "1a"). What is left out is
    // the zero-size chunk that ends a chunked body.
    return bytes + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(answer.body.size(), 16) +
           "\r\n" + answer.body + "\r\n";
}
} // namespace

// Of a header sent more than once, the first is returned.
QByteArray RecordedRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString RecordedRequest::formValue(const QString &key) const {
    for (const auto &[k, v] : form)
        if (k == key)
            return v;
    return {};
}

// Keeps the order of sending and any repeated key, so a test can check both.
QStringList RecordedRequest::formKeys() const {
    QStringList keys;
    for (const auto &pair : form)
        keys.append(pair.first);
    return keys;
}

// handle() stores a key sent without a value as an empty text that is not null, so isNull() on the
// result tells an absent key from an empty one.
QString RecordedRequest::queryValue(const QString &key) const {
    for (const auto &[k, v] : query)
        if (k == key)
            return v;
    return {};
}

// The guid is escaped but the message goes in as it is, so a message must be text that needs no
// escaping in JSON.
QByteArray recordBody(const QString &guid, const char *message) {
    return "{\"message\":\"" + QByteArray(message) + "\",\"data\":{\"guid\":\"" +
           jsonEscaped(guid).toUtf8() + "\"}}";
}

Answer recordAnswer(int status, const QString &guid, const char *message) {
    return Answer::json(status, recordBody(guid, message));
}

// The handler keeps the pointer, not a copy of the text, so the message must outlive the route; a
// string literal does. A form without a guid is echoed with an empty one.
FakeBackend::Handler recordEcho(int status, const char *message) {
    return [status, message](const RecordedRequest &request) {
        return recordAnswer(status, request.formValue(QStringLiteral("guid")), message);
    };
}

TextPairs parseForm(const QByteArray &body) {
    TextPairs fields;
    // Splitting an empty body would still give one empty piece, and so a field with an empty key.
    if (body.isEmpty())
        return fields;
    for (const QByteArray &pair : body.split('&')) {
        // Only the first "=" separates: "a=b=c" is the key "a" with the value "b=c". A piece
        // without "=" is a key with an empty value.
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Blanks must be restored before percent-decoding, or a real plus sign would be lost:
        // "a%2Bb+c" has to become "a+b c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

// Appends to the two lists without clearing them. A body whose content type names no boundary adds
// nothing.
void parseMultipart(const QByteArray &contentType, const QByteArray &body, TextPairs &fields,
                    QList<RecordedFile> &files) {
    const QByteArray boundary = parameterOf(contentType, "boundary");
    if (boundary.isEmpty())
        return;
    const QByteArray delimiter = "--" + boundary;
    // Anything ahead of the first delimiter is skipped. At the top of each turn, pos stands on the
    // first dash of a delimiter.
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes straight after the delimiter mark the end of the whole body.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's content while line breaks within a file survive.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), pos);
        // A part with no delimiter after it was cut short and is left out; the parts before it
        // stay in the lists.
        if (next < 0)
            break;
        const QByteArray part = body.mid(pos, next - pos);
        // The first blank line ends the part's headers. Without one the whole part is read as
        // headers and its content is empty.
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        const QByteArray headerBlock = headerEnd < 0 ? part : part.left(headerEnd);
        const QByteArray content = headerEnd < 0 ? QByteArray() : part.mid(headerEnd + 4);
        QByteArray disposition;
        QByteArray type;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        for (const QByteArray &line : headerBlock.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            if (name == "content-disposition")
                disposition = trimmed.mid(colon + 1).trimmed();
            else if (name == "content-type")
                type = trimmed.mid(colon + 1).trimmed();
        }
        const QString fieldName = QString::fromUtf8(parameterOf(disposition, "name"));
        // The presence of a filename decides that a part is a file, even when the name is empty;
        // its content type has no say.
        if (disposition.contains("filename="))
            files.append({fieldName, QString::fromUtf8(parameterOf(disposition, "filename")),
                          QString::fromUtf8(type), content});
        else
            fields.append({fieldName, QString::fromUtf8(content)});
        // Steps over the line break found with the delimiter, so that pos is on its first dash
        // again, as the loop expects.
        pos = next + 2;
    }
}

FakeBackend::FakeBackend(quint16 port)
    : m_server(std::make_unique<QHttpServer>())
    , m_data(std::make_unique<BackendData>()) {
    // The constructor registers no route with QHttpServer itself, so requests land in handle() and
    // routes can be added or replaced while the server already listens.
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    // Must come before the variables are set, since baseUrl() is built from m_port.
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    // The flag tells a variable that was unset from one that was set but empty; the destructor
    // restores the two differently.
    m_hadPreviousUrl = qEnvironmentVariableIsSet(kUrlVariable);
    m_previousUrl = qgetenv(kUrlVariable);
    qputenv(kUrlVariable, baseUrl().toUtf8());
    m_hadPreviousReleaseUrl = qEnvironmentVariableIsSet(kReleaseVariable);
    m_previousReleaseUrl = qgetenv(kReleaseVariable);
    qputenv(kReleaseVariable, baseUrl().toUtf8());
}

// Open connections are ended while the server still exists, then the server goes, then the
// environment is restored. Each instance puts back what it found, so instances that overlap must
// be destroyed in the reverse order of their creation.
FakeBackend::~FakeBackend() {
    dropHeld();
    m_server.reset();
    if (m_hadPreviousUrl)
        qputenv(kUrlVariable, m_previousUrl);
    else
        qunsetenv(kUrlVariable);
    if (m_hadPreviousReleaseUrl)
        qputenv(kReleaseVariable, m_previousReleaseUrl);
    else
        qunsetenv(kReleaseVariable);
}

QString FakeBackend::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Replacing in place keeps at most one route for a method and path, which lets the lookups stop at
// the first match. Paths are compared exactly and without the query. answerFor() runs handlers
// from inside m_routes, so a handler must not add routes itself.
void FakeBackend::route(const QString &method, const QString &path, Handler handler) {
    for (Route &existing : m_routes) {
        if (existing.method == method && existing.path == path) {
            existing.handler = std::move(handler);
            return;
        }
    }
    m_routes.push_back({method, path, std::move(handler)});
}

void FakeBackend::route(const QString &method, const QString &path, Answer answer) {
    route(method, path, [answer](const RecordedRequest &) { return answer; });
}

void FakeBackend::addDeviceStoreEndpoints() {
    route(QStringLiteral("POST"), QStringLiteral("/checksums"), [](const RecordedRequest &request) {
        return Answer::json(201, "{\"CheckSum\":" + fieldsAsJson(request.form) + '}');
    });
    route(QStringLiteral("PATCH"), QStringLiteral("/companies"), [](const RecordedRequest &request) {
        return Answer::json(200, "{\"message\":\"Updated\",\"data\":" + fieldsAsJson(request.form) + '}');
    });
    // An upload names its owner by guid and type; the image is kept under the owner's guid, so
    // that the read of one image (GET /images?guid=&type=) and the company's list find it, and its
    // url is the stand-in's own copy of the bytes (GET /uploads?name=), so that a till showing it
    // asks nobody else.
    auto uploads = std::make_shared<QHash<QString, QByteArray>>();
    // Both image handlers share this map, which lives as long as one of them does. The key is the
    // uploaded file name, so a second upload of that name replaces the bytes.
    route(QStringLiteral("GET"), QStringLiteral("/uploads"), [uploads](const RecordedRequest &request) {
        const auto found = uploads->constFind(request.queryValue(QStringLiteral("name")));
        if (found == uploads->constEnd())
            return Answer::json(404, "{\"message\":\"Not found\"}");
        return Answer{Answer::Kind::reply, 200, *found, "image/jpeg", {}};
    });
    route(QStringLiteral("POST"), QStringLiteral("/images"), [this, uploads](const RecordedRequest &request) {
        if (request.files.isEmpty())
            return Answer::json(422, "{\"message\":\"No image\"}");
        const QString url = QStringLiteral("https://images.invalid/") + request.files.first().fileName;
        // Encoded so that a name with a blank or "&" stays one query value; queryValue() gives the
        // decoded name back, which is the key in the map.
        const QString copy = baseUrl() + QStringLiteral("/uploads?name=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(request.files.first().fileName));
        uploads->insert(request.files.first().fileName, request.files.first().bytes);
        const QString guid = request.formValue(QStringLiteral("guid"));
        // Images carry their dates in ISO form, as the back end sends them.
        const std::string now = m_data->nextChangeTime().toString(Qt::ISODateWithMs).toStdString();
        // An upload without a guid has no owner to be listed under: its bytes are kept and it is
        // answered 201, but no image record is made.
        if (!guid.isEmpty())
            m_data->put(QStringLiteral("images"),
                        Json{{"guid", guid.toStdString()},
                             {"cguid", request.formValue(QStringLiteral("cguid")).toStdString()},
                             {"type", request.formValue(QStringLiteral("type")).toStdString()},
                             {"url", copy.toStdString()},
                             {"size", std::to_string(request.files.first().bytes.size())},
                             {"live", 1},
                             {"created_at", now},
                             {"updated_at", now},
                             {"deleted_at", nullptr}});
        return Answer::json(201, "{\"url\":\"" + url.toUtf8() + "\"}");
    });
}

// Returns copies in order of arrival, which stay valid when later requests make m_requests grow.
std::vector<RecordedRequest> FakeBackend::requests(const QString &method, const QString &path) const {
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests)
        if (request.method == method && request.path == path)
            matching.push_back(request);
    return matching;
}

// The flag is set before any connection is aborted, so that a re-sent request finds it set. A
// socket pointer is null when the client has already gone. Clearing m_late destroys the delayed
// responders, and their timers then find an expired pointer and do nothing.
void FakeBackend::dropHeld() {
    m_holdsDropped = true;
    for (Held &held : m_held)
        if (held.socket)
            held.socket->abort();
    m_held.clear();
    for (Late &late : m_late)
        if (late.socket)
            late.socket->abort();
    m_late.clear();
}

// The order of the checks is the order of precedence: hanging, the counted request, per-route
// trouble, the route, then 404. delayMs is written only for a slowDown() entry, so the caller must
// set it to 0 first.
Answer FakeBackend::answerFor(const RecordedRequest &recorded, int &delayMs) {
    // The request that starts the hanging is held as well, because the flag is set before it is
    // looked at.
    if (m_hangFrom && m_hangFrom->first == recorded.method && m_hangFrom->second == recorded.path) {
        m_hangFrom.reset();
        m_hanging = true;
    }
    // Returns ahead of the counters, so a request held here uses up neither failRequest()'s count
    // nor the times of failWith().
    if (m_hanging)
        return Answer::hold();
    // The old value is compared: with n = 2, two requests see 2 and 1 and pass on to the checks
    // below, and the third sees 0 and gets the answer.
    if (m_counted && m_counted->remaining-- == 0) {
        // Copied because reset() destroys the original, and reset before the route runs so that it
        // fires once.
        const CountedTrouble trouble = *m_counted;
        m_counted.reset();
        if (trouble.afterRoute)
            for (const Route &route : m_routes)
                if (route.method == recorded.method && route.path == recorded.path) {
                    // Run for its effect on the held data; the answer it returns is discarded.
                    route.handler(recorded);
                    break;
                }
        return trouble.answer;
    }
    for (Trouble &trouble : m_trouble) {
        // An entry whose times are used up stays in the list but is passed over, so an older entry
        // for the same route takes effect again.
        if (trouble.method != recorded.method || trouble.path != recorded.path || trouble.times == 0)
            continue;
        // A negative count is left alone and so lasts until clearTrouble().
        if (trouble.times > 0)
            --trouble.times;
        if (trouble.answer && trouble.afterRoute) {
            // Copied before the handler runs, so it stays valid even if the handler changes
            // m_trouble.
            const Answer lost = *trouble.answer;
            for (const Route &route : m_routes)
                if (route.method == recorded.method && route.path == recorded.path) {
                    route.handler(recorded);
                    break;
                }
            return lost;
        }
        if (trouble.answer)
            return *trouble.answer;
        // A delay leaves the answer to the route below. The search ends here, so delays for one
        // route do not add up.
        delayMs = trouble.delayMs;
        break;
    }
    for (const Route &route : m_routes)
        if (route.method == recorded.method && route.path == recorded.path)
            return route.handler(recorded);
    return Answer::json(404, "{\"message\":\"Not found\"}");
}

void FakeBackend::hangFrom(const QString &method, const QString &path) {
    if (method.isEmpty()) {
        m_hanging = true;
        return;
    }
    m_hangFrom = {method, path};
}

// Also cancels a hangFrom() whose request has not come yet. Requests already in m_held are not
// answered.
void FakeBackend::answerAgain() {
    m_hangFrom.reset();
    m_hanging = false;
}

// Placed in front so that the newest failure wins. With a lasting 500 and then a 503 for one
// request, the next request gets 503 and those after it 500 again.
void FakeBackend::failWith(const QString &method, const QString &path, Answer answer, int times) {
    m_trouble.insert(m_trouble.begin(), {method, path, std::move(answer), times, 0});
}

void FakeBackend::failAfterActing(const QString &method, const QString &path, Answer answer, int times) {
    m_trouble.insert(m_trouble.begin(), {method, path, std::move(answer), times, 0, true});
}

// Placed at the back so that failures for the same route come first, and those are not delayed. Of
// two delays for one route, the earlier one counts.
void FakeBackend::slowDown(const QString &method, const QString &path, int delayMs) {
    m_trouble.push_back({method, path, std::nullopt, -1, delayMs});
}

// One counted failure is pending at a time; a second call replaces the first and starts its own
// count.
void FakeBackend::failRequest(int n, Answer answer, bool afterRoute) {
    m_counted = CountedTrouble{n, std::move(answer), afterRoute};
}

// Hanging is a separate state and goes on until answerAgain().
void FakeBackend::clearTrouble() {
    m_trouble.clear();
    m_counted.reset();
}

// Entries stay in m_held when a client leaves, but their socket pointer turns null once the server
// deletes the socket. That is why this can be lower than heldCount().
int FakeBackend::openHeldCount() const {
    return int(
        std::count_if(m_held.begin(), m_held.end(), [](const Held &held) { return !held.socket.isNull(); }));
}

void FakeBackend::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded);
    // A key given without a value ("cashup_guid=") is present with an empty text, not absent.
    for (const auto &[key, value] : request.query().queryItems(QUrl::FullyDecoded))
        recorded.query.append({key, value.isNull() ? QString::fromLatin1("") : value});
    recorded.headers = request.headers();
    recorded.body = request.body();
    const QByteArray contentType = recorded.header("Content-Type");
    // Lower-cased for the comparison alone; the boundary is case-sensitive, so parseMultipart()
    // gets the untouched header.
    const QByteArray media = contentType.split(';').first().trimmed().toLower();
    if (media == "application/x-www-form-urlencoded")
        recorded.form = parseForm(recorded.body);
    else if (media == "multipart/form-data")
        parseMultipart(contentType, recorded.body, recorded.form, recorded.files);
    // Recorded before the answer is chosen, so a handler already finds its own request in the
    // list.
    m_requests.push_back(recorded);

    int delayMs = 0;
    // The handler receives a reference into m_requests, so it must not clear that list or let
    // another request in while it runs.
    const Answer answer = answerFor(m_requests.back(), delayMs);
    // Stalled, dripped and streamed answers also sit in m_held but leave this flag false, since
    // their route did run.
    m_requests.back().held = answer.kind == Answer::Kind::hold;
    // Only a plain reply can be delayed; a drop, hold or other special answer takes effect at once
    // even on a slowed route.
    if (delayMs > 0 && answer.kind == Answer::Kind::reply) {
        // Kept by the back end, so that none outlives the server; the timer only finds it again.
        auto late = std::make_shared<QHttpServerResponder>(std::move(responder));
        QPointer<QTcpSocket> socket = late->socket();
        m_late.push_back({socket, late});
        // The timer holds a weak pointer, so dropHeld() can really end the answer, and with this
        // object as its context it does not fire after the back end is gone.
        QTimer::singleShot(delayMs, this, [this, weak = std::weak_ptr(late), socket, answer] {
            const std::shared_ptr<QHttpServerResponder> responder = weak.lock();
            if (!responder)
                return;
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                responder->write(answer.body, answer.contentType,
                                 QHttpServerResponder::StatusCode(answer.status));
            std::erase_if(m_late, [&](const Late &kept) { return kept.responder == responder; });
        });
        // Tells of the arrival, so it comes before the delayed answer has gone out.
        Q_EMIT requestReceived();
        return;
    }
    switch (answer.kind) {
    case Answer::Kind::reply:
        // The responder's short form takes no further headers, so an answer that has some is
        // written piece by piece: status line, headers, then body, with the length given by hand.
        if (answer.headers.isEmpty()) {
            responder.write(answer.body, answer.contentType, QHttpServerResponder::StatusCode(answer.status));
            break;
        }
        responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
        responder.writeHeader("Content-Type", answer.contentType);
        responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        for (const auto &[name, value] : answer.headers)
            responder.writeHeader(name, value);
        responder.writeBody(answer.body);
        break;
    case Answer::Kind::hold:
        if (!m_holdsDropped) {
            // The socket has to be taken before the responder is moved away on the next line.
            QPointer<QTcpSocket> socket = responder.socket();
            m_held.push_back({socket, std::make_unique<QHttpServerResponder>(std::move(responder))});
            break;
        }
        [[fallthrough]];
    case Answer::Kind::drop:
        if (QTcpSocket *socket = responder.socket())
            socket->abort();
        break;
    case Answer::Kind::stall:
        if (QTcpSocket *socket = responder.socket()) {
            if (m_holdsDropped) {
                socket->abort();
                break;
            }
            // The Content-Length comes from the answer's headers, where stall() put it. With a
            // length of 1000 and a start of 100 bytes, the client is left waiting for 900.
            QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) +
                               " OK\r\nContent-Type: " + answer.contentType + "\r\n";
            for (const auto &[name, value] : answer.headers)
                bytes += name + ": " + value + "\r\n";
            socket->write(bytes + "\r\n" + answer.body);
            m_held.push_back({QPointer<QTcpSocket>(socket),
                              std::make_unique<QHttpServerResponder>(std::move(responder))});
        }
        break;
    case Answer::Kind::drip:
        if (QTcpSocket *socket = responder.socket()) {
            if (m_holdsDropped) {
                socket->abort();
                break;
            }
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " OK\r\nContent-Type: " +
                          answer.contentType + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                          "\r\n\r\n");
            QPointer<QTcpSocket> held(socket);
            m_held.push_back({held, std::make_unique<QHttpServerResponder>(std::move(responder))});
            // The timer goes with the socket, or with the server.
            auto *drops = new QTimer(socket);
            // Shared, because the lambda cannot change a plain captured number. A body of 3 bytes
            // goes out on three ticks, and the fourth stops the timer; the connection stays in
            // m_held.
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(drops, &QTimer::timeout, socket, [drops, held, sent, body = answer.body] {
                if (!held || *sent >= body.size()) {
                    drops->stop();
                    return;
                }
                held->write(body.mid(*sent, 1));
                ++*sent;
            });
            // At least 1 ms, since a timer of 0 would fire on every turn of the event loop.
            drops->start(std::max(answer.everyMs, 1));
        }
        break;
    case Answer::Kind::stream:
        if (QTcpSocket *socket = responder.socket()) {
            if (m_holdsDropped) {
                socket->abort();
                break;
            }
            const auto chunk = [](const QByteArray &bytes) -> QByteArray {
                return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
            };
            // An empty head is sent as no chunk at all, because a chunk of size zero would end the
            // body.
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " OK\r\nContent-Type: " +
                          answer.contentType + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
                          (answer.body.isEmpty() ? QByteArray() : chunk(answer.body)));
            *m_streamed += answer.body.size();
            QPointer<QTcpSocket> held(socket);
            m_held.push_back({held, std::make_unique<QHttpServerResponder>(std::move(responder))});
            // An empty piece becomes one blank for the same reason. pieceBytes counts the payload
            // without the chunk framing, which is what streamedBytes() reports.
            const QByteArray piece = chunk(answer.piece.isEmpty() ? QByteArray(" ") : answer.piece);
            const qint64 pieceBytes = answer.piece.isEmpty() ? 1 : answer.piece.size();
            // What waits in the socket's own buffer stays small, so the stand-in holds little, and
            // each turn of the event loop writes a little, so the client it shares the loop with
            // keeps its turns as it would against a back end of its own.
            constexpr qint64 kQueuedBytes = 256 << 10;
            const auto more = [held, piece, pieceBytes, streamed = m_streamed, fast = answer.everyMs == 0] {
                if (!held || held->state() != QAbstractSocket::ConnectedState)
                    return;
                // With a pause set, one piece goes out per tick. Without one, the loop fills the
                // socket's buffer up to the limit: pieces of 1024 bytes are 1031 with framing, so
                // 255 of them fill an empty buffer.
                do {
                    held->write(piece);
                    *streamed += pieceBytes;
                } while (fast && held->bytesToWrite() < kQueuedBytes);
            };
            // The timer goes with the socket, or with the server.
            auto *drops = new QTimer(socket);
            QObject::connect(drops, &QTimer::timeout, socket, more);
            drops->start(std::max(answer.everyMs, 1));
            // Sends the first piece now rather than after the first tick.
            more();
        }
        break;
    case Answer::Kind::cutOff:
    case Answer::Kind::cutMidChunk:
    case Answer::Kind::unsized:
        if (QTcpSocket *socket = responder.socket()) {
            socket->write(cutOffAnswer(answer));
            // Unlike abort(), this lets the bytes already written go out before the connection
            // closes, so the client does receive the incomplete answer.
            socket->disconnectFromHost();
        }
        break;
    }
    // Emitted last, so a slot finds the request recorded and, if it was held, already in m_held.
    Q_EMIT requestReceived();
}

} // namespace vantro::test
