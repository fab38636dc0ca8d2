// Stand-ins for the platform services: the documents folder, the file opener, the file picker, the
// device-information service, the image picker and file saver that screens take, and a URL opener.
#pragma once

#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/errors.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "platform/url_opener.h"
#include "shell/screen_context.h"

#include <QFile>
#include <QStringList>
#include <utility>
#include <vector>

namespace vantro::test {

class FixedDocumentsFolder final : public DocumentsFolder {
public:
    explicit FixedDocumentsFolder(QString path)
        : m_path(std::move(path)) {}
    // A copy: the task's promise moves from the value it is given.
    QCoro::Task<QString> path() override { co_return QString(m_path); }

private:
    QString m_path;
};

// Records each opened path and the file's contents at that moment; throws `failure` when set.
class RecordingFileOpener final : public FileOpener {
public:
    QCoro::Task<> open(QString path) override {
        opened << path;
        QFile file(path);
        contentsWhenOpened << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        if (!failure.isEmpty())
            throw Error(failure);
        co_return;
    }

    QStringList opened;
    QList<QByteArray> contentsWhenOpened;
    QString failure;
};

// Answers with `chosen` (none: the user cancels), or throws `failure` when set; keeps the requests.
class FakeFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) override {
        requests.push_back({title, nameFilters});
        if (!failure.isEmpty())
            throw Error(failure);
        co_return std::optional<QString>(chosen);
    }

    std::optional<QString> chosen;
    QString failure;
    std::vector<std::pair<QString, QStringList>> requests;
};

// Gives `facts`, or throws PlatformError with `platformError` when that is set; counts readings.
class FakeDeviceInfoService final : public DeviceInfoService {
public:
    QCoro::Task<DeviceFacts> deviceFacts() override {
        ++readings;
        if (!platformError.isEmpty())
            throw PlatformError(platformError);
        if (!otherError.isEmpty())
            throw Error(otherError);
        co_return DeviceFacts(facts);
    }

    DeviceFacts facts;
    QString platformError;
    QString otherError;
    int readings = 0;
};

// Gives `image` (none: the user cancels) and counts the requests.
class FakeImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage() override {
        ++requests;
        co_return std::optional<QByteArray>(image);
    }

    std::optional<QByteArray> image;
    int requests = 0;
};

// Keeps every file it is asked to save instead of writing it.
class RecordingFileSaver final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray bytes, QString fileName) override {
        saved.push_back({fileName, bytes});
        co_return;
    }

    std::vector<std::pair<QString, QByteArray>> saved;
};

// Keeps every address it is asked to open and answers `answer`.
class RecordingUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> launch(QString url) override {
        launched << url;
        co_return answer;
    }
    QStringList launched;
    bool answer = true;
};

// What a screen test hands its screens as platform services, every one a fake; saved documents
// go to `folder`. Fixtures inherit it, so tests name the fakes directly.
struct FakePlatformServices {
    explicit FakePlatformServices(const QString &folder)
        : documents(folder) {}

    FakeDeviceInfoService deviceService;
    DeviceInfo deviceInfo{deviceService};
    FakeImagePicker imagePicker;
    RecordingFileSaver fileSaver;
    FixedDocumentsFolder documents;
    RecordingFileOpener fileOpener;
    FakeFilePicker filePicker;
    PlatformServices platform{deviceInfo, imagePicker, fileSaver, documents,  fileOpener,
                              nullptr,    nullptr,     nullptr,   &filePicker};
};

} // namespace vantro::test
