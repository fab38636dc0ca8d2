// Shared main of every test program: an offscreen QApplication in a fixed time zone, and a printer
// discovery that scans loopback addresses only (a screen that searches for printers would scan the
// machine's own network otherwise).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Africa/Johannesburg");
    ::tzset();
    qputenv("VANTRO_PRINTER_SUBNET", "127.0.0");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
