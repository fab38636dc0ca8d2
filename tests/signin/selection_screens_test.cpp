// The company and location pickers: which records they list and in what order, the one mark per
// box saved on each tap, and the location picker's "Continue".
#include "components/dialog_presenter.h"
#include "signin/selection_screens.h"
#include "signin_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QLabel>

#include "platform/json.h"

using namespace vantro;

namespace {

// Shows a picker as a dialog over a blank page reached through the router, so a test can check the
// records a tap changes, the dialogs stacked above the page and the route that "Continue" leads
// to.
class SelectionScreensTest : public test::SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        // The page holds nothing of its own, so the picker rows and dialogs found later come from
        // the test.
        router->addRoute(QStringLiteral("/host"), [](const ScreenContext &) -> QWidget * {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("host"));
            return page;
        });
        m_host = router->pushNamed(QStringLiteral("/host"));
        stack.show();
    }
    // Returns a reference into the object handed to the dialog layer. Tests use it while the
    // dialog is up and never delete it.
    template <class Picker> Picker &present() {
        auto *picker = new Picker(*context);
        DialogLayer::present(m_host, picker);
        return *picker;
    }
    // Matches the shown text exactly and gives nullptr when no row bears it. The name must be the
    // one on screen: a company stored as "a" is found as "Company a".
    static QWidget *row(QWidget &picker, const QString &name) {
        for (QWidget *row : picker.findChildren<QWidget *>(QStringLiteral("pickerRow"))) {
            if (row->findChild<QLabel *>(QStringLiteral("rowName"))->text() == name)
                return row;
        }
        return nullptr;
    }
    QWidget *m_host = nullptr;
};

// Stores six sites out of order and expects four back: the one with a third argument of 0 and the
// one with a deletion time drop out.
TEST_F(SelectionScreensTest, ListsLiveSitesByLowerCasedName) {
    storeSite(QStringLiteral("gamma"));
    storeSite(QStringLiteral("beta"));
    storeSite(QStringLiteral("Alpha"));
    storeSite(QStringLiteral("Closed"), false, 0);
    auto deleted = storeSite(QStringLiteral("Gone"));
    deleted->deletedAt = QDateTime::currentDateTimeUtc();
    deleted->save();
    // A site without a name is still listed. It sorts as an empty string, which puts it ahead of
    // "Alpha".
    storeSite(std::nullopt);
    const auto listed = listedSites(box<Site>(QStringLiteral("siteBox")).values());
    QStringList names;
    for (const auto &site : listed)
        names << site->name.value_or(QString());
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("Alpha"), QStringLiteral("beta"),
                                  QStringLiteral("gamma")}));
    // The picker must agree with listedSites(): the same four records, with the nameless one first
    // under a substitute text.
    auto &picker = present<SiteSelectionScreen>();
    const auto rows = picker.findChildren<QWidget *>(QStringLiteral("pickerRow"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("rowName"))->text(),
              QStringLiteral("Unknown Site"));
}

// The first site starts out marked but has no row, being stored with 0. Tapping "Main" must clear
// that hidden mark too, or two sites would count as signed in.
TEST_F(SelectionScreensTest, ATapMarksOneRecordOfTheWholeBox) {
    auto unlisted = storeSite(QStringLiteral("Closed"), true, 0);
    auto main = storeSite(QStringLiteral("Main"));
    auto branch = storeSite(QStringLiteral("Branch"));
    auto &picker = present<SiteSelectionScreen>();
    QTest::mouseClick(row(picker, QStringLiteral("Main")), Qt::LeftButton);
    EXPECT_EQ(main->isSignedIn, true);
    EXPECT_EQ(unlisted->isSignedIn, false);
    EXPECT_EQ(branch->isSignedIn, false);
    // Lets work queued by the tap run before the next one. The row is then looked up afresh, so no
    // widget pointer is kept across taps.
    QCoreApplication::processEvents();
    // The check box does what the row does, whatever its own new value.
    QTest::mouseClick(row(picker, QStringLiteral("Branch"))->findChild<QCheckBox *>(), Qt::LeftButton);
    EXPECT_EQ(branch->isSignedIn, true);
    EXPECT_EQ(main->isSignedIn, false);
    QCoreApplication::processEvents();
    // A second tap on the same box would untick an ordinary check box. The record must stay
    // marked, because tapping chooses a site and does not toggle it.
    QTest::mouseClick(row(picker, QStringLiteral("Branch"))->findChild<QCheckBox *>(), Qt::LeftButton);
    EXPECT_EQ(branch->isSignedIn, true);
    const auto stored = box<Site>(QStringLiteral("siteBox")).values();
    // Counts over the stored values, which include the site without a row, so a mark left on it
    // would show up here.
    int marked = 0;
    for (const auto &site : stored)
        marked += site->isSignedIn == true;
    EXPECT_EQ(marked, 1);
}

