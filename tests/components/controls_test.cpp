// Buttons, the popup menu, the sidebar item, the switch and the toasts.
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "components/v_sidebar_item.h"
#include "components/v_switch.h"
#include "platform/durations.h"
#include "support/async.h"
#include "support/recording_toast_sink.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

// Renders the widget through grab(), so it needs no window on screen, and returns one pixel with
// its alpha. The tests compare it as a whole QRgb, so a wrong opacity fails as well as a wrong
// hue.
QRgb fillAt(QWidget &w, QPoint at) {
    return w.grab().toImage().pixelColor(at).rgba();
}

// Both callbacks that count and those that must stay silent share one counter, so the running
// total after each group of clicks tells which buttons let a press through.
TEST(Buttons, DisabledOrWithoutActionIsGreyAndIgnoresPresses) {
    int presses = 0;
    const auto count = [&] { ++presses; };
    VPrimaryButton enabled(QStringLiteral("Save"), count);
    VPrimaryButton disabled(QStringLiteral("Save"), count);
    disabled.setEnabledFlag(false);
    // An empty callback is the second way to be inactive: no flag is set here, yet the button must
    // look and behave like the disabled one.
    VPrimaryButton withoutAction(QStringLiteral("Save"), {});
    VButtonIcon icon(icons::close, count);
    icon.setForegroundColor(Qt::red);
    VButtonIcon disabledIcon(icons::close, count);
    disabledIcon.setForegroundColor(Qt::red);
    disabledIcon.setEnabledFlag(false);
    // Without a layout the buttons must be given their size by hand. It decides where the default
    // click, at the widget's centre, lands and which pixels the later grabs can read.
    for (VButton *b :
         std::initializer_list<VButton *>{&enabled, &disabled, &withoutAction, &icon, &disabledIcon})
        b->resize(b->sizeHint());

    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    QTest::mouseClick(&icon, Qt::LeftButton);
    EXPECT_EQ(presses, 2);
    // None of these three clicks may reach the counter, so it stays at the 2 left by the enabled
    // button and the icon.
    QTest::mouseClick(&disabled, Qt::LeftButton);
    QTest::mouseClick(&withoutAction, Qt::LeftButton);
    QTest::mouseClick(&disabledIcon, Qt::LeftButton);
    EXPECT_EQ(presses, 2);

    EXPECT_EQ(enabled.fillColor().rgba(), kBrandGreen);
    // The point (3, 20) lies halfway down the 40 high button, away from the rounded corners, and
    // left of the padding where the text begins, so it shows nothing but fill.
    EXPECT_EQ(fillAt(enabled, QPoint(3, 20)), kBrandGreen);
    // A disabled filled button takes the theme's grey fill, which carries white text.
    const QRgb greyFill = ThemeService::current().greyFill.rgba();
    EXPECT_EQ(fillAt(disabled, QPoint(3, 20)), greyFill);
    EXPECT_EQ(withoutAction.fillColor().rgba(), greyFill);
    EXPECT_EQ(disabledIcon.fillColor().rgba(), greyFill);
    // Disabling changes only the fill of an icon button; a foreground colour that was set
    // explicitly is kept.
    EXPECT_EQ(disabledIcon.contentColor(), QColor(Qt::red));
    // The leading 00 is the alpha: at rest the icon's fill is fully transparent, and comparing
    // rgba() is what makes that part of the check.
    EXPECT_EQ(icon.fillColor().rgba(), 0x0059B55Au);
    // Without a colour of its own the icon takes the theme's on-surface colour.
    EXPECT_EQ(VButtonIcon(icons::close, count).contentColor(), ThemeService::current().onSurface);

    // Disabling must not drop the callback. Once enabled again the same button counts, taking the
    // total from 2 to 3.
    disabled.setEnabledFlag(true);
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(presses, 3);
}

