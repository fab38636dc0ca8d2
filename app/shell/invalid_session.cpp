/*
 * Shows the invalid-session notice as a card in a layer over a window. sessionHooksFor() supplies
 * the hook that picks the window and opens the sign-out route, showInvalidSessionModal() builds
 * and presents the card, and invalidSessionModal() finds a layer that is still open. No pointer to
 * the layer is stored: its object name is the link between showing and finding it.
 */
#include "shell/invalid_session.h"

#include "components/dialog_presenter.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "platform/log.h"
#include "shell/router.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace invalid_session_detail {

constexpr char kLayerName[] = "invalidSessionLayer";

// The colour is set on a copy of the label's palette, so its other colours stay as they were.
QLabel *sessionText(const QString &text, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Returns the card and hands the button back through the reference, so that the caller can give it
// an action later. The card has no parent yet; the caller has to place it.
QFrame *sessionCard(VPrimaryButton *&signOut) {
    const Theme &theme = ThemeService::current();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("invalidSessionDialog"));
    // A plain QFrame does not paint its Window colour unless this is on, and the palette set below
    // would not show.
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    // A theme without a valid container colour falls back to its primary colour.
    palette.setColor(QPalette::Window,
                     theme.primaryContainer.isValid() ? theme.primaryContainer : theme.primary);
    card->setPalette(palette);
    card->setFixedWidth(400);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    auto *title = sessionText(QStringLiteral("Invalid Session"), theme.onSurface, card);
    title->setObjectName(QStringLiteral("invalidSessionTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(sessionText(QStringLiteral("Your session has expired. Please sign in again."),
                                  theme.onSurface, card));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    signOut = new VPrimaryButton(QStringLiteral("Sign Out"), {}, card);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    buttons->addWidget(signOut);
    column->addSpacing(4);
    column->addLayout(buttons);
    return card;
}

} // namespace invalid_session_detail

namespace isd = invalid_session_detail;

SessionHooks sessionHooksFor(Router &router) {
    SessionHooks hooks;
    QPointer<Router> target(&router);
    hooks.showInvalidSession = [target](QWidget *caller) {
        // Without a caller the router's top screen is used. If that is missing too, the null is
        // passed on, and showInvalidSessionModal() logs it and shows nothing.
        QWidget *over = caller ? caller : (target ? target->top() : nullptr);
        showInvalidSessionModal(over, [target] {
            if (target)
                target->pushNamed(QStringLiteral("/sign-out"));
        });
    };
    return hooks;
}

bool showInvalidSessionModal(QWidget *over, std::function<void()> onSignOut) {
    // This test comes before the one for a window, so a repeated call reports the open dialog even
    // when it has no window to offer.
    if (invalidSessionModal()) {
        debugLog(QStringLiteral("Invalid session: the dialog is already shown"));
        return false;
    }
    if (!over) {
        debugLog(QStringLiteral("Invalid session: no window to show the dialog over"));
        return false;
    }
    VPrimaryButton *signOut = nullptr;
    QFrame *card = isd::sessionCard(signOut);
    DialogLayer *layer = DialogLayer::present(over->window(), card);
    layer->setObjectName(QString::fromLatin1(isd::kLayerName));
    // The action is set here and not in sessionCard() because it needs the layer, which can be
    // made only once the card exists. The layer is finished before the callback runs, so the
    // sign-out route opens after the dialog has been dismissed.
    signOut->setAction([layer, onSignOut = std::move(onSignOut)] {
        layer->finish(1);
        if (onSignOut)
            onSignOut();
    });
    return true;
}

DialogLayer *invalidSessionModal() {
    // Searches the widgets below all top-level windows, as the layer may lie over any of them. A
    // finished layer that has not been deleted yet is passed over, so it does not block a new
    // dialog.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (auto *layer : window->findChildren<DialogLayer *>(QString::fromLatin1(isd::kLayerName)))
            if (!layer->isFinished())
                return layer;
    }
    return nullptr;
}

} // namespace vantro
