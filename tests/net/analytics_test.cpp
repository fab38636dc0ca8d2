// Analytics events go to the local JSON-lines log, and only in the production flavour.
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "platform/analytics.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "support/async.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vantro {
namespace {

class AnalyticsTest : public test::TempDirTest {
protected:
    void SetUp() override { m_flavor = currentFlavor(); }
    void TearDown() override { setCurrentFlavor(m_flavor); }

    QList<QByteArray> loggedLines() const {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back();
        return lines;
    }

    QString logPath = filePath("logs/analytics.jsonl");
    LocalAnalyticsLayer layer{logPath};
    AnalyticsService service{layer};

private:
    std::optional<Flavor> m_flavor;
};

TEST_F(AnalyticsTest, ProductionEventsAreAppendedAsJsonLines) {
    setCurrentFlavor(Flavor::production);
    test::runTask(service.logEvent("brand_created"));
    test::runTask(service.logEvent("user_updated"));
    const auto lines = loggedLines();
    ASSERT_EQ(lines.size(), 2);
    const Json first = parseJson(lines[0]);
    EXPECT_EQ(first["event"], "brand_created");
    EXPECT_TRUE(
        QDateTime::fromString(fromStd(first["time"].get<std::string>()), Qt::ISODateWithMs).isValid());
    EXPECT_EQ(parseJson(lines[1])["event"], "user_updated");
}

TEST_F(AnalyticsTest, NothingLeavesInQaOrWithoutAFlavour) {
    for (const std::optional<Flavor> flavor : {std::optional<Flavor>(Flavor::qa), std::optional<Flavor>()}) {
        setCurrentFlavor(flavor);
        test::runTask(service.logEvent("brand_created"));
    }
    EXPECT_FALSE(QFile::exists(logPath));
}

TEST_F(AnalyticsTest, AnUnwritableLogFailsToTheCaller) {
    setCurrentFlavor(Flavor::production);
    QFile blocker(filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LocalAnalyticsLayer broken(filePath("blocked/analytics.jsonl")); // a file stands where the folder should
    AnalyticsService brokenService(broken);
    EXPECT_THROW(test::runTask(brokenService.logEvent("x")), Error);
}

} // namespace
} // namespace vantro
