// The App started as the host starts it, in a temporary data folder, with the debug log captured.
#pragma once

#include "host_application.h"
#include "platform/uncaught.h"
#include "shell/app_component.h"
#include "shell/app_main.h"
#include "shell/app_root.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro::test {

class ShellTest : public TempDirTest {
protected:
    ~ShellTest() override { setCurrentFlavor(std::nullopt); }

    // Starts the App and waits until the boxes are open (or have failed for good).
    AppRoot &startShell(AppOptions options = {}) {
        if (options.dataFolder.isEmpty())
            options.dataFolder = path();
        runTask(startApp(host, std::move(options)));
        AppRoot *root = qobject_cast<AppRoot *>(host.mainWindow().centralWidget());
        EXPECT_NE(root, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([root] { return root->state() != AppRoot::State::Opening; }, 20000));
        return *root;
    }

    Router &router(AppRoot &root) { return root.component()->router(); }

    // Pages that talk to the back end (loading, sign-out) reach only this one, which answers 404.
    FakeBackend backend;
    LogCapture log;
    QStringList bridgeLog;
    DesktopHost host{[this](const QString &line) { bridgeLog.append(line); }};
};

} // namespace vantro::test
