// The onboarding's users page: the company's users (the box's undeleted ones, in box order) with
// "Add User", Continue to the completion page and a back chevron to the welcome page. On its
// creation it runs the health check, waits 2 s and fetches the users.
//
// A user opens in the onboarding's user editor (UsersEditorOnboardingScreen), a dialog sliding up
// over the window, 900 wide or the window less 30; "Add User" first stores a blank user for it. The
// page follows the user store, and shows each discard or delete as soon as the dialog closes.
#pragma once

#include "manage/manage_table.h"
#include "settings/users/user_editor_screen.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;

namespace vantro {

struct User;
class DialogLayer;
class OnboardingPager;
class RetrievalUtility;
class VPrimaryButton;

// "User Name" (the picture, or the initials on a blue circle, and the names), "User Type" ("Owner"
// for every user) and "Status" ("Active" in green or "Inactive" in orange).
class VTableUsersOnboarding : public ManageTable {
    Q_OBJECT
public:
    using OnTap = std::function<void(const std::shared_ptr<User> &)>;

    VTableUsersOnboarding(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    void setUsers(std::vector<std::shared_ptr<User>> users);
    const std::vector<std::shared_ptr<User>> &users() const { return m_users; }

private:
    std::vector<std::shared_ptr<User>> m_users;
};

class UsersEditorOnboardingScreen : public UserEditorScreen {
    Q_OBJECT
public:
    // `onClose` closes the dialog the editor sits in.
    UsersEditorOnboardingScreen(const ScreenContext &context, std::shared_ptr<User> user,
                                std::function<void()> onClose, QWidget *parent = nullptr);
};

class UsersSetupScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1000;

    UsersSetupScreen(const ScreenContext &context, OnboardingPager &pager, QWidget *parent = nullptr);
    ~UsersSetupScreen() override;

    VTableUsersOnboarding &table() const { return *m_table; }
    // From the creation until the users fetch has ended (or was left for a closed page).
    bool isFetching() const { return m_fetching; }

    void addUser();
    void proceed();
    // Opens the user editor dialog over the window for the user.
    DialogLayer *showAddUserModal(std::shared_ptr<User> user);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void applyWidth();
    QCoro::Task<> fetchData();
    QCoro::Task<> create();

    ScreenContext m_context;
    OnboardingPager &m_pager;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    bool m_fetching = true;
    bool m_hasRecords = false;
    QWidget *m_card = nullptr;
    QStackedWidget *m_content = nullptr;
    VTableUsersOnboarding *m_table = nullptr;
    VPrimaryButton *m_addBelow = nullptr;
    VPrimaryButton *m_addBeside = nullptr;
    QWidget *m_bottomSpacer = nullptr;
};

} // namespace vantro