TEST(Buttons, SizesAndSpacing) {
    VPrimaryButton plain(QStringLiteral("Save"), [] {});
    VPrimaryButton withIcon(QStringLiteral("Save"), [] {});
    withIcon.setIconName(icons::plus);
    VSecondaryButton secondary(QStringLiteral("Cancel"), [] {});
    VSecondaryButton secondaryIcon(QStringLiteral("Export"), [] {});
    secondaryIcon.setIconName(icons::plus);
    VButtonPrimaryLarge large(QStringLiteral("Continue"), [] {});
    VChipButton chip(QStringLiteral("Drinks"), [] {});
    VBackIcon back([] {});

    EXPECT_EQ(plain.padding(), QMargins(20, 10, 20, 10));
    // QMargins runs left, top, right, bottom, so an icon narrows the left side only, from 20 to
    // 10, and leaves the height at 40.
    EXPECT_EQ(withIcon.padding(), QMargins(10, 10, 20, 10));
    EXPECT_EQ(secondary.padding(), QMargins(20, 10, 20, 10));
    // The secondary button narrows its left side to 12 rather than 10, so the two kinds can't
    // share one padding value for their icon form.
    EXPECT_EQ(secondaryIcon.padding(), QMargins(12, 10, 20, 10));
    EXPECT_EQ(plain.sizeHint().height(), 40);
    EXPECT_EQ(secondary.sizeHint().height(), 40);
    EXPECT_EQ(large.sizeHint().height(), 50);
    EXPECT_EQ(chip.sizeHint().height(), 37);
    EXPECT_EQ(chip.padding(), QMargins(15, 8, 15, 8));
    EXPECT_EQ(chip.cornerRadius(), 20);
    EXPECT_EQ(plain.cornerRadius(), 11);
    // Both buttons have the same text, so the font's width cancels out: 28 come with the icon and
    // 10 go from the left padding, a difference of 18.
    EXPECT_EQ(withIcon.sizeHint().width() - plain.sizeHint().width(), 20 + 8 - 10);

    EXPECT_EQ(secondary.backgroundColor().rgba(), 0x0059B55Au);
    EXPECT_EQ(secondary.contentColor().rgba(), kBrandGreen);
    EXPECT_EQ(plain.contentColor(), QColor(Qt::white));
    // With no callback the button reports itself disabled without setEnabledFlag being called, and
    // its text turns grey.
    VSecondaryButton inactive(QStringLiteral("Cancel"), {});
    EXPECT_FALSE(inactive.isEnabled());
    EXPECT_EQ(inactive.contentColor().rgba(), kGrey);

    EXPECT_EQ(back.iconName(), icons::chevronLeft);
    EXPECT_EQ(back.iconSize(), QSize(30, 30));
    EXPECT_EQ(back.fillColor().alpha(), 0);
    EXPECT_EQ(back.contentColor(), ThemeService::current().onSurface);
}

TEST(Buttons, ChipShowsItsSelectionAsABorder) {
    // The service is never passed to the chip, which still has to show the light theme's colours.
    // It is declared first so that it exists before the chip and outlives it.
    ThemeService service(ThemeService::Mode::Light, [] { return QPalette(); });
    VChipButton chip(QStringLiteral("Drinks"), [] {});
    chip.resize(chip.sizeHint());
    EXPECT_EQ(chip.contentColor(), lightTheme().onTertiary);
    // The middle of the topmost pixel row: a border crosses it, while the rounded corners are far
    // to either side.
    const QPoint edge(chip.width() / 2, 0);
    const QRgb unselected = fillAt(chip, edge);
    chip.setSelected(true);
    const QRgb selected = fillAt(chip, edge);
    EXPECT_NE(selected, unselected);
    // Being different is not enough, since a faint trace would pass. The alpha must exceed 128 of
    // 255, so the border is plainly drawn.
    EXPECT_GT(qAlpha(selected), 0x80);
}

TEST(PopupMenu, AnEntryRunsItsActionOnceAndCloses) {
    QWidget window;
    window.resize(300, 300);
    // The window owns the opener as its parent, so the test never deletes it.
    auto *opener = new VPopupMenuButton(icons::moreVertical, QString(), &window);
    std::vector<int> ran;
    auto *edit = new VPopupMenuItem(
        icons::plus, [&] { ran.push_back(1); }, QStringLiteral("Add"), 1);
    auto *voidItem = new VPopupMenuItem(
        icons::deleteItem, [&] { ran.push_back(2); }, QStringLiteral("Void"), 2);
    // Only this entry gets a text colour of its own; the other one is left alone to show the
    // default green below.
    voidItem->setTextColor(QColor::fromRgba(kStandardRed));
    opener->addItem(edit);
    opener->addItem(voidItem);
    window.show();
    // The click below opens a menu over this window, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(edit->textColor().rgba(), kBrandGreen);
    EXPECT_EQ(edit->sizeHint().height(), 48);
    EXPECT_EQ(opener->sizeHint(), QSize(40, 40));
    EXPECT_TRUE(opener->toolTip().isEmpty());
    VPopupMenuButton labelled(icons::moreVertical, QStringLiteral("More"));
    EXPECT_EQ(labelled.padding(), QMargins(12, 10, 20, 10));

    QTest::mouseClick(opener, Qt::LeftButton);
    // Opening may take some turns of the event loop. The assertion stops the test here, because
    // clicking an entry of a hidden menu would prove nothing.
    ASSERT_TRUE(test::waitFor([&] { return opener->menu()->isVisible(); }, test::kAsyncTimeoutMs));
    QTest::mouseClick(voidItem, Qt::LeftButton);
    // The braces make a vector with the single element 2, not two elements. It therefore checks
    // that the right action ran, that it ran once and that the other entry stayed quiet.
    EXPECT_EQ(ran, std::vector<int>{2});
    // Checked with no wait: the menu has to be closed by the time the click returns.
    EXPECT_FALSE(opener->menu()->isVisible());
    EXPECT_EQ(voidItem->value(), 2);
}

