// The till page and its product panel over a signed-in till's stores (every box open, in a
// temporary directory), the stand-in back end on 127.0.0.1 and the kit's pauses shortened.
#pragma once

#include "blocs/basket_bloc.h"
#include "blocs/product_bloc.h"
#include "platform/durations.h"
#include "models/barcode.h"
#include "models/basket_line.h"
#include "models/general_setting.h"
#include "models/v_category.h"
#include "signin/signin_fixture.h"
#include "support/wait.h"
#include "till/favorites_grid.h"
#include "till/till_screen.h"

#include <QPointer>

namespace vantro::test {

// Readies a signed-in till for tests that need the page or its stores, and takes it apart again
// afterwards. SetUp stores the company, site and cashier, puts a host page on the router and
// answers the health and validation requests. A test then adds products, categories or settings,
// calls openTill and drives the page it returns, and reads the outcome from the basket store, the
// log or the recorded requests. The timing settings are shared beyond the fixture, so they are
// copied before the test body and written back in TearDown, after the pages are gone.
class TillFixture : public SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        m_savedTill = tillTimings();
        m_savedFavorites = favoritesTimings();
        auto company = storeCompany(QStringLiteral("c1"));
        company->isSignedIn = true;
        company->save();
        storeSite(QStringLiteral("Main"), true);
        // Kept as a member so that a test can change the signed-in user before it opens the page.
        cashier = storeUser(QStringLiteral("u1"), true);
        cashier->technician = true;
        cashier->fname = QStringLiteral("Ann");
        cashier->sname = QStringLiteral("Bee");
        cashier->save();
        // A page under the till page, so that closing the till page is a pop.
        router->addRoute(QStringLiteral("/host"), [](const ScreenContext &) -> QWidget * { return new QWidget; });
        router->pushNamed(QStringLiteral("/host"));
        backend.route(QStringLiteral("GET"), QStringLiteral("/health"), Answer::json(200, "{}"));
        backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), Answer::json(200, "{}"));
    }
    void TearDown() override {
        // The page's own fetches end before the stores go.
        if (m_till) {
            // An EXPECT lets the clean-up below go on after a timeout, where an ASSERT would
            // return at once and leave changed timings behind. The pointer is tested on each poll
            // because the page may be destroyed during the wait.
            EXPECT_TRUE(test::waitFor([this] { return !m_till || !m_till->isFetching(); }, 20000));
        }
        QTest::qWait(20);
        // Deleting a page takes it out of the stack and moves the others down, so index 0 is the
        // next one until the count is zero.
        while (stack.count() > 0)
            delete stack.widget(0);
        QTest::qWait(20);
        tillTimings() = m_savedTill;
        favoritesTimings() = m_savedFavorites;
        SignInFixture::TearDown();
    }

    std::shared_ptr<Product> storeProduct(const QString &guid, std::optional<QString> name, std::optional<double> sell,
                                          const QString &category = QStringLiteral("cat-1"), qint64 type = 1) {
        auto product = makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = name;
            p.sell = sell;
            p.categoryGuid = category;
            p.type = type;
            p.live = QStringLiteral("1");
        });
        box<Product>(QStringLiteral("productBox")).add(product);
        return product;
    }
    std::shared_ptr<VCategory> storeCategory(const QString &guid, const QString &name, const QString &live = "1") {
        auto category = makeRecord<VCategory>([&](VCategory &c) {
            c.guid = guid;
            c.name = name;
            c.color = QStringLiteral("FF5722");
            c.live = live;
        });
        box<VCategory>(QStringLiteral("categoryBox")).add(category);
        return category;
    }
    void storeSetting(const QString &key, const QString &value) {
        box<GeneralSetting>(QStringLiteral("generalSettingBox")).add(makeRecord<GeneralSetting>([&](GeneralSetting &s) {
            // The guid comes from the key, so merchant_id is stored as gs-merchant_id.
            s.guid = QStringLiteral("gs-") + key;
            s.setting = key;
            s.value = value;
            s.active = 1;
            s.isUploaded = s.isSynced = true; // as the fetch stores it
        }));
    }

    // The page on the root stack, shown at that width.
    TillScreen &openTill(int width = 1400) {
        router->addRoute(QStringLiteral("/till"),
                         [](const ScreenContext &context) -> QWidget * { return new TillScreen(context); });
        auto *screen = qobject_cast<TillScreen *>(router->pushNamed(QStringLiteral("/till")));
        m_till = screen;
        // The size is set before the stack is shown and the pending events are then run, so a test
        // can read the laid-out widths as soon as this returns.
        stack.resize(width, 800);
        stack.show();
        QCoreApplication::processEvents();
        return *screen;
    }

    // Closes the page once its opening fetches are over.
    void closeTill() {
        if (m_till) {
            EXPECT_TRUE(test::waitFor([this] { return !m_till || !m_till->isFetching(); }, 20000));
        }
        router->pop();
        QTest::qWait(20);
    }

    // The open basket's top-level lines, once the basket store has one.
    std::vector<std::shared_ptr<BasketLine>> openLines() {
        std::vector<std::shared_ptr<BasketLine>> lines;
        // With no open basket the list is empty, which lets a test poll this until a line arrives.
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values()) {
            if (basket->status == 1) {
                for (const auto &line : registry->get<BasketBloc>().basketLines(basket->guid.value_or(QString())))
                    lines.push_back(line);
            }
        }
        return lines;
    }

    bool logged(const QString &text) const { return log.lines().contains(text); }
    qsizetype requestCount(const QString &method, const QString &path) const {
        return qsizetype(backend.requests(method, path).size());
    }

    // A pause of 30000 ms lasts 300 ms at this scale.
    ScopedDurationScale fast{0.01};
    std::shared_ptr<User> cashier;

private:
    QPointer<TillScreen> m_till;
    TillTimings m_savedTill;
    FavoritesTimings m_savedFavorites;
};

} // namespace vantro::test
