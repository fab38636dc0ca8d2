// Dialogs and the keyboard: a shown dialog takes the focus, keeps Tab inside, lets no key or
// shortcut reach the page beneath and gives the focus back when it closes; the invalid-session
// dialog of the health check, built with the kit, one at a time, left only by "Sign Out"; and the
// navigation bar's dialogs under typed keys.
#include "components/dialog_presenter.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "shell/invalid_session.h"
#include "root/v_navigation_bar.h"
#include "shell/shell_bars_fixture.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vantro;

namespace {

class DialogKeysTest : public test::ShellBarsTest {
protected:
    void SetUp() override {
        ShellBarsTest::SetUp();
        // A page of the root stack with a field of its own and a window shortcut, as the app's
        // back shortcut stands on the main window.
        page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        auto *layout = new QVBoxLayout(page);
        pageField = new QLineEdit(page);
        pageField->setObjectName(QStringLiteral("pageField"));
        layout->addWidget(pageField);
        layout->addStretch(1);
        router->push(page, QStringLiteral("/home"));
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F5), &stack);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcutsFired; });
        showWindow(1280);
        stack.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
        pageField->setFocus();
        test::drainEvents();
    }

    // Keys as the keyboard sends them: to the window, which hands them to its focus widget.
    void type(const QString &text) {
        for (const QChar ch : text)
            QTest::keyClick(stack.windowHandle(), ch.toLatin1());
        test::drainEvents();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(stack.windowHandle(), key, modifiers);
        test::drainEvents();
    }
    QWidget *focused() const { return stack.focusWidget(); }
    // Keys a person might try on a dialog, none of which may reach the page (Space, Enter and
    // the arrows act on the dialog's own buttons, which is the dialog's business).
    void tryEveryKey() {
        type(QStringLiteral("abc"));
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_F5, Qt::Key_Backspace})
            press(key);
    }
    void expectPageUntouched() {
        EXPECT_EQ(pageField->text(), QString());
        EXPECT_EQ(shortcutsFired, 0);
    }

    // A dialog card with two fields and a primary button.
    static QWidget *formCard() {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("formCard"));
        auto *column = new QVBoxLayout(card);
        for (const char *name : {"first", "second"}) {
            auto *field = new QLineEdit(card);
            field->setObjectName(QString::fromLatin1(name));
            column->addWidget(field);
        }
        auto *save = new VPrimaryButton(
            QStringLiteral("Save"), [] {}, card);
        save->setObjectName(QStringLiteral("save"));
        column->addWidget(save);
        card->setFixedWidth(300);
        return card;
    }

    QWidget *page = nullptr;
    QLineEdit *pageField = nullptr;
    int shortcutsFired = 0;
};

TEST_F(DialogKeysTest, ADialogTakesTheFocusKeepsTabInsideAndGivesItBack) {
    DialogLayer *layer = DialogLayer::present(&stack, formCard());
    test::drainEvents();
    auto *first = layer->findChild<QWidget *>(QStringLiteral("first"));
    auto *second = layer->findChild<QWidget *>(QStringLiteral("second"));
    auto *save = layer->findChild<QWidget *>(QStringLiteral("save"));
    EXPECT_EQ(focused(), first);

    const QList<QWidget *> forward{second, save, first, second};
    for (QWidget *expected : forward) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), expected) << (focused() ? focused()->objectName().toStdString() : "none");
    }
    press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), first);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), save);

    // The page beneath cannot take it back, not even by asking for it.
    pageField->setFocus();
    test::drainEvents();
    EXPECT_EQ(focused(), save);
    first->setFocus();
    type(QStringLiteral("typed"));
    EXPECT_EQ(layer->findChild<QLineEdit *>(QStringLiteral("first"))->text(), QStringLiteral("typed"));
    press(Qt::Key_F5);
    expectPageUntouched();

    layer->finish();
    test::drainEvents();
    EXPECT_EQ(focused(), pageField);
    press(Qt::Key_F5);
    EXPECT_EQ(shortcutsFired, 1); // the page has its keys again
}

TEST_F(DialogKeysTest, TheFocusGoesToAFieldElseTheDefaultButtonElseTheLayer) {
    // Without a field: the primary button, not the quiet one before it.
    auto *buttons = new QFrame;
    auto *row = new QHBoxLayout(buttons);
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"), [] {}, buttons);
    auto *proceed = new VPrimaryButton(
        QStringLiteral("Continue"), [] {}, buttons);
    row->addWidget(cancel);
    row->addWidget(proceed);
    DialogLayer *layer = DialogLayer::present(&stack, buttons);
    test::drainEvents();
    EXPECT_EQ(focused(), proceed);
    layer->finish();
    test::drainEvents();

    // The content names its own: the focus proxy.
    auto *guarded = new QFrame;
    auto *guardedRow = new QHBoxLayout(guarded);
    auto *safe = new VSecondaryButton(
        QStringLiteral("Cancel"), [] {}, guarded);
    guardedRow->addWidget(safe);
    guardedRow->addWidget(new VPrimaryButton(
        QStringLiteral("Continue"), [] {}, guarded));
    guarded->setFocusProxy(safe);
    layer = DialogLayer::present(&stack, guarded);
    test::drainEvents();
    EXPECT_EQ(focused(), safe);
    layer->finish();
    test::drainEvents();

    // Nothing to focus: the layer holds it, and keys still end there.
    auto *text = new QLabel(QStringLiteral("Just words"));
    layer = DialogLayer::present(&stack, text);
    test::drainEvents();
    EXPECT_EQ(focused(), layer);
    tryEveryKey();
    expectPageUntouched();
    layer->finish();
    test::drainEvents();
    EXPECT_EQ(focused(), pageField);
}

