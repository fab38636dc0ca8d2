// A signed-in till's stores for the settings screens (see ManageFixture), with the company "Acme
// Foods" of country "ZA" held both on the till and by the stand-in back end, the settings' endpoints
// of the stand-in, and a URL launcher that records what it is asked to open.
#pragma once

#include "manage/manage_fixture.h"
#include "models/company.h"
#include "platform/errors.h"
#include "platform/url_opener.h"
#include "settings/tender_type_selection_widget.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>

namespace vantro::test {

// Records each address; answers `answer`, or throws when `failure` is set.
class SettingsUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> launch(QString url) override {
        launched << url;
        if (!failure.isEmpty())
            throw Error(failure);
        co_return answer;
    }
    QStringList launched;
    bool answer = true;
    QString failure;
};

class SettingsFixture : public ManageFixture {
protected:
    void SetUp() override {
        ManageFixture::SetUp();
        platform.urlOpener = &urlOpener;
        backend.addSettingsEndpoints();
        company = box<Company>(QStringLiteral("companyBox")).values().front();
        company->name = QStringLiteral("Acme Foods");
        company->countryCode = QStringLiteral("ZA");
        company->live = 1;
        company->OnBoarded = 1;
        company->save();
        user->cguid = QStringLiteral("c1");
        user->save();
        backend.data().put(QStringLiteral("companies"), Json{{"guid", "c1"},
                                                             {"name", "Acme Foods"},
                                                             {"country_code", "ZA"},
                                                             {"live", 1},
                                                             {"OnBoarded", 1}});
    }

    void TearDown() override {
        // A payment-methods section checks the connection and fetches as it opens: that ends
        // before the stores go.
        EXPECT_TRUE(test::waitFor(
            [this] {
                for (auto *section : stack.findChildren<TenderTypeSelectionWidget *>())
                    if (section->isBusy() || section->isSaving())
                        return false;
                return true;
            },
            20000));
        ManageFixture::TearDown();
    }

    template <class W = QWidget> W *control(const QString &name) const { return stack.findChild<W *>(name); }
    void click(const QString &name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }
    // The warning toasts the screens showed (the stores' own toasts are in `toasts`).
    QStringList toastMessages() const {
        QStringList messages;
        for (const Toast &toast : sink.toasts)
            messages << toast.message;
        return messages;
    }

    QStringList toastTitles() const {
        QStringList titles;
        for (const Toast &toast : sink.toasts)
            titles << toast.title;
        return titles;
    }

    QString text(const QString &name) const {
        auto *label = control<QLabel>(name);
        return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }
    bool shown(const QString &name) const {
        auto *widget = control(name);
        return widget && widget->isVisible();
    }
    std::vector<RecordedRequest> writes() const {
        std::vector<RecordedRequest> out;
        for (const auto &request : backend.requests())
            if (request.method != QLatin1String("GET"))
                out.push_back(request);
        return out;
    }
    QStringList writeLines() const {
        QStringList lines;
        for (const auto &request : writes())
            lines << request.method + QLatin1Char(' ') + request.path;
        return lines;
    }

    SettingsUrlOpener urlOpener;
    std::shared_ptr<Company> company;
};

} // namespace vantro::test
