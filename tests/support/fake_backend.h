// The stand-in back end: a QHttpServer on 127.0.0.1 with a port of its own, whose routes each test
// registers. It records every request it receives (method, path, query, form fields in order,
// multipart files, headers, raw body) and answers as the route says: a status and body, a dropped
// connection, or no answer at all until released.
//
// While it lives, VANTRO_BACKEND_URL points at it, so the App's requests reach nothing else.
//
// Families of endpoints answer from the records it holds (data()): the read side (every GET of the
// REST read client, with delta reads and the change stamps of /checksums) and the write side (POST,
// PATCH and DELETE of the record stores, kept in memory). Each family is one table of routes in
// backend_routes.cpp. Trouble can be programmed on any route: another answer in its place (a
// status, a dropped connection, a held request) or its own answer given late.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;

namespace vantro::test {

class BackendData;

using TextPairs = QList<std::pair<QString, QString>>;

struct RecordedFile {
    QString fieldName;
    QString fileName;
    QString contentType;
    QByteArray bytes;
};

struct RecordedRequest {
    QString method; // "POST", "PATCH", ...
    QString path;
    TextPairs query;  // decoded, in order
    QString rawQuery; // as sent, percent-encoding kept
    TextPairs form;   // form-encoded fields or multipart text fields, decoded, in order
    QList<RecordedFile> files;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // as received
    bool held = false; // answered with hold(): never answered, its route never ran

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    QString formValue(const QString &key) const;     // first value; a null QString when absent
    QStringList formKeys() const;
    QString queryValue(const QString &key) const;
};

struct Answer {
    enum class Kind { reply, drop, hold, cutOff, cutMidChunk, unsized, stall, drip, stream };
    Kind kind = Kind::reply;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers{}; // sent beside Content-Type and Content-Length
    int everyMs = 0;                                     // drip: the pause before each byte
    QByteArray piece{};                                  // stream: what is sent again and again

    Answer withHeader(const QByteArray &name, const QByteArray &value) const {
        Answer answer = *this;
        answer.headers.append({name, value});
        return answer;
    }

    static Answer json(int status, const QByteArray &body) {
        return {Kind::reply, status, body, "application/json", {}};
    }
    static Answer text(int status, const QByteArray &body) {
        return {Kind::reply, status, body, "text/plain", {}};
    }
    // Closes the connection without a response.
    static Answer drop() { return {Kind::drop, 0, {}, {}, {}}; }
    // Keeps the request waiting until dropHeld() or the server goes.
    static Answer hold() { return {Kind::hold, 0, {}, {}, {}}; }
    // Sends the status, the headers and the body, then closes the connection: with a Content-Length
    // ten bytes longer than the body, or as one chunk of a chunked body that never ends.
    static Answer cutOff(int status, const QByteArray &body) {
        return {Kind::cutOff, status, body, "application/json", {}};
    }
    static Answer cutMidChunk(int status, const QByteArray &body) {
        return {Kind::cutMidChunk, status, body, "application/json", {}};
    }
    // The status, a Content-Length of `length` and the start of the body, then nothing more until
    // dropHeld() or the server goes (a download caught midway).
    static Answer stall(int status, const QByteArray &start, qint64 length, const QByteArray &contentType) {
        return {Kind::stall, status, start, contentType, {{"Content-Length", QByteArray::number(length)}}};
    }
    // The status and the headers with the body's Content-Length at once, then the body one byte
    // every `everyMs` (a back end that drips), until it is all out, dropHeld() or the server goes.
    static Answer drip(int status, const QByteArray &body, int everyMs) {
        return {Kind::drip, status, body, "application/json", {}, everyMs};
    }
    // The status, the headers of a chunked answer and `head` at once, then `piece` as one chunk
    // after another without end: every `everyMs`, or with 0 as fast as the client takes them (a
    // back end that streams an endless list). Only dropHeld(), the client or the server ends it;
    // streamedBytes() counts what went out.
    static Answer stream(int status, const QByteArray &head, const QByteArray &piece, int everyMs) {
        Answer answer{Kind::stream, status, head, "application/json", {}, everyMs};
        answer.piece = piece;
        return answer;
    }
    // The whole body without a Content-Length: it ends where the connection closes.
    static Answer unsized(int status, const QByteArray &body, const QByteArray &contentType) {
        return {Kind::unsized, status, body, contentType, {}};
    }
};

class FakeBackend : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Answer(const RecordedRequest &)>;

