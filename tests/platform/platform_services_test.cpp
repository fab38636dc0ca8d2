// Device facts, image picking and file saving.
#include "platform/device_info.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "support/async.h"
#include "support/log_capture.h"
#include "support/platform_fakes.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folders above the file first. The file is closed, and its bytes written out, when it
// goes out of scope. ASSERT_TRUE needs a void function and leaves only this one, so a test goes on
// after a failure here.
void putFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct NameCase {
    const char *given;
    const char *stored; // null: refused
};

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, IsCleanedOrRefused) {
    const QString given = QString::fromUtf8(GetParam().given);
    if (!GetParam().stored) {
        EXPECT_THROW(sanitizedFileName(given), ArgumentError);
        return;
    }
    EXPECT_EQ(sanitizedFileName(given), QString::fromUtf8(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(NameCase{"Sales: 2024/05", "Sales_ 2024_05"},
                      NameCase{"a\\b*c?d\"e<f>g|h.pdf", "a_b_c_d_e_f_g_h.pdf"},
                      NameCase{"tab\there\nand\x7f bell\x07.csv", "tabhereand bell.csv"},
                      NameCase{"../../etc/passwd", ".._.._etc_passwd"}, NameCase{"Quote Ünïcode €.pdf", "Quote Ünïcode €.pdf"},
                      NameCase{"", nullptr}, NameCase{".", nullptr}, NameCase{"..", nullptr},
                      NameCase{"\x01\x02", nullptr}, NameCase{".\n.", nullptr}));

class FileSaverTest : public test::TempDirTest {
protected:
    test::FixedDocumentsFolder folder{path()};
    test::RecordingFileOpener opener;
    DocumentsFileSaver saver{folder, opener};
    test::LogCapture log;
};

TEST_F(FileSaverTest, SavesUnderTheCleanedNameReplacingAnEarlierFileAndOpensIt) {
    test::runTask(saver.platformSpecificDownloadFile("first", QStringLiteral("Sales: 2024/05")));
    test::runTask(saver.platformSpecificDownloadFile("second", QStringLiteral("Sales: 2024/05")));

    const QString stored = filePath(QStringLiteral("Sales_ 2024_05"));
    EXPECT_EQ(contentsOf(stored), QByteArray("second"));
    // One entry in the folder shows that the second save replaced the first and left no numbered
    // copy or temporary file beside it.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files), QStringList{QStringLiteral("Sales_ 2024_05")});
    EXPECT_EQ(opener.opened, QStringList({stored, stored}));
    // Written whole before the opener is asked.
    EXPECT_EQ(opener.contentsWhenOpened, QList<QByteArray>({"first", "second"}));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FileSaverTest, AFileThatCannotBeOpenedIsOnlyLogged) {
    // Unlike a failed write, a failed opening is not thrown to the caller: the file is already
    // stored, so the task ends normally with one log line.
    opener.failure = QStringLiteral("No application opens it");
    EXPECT_NO_THROW(test::runTask(saver.platformSpecificDownloadFile("report", QStringLiteral("report.csv"))));
    EXPECT_EQ(contentsOf(filePath(QStringLiteral("report.csv"))), QByteArray("report"));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("❌ Failed to open file: No application opens it")});
}

TEST_F(FileSaverTest, RefusesBadNamesAndAMissingFolderWithoutWritingOrOpening) {
    // Here the name itself is refused; the second part has a valid name and fails on the folder.
    // Both stop before the opener, which the two savers share, so one look at its list covers
    // both.
    EXPECT_THROW(test::runTask(saver.platformSpecificDownloadFile("x", QStringLiteral(".."))), ArgumentError);
    test::FixedDocumentsFolder missing(filePath(QStringLiteral("no/such/folder")));
    DocumentsFileSaver lost(missing, opener);
    EXPECT_THROW(test::runTask(lost.platformSpecificDownloadFile("x", QStringLiteral("a.pdf"))), Error);
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(QDir(path()).entryList(QDir::Files).isEmpty());
}

class ImagePickerTest : public test::TempDirTest {
protected:
    test::FakeFilePicker files;
    PlatformImagePicker picker{files};
    test::LogCapture log;
};

TEST_F(ImagePickerTest, GivesTheChosenImagesBytes) {
    // The length is given in full, 8 bytes of PNG signature and 5 of text. The carriage return and
    // line feeds among them must come back unchanged.
    const QByteArray png("\x89PNG\r\n\x1a\nimage", 13);
    putFile(filePath(QStringLiteral("logo.png")), png);
    files.chosen = filePath(QStringLiteral("logo.png"));
    EXPECT_EQ(test::runTask(picker.pickImage()), std::optional<QByteArray>(png));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].second, QStringList{PlatformImagePicker::imageFilter()});
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Attempting to pick image...")});
}

TEST_F(ImagePickerTest, CancellingGivesNoneAndLogsOnlyTheFirstLine) {
    EXPECT_EQ(test::runTask(picker.pickImage()), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Attempting to pick image...")});
}

TEST_F(ImagePickerTest, ErrorsGiveNoneAndAreLogged) {
    // The chosen path names no file, so the choice succeeds and the reading fails. Only the start
    // of the line is compared; what follows the path is left open.
    files.chosen = filePath(QStringLiteral("gone.png"));
    EXPECT_EQ(test::runTask(picker.pickImage()), std::nullopt);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("Error picking image: ") + filePath(QStringLiteral("gone.png"))));

    log.clear();
    // Now the file picker itself fails, before there is a path to read; the result is the same
    // empty one.
    files.failure = QStringLiteral("No picker on this desktop");
    EXPECT_EQ(test::runTask(picker.pickImage()), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("Attempting to pick image..."),
                                        QStringLiteral("Error picking image: No picker on this desktop")}));
}

