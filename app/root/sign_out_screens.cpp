/*
 * Runs the sign-out and the store switch as coroutines started from the event loop. Both give up
 * unfinished payments, wait for an upload, empty the boxes and then sign the location out, in that
 * order, because each step needs records that a later one removes or changes. The signed-in
 * records are picked at the start and held by shared pointers through the waits. After a wait, a
 * QPointer tells whether the page still exists before its members are used again.
 */
#include "root/sign_out_screens.h"

#include "blocs/check_sum_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "components/toast_service.h"
#include "models/cents.h"
#include "platform/durations.h"
#include "models/check_sum.h"
#include "models/site.h"
#include "models/user.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "shell/router.h"
#include "shell/site_records.h"
#include "signin/selection_screens.h"
#include "till/sale_completion.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <chrono>

namespace vantro {

namespace sign_out_screens_detail {

// The change-stamp record of the site: the one whose sguid is the site's guid.
std::shared_ptr<CheckSum> checkSumOfSite(StoreRegistry &registry, const std::shared_ptr<Site> &site) {
    // An unset or empty guid identifies no site, so it ends the search here instead of being
    // compared with the stamps.
    if (!site || !site->guid || site->guid->isEmpty())
        return nullptr;
    for (const auto &checkSum : registry.get<CheckSumBloc>().checkSumBox().values())
        if (checkSum && checkSum->sguid == site->guid)
            return checkSum;
    return nullptr;
}

// Signs the site out and clears its stamps; a missing site or stamp record is skipped.
QCoro::Task<> logoutSiteAndStamps(StoreRegistry &registry, std::shared_ptr<Site> site) {
    if (!site)
        co_return;
    // Found before the site is signed out and held across that wait, so clearing the stamps does
    // not depend on what logoutSite() leaves in the site record.
    std::shared_ptr<CheckSum> checkSum = checkSumOfSite(registry, site);
    co_await registry.get<SiteBloc>().logoutSite(site);
    if (checkSum)
        co_await registry.get<CheckSumBloc>().logoutSiteCheckSum(std::move(checkSum));
}

// The unfinished payments go before the site's records do, and the cashier is told.
QCoro::Task<> giveUpPayments(const ScreenContext &context) {
    const qint64 given = co_await giveUpUnfinishedPayments(context);
    // Zero means there was nothing to give back, so no message appears. Otherwise the message goes
    // through the context, which has to be alive after the wait even if the page is not.
    if (given == 0)
        co_return;
    VToastError::showToast(
        context.toasts,
        centsAmountText(given) +
            QStringLiteral(" taken for a sale that was not completed was reversed. Card payments "
                           "go back to the card; hand back any cash taken for it."),
        QStringLiteral("Unfinished Payment Reversed"),
        ToastOptions{Qt::AlignCenter, 10000, ToastType::Error});
}

} // namespace sign_out_screens_detail

namespace sos = sign_out_screens_detail;

SignOutScreen::SignOutScreen(const ScreenContext &context, QWidget *parent)
    : TransitionPage(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("SignOutScreen"));
    auto *text = new QLabel(QStringLiteral("Signing out..."));
    text->setObjectName(QStringLiteral("signingOut"));
    addContent({text})->setIndeterminate();
    // From the next turn of the event loop, once the router holds the page.
    QTimer::singleShot(0, this, [this] { fireAndForget(signOutUser()); });
}

QCoro::Task<> SignOutScreen::signOutUser() {
    QPointer<SignOutScreen> self(this);
    // These references live in the coroutine's frame, so the steps after a wait can use them
    // without touching the page, provided the context's objects outlive the sequence.
    StoreRegistry &registry = m_context.registry;
    Router &router = m_context.router;
    std::shared_ptr<Site> site = firstSignedIn(registry.get<SiteBloc>().siteBox());
    std::shared_ptr<User> user = firstSignedIn(registry.get<UserBloc>().userBox());

    co_await sos::giveUpPayments(m_context);
    if (!self)
        co_return;
    co_await uploadBeforeClearing(registry);
    if (!self)
        co_return;
    emptyBoxes(registry, signOutBoxOrder(), UnsentRecords::keep);
    update();
    // There is no page check between the two sign-outs. Once the boxes are emptied, the user and
    // the location are both signed out even if the page goes during the first wait, and only
    // locals are used for it.
    if (user)
        co_await registry.get<UserBloc>().logoutUser(std::move(user));
    co_await sos::logoutSiteAndStamps(registry, std::move(site));
    if (!self)
        co_return;
    Q_EMIT signedOut();
    const int delay = scaledMs(durations().signOutPauseMs);
    co_await pauseFor(delay);
    // Another page may have been opened on top during the pause; the sequence then leaves the
    // navigation alone.
    if (self && router.top() == self)
        router.replaceNamed(QStringLiteral("/sign-in"));
}

SwitchStoreScreen::SwitchStoreScreen(const ScreenContext &context, QWidget *parent)
    : TransitionPage(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("SwitchStoreScreen"));
    // With the page as its context object, the timer does not fire if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { fireAndForget(clearSiteData()); });
}

QCoro::Task<> SwitchStoreScreen::clearSiteData() {
    QPointer<SwitchStoreScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    std::shared_ptr<Site> site = firstSignedIn(registry.get<SiteBloc>().siteBox());
    // A site without a guid counts as none. This has to come before the choice below: the unsent
    // records are then kept, and logoutSiteAndStamps() returns at once for the null site.
    if (site && (!site->guid || site->guid->isEmpty()))
        site.reset();
    // Without a signed-in site the switch comes from sign-in, where nobody was warned.
    const UnsentRecords unsent = site ? UnsentRecords::remove : UnsentRecords::keep;

    co_await sos::giveUpPayments(m_context);
    if (!self)
        co_return;
    co_await uploadBeforeClearing(registry);
    if (!self)
        co_return;
    // `unsent` was settled before the first wait, so whatever happens to the site record during
    // the payments or the upload does not change what is kept.
    emptyBoxes(registry, switchBoxOrder(), unsent);
    co_await sos::logoutSiteAndStamps(registry, std::move(site));
    if (!self)
        co_return;
    showSiteSelectionModal();
}

// The chooser is presented over this page, so clearSiteData() calls this only after checking that
// the page still exists. The signal follows once present() has returned.
void SwitchStoreScreen::showSiteSelectionModal() {
    DialogLayer::present(this, new SiteSelectionScreen(m_context));
    Q_EMIT chooserShown();
}

} // namespace vantro