    // Listens on 127.0.0.1 at the port (0: a free one); port() is 0 when that failed.
    explicit FakeBackend(quint16 port = 0);
    ~FakeBackend() override;

    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // A later route for the same method and path replaces an earlier one. Requests without a route
    // are answered 404 {"message":"Not found"}.
    void route(const QString &method, const QString &path, Handler handler);
    void route(const QString &method, const QString &path, Answer answer);

    // The endpoints the device and sync-state stores call, answering as a back end does: POST
    // /checksums 201, PATCH /companies 200, POST /images 201 (each with a small JSON body). An
    // uploaded image is kept as its owner's image record (guid, cguid, type), whose url is the
    // stand-in's own copy of the bytes at GET /uploads?name=.
    void addDeviceStoreEndpoints();

    // The read side: every GET of the REST read client, answered from data(), one image by guid
    // and type (GET /images?guid=&type=), and the manager PIN list of /managerpins (the links to
    // "Manager Actions" with each user's login_pin).
    void addReadEndpoints();
    // The write side of the record stores: POST and PATCH keep the record, DELETE marks it deleted.
    // A write replaces only the keys it sends, so a user saved without "password" or "login_pin"
    // keeps those unchanged. /userpermissions adds one link per POST and deletes all of a user's
    // links for a DELETE with uguid. What a form sends is kept in the form the reads answer with:
    // numbers as numbers where the readers take numbers, the till's date texts as RFC 1123 texts,
    // and keys the till names otherwise under the read's names (a promotion's "sguid" list as
    // "sites"). Completed trade books its stock (backend_booking.h); POST /process-order books a
    // held supplier document.
    void addWriteEndpoints();
    BackendData &data() { return *m_data; }
    // Sign-in and accounts, answered from the "accounts" collection (which no read lists: e-mail,
    // password, uguid of the user, technician, and for two-factor sign-in mfa 0 (not set up yet) or
    // 1, mfa_guid and mfa_code, the one code accepted) and the users' login_pin: POST
    // /authenticate, /pin-login and /mfalogin with their values in the query, POST /signup and
    // /reset_password_email with form bodies, and GET /health and /validation. A first accepted
    // code sets the account's two-factor sign-in up (mfa 1). A sign-up adds a company that has not
    // finished onboarding, its user and the account, and what the new business sells with: its first
    // location, the owner's role and permissions, tender types and settings. A password reset is
    // sent for an account's address or a live user's.
    void addSignInEndpoints();
    // The mailed documents: POST /invoice_email answers 200 when the multipart request carries an
    // email text field and a "pdf" file part, else 422. The parts are in requests() as for any route.
    // GET /cashup_cancel_email and /cashup_diff_email answer 200, or 400 without a cash-up guid.
    void addMailEndpoints();
    // GET /apply-promotions, worked out from the "promotions" and "product_promotions" collections
    // as the back end does it (see applyPromotionsAnswer).
    void addPromotionEndpoints();
    // Import and export: GET /impex (cguid, sguid, type "Products", "Customers" or "Suppliers",
    // file XLSX) answers a workbook of the company's records of the type; POST /impex (multipart
    // cguid, sguid, type and the file in "impex") answers 201, adding the rows of a CSV file.
    void addImpexEndpoints();
    // The reports, worked out from data(): GET /sales_report and /top_report. A query without
    // report_type, cguid, date_start or date_end is answered 400, an unknown report type 404. The
    // "Sales Summary" covers the sales (baskets of status 3) at the company's sites whose local
    // created_at lies within the period texts, ends included: with site_filter "true" the site of
    // sguid alone, otherwise every site. A refund's negative quantities count against the figures.
    void addReportEndpoints();
    // The settings' writes: PATCH /companies keeps the fields it sends in the held company ("company"
    // as its name) and answers 200, 404 for a company it does not hold and 400 without guid; POST
    // /support_login answers 201 with a temporary sign-in (email, password, expires_at) for a held
    // company of cguid, 404 for another and 400 without cguid. The locations: POST /sites adds (or
    // writes again) a location of a held company and answers 201 (400 without guid or cguid, 404
    // for another company, 422 without a name); PATCH /sites answers 200 for a held location and
    // DELETE /sites marks one deleted with 200 (both 404 for another, 400 without guid); POST
    // /checksums keeps a held location's first change stamps under "site_checksums" and answers 201
    // (404 for another location, 400 without sguid). A later call replaces the plain PATCH
    // /companies and POST /checksums of addDeviceStoreEndpoints and the /sites writes of
    // addWriteEndpoints.
    void addSettingsEndpoints();
    // A desktop release: GET /releases/metadata.json answers a release document with one entry under
    // `entryKey` (version, the url of the installer, fileName and the installer's SHA-256 digest),
    // and GET /releases/<fileName> the installer's bytes, with a Content-Length or (sized false)
    // without one. While it lives the stand-in is the release host as well (VANTRO_RELEASE_URL).
    void offerRelease(const QString &entryKey, const QString &version, const QByteArray &installer,
                      const QString &fileName, bool sized = true);
    // The path of the installer that offerRelease serves.
    static QString installerPath(const QString &fileName);

