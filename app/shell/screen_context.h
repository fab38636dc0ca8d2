// What every screen is built with: the stores, the navigation, the toasts and the platform
// services. A route or a tab hands it to the screen it builds; nothing is reached through a global.
// Everything it refers to outlives every screen.
#pragma once

namespace vantro {

class DeviceInfo;
class DocumentsFolder;
class FileOpener;
class FilePicker;
class FileSaver;
class ImagePicker;
struct PrinterEnvironment;
class Router;
class StoreRegistry;
class TabNavigator;
class ToastPresenter;
class UpdateChecker;
class UpdatePlatform;
class UrlOpener;

struct PlatformServices {
    DeviceInfo &deviceInfo;
    ImagePicker &imagePicker;
    FileSaver &fileSaver;
    DocumentsFolder &documentsFolder;
    FileOpener &fileOpener;
    // How receipt printers are reached; none: nothing can be printed (the till logs it).
    PrinterEnvironment *printers = nullptr;
    // Links and mail; none: every launch fails.
    UrlOpener *urlOpener = nullptr;
    // The desktop update check; none: no update is ever offered.
    UpdateChecker *updateChecker = nullptr;
    // One file of the user's choice (imports); none: every pick fails.
    FilePicker *filePicker = nullptr;
    // What a downloaded update is checked against and becomes; none: no update can be installed.
    UpdatePlatform *updatePlatform = nullptr;
};

struct ScreenContext {
    StoreRegistry &registry;
    Router &router;
    ToastPresenter &toasts;
    PlatformServices &platform;
    // The stack of the main navigator's tab that shows the screen; none on the root stack.
    TabNavigator *tab = nullptr;
};

} // namespace vantro