TEST_F(DialogKeysTest, StackedDialogsHandTheFocusDownInTurn) {
    DialogLayer *lower = DialogLayer::present(&stack, formCard());
    test::drainEvents();
    auto *lowerSecond = lower->findChild<QWidget *>(QStringLiteral("second"));
    lowerSecond->setFocus();
    DialogLayer *upper = DialogLayer::present(&stack, formCard());
    test::drainEvents();
    EXPECT_EQ(focused(), upper->findChild<QWidget *>(QStringLiteral("first")));
    // Keys for the lower dialog are beneath the upper one.
    QTest::keyClicks(lowerSecond, QStringLiteral("x"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(lowerSecond)->text(), QString());
    upper->finish();
    test::drainEvents();
    EXPECT_EQ(focused(), lowerSecond);
    lower->finish();
    test::drainEvents();
    EXPECT_EQ(focused(), pageField);
}

TEST_F(DialogKeysTest, ARejectedSessionShowsOneKitDialogThatOnlySignOutLeaves) {
    box<User>("userBox").add(test::makeRecord<User>([](User &u) {
        u.guid = QStringLiteral("u-0");
        u.isSignedIn = false;
    }));
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    backend.route("GET", "/validation", test::Answer::json(401, "{\"message\":\"Invalid session\"}"));
    test::runTask(checkConnection(*registry, page, sessionHooksFor(*router)));
    // A second rejection while it is up (a screen's check beside a tap on OFFLINE), and one whose
    // caller has no screen (the product selection's check): still one dialog.
    test::runTask(checkConnection(*registry, page, sessionHooksFor(*router)));
    test::runTask(checkConnection(*registry, nullptr, sessionHooksFor(*router)));
    test::drainEvents();
    EXPECT_EQ(backend.requests("GET", "/validation").back().queryValue("uguid"), QStringLiteral("u-1"));
    int shown = 0;
    for (DialogLayer *layer : stack.findChildren<DialogLayer *>())
        shown += !layer->isFinished();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log.lines().count("Invalid session: the dialog is already shown"), 2);

    DialogLayer *layer = invalidSessionModal();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentWidget(), &stack); // over the whole window
    QWidget *card = layer->content();
    EXPECT_EQ(card->objectName(), QStringLiteral("invalidSessionDialog"));
    const Theme &theme = ThemeService::current();
    EXPECT_EQ(card->palette().color(QPalette::Window),
              theme.primaryContainer.isValid() ? theme.primaryContainer : theme.primary);
    QStringList texts;
    for (QLabel *label : card->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_EQ(texts, QStringList({"Invalid Session", "Your session has expired. Please sign in again."}));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("invalidSessionTitle"))->font().weight(),
              QFont::Medium);
    const auto buttons = card->findChildren<VButton *>();
    ASSERT_EQ(buttons.size(), 1);
    auto *signOut = qobject_cast<VPrimaryButton *>(buttons[0]);
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->text(), QStringLiteral("Sign Out"));
    EXPECT_EQ(focused(), signOut);

    // A tap beside it and every key leave it up, and nothing reaches the page.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    tryEveryKey();
    EXPECT_EQ(invalidSessionModal(), layer);
    expectPageUntouched();
    EXPECT_EQ(router->routeNames(), QStringList({"/home"}));

    QTest::mouseClick(signOut, Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(router->routeNames(), QStringList({"/home", "/sign-out"}));
    EXPECT_EQ(invalidSessionModal(), nullptr);
}

TEST_F(DialogKeysTest, TheNavigationBarsDialogsKeepTheirKeys) {
    signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
    signInSite(QStringLiteral("Main"));
    grant("p-switch");
    auto *barPage = new QWidget;
    auto *layout = new QVBoxLayout(barPage);
    auto *bar = new VNavigationBar(
        *context, 0, [](int) {}, barPage);
    layout->addWidget(bar);
    auto *field = new QLineEdit(barPage);
    layout->addWidget(field);
    router->push(barPage, QStringLiteral("/home"));
    test::drainEvents();
    field->setFocus();

    // The switch confirmation: the focus on "Cancel", so that Enter keeps the till's data.
    QTest::mouseClick(bar->findChild<QWidget *>(QStringLiteral("userPill")), Qt::LeftButton);
    test::drainEvents();
    QTest::mouseClick(bar->menuLayer()->findChild<QWidget *>(QStringLiteral("switchLocationEntry")),
                      Qt::LeftButton);
    test::drainEvents();
    DialogLayer *confirmation = topDialog(&stack);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(focused(), confirmation->findChild<QWidget *>(QStringLiteral("cancelSwitch")));
    tryEveryKey();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(focused(), confirmation->findChild<QWidget *>(QStringLiteral("cancelSwitch")));
    press(Qt::Key_Return);
    EXPECT_EQ(topDialog(&stack), nullptr);
    EXPECT_EQ(router->routeNames(), QStringList({"/home", "/home"}));

    // The pending-uploads dialog: typing does not reach the field beneath; its back button closes it.
    auto *uploadsButton = bar->findChild<QWidget *>(QStringLiteral("pendingUploadsButton"));
    QTest::mouseClick(uploadsButton, Qt::LeftButton);
    test::drainEvents();
    DialogLayer *uploads = topDialog(&stack);
    ASSERT_NE(uploads, nullptr);
    EXPECT_TRUE(uploads->isAncestorOf(focused()));
    type(QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QString());
    QTest::mouseClick(uploads->content()->findChild<QWidget *>(QStringLiteral("syncModalBack")),
                      Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(focused(), uploadsButton);
}

} // namespace