TEST(Sidebar, SelectedFillAndNoticeDot) {
    ThemeService service(ThemeService::Mode::Light, [] { return QPalette(); });
    int taps = 0;
    // The only item with a tap callback, and without the trailing flag that gives the next item
    // its dot.
    VSidebarItem plain(QStringLiteral("Orders"), QStringLiteral("Supplier orders"), icons::menu, false,
                       [&] { ++taps; });
    VSidebarItem dotted(QStringLiteral("Stock Received"), QStringLiteral("Invoices"), icons::menu, false, {},
                        true);
    VSidebarItem selected(QStringLiteral("Orders"), QStringLiteral("Supplier orders"), icons::menu, true, {});
    // A fixed width of 260 is what the pixel positions below are computed from; change both
    // together.
    for (VSidebarItem *item : {&plain, &dotted, &selected})
        item->resize(260, item->sizeHint().height());
    EXPECT_GT(dotted.sizeHint().width(), plain.sizeHint().width() + 20);

    const QImage withDot = dotted.grab().toImage();
    const QImage withoutDot = plain.grab().toImage();
    // Counted in from the right edge, 260 - 16 - 5 gives x = 239. The row is found from the item's
    // height, so a height of 46 would give y = 20.
    const int dotX = 260 - 16 - 5;
    const int rowY = (withDot.height() - 6) / 2;
    EXPECT_EQ(withDot.pixelColor(dotX, rowY).rgba(), lightTheme().primary.rgba());
    // The same position on the plain item must not be in the primary colour, which shows that the
    // dot and not the background was matched above.
    EXPECT_NE(withoutDot.pixelColor(dotX, rowY).rgba(), lightTheme().primary.rgba());
    // Half the width along and 3 below the top edge, a spot meant to show the selected background
    // rather than the icon or the texts.
    EXPECT_EQ(fillAt(selected, QPoint(130, 3)), lightTheme().primaryContainer.rgba());

    // x = 250 is close to the right edge of 260, so this checks that the whole row takes taps, not
    // just its text.
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(250, 10));
    EXPECT_EQ(taps, 1);
}

