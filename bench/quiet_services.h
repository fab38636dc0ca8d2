// The services a benchmark's stores are built with, doing nothing, so that only the measured work
// is timed.
#pragma once

#include "components/toast_service.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/file_opener.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "platform/toasts.h"
#include "shell/screen_context.h"

namespace vantro::bench {

class QuietAnalytics final : public AnalyticsLayer {
public:
    QCoro::Task<> logEvent(QString) override { co_return; }
};

class QuietToasts final : public ToastService {
public:
    void showToast(ToastStyle, const QString &, const QString &) override {}
};

// The platform services of a screen context that a sale's screens are built with.
class QuietSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};
class QuietDevice final : public DeviceInfoService {
public:
    QCoro::Task<DeviceFacts> deviceFacts() override { co_return DeviceFacts{}; }
};
class QuietImages final : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage() override { co_return std::nullopt; }
};
class QuietSaver final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray, QString) override { co_return; }
};
class QuietFolder final : public DocumentsFolder {
public:
    QCoro::Task<QString> path() override { co_return QString(); }
};
class QuietOpener final : public FileOpener {
public:
    QCoro::Task<> open(QString) override { co_return; }
};

// What a sale's screens and their stores are built with, all doing nothing: the stores' services
// (analytics, toasts) and the screen context's (toasts, platform).
struct QuietScreenServices {
    QuietAnalytics quiet;
    AnalyticsService analytics{quiet};
    QuietToasts storeToasts;
    QuietSink sink;
    ToastPresenter toasts{sink};
    QuietDevice device;
    DeviceInfo deviceInfo{device};
    QuietImages images;
    QuietSaver saver;
    QuietFolder documents;
    QuietOpener opener;
    PlatformServices platform{deviceInfo, images, saver, documents, opener};
};

} // namespace vantro::bench
