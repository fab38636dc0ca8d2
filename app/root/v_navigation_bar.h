// The bar across the top of the main navigator: the logo with the OFFLINE and UPDATE markers; on
// wide windows the tab buttons; and, once a location is signed in, the user pill (which opens the
// user menu) and the pending-uploads, support and settings buttons.
//
// The bar redraws itself when the online flag or the user's permission links change. Its user
// menu is a layer over the whole window; the layer goes with the bar: it is closed when the bar
// is hidden (its page covered or taken off the stack) or destroyed, so no menu entry can act for a
// bar that is gone.
//
// The update check runs once, when the bar is made; a check that fails (no way to the release host,
// a malformed document) is logged and shows no marker.
#pragma once

#include "shell/screen_context.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace vantro {

class VNavigationBar : public QWidget {
    Q_OBJECT
public:
    using TabCallback = std::function<void(int index)>;
    using MessagingSignOut = std::function<QCoro::Task<>()>;

    // From this width on the bar shows the tab buttons.
    static constexpr int kWideWidth = 1367;
    // Above this width the horizontal inset is 25, else 15.
    static constexpr int kNarrowInsetWidth = 650;
    // Below this width the user pill shows its avatar alone.
    static constexpr int kVeryNarrowWidth = 580;

    // Everything the context refers to must outlive the bar. The update check starts now.
    VNavigationBar(const ScreenContext &context, int currentIndex, TabCallback onTabSelected,
                   QWidget *parent = nullptr);
    ~VNavigationBar() override;

    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    // Builds the sections afresh from the stores and the bar's state.
    void redraw();

    // The customer-messaging sign-out that "Sign Out" runs first. None: the service is not
    // available here, which is logged like a failed sign-out.
    void setMessagingSignOut(MessagingSignOut signOut) { m_messagingSignOut = std::move(signOut); }

    bool isDropdownOpen() const { return m_isDropdownOpen; }
    bool showsOfflineLabel() const { return m_showOfflineLabel; }
    bool updateAvailable() const { return m_updateAvailable; }
    // The open user menu's layer; none while it is closed.
    QWidget *menuLayer() const { return m_overlay; }

    void toggleDropdown();
    void openDropdown();
    void closeDropdown();
    // The pending-uploads dialog over the whole window.
    void showSyncModal();

    static QString termsUrl();
    static QString privacyUrl();
    static QString supportEmailUri();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Layout { wide, narrow, veryNarrow };
    Layout layoutFor(int width) const;
    QWidget *buildLeft(QWidget *parent);
    QWidget *buildMiddle(QWidget *parent);
    QWidget *buildRight(QWidget *parent, bool veryNarrow);
    QWidget *createOverlayEntry();
    void removeOverlay();
    void tapOffline();
    void tapUpdate();
    void openMainScreen(int initialIndex);
    void reload();
    void signOut();
    void launch(const QString &address);
    void showSwitchConfirmation();

    static QCoro::Task<> checkForUpdate(QPointer<VNavigationBar> bar, UpdateChecker *checker,
                                        QString address);
    static QCoro::Task<> checkAndSync(QPointer<VNavigationBar> bar, StoreRegistry &registry, Router &router,
                                      MessagingSignOut messagingSignOut);

    ScreenContext m_context;
    int m_currentIndex;
    TabCallback m_onTabSelected;
    MessagingSignOut m_messagingSignOut;
    bool m_isDropdownOpen = false;
    bool m_redrawWhenShown = false;
    QPointer<QWidget> m_overlay;
    bool m_showOfflineLabel = false;
    bool m_updateAvailable = false;
    Layout m_layout = Layout::narrow;
    bool m_wideInset = false;
    QWidget *m_content = nullptr;
    // The avatar image of the signed-in user, fetched once per address.
    QString m_avatarAddress;
    QPixmap m_avatar;
};

} // namespace vantro
