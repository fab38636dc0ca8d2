// Files, images and e-mails of HttpUtility: one-shot requests outside the record kinds.
#include "models/v_image.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/file_picker.h"
#include "platform/file_saver.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "sync/http_utility.h"
#include "net/log_redaction.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace vantro {

namespace http_files_detail {

const QString kImpexPath = QStringLiteral("/impex");

// The mail is requested by a GET with all its data in the query. Any status but 200 is logged and
// then thrown as an Error holding just the given failure text, so the caller doesn't learn the
// status.
QCoro::Task<> sendCashUpEmail(QString path, QueryPairs query, QString failure) {
    const QString url = backendAddress(path, query);
    const HttpResponse response = co_await sendGetRequest(url);
    if (response.statusCode == 200)
        co_return;
    debugLog(QString::number(response.statusCode));
    // The body passes through redactedForLog() before it reaches the log, so keep that call when
    // changing what is logged.
    debugLog(redactedForLog(response.bytes, response.contentType));
    throw Error(failure);
}

// Builds the query for both cash-up mails, so their keys stay the same. All five arguments are
// strings, and the compiler won't notice two that are swapped.
QueryPairs cashUpEmailQuery(const QString &guid, const QString &email, const QString &name,
                            const QString &cashierName, const QString &siteName) {
    return {{QStringLiteral("guid"), guid},
            {QStringLiteral("email"), email},
            {QStringLiteral("name"), name},
            {QStringLiteral("cashier_name"), cashierName},
            {QStringLiteral("site_name"), siteName}};
}

} // namespace http_files_detail

namespace hfd = http_files_detail;

// Failures are not passed on to the caller: they are logged and, if a callback was given, shown.
// The saver is held by reference and must outlive the download.
QCoro::Task<> HttpUtility::downloadAndSaveFile(QString cguid, FileSaver &saver, ShowMessage show, QString sguid,
                                               QString type) {
    try {
        const QueryPairs query{{QStringLiteral("cguid"), cguid},
                               {QStringLiteral("sguid"), sguid},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("file"), QStringLiteral("XLSX")}};
        const QString url = backendAddress(hfd::kImpexPath, query);
        debugLog(sguid);
        const HttpResponse response = co_await sendGetRequest(url, TimeLimit::request, AnswerKind::file);
        // Thrown into the handler below, so a bad status and a network failure are reported the
        // same way.
        if (response.statusCode != 200)
            throw Error(QStringLiteral("Failed to download the file. Status: ") +
                        QString::number(response.statusCode));
        // Local time to the second goes into the file name: type Stock gives Stock-Export-, then
        // this stamp, then .xlsx.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The save is started but not awaited, so this task can complete before the file is
        // written.
        fireAndForget(saver.platformSpecificDownloadFile(response.bytes,
                                                         type + QStringLiteral("-Export-") + stamp +
                                                             QStringLiteral(".xlsx")));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        debugLog(QStringLiteral("Error: ") + text);
        if (show)
            show(QStringLiteral("Error downloading file: ") + text);
    }
}

// Sends one picked spreadsheet as a multipart form and reports each outcome through show. Nothing
// is returned, so a caller that passes no callback can't tell success from failure.
QCoro::Task<> HttpUtility::uploadFile(FilePicker &picker, ShowMessage show, QString cguid, QString sguid,
                                      QString type) {
    // Capturing show by reference holds across the waits below, because the lambda and the
    // parameter live in the same coroutine frame.
    auto tell = [&show](const QString &message) {
        if (show)
            show(message);
    };
    try {
        const QStringList filters{QStringLiteral("Spreadsheets (*.csv *.xls *.xlsx)")};
        const QString none;
        const std::optional<QString> path = co_await picker.pickFile(none, filters);
        // An empty path means the user closed the picker. That gets a message of its own and a
        // normal return, not an error.
        if (!path) {
            tell(QStringLiteral("File selection cancelled"));
            co_return;
        }
        QFile file(*path);
        // The handler below puts its own prefix in front, so the user reads: Error uploading file:
        // Cannot read, then the path and the reason.
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read ") + *path + QStringLiteral(": ") + file.errorString());
        MultipartRequest request;
        request.url = backendAddress(hfd::kImpexPath);
        request.fields.append({QStringLiteral("cguid"), cguid});
        request.fields.append({QStringLiteral("sguid"), sguid});
        request.fields.append({QStringLiteral("type"), type});
        // Only the last part of the path is sent as the file name, so /home/me/stock.xlsx arrives
        // as stock.xlsx. The whole file is read into memory.
        request.files.append({QStringLiteral("impex"), QFileInfo(*path).fileName(),
                              QStringLiteral("application/octet-stream"), file.readAll()});
        const std::unique_ptr<PerformanceHttpClient> client = createPerformanceHttpClient();
        const HttpResponse response = co_await client->multipartRequest(std::move(request));
        // Only 201 counts as imported. Any other status, 200 included, is shown as an error with
        // the server's answer as its text.
        if (response.statusCode == 201) {
            debugLog(sguid);
            tell(QStringLiteral("File imported successfully"));
        } else {
            const QString text = QString::fromUtf8(response.bytes);
            tell(QStringLiteral("Error: ") + text);
            debugLog(text);
        }
    } catch (...) {
        tell(QStringLiteral("Error uploading file: ") + errorText(std::current_exception()));
    }
}

