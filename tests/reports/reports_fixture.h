// What the report screen tests share: a signed-in till (company "c1", store "s1" "Main", and the
// live store "s2" "Branch" and the closed "s3"), the stand-in's report endpoints, and reading what
// the screens sent and show.
#pragma once

#include "manage/manage_fixture.h"
#include "models/site.h"
#include "platform/json.h"
#include "reports/report_screen.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QPointer>
#include <QStackedWidget>
#include <tuple>

namespace vantro::test {

// A key of the query as a back end reads it ("+" a blank).
inline QString queryValue(const RecordedRequest &request, const char *key, bool *present = nullptr) {
    for (const auto &[name, value] : parseForm(request.rawQuery.toLatin1()))
        if (name == QLatin1String(key)) {
            if (present)
                *present = true;
            return value;
        }
    if (present)
        *present = false;
    return {};
}

inline bool hasKey(const RecordedRequest &request, const char *key) {
    bool present = false;
    queryValue(request, key, &present);
    return present;
}

class ReportsFixture : public ManageFixture {
protected:
    void SetUp() override {
        ManageFixture::SetUp();
        backend.addReportEndpoints();
        backend.data().put("sites", Json{{"guid", "s1"}, {"cguid", "c1"}, {"name", "Main"}});
        backend.data().put("sites", Json{{"guid", "s2"}, {"cguid", "c1"}, {"name", "Branch"}});
        for (const auto &[guid, name, live] : {std::tuple{"s2", "Branch", 1}, std::tuple{"s3", "Closed", 0}})
            box<Site>(QStringLiteral("siteBox")).add(makeRecord<Site>([&](Site &s) {
                s.guid = QString::fromLatin1(guid);
                s.cguid = QStringLiteral("c1");
                s.name = QString::fromLatin1(name);
                s.live = live;
            }));
    }
    void TearDown() override {
        if (m_screen) {
            // In a lambda: a failed wait must not skip the fixture's own tear-down.
            [this] { TRY_VERIFY_WITH_TIMEOUT(!m_screen->isLoading() && !m_screen->isDownloading(), 20000); }();
        }
        ManageFixture::TearDown();
    }

    // Shows a report screen made with the period kStart to kEnd.
    template <class S> S &openReport(int width = 1400) {
        auto *screen = new S(*context, kStart, kEnd);
        m_screen = screen;
        return *show(screen, width);
    }
    void signOutEverySite() {
        for (const auto &site : box<Site>(QStringLiteral("siteBox")).values()) {
            site->isSignedIn = false;
            site->save();
        }
    }
    void waitIdle() {
        TRY_VERIFY_WITH_TIMEOUT(!m_screen->isLoading() && !m_screen->isDownloading(), 20000);
    }
    std::vector<RecordedRequest> reportRequests(const QString &path = QStringLiteral("/sales_report")) const {
        return backend.requests(QStringLiteral("GET"), path);
    }
    std::vector<RecordedRequest> viewRequests(const QString &path = QStringLiteral("/sales_report")) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &request : reportRequests(path))
            if (!hasKey(request, "pdf") && !hasKey(request, "excel"))
                out.push_back(request);
        return out;
    }
    QWidget *shownCard() const {
        auto *content = m_screen->findChild<QStackedWidget *>("reportContent");
        return content ? content->currentWidget() : nullptr;
    }
    bool shows(const char *cardName) const {
        QWidget *page = shownCard();
        return page && (page->objectName() == QLatin1String(cardName) ||
                        page->findChild<QWidget *>(QLatin1String(cardName), Qt::FindDirectChildrenOnly));
    }

    const QString kStart = QStringLiteral("2025-03-30 00:00:00");
    const QString kEnd = QStringLiteral("2025-03-31 23:59:59");
    QPointer<ReportScreen> m_screen;
};

} // namespace vantro::test