    // Answers the route with `answer` instead, the next `times` requests (-1: until cleared).
    void failWith(const QString &method, const QString &path, Answer answer, int times = -1);
    // A back end that acts and then loses its answer: the route handles the next `times` requests
    // of the method and path (-1: until cleared) as usual, a write keeping its record, and `answer`
    // (as a rule drop() or cutOff()) is sent in place of the route's own.
    void failAfterActing(const QString &method, const QString &path, Answer answer, int times = 1);
    // Gives the route's own answer only after delayMs.
    void slowDown(const QString &method, const QString &path, int delayMs);
    void clearTrouble();
    // A back end that takes every connection and never answers: from the first request of the
    // method and path on (that one included; empty: from now on), every request is held as hold()
    // holds it, until answerAgain(). Requests held by then stay held.
    void hangFrom(const QString &method = {}, const QString &path = {});
    void answerAgain();
    bool isHanging() const { return m_hanging; }
    // The n-th request from now (0: the next one), whatever its route, gets `answer` instead. With
    // afterRoute the route handles it first (a write keeps its record) and its answer is not sent.
    void failRequest(int n, Answer answer, bool afterRoute = false);

    const std::vector<RecordedRequest> &requests() const { return m_requests; }
    std::vector<RecordedRequest> requests(const QString &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // Drops the connection of every held request and of every answer still delayed; from then on a hold
    // answer drops at once (the network stack re-sends a request whose connection closed early, which would
    // be held again).
    void dropHeld();
    int heldCount() const { return int(m_held.size()); }
    // Held requests whose client is still connected.
    int openHeldCount() const;
    // The body bytes that stream() answers have handed to their sockets so far, all together.
    qint64 streamedBytes() const { return *m_streamed; }

Q_SIGNALS:
    void requestReceived();

private:
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    Answer answerFor(const RecordedRequest &recorded, int &delayMs);

    struct Route {
        QString method;
        QString path;
        Handler handler;
    };

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    std::vector<Route> m_routes;
    struct Trouble {
        QString method;
        QString path;
        std::optional<Answer> answer;
        int times = -1;
        int delayMs = 0;
        bool afterRoute = false;
    };
    std::vector<Trouble> m_trouble;
    struct CountedTrouble {
        int remaining = 0;
        Answer answer;
        bool afterRoute = false;
    };
    std::optional<CountedTrouble> m_counted;
    std::unique_ptr<BackendData> m_data;
    std::vector<RecordedRequest> m_requests;
    struct Held {
        // The client may go first, and the server then deletes the socket.
        QPointer<QTcpSocket> socket;
        std::unique_ptr<QHttpServerResponder> responder;
    };
    std::vector<Held> m_held;
    struct Late { // an answer given after a delay
        QPointer<QTcpSocket> socket;
        std::shared_ptr<QHttpServerResponder> responder;
    };
    std::vector<Late> m_late;
    bool m_holdsDropped = false;
    std::shared_ptr<qint64> m_streamed = std::make_shared<qint64>(0);
    bool m_hanging = false;
    std::optional<std::pair<QString, QString>> m_hangFrom;
    QByteArray m_previousUrl;
    bool m_hadPreviousUrl = false;
    QByteArray m_previousReleaseUrl;
    bool m_hadPreviousReleaseUrl = false;
};

// The body a back end gives a write it took: the record, with its guid, under "data" beside a
// message ({"message":"Created","data":{"guid":"..."}}), as the write endpoints answer. The till
// takes a write only when its answer is that record.
QByteArray recordBody(const QString &guid, const char *message = "Created");
Answer recordAnswer(int status, const QString &guid, const char *message = "Created");
// A route that answers every write with the record its form names (its guid), as recordAnswer.
FakeBackend::Handler recordEcho(int status, const char *message = "Created");

// Splits a multipart/form-data body into text fields and files; for the fake back end and tests.
void parseMultipart(const QByteArray &contentType, const QByteArray &body, TextPairs &fields,
                    QList<RecordedFile> &files);

// Decodes an application/x-www-form-urlencoded body ("+" is a blank).
TextPairs parseForm(const QByteArray &body);

} // namespace vantro::test
