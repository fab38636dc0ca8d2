// The first-run onboarding of a new business, on the route /onboarding: three whole pages side by
// side (the welcome page, the users set-up, the completion page) under the logo, on the sign-in
// pages' gradient, with three dots under them. Only the pages' buttons and the dots move the pager:
// a page's move slides over 800 ms, a dot's over 1 s, both on the emphasized ease-in-out curve. The
// pages on the way are built as they come into view and the others go once the move ends, so a page
// is made anew each time it is shown (the users page fetches each time).
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace vantro {

class OnboardingPager : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(int index, OnboardingPager &pager)>;

    OnboardingPager(int count, PageFactory make, QWidget *parent = nullptr);

    int count() const { return int(m_pages.size()); }
    // The page the pager rests on, or the one it moves to.
    int currentPage() const { return m_target; }
    // From 0 to count - 1; between two whole numbers while it moves.
    double position() const { return m_position; }
    bool isMoving() const;
    // The page at that index, when it is built.
    QWidget *page(int index) const;

    void animateTo(int index, int ms);
    // The pages' own moves, over 800 ms.
    void nextPage();
    void previousPage();
    void lastPage();

Q_SIGNALS:
    void positionChanged(double position);
    void settled(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPosition(double position);
    void build(int index);
    void place();

    PageFactory m_make;
    std::vector<QWidget *> m_pages;
    double m_position = 0;
    int m_target = 0;
    QVariantAnimation *m_move = nullptr;
};

// The dots under the pages, on a translucent plate; the active one slides with the pager's
// position. A tap on a dot calls onTap with its index.
class OnboardingDots : public QWidget {
    Q_OBJECT
public:
    OnboardingDots(int count, std::function<void(int)> onTap, QWidget *parent = nullptr);

    void setPosition(double position);
    // The centre of a dot, for taps (tests).
    QPoint dotCentre(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_count;
    std::function<void(int)> m_onTap;
    double m_position = 0;
};

class OnboardingScreens : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreens(const ScreenContext &context, QWidget *parent = nullptr);

    OnboardingPager &pager() const { return *m_pager; }
    OnboardingDots &dots() const { return *m_dots; }
    // A dot's tap: to that page over 1 s.
    void onDotClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScreenContext m_context;
    OnboardingPager *m_pager = nullptr;
    OnboardingDots *m_dots = nullptr;
};

} // namespace vantro