// The switch does not flip itself. A click only reports the value asked for, and the owner makes
// it real by calling setValue.
TEST(Switch, AFlipReportsTheNewValueAndWaitsForTheScreen) {
    std::vector<bool> reported;
    VSwitch toggle(false, [&](bool v) { reported.push_back(v); });
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(reported, std::vector<bool>{true});
    EXPECT_FALSE(toggle.value());
    // Taken before setValue, so the same pixel can be compared in both states.
    const QImage off = toggle.grab().toImage();
    toggle.setValue(true);
    EXPECT_EQ(toggle.grab().toImage().pixelColor(10, 16).rgba(), kBrandGreen);
    EXPECT_NE(off.pixelColor(10, 16).rgba(), kBrandGreen);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    // Two reports after two clicks: setValue(true) in between reported nothing, and the second
    // click asked for the opposite of the value then set. The extra parentheses keep the comma
    // from splitting the macro's arguments.
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

TEST(Toasts, DefaultsOptionsAndSuccess) {
    test::RecordingToastSink sink;
    ToastPresenter service(sink);
    // The message comes before the title in this call, while the recorded toast lists the title
    // first. With no options given, the expected entry shows the defaults: a warning at the top
    // right for 5000 ms.
    VToastError::showToast(service, QStringLiteral("Amount is too high"), QStringLiteral("Payment"));
    VToastError::showToast(
        service, QStringLiteral("Declined"), QStringLiteral("Card"),
        {.alignment = Qt::AlignCenter, .autoCloseDurationMs = 15000, .type = ToastType::Error});
    VToastError::showSuccessToast(service, QStringLiteral("Successfully emailed the receipt to the customer"),
                                  QStringLiteral("Email Sent"));
    const Qt::Alignment topRight = Qt::AlignTop | Qt::AlignRight;
    // Warning and error share the triangle icon; only success gets the double tick. The success
    // toast keeps the default place and duration.
    const std::vector<Toast> expected{
        {Toast::Kind::Toast, "Payment", "Amount is too high", ToastType::Warning, topRight, 5000,
         icons::warningTriangle},
        {Toast::Kind::Toast, "Card", "Declined", ToastType::Error, Qt::AlignCenter, 15000,
         icons::warningTriangle},
        {Toast::Kind::Toast, "Email Sent", "Successfully emailed the receipt to the customer",
         ToastType::Success, topRight, 5000, icons::doubleTick},
    };
    EXPECT_EQ(sink.toasts, expected);
}

TEST(Toasts, CardsStackAtTheirPlaceAndCloseOnTheirOwnTimers) {
    // Shortens durations to a hundredth for this test. It is declared first, so it is still in
    // force while the window and its cards are destroyed.
    ScopedDurationScale quick(0.01);
    QWidget window;
    window.resize(800, 600);
    window.show();
    WidgetToastSink sink(&window);
    ToastPresenter service(sink);
    VToastError::showToast(service, QStringLiteral("First"), QStringLiteral("One"));
    // 200000 ms scales to 2000 ms, forty times the first toast's 50 ms, so the first card closes
    // well before this one.
    VToastError::showToast(service, QStringLiteral("Second"), QStringLiteral("Two"),
                           {.alignment = Qt::AlignTop | Qt::AlignRight,
                            .autoCloseDurationMs = 200000,
                            .type = ToastType::Warning});
    ASSERT_EQ(sink.cards().size(), 2u);
    // cards() runs from oldest to newest, whereas on screen the newest is on top and pushes the
    // older one down.
    const QRect older = sink.cards()[0]->geometry();
    const QRect newer = sink.cards()[1]->geometry();
    // QRect::right() is the last column inside the rectangle, hence the extra 1: a margin of 16 in
    // a width of 800 puts it at 783.
    EXPECT_EQ(newer.right(), 800 - 16 - 1);
    EXPECT_EQ(newer.top(), 16);
    EXPECT_GT(older.top(), newer.bottom());
    // 5 s scaled to 50 ms; the long one stays.
    ASSERT_TRUE(test::waitFor([&] { return sink.cards().size() == 1; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(
        sink.cards()[0]->findChild<QWidget *>(QStringLiteral("toastTitle"))->property("text").toString(),
        QStringLiteral("Two"));
}

TEST(Toasts, ANoticeOfOneKindReplacesTheOneShownInsteadOfStacking) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    WidgetToastSink sink(&window);
    ToastPresenter service(sink);
    // Gives each card as "title/message" in the sink's order, so one comparison covers count,
    // texts and order.
    const auto shown = [&] {
        QStringList out;
        for (QWidget *card : sink.cards())
            out << card->findChild<QLabel *>(QStringLiteral("toastTitle"))->text() + QLatin1Char('/') +
                       card->findChild<QLabel *>(QStringLiteral("toastMessage"))->text();
        return out;
    };
    // Seven refused taps leave one notice; another notice, or the same title over another
    // message, stays beside it.
    for (int tap = 0; tap < 7; ++tap)
        VToastError::showToast(service, QStringLiteral("Add a product first"), QStringLiteral("Refused"));
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Refused/Add a product first")}));
    VToastError::showToast(service, QStringLiteral("The drawer is open"), QStringLiteral("Refused"));
    // Repeats the first notice while another is shown. The old card goes and the new one joins at
    // the end, which is why the expected order below starts with the drawer notice.
    VToastError::showToast(service, QStringLiteral("Add a product first"), QStringLiteral("Refused"));
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Refused/The drawer is open"),
                                    QStringLiteral("Refused/Add a product first")}));
    // The replaced card is gone from the window once the event loop turns, not only hidden.
    ASSERT_TRUE(
        test::waitFor([&] { return window.findChildren<QWidget *>(QStringLiteral("toast")).size() == 2; },
                      test::kAsyncTimeoutMs));
}

} // namespace
} // namespace vantro