// Returns true for status 200 alone. Another status and a thrown error both end as false, and just
// the log tells them apart.
QCoro::Task<bool> HttpUtility::sendPdfToApi(QByteArray pdf, std::optional<QString> guid, QString email, QString name,
                                            QString report, std::optional<QString> sguid) {
    try {
        MultipartRequest request;
        request.url = backendAddress(QStringLiteral("/invoice_email"));
        // An absent guid leaves the field out of the form altogether, which differs from sending
        // it empty. The same holds for sguid below.
        if (guid)
            request.fields.append({QStringLiteral("guid"), *guid});
        request.fields.append({QStringLiteral("email"), email});
        request.fields.append({QStringLiteral("name"), name});
        request.fields.append({QStringLiteral("report"), report});
        if (sguid)
            request.fields.append({QStringLiteral("sguid"), *sguid});
        request.files.append({QStringLiteral("pdf"), QStringLiteral("invoice.pdf"),
                              QStringLiteral("application/octet-stream"), std::move(pdf)});
        const std::unique_ptr<PerformanceHttpClient> client = createPerformanceHttpClient();
        const HttpResponse response = co_await client->multipartRequest(std::move(request));
        if (response.statusCode == 200) {
            debugLog(QStringLiteral("PDF sent to API successfully!"));
            co_return true;
        }
        debugLog(QStringLiteral("Failed to send PDF to API. Status code: ") + QString::number(response.statusCode));
    } catch (...) {
        debugLog(QStringLiteral("Error sending PDF to API: ") + errorText(std::current_exception()));
    }
    co_return false;
}

// Fetches the address as given, without backendAddress(). A bad status or an error gives nullopt,
// while a 200 with no content gives an empty byte array, so test the optional and the size
// separately.
QCoro::Task<std::optional<QByteArray>> HttpUtility::fetchImageAsUint8List(QString url) {
    try {
        const HttpResponse response = co_await sendGetRequest(url, TimeLimit::request, AnswerKind::file);
        if (response.statusCode == 200)
            co_return response.bytes;
        debugLog(QStringLiteral("Failed to load image. Status code: ") + QString::number(response.statusCode));
    } catch (...) {
        debugLog(QStringLiteral("Error fetching image: ") + errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Unlike fetchImageAsUint8List(), this lets failures reach the caller: ReadFailure with the status
// when it isn't 200, and FormatError when the answer can't be used.
QCoro::Task<std::shared_ptr<VImage>> HttpUtility::getSingleImage(QString guid, QString type) {
    const QueryPairs query{{QStringLiteral("guid"), guid}, {QStringLiteral("type"), type}};
    const QString url = backendAddress(QStringLiteral("/images"), query);
    const HttpResponse response = co_await sendGetRequest(url, TimeLimit::request, AnswerKind::list);
    if (response.statusCode != 200) {
        debugLog(QString::number(response.statusCode));
        debugLog(redactedForLog(response.bytes, response.contentType));
        throw ReadFailure(QStringLiteral("Failed to load images"), response.statusCode);
    }
    co_return parseSingleImage(response.body());
}

// Accepts an object whose images key holds either one image object or a list, of which the first
// entry is taken: {"images":[a,b]} gives a. A missing key, an empty list, null or a top-level list
// ends in FormatError.
std::shared_ptr<VImage> HttpUtility::parseSingleImage(const QString &body) {
    Json document;
    try {
        // Parser errors are turned into FormatError, so broken JSON and an unexpected shape look
        // alike to callers. VImage::fromJson() runs outside this try, and its exceptions pass
        // through unchanged.
        document = parseJson(body);
    } catch (const std::exception &error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
    if (document.is_object()) {
        const auto images = document.find("images");
        if (images != document.end()) {
            // front() needs at least one element, so an empty list has to fall through to the
            // error at the end.
            if (images->is_array() && !images->empty())
                return VImage::fromJson(images->front());
            if (images->is_object())
                return VImage::fromJson(*images);
        }
    }
    throw FormatError(QStringLiteral("Unexpected image response format"));
}

QCoro::Task<> HttpUtility::sendCashUpCancelledEmail(QString guid, QString email, QString name, QString cashierName,
                                                    QString siteName) {
    QueryPairs query = hfd::cashUpEmailQuery(guid, email, name, cashierName, siteName);
    const QString path = QStringLiteral("/cashup_cancel_email");
    const QString prefix = QStringLiteral("Failed to send cashup cancelled email");
    // Awaited with no handler here, so the Error with this text reaches whoever awaits the method.
    co_await hfd::sendCashUpEmail(path, std::move(query), prefix);
}

// Shares its query and status check with the cancelled mail; just the path and the failure text
// differ.
QCoro::Task<> HttpUtility::sendCashUpDiffEmail(QString guid, QString email, QString name, QString cashierName,
                                               QString siteName) {
    QueryPairs query = hfd::cashUpEmailQuery(guid, email, name, cashierName, siteName);
    const QString path = QStringLiteral("/cashup_diff_email");
    const QString prefix = QStringLiteral("Failed to send cashup difference email");
    co_await hfd::sendCashUpEmail(path, std::move(query), prefix);
}

} // namespace vantro