TEST(DeviceInfoTest, APlatformErrorGivesTheErrorMapAndOtherErrorsReachTheCaller) {
    test::FakeDeviceInfoService service;
    DeviceInfo info(service);
    service.facts = {{QStringLiteral("computerName"), QStringLiteral("till-1")}};
    EXPECT_EQ(test::runTask(info.getDeviceInfo()), service.facts);

    // A platform error becomes a single pair with a fixed text; the service's own message, no
    // version, does not appear in it.
    service.platformError = QStringLiteral("no version");
    const DeviceFacts error = test::runTask(info.getDeviceInfo());
    ASSERT_EQ(error.size(), 1);
    EXPECT_EQ(error[0].first, QStringLiteral("Error:"));
    EXPECT_EQ(error[0].second, QVariant(QStringLiteral("Failed to get platform version.")));

    service.platformError.clear();
    service.otherError = QStringLiteral("broken");
    EXPECT_THROW(test::runTask(info.getDeviceInfo()), Error);
}

class LinuxDeviceFactsTest : public test::TempDirTest {};

TEST_F(LinuxDeviceFactsTest, ReadsTheFourteenFactsInOrderOnceAndNoBrand) {
    // The temporary folder takes the place of the file system root: the service reads its proc,
    // sys and etc below the path it is given.
    putFile(filePath(QStringLiteral("proc/meminfo")), "MemTotal:        2048 kB\nMemFree:  1 kB\n");
    putFile(filePath(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")), "2400000\n");
    putFile(filePath(QStringLiteral("etc/machine-id")), "0123456789abcdef0123456789abcdef\n");
    putFile(filePath(QStringLiteral("sys/class/dmi/id/product_name")), "20HRCTO1WW\n");
    putFile(filePath(QStringLiteral("sys/class/dmi/id/product_version")), "ThinkPad X1 Carbon\n");
    putFile(filePath(QStringLiteral("proc/sys/kernel/version")), "#1 SMP PREEMPT_DYNAMIC Debian\n");

    LinuxDeviceInfoService service(LinuxDeviceFactFiles{path()});
    DeviceInfo info(service);
    const DeviceFacts facts = test::runTask(info.getDeviceInfo());
    QStringList keys;
    for (const auto &[key, value] : facts)
        keys << key;
    EXPECT_EQ(keys, QStringList({"computerName", "hostName", "arch", "model", "modelName", "kernelVersion",
                                 "majorVersion", "minorVersion", "patchVersion", "osRelease", "activeCPUs",
                                 "memorySize", "cpuFrequency", "systemGUID"}));
    EXPECT_FALSE(deviceFact(facts, QStringLiteral("brand")).isValid());
    // The files give kilobytes and kilohertz, the facts bytes and hertz: 2048 * 1024 is 2,097,152,
    // and 2,400,000 * 1000 is 2,400,000,000, more than a signed 32-bit integer holds, hence
    // qint64.
    EXPECT_EQ(deviceFact(facts, QStringLiteral("memorySize")), QVariant(qint64(2048) * 1024));
    EXPECT_EQ(deviceFact(facts, QStringLiteral("cpuFrequency")), QVariant(qint64(2400000000)));
    EXPECT_EQ(deviceFact(facts, QStringLiteral("systemGUID")), QVariant(QStringLiteral("0123456789abcdef0123456789abcdef")));
    EXPECT_EQ(deviceFact(facts, QStringLiteral("model")), QVariant(QStringLiteral("20HRCTO1WW")));
    EXPECT_EQ(deviceFact(facts, QStringLiteral("modelName")), QVariant(QStringLiteral("ThinkPad X1 Carbon")));
    EXPECT_EQ(deviceFact(facts, QStringLiteral("kernelVersion")), QVariant(QStringLiteral("#1 SMP PREEMPT_DYNAMIC Debian")));
    EXPECT_GE(deviceFact(facts, QStringLiteral("activeCPUs")).toInt(), 1);

    // The service keeps what it read first.
    putFile(filePath(QStringLiteral("proc/meminfo")), "MemTotal: 4096 kB\n");
    // The file now says twice as much; a second reading would give 4,194,304.
    EXPECT_EQ(deviceFact(test::runTask(info.getDeviceInfo()), QStringLiteral("memorySize")),
              QVariant(qint64(2048) * 1024));
}

TEST_F(LinuxDeviceFactsTest, FiguresTheMachineDoesNotPublishAreNull) {
    // Without cpuinfo_max_freq the frequency comes from the MHz figure here: 1995.312 * 1,000,000
    // is 1,995,312,000.
    putFile(filePath(QStringLiteral("proc/cpuinfo")), "processor\t: 0\ncpu MHz\t\t: 1995.312\n");
    const DeviceFacts facts = readLinuxDeviceFacts(LinuxDeviceFactFiles{path()});
    // Facts that could not be read keep their entry with a null value. deviceFact gives an invalid
    // value for an absent key too, so the count is what shows that they are present.
    EXPECT_EQ(facts.size(), 14);
    EXPECT_EQ(deviceFact(facts, QStringLiteral("cpuFrequency")), QVariant(qint64(1995312000)));
    EXPECT_FALSE(deviceFact(facts, QStringLiteral("memorySize")).isValid());
    EXPECT_FALSE(deviceFact(facts, QStringLiteral("systemGUID")).isValid());
    // The model differs from the two above: with no file it is an empty string, not null.
    EXPECT_EQ(deviceFact(facts, QStringLiteral("model")), QVariant(QString()));
}

} // namespace
