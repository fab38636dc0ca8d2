// The page stacks: the page on show alone sizes the stack and the window it fills.
#include "components/page_stack.h"
#include "support/wait.h"

#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace vantro {
namespace {

QWidget *pageOfLeastSize(QSize least) {
    auto *page = new QWidget;
    page->setMinimumSize(least);
    return page;
}

// A window filled by a stack of a narrow and a wide page, as the root stack and the tab stacks are.
class PageStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_stack = new PageStack(&m_window);
        layout->addWidget(m_stack);
        m_narrow = pageOfLeastSize({400, 300});
        m_wide = pageOfLeastSize({1300, 500});
    }

    QWidget m_window;
    PageStack *m_stack = nullptr;
    QWidget *m_narrow = nullptr;
    QWidget *m_wide = nullptr;
};

TEST_F(PageStackTest, AHiddenPageAsksNothingOfTheWindowsSize) {
    m_stack->addWidget(m_wide);
    m_stack->addWidget(m_narrow);
    m_stack->setCurrentWidget(m_narrow);
    m_window.resize(600, 400);
    m_window.show();
    EXPECT_EQ(m_stack->minimumSizeHint(), QSize(400, 300));
    EXPECT_EQ(m_window.minimumSizeHint(), QSize(400, 300));
    EXPECT_EQ(m_window.width(), 600);

    // Shown, the wide page asks its own size; taken off again, it asks nothing any more.
    m_stack->setCurrentWidget(m_wide);
    TRY_COMPARE(m_window.minimumSizeHint(), QSize(1300, 500));
    m_stack->removeWidget(m_wide);
    m_stack->setCurrentWidget(m_narrow);
    TRY_COMPARE(m_window.minimumSizeHint(), QSize(400, 300));
    delete m_wide;
    // A window that grew for the wide page may be made narrow again.
    m_window.resize(600, 400);
    TRY_COMPARE(m_window.width(), 600);
}

TEST_F(PageStackTest, TheLayoutOfOnePageAtATimeSizesByThePageOnShow) {
    QWidget holder;
    auto *layout = new PageStackLayout(&holder);
    auto *wide = pageOfLeastSize({1300, 500});
    auto *narrow = pageOfLeastSize({400, 300});
    layout->addWidget(wide);
    layout->addWidget(narrow);
    layout->setCurrentWidget(narrow);
    EXPECT_EQ(layout->minimumSize(), QSize(400, 300));
    EXPECT_EQ(holder.minimumSizeHint(), QSize(400, 300));
    layout->setCurrentWidget(wide);
    EXPECT_EQ(holder.minimumSizeHint(), QSize(1300, 500));
}

TEST_F(PageStackTest, HeightForWidthIsThePageOnShows) {
    // A page whose height follows its width (a wrapping text) under a tall one.
    auto *tall = pageOfLeastSize({100, 900});
    auto *wrapping = new QWidget;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    wrapping->setSizePolicy(policy);
    m_stack->addWidget(tall);
    m_stack->addWidget(wrapping);
    m_stack->setCurrentWidget(wrapping);
    EXPECT_TRUE(m_stack->hasHeightForWidth());
    EXPECT_LT(m_stack->heightForWidth(500), 900);
    m_stack->setCurrentWidget(tall);
    EXPECT_FALSE(m_stack->hasHeightForWidth());
}

} // namespace
} // namespace vantro
