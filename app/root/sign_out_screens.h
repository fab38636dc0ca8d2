// The two pages that end the work at a location. SignOutScreen ("/sign-out") signs the user and
// the location out, removes the location's trade records and opens the sign-in page.
// SwitchStoreScreen ("/switch") removes the location's trade and product records, signs the
// location out (the user stays signed in) and opens the location chooser over itself.
//
// Both start their sequence when they are made and have no control of their own. Before any box
// is emptied, one upload of the trade records runs and is waited for (within a bound). Signing
// out keeps what did not reach the back end; so does a switch entered without a signed-in
// location (from sign-in), while a switch from the user menu, which the user confirmed with its
// warning, empties the boxes whole. A sequence whose page has gone stops after the step under
// way.
#pragma once

#include "shell/screen_context.h"
#include "shell/transition_page.h"

#include <qcoro/qcorotask.h>

namespace vantro {

class SignOutScreen : public TransitionPage {
    Q_OBJECT
public:
    // The context must outlive the screen.
    explicit SignOutScreen(const ScreenContext &context, QWidget *parent = nullptr);

Q_SIGNALS:
    // The boxes are emptied and the signed-in records signed out; the pause comes next.
    void signedOut();

private:
    QCoro::Task<> signOutUser();

    const ScreenContext &m_context;
};

class SwitchStoreScreen : public TransitionPage {
    Q_OBJECT
public:
    explicit SwitchStoreScreen(const ScreenContext &context, QWidget *parent = nullptr);

Q_SIGNALS:
    // The chooser is open.
    void chooserShown();

private:
    QCoro::Task<> clearSiteData();
    void showSiteSelectionModal();

    const ScreenContext &m_context;
};

} // namespace vantro
