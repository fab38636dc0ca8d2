// The section homes' sidebar frame: where the sidebar stands around 1200, folded at any width, the
// sliding panel over the dimmed content and the ways it closes, and the content replaced while its
// own callback runs.
#include "components/v_button.h"
#include "components/v_sidebar_frame.h"
#include "platform/durations.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using Mode = VSidebarFrame::Mode;

struct FrameWorld {
    explicit FrameWorld(int width) {
        frame.setSidebar(new QLabel(QStringLiteral("entries")));
        frame.setContent(new QLabel(QStringLiteral("content")));
        frame.resize(width, 700);
        frame.show();
        QCoreApplication::processEvents();
    }
    ScopedDurationScale quick{0.05};
    VSidebarFrame frame{QStringLiteral("test")};
};

TEST(SidebarFrame, PlacesTheSidebarByTheWindowsWidth) {
    struct Case {
        int width;
        Mode closed;
        Mode opened;
        int contentLeftWhenOpen;
        int contentWidthWhenOpen;
    };
    for (const Case &c :
         {Case{1300, Mode::inlined, Mode::inlined, 350, 950},
          Case{1201, Mode::inlined, Mode::inlined, 350, 851},
          Case{1200, Mode::hidden, Mode::inlined, 350, 850}, Case{1199, Mode::hidden, Mode::panel, 0, 1199},
          Case{1100, Mode::hidden, Mode::panel, 0, 1100}}) {
        SCOPED_TRACE(c.width);
        FrameWorld world(c.width);
        VSidebarFrame &frame = world.frame;
        EXPECT_EQ(frame.mode(), c.closed);
        EXPECT_EQ(frame.sidebarPanel()->isVisible(), c.closed == Mode::inlined);
        EXPECT_EQ(frame.contentArea()->geometry(),
                  c.closed == Mode::inlined ? QRect(350, 0, c.width - 350, 700) : QRect(0, 0, c.width, 700));

        frame.open();
        EXPECT_EQ(frame.mode(), c.opened);
        EXPECT_TRUE(frame.sidebarPanel()->isVisible());
        EXPECT_EQ(frame.contentArea()->geometry(),
                  QRect(c.contentLeftWhenOpen, 0, c.contentWidthWhenOpen, 700));
        EXPECT_EQ(frame.scrim()->isVisible(), c.opened == Mode::panel);
        EXPECT_EQ(frame.backButton()->isVisible(), c.opened == Mode::panel);
        if (c.opened == Mode::panel) {
            EXPECT_EQ(frame.scrim()->geometry(), QRect(0, 0, c.width, 700));
            EXPECT_EQ(frame.sidebarPanel()->width(), 380);
            // It starts off the window's left edge and slides in.
            EXPECT_TRUE(frame.isSliding());
            EXPECT_LT(frame.sidebarPanel()->x(), 0);
            TRY_VERIFY(!frame.isSliding());
            EXPECT_EQ(frame.sidebarPanel()->geometry(), QRect(0, 0, 380, 700));
        } else {
            EXPECT_EQ(frame.sidebarPanel()->geometry(), QRect(0, 0, 350, 700));
        }

        frame.close();
        EXPECT_EQ(frame.mode(), c.closed);
        EXPECT_FALSE(frame.scrim()->isVisible());
        TRY_VERIFY(frame.sidebarPanel()->isVisible() == (c.closed == Mode::inlined));
        if (c.opened == Mode::panel) {
            EXPECT_EQ(frame.sidebarPanel()->x(), -380);
        }
    }
}