TEST_F(SelectionScreensTest, CompanyContinueOpensTheLocationPicker) {
    auto b = storeCompany(QStringLiteral("b"));
    auto a = storeCompany(QStringLiteral("a"));
    auto &picker = present<CompanySelectionScreen>();
    QTest::mouseClick(row(picker, QStringLiteral("Company a")), Qt::LeftButton);
    EXPECT_EQ(a->isSignedIn, true);
    EXPECT_EQ(b->isSignedIn, false);
    QTest::mouseClick(picker.findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
    // Checked straight after the click with no wait, so the location picker has to open within the
    // click itself.
    ASSERT_NE(topDialog(m_host), nullptr);
    EXPECT_EQ(topDialog(m_host)->content()->objectName(), QStringLiteral("SiteSelectionScreen"));
}

// One site is stored but none is marked, so "Continue" is refused with a toast, raised within the
// click, and the route stays where it was.
TEST_F(SelectionScreensTest, LocationContinueNeedsAMarkedSite) {
    storeCompany(QStringLiteral("c1"));
    storeSite(QStringLiteral("Main"));
    auto &picker = present<SiteSelectionScreen>();
    QTest::mouseClick(picker.findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("No Location Selected"));
    EXPECT_EQ(sink.toasts[0].message, QStringLiteral("Please select a location to continue"));
    EXPECT_EQ(sink.toasts[0].durationMs, 4000);
    EXPECT_EQ(topRoute(), QStringLiteral("/host"));
}

struct ContinueCase {
    // Goes to the second company; the first one is stored with 1.
    std::optional<qint64> onBoarded;
    // Says which of the two sites carries the mark: true puts it on "Closed", which the picker
    // does not list, false on "Main".
    bool unlistedMarked;
    const char *route;
};

class LocationContinueTest : public SelectionScreensTest,
                             public ::testing::WithParamInterface<ContinueCase> {};

// Marks one of two sites, presses "Continue" without a tap and follows the route. The first
// company's 1 must not hide a 0 on the second: that case has to end at "/onboarding".
TEST_P(LocationContinueTest, RoutesOnInPlaceOfThePicker) {
    storeCompany(QStringLiteral("c1"), 1);
    storeCompany(QStringLiteral("c2"), GetParam().onBoarded);
    storeSite(QStringLiteral("Main"), !GetParam().unlistedMarked);
    storeSite(QStringLiteral("Closed"), GetParam().unlistedMarked, 0);
    auto &picker = present<SiteSelectionScreen>();
    QTest::mouseClick(picker.findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
    // Offline (nothing answers the health check) the sequence still routes on.
    EXPECT_TRUE(test::waitFor([&] { return topRoute() == QString::fromLatin1(GetParam().route); }, 15000))
        << topRoute().toStdString();
    EXPECT_TRUE(sink.toasts.empty());
}

// A missing value routes like 1, to "/loading". That same case marks the unlisted site, showing
// that "Continue" accepts a mark that has no row in the picker.
INSTANTIATE_TEST_SUITE_P(Routes, LocationContinueTest,
                         ::testing::Values(ContinueCase{1, false, "/loading"},
                                           ContinueCase{0, false, "/onboarding"},
                                           ContinueCase{std::nullopt, true, "/loading"}));

// What the stand-in received, as "path?first-query-key", GETs only.
QStringList readsOf(const test::FakeBackend &backend) {
    QStringList reads;
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("GET"))
            reads << request.path + (request.query.isEmpty() ? QString() : QLatin1Char('?') + request.query[0].first);
    return reads;
}

// The reads are compared as a whole list, so an extra, missing or swapped request fails the case.
struct SequenceCase {
    const char *name;
    int storedStamps; // 0: none; 1: one without a site; 2: one with a site
    QStringList reads;
};

class LocationSequenceTest : public SelectionScreensTest, public ::testing::WithParamInterface<SequenceCase> {};

// The fewer stamps the till holds, the more are fetched. Without a stamp both "/checksums" reads
// follow the health check; a stamp without a site saves the company read, and a full one saves
// both.
TEST_P(LocationSequenceTest, ChecksThenFetchesStampsAndPermissionsInOrder) {
    backend.addReadEndpoints();
    backend.addSignInEndpoints();
    // The guids here match those stored on the till below, so the requests made for "c1", "u1" and
    // "Main" have records to find.
    backend.data().put(QStringLiteral("companies"), Json{{"guid", "c1"}, {"name", "Acme"}, {"live", 1}});
    backend.data().put(QStringLiteral("sites"), Json{{"guid", "Main"}, {"cguid", "c1"}, {"live", 1}});
    backend.data().put(QStringLiteral("users"), Json{{"guid", "u1"}, {"cguid", "c1"}, {"live", 1}});
    auto company = storeCompany(QStringLiteral("c1"));
    company->isSignedIn = true;
    company->save();
    storeUser(QStringLiteral("u1"), true);
    storeSite(QStringLiteral("Main"), true);
    if (GetParam().storedStamps > 0) {
        auto stamps = std::make_shared<CheckSum>();
        stamps->cguid = QStringLiteral("c1");
        if (GetParam().storedStamps == 2)
            stamps->sguid = QStringLiteral("Main");
        database->box<CheckSum>(QStringLiteral("checkSumBox")).add(stamps);
    }
    auto &picker = present<SiteSelectionScreen>();
    QTest::mouseClick(picker.findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
    // The click starts the sequence and returns before it ends, so the picker has to report itself
    // busy at once.
    EXPECT_TRUE(picker.isBusy());
    ASSERT_TRUE(test::waitFor([&] { return topRoute() == QStringLiteral("/loading"); }, 15000));
    EXPECT_EQ(readsOf(backend), GetParam().reads);
    // Whichever state the case began in, one stamp is left and it names the chosen site. A stamp
    // stored without a site must therefore not remain beside a second one.
    const auto stamps = box<CheckSum>(QStringLiteral("checkSumBox")).values();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0]->sguid, QStringLiteral("Main"));
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, LocationSequenceTest,
    ::testing::Values(
        SequenceCase{"none", 0,
                     {"/health", "/checksums?cguid", "/checksums?sguid", "/roles?sguid", "/permissions",
                      "/userpermissions?uguid"}},
        SequenceCase{"companyOnly", 1,
                     {"/health", "/checksums?sguid", "/roles?sguid", "/permissions", "/userpermissions?uguid"}},
        SequenceCase{"both", 2, {"/health", "/roles?sguid", "/permissions", "/userpermissions?uguid"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
