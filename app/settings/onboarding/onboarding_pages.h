// The onboarding's first and last pages. Both stand on a rounded panel with a light shadow: from a
// page width of 1000 the text card beside the shop picture, below it the card above the picture,
// each the whole width.
//
// The welcome page greets, lists what there is to set up, and offers Continue (to the users page)
// and Skip, which asks first and then goes to the completion page without changing any record.
//
// The completion page's "Go to Till" marks the signed-in company onboarded and saves it, sends it to
// the back end, waits for its answer, logs "onboarding_completed" and opens the loading page over the
// onboarding one. A refused update is only logged: the till goes on as it does after a success. An
// update that gets no answer leaves the company not onboarded on this till as at the back end, says
// "Onboarding not completed" and offers the button again. Taps while it runs are ignored.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QBoxLayout;

namespace vantro {

class OnboardingPager;
class VPrimaryButton;

// The page's panel: the card (450 wide from 1000, `cardHeight` high) and the picture
// (`pictureHeight` high beside it, `narrowPictureHeight` under it below 1000).
class OnboardingPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1000;
    static constexpr int kColumnWidth = 450;

    OnboardingPanel(QWidget *card, int cardHeight, int pictureHeight, int narrowPictureHeight,
                    QWidget *parent = nullptr);
    bool isSideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWidth();

    QWidget *m_card;
    QWidget *m_picture;
    QWidget *m_frame;
    QBoxLayout *m_row;
    int m_cardHeight;
    int m_pictureHeight;
    int m_narrowPictureHeight;
    bool m_sideBySide = false;
    bool m_placed = false;
};

class OnboardingWelcomeScreen : public QWidget {
    Q_OBJECT
public:
    OnboardingWelcomeScreen(const ScreenContext &context, OnboardingPager &pager, QWidget *parent = nullptr);

    OnboardingPanel &panel() const { return *m_panel; }
    // "Skip": the confirmation, then the last page.
    void skip();

private:
    QCoro::Task<> confirmSkip();

    ScreenContext m_context;
    OnboardingPager &m_pager;
    OnboardingPanel *m_panel = nullptr;
};

class OnboardingCompleteScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingCompleteScreen(const ScreenContext &context, QWidget *parent = nullptr);

    OnboardingPanel &panel() const { return *m_panel; }
    bool isFinishing() const { return m_finishing; }
    // "Go to Till".
    void goToTill();

private:
    QCoro::Task<> finish();

    ScreenContext m_context;
    OnboardingPanel *m_panel = nullptr;
    VPrimaryButton *m_goToTill = nullptr;
    bool m_finishing = false;
};

} // namespace vantro
