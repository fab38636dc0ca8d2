// The App started as the host starts it, in a temporary data folder, with the debug log captured.
#pragma once

#include "host_application.h"
#include "platform/uncaught.h"
#include "root/app_component.h"
#include "root/app_main.h"
#include "root/app_root.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro::test {

class ShellTest : public TempDirTest {
protected:
    ~ShellTest() override {
        // The till page runs the health check when it opens (answered 404 here, which is logged);
        // every check ends before the App goes, so no answer reaches a store that is gone.
        const bool ended = test::waitFor(
            [this] {
                qsizetype ended = 0;
                for (const QString &line : log.lines())
                    ended += line.startsWith(QStringLiteral("Received non-200 status code")) ||
                             line.startsWith(QStringLiteral("Error occurred"));
                return ended >= qsizetype(backend.requests(QStringLiteral("GET"), QStringLiteral("/health")).size());
            },
            20000);
        EXPECT_TRUE(ended);
        QTest::qWait(100);
        setCurrentFlavor(std::nullopt);
    }

    // Starts the App and waits until the boxes are open (or have failed for good).
    AppRoot &startShell(AppOptions options = {}) {
        backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), Answer::json(200, "{}"));
        if (options.dataFolder.isEmpty())
            options.dataFolder = path();
        runTask(startApp(host, std::move(options)));
        AppRoot *root = qobject_cast<AppRoot *>(host.mainWindow().centralWidget());
        EXPECT_NE(root, nullptr);
        EXPECT_TRUE(test::waitFor([root] { return root->state() != AppRoot::State::Opening; }, 20000));
        return *root;
    }

    Router &router(AppRoot &root) { return root.component()->router(); }

    // The screens the App opens (the till page among them) talk to the stand-in back end only.
    FakeBackend backend;
    LogCapture log;
    // Goes after the App: the events it leaves (a till page's pause ended early) are handled.
    struct DrainEvents {
        ~DrainEvents() { QTest::qWait(20); }
    } drainEvents;
    QStringList bridgeLog;
    DesktopHost host{[this](const QString &line) { bridgeLog.append(line); }};
};

} // namespace vantro::test
