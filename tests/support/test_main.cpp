// Shared main of every test program: an offscreen QApplication in a fixed time zone, and a printer
// discovery that scans loopback addresses only (a screen that searches for printers would scan the
// machine's own network otherwise), and a release host on this machine.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Africa/Johannesburg");
    ::tzset();
    qputenv("VANTRO_PRINTER_SUBNET", "127.0.0");
    // The update check of a navigation bar made without a stand-in back end goes nowhere beyond this
    // machine (the discard port, which refuses); a stand-in back end is the release host while it
    // lives.
    qputenv("VANTRO_RELEASE_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