TEST(SidebarFrame, AFoldedSidebarIsPlacedAsBelow1200UntilUnfoldedOrANewContent) {
    for (const int width : {1300, 1200}) {
        SCOPED_TRACE(width);
        FrameWorld world(width);
        VSidebarFrame &frame = world.frame;
        frame.open();
        QSignalSpy closed(&frame, &VSidebarFrame::closed);
        frame.setFolded(true);
        EXPECT_FALSE(frame.isOpen()) << "folding closes it";
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(frame.mode(), Mode::hidden);
        EXPECT_EQ(frame.contentArea()->geometry(), QRect(0, 0, width, 700));
        frame.open();
        EXPECT_EQ(frame.mode(), Mode::panel);
        EXPECT_TRUE(frame.scrim()->isVisible());
        EXPECT_EQ(frame.contentArea()->geometry(), QRect(0, 0, width, 700));
        frame.setFolded(false);
        EXPECT_EQ(frame.mode(), Mode::inlined);
        EXPECT_FALSE(frame.scrim()->isVisible());
        EXPECT_EQ(frame.contentArea()->geometry(), QRect(350, 0, width - 350, 700));
        // The fold is the content's: a new content stands beside the inline sidebar again.
        frame.close();
        frame.setFolded(true);
        frame.setContent(new QLabel(QStringLiteral("another")));
        EXPECT_FALSE(frame.isFolded());
        EXPECT_EQ(frame.mode(), width > 1200 ? Mode::inlined : Mode::hidden);
    }
}

TEST(SidebarFrame, ThePanelClosesByTheDimmedContentOrTheBackArrowAndSaysSo) {
    FrameWorld world(1100);
    VSidebarFrame &frame = world.frame;
    QSignalSpy closed(&frame, &VSidebarFrame::closed);
    const auto openFully = [&] {
        frame.toggle();
        ASSERT_EQ(frame.mode(), Mode::panel);
        TRY_VERIFY(!frame.isSliding());
    };

    openFully();
    QTest::mouseClick(frame.scrim(), Qt::LeftButton, {}, QPoint(800, 300));
    EXPECT_FALSE(frame.isOpen());
    EXPECT_EQ(closed.count(), 1);
    TRY_VERIFY(!frame.sidebarPanel()->isVisible());

    openFully();
    QTest::mouseClick(frame.backButton(), Qt::LeftButton);
    EXPECT_FALSE(frame.isOpen());
    EXPECT_EQ(closed.count(), 2);

    openFully();
    frame.toggle();
    EXPECT_EQ(closed.count(), 3);
    // Closing what is closed says nothing.
    frame.close();
    EXPECT_EQ(closed.count(), 3);

    // Widening the window while open puts the sidebar inline, with no layer over the content.
    openFully();
    frame.resize(1300, 700);
    EXPECT_EQ(frame.mode(), Mode::inlined);
    EXPECT_FALSE(frame.scrim()->isVisible());
    EXPECT_EQ(frame.sidebarPanel()->geometry(), QRect(0, 0, 350, 700));
}

TEST(SidebarFrame, AContentReplacedFromItsOwnCallbackGoesAfterwards) {
    FrameWorld world(1100);
    VSidebarFrame &frame = world.frame;
    frame.open();
    QPointer<QWidget> first;
    auto *button = new VPrimaryButton(QStringLiteral("Next"), [&] {
        frame.setContent(new QLabel(QStringLiteral("second")));
        // Still alive while its own press runs.
        EXPECT_TRUE(first);
    });
    first = button;
    frame.setContent(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible());
    TRY_VERIFY(!first);
    EXPECT_EQ(qobject_cast<QLabel *>(frame.content())->text(), QStringLiteral("second"));
    EXPECT_EQ(frame.content()->parentWidget(), frame.contentArea());
    // The new content stays under the open panel.
    EXPECT_TRUE(frame.sidebarPanel()->isVisible());
    TRY_VERIFY(!frame.isSliding());
    QWidget *left = frame.childAt(100, 300);
    EXPECT_TRUE(left == frame.sidebarPanel() || frame.sidebarPanel()->isAncestorOf(left));
    EXPECT_EQ(frame.childAt(700, 300), frame.scrim());
}

} // namespace
} // namespace vantro
