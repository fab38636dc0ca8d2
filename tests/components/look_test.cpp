// The kit's shared look: the busy indicator, the dialog card, icons in the theme's colour, fonts
// that widgets set, and texts that fit the boxes they are drawn in.
#include "components/dialog_presenter.h"
#include "components/theme/font_scale.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_stepper.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

// True when the label's text, in its own font, fits the rectangle it is drawn in.
bool textFits(const QLabel &label) {
    return label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width();
}

TEST(BusyIndicator, DrawsInThePrimaryColourOrWhiteInsideAButton) {
    ThemeService service(ThemeService::Mode::Dark, [] { return QPalette(); });
    VBusyIndicator onPage(40);
    VBusyIndicator inButton(24, VBusyIndicator::Tone::OnPrimary);
    EXPECT_EQ(onPage.size(), QSize(40, 40));
    EXPECT_EQ(inButton.size(), QSize(24, 24));
    EXPECT_EQ(onPage.arcColor(), darkTheme().primary);
    EXPECT_EQ(inButton.arcColor(), QColor(Qt::white));
    // The arc is drawn: the ring's colour appears in the picture.
    const QImage picture = inButton.grab().toImage();
    bool white = false;
    for (int x = 0; x < picture.width() && !white; ++x)
        white = picture.pixelColor(x, picture.height() / 2).lightness() > 200;
    EXPECT_TRUE(white);
}

TEST(BusyIndicator, TurnsOnlyWhileShown) {
    QWidget host;
    QWidget *busy = newBusyIndicator(&host);
    auto *indicator = qobject_cast<VBusyIndicator *>(busy);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(busy->objectName(), QStringLiteral("processingIndicator"));
    host.show();
    EXPECT_FALSE(indicator->isTurning());
    busy->show();
    EXPECT_TRUE(indicator->isTurning());
    busy->hide();
    EXPECT_FALSE(indicator->isTurning());
}

TEST(DialogCard, EveryPresentedDialogSitsOnARoundedCard) {
    for (const auto mode : {ThemeService::Mode::Light, ThemeService::Mode::Dark}) {
        ThemeService service(mode, [] { return QPalette(); });
        const Theme &theme = ThemeService::current();
        QWidget host;
        host.resize(600, 400);
        host.show();
        // A content that paints nothing of its own, like the payment-complete screen.
        auto *content = new QWidget;
        content->setFixedSize(300, 200);
        DialogLayer *layer = DialogLayer::present(&host, content, DialogOptions{.slideMs = 0});
        TRY_COMPARE_WITH_TIMEOUT(content->pos(), QPoint(150, 100), 5000);
        ASSERT_FALSE(content->mask().isEmpty());
        EXPECT_FALSE(content->mask().contains(QPoint(2, 2)));    // the rounded corner
        EXPECT_TRUE(content->mask().contains(QPoint(150, 100))); // the middle
        const QImage picture = layer->grab().toImage();
        EXPECT_EQ(picture.pixelColor(300, 200).rgb(), theme.surfaceContainer.rgb()) << theme.isDark();
        // Beside the corner the dimmed page shows, not the card.
        EXPECT_NE(picture.pixelColor(152, 102).rgb(), theme.surfaceContainer.rgb()) << theme.isDark();
        layer->finish();
    }
}

TEST(KitIcons, IconButtonsFollowTheThemeUnlessGivenAColour) {
    ThemeService service(ThemeService::Mode::Light, [] { return QPalette(); });
    VButtonIcon plain(QStringLiteral("close"), [] {});
    VButtonIcon red(QStringLiteral("close"), [] {});
    red.setForegroundColor(Qt::red);
    EXPECT_EQ(plain.contentColor(), lightTheme().onSurface);
    service.setMode(ThemeService::Mode::Dark);
    EXPECT_EQ(plain.contentColor(), darkTheme().onSurface);
    EXPECT_EQ(red.contentColor(), QColor(Qt::red));
}

TEST(KitFonts, ScalingKeepsTheUnitAndWidgetFontsBeatTheStyleSheet) {
    ThemeService service(ThemeService::Mode::Light, [] { return QPalette(); });
    QFont pixels;
    pixels.setPixelSize(14);
    EXPECT_EQ(scaledFont(pixels, 1.5).pixelSize(), 21);
    QFont points;
    points.setPointSizeF(10);
    EXPECT_DOUBLE_EQ(scaledFont(points, 2).pointSizeF(), 20);
    // A large bold code field keeps its font under the application's style sheet.
    QLineEdit field;
    QFont large = field.font();
    large.setPixelSize(30);
    large.setBold(true);
    field.setFont(large);
    field.show();
    field.ensurePolished();
    EXPECT_EQ(field.font().pixelSize(), 30);
    EXPECT_EQ(QFontInfo(field.font()).pixelSize(), 30);
}

TEST(TextThatFits, AButtonPlacesItsContentAgainWhenItsTextsChange) {
    VButtonPrimaryLarge button(QString(), [] {});
    button.resize(400, 50);
    auto *content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(content);
    auto *amount = new QLabel(content);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(amount);
    button.setContentWidget(content);
    button.show();
    // The texts come after the content was placed, as the basket's totals do.
    label->setText(QStringLiteral("Pay"));
    amount->setText(QStringLiteral("12 445.77"));
    TRY_VERIFY_WITH_TIMEOUT(textFits(*label) && textFits(*amount), 5000);
    EXPECT_EQ(content->width(), 400 - button.padding().left() - button.padding().right());
    amount->setText(QStringLiteral("1 234 567 445.77"));
    TRY_VERIFY_WITH_TIMEOUT(textFits(*amount), 5000);
}

TEST(TextThatFits, TheStepperShowsItsLongestValuesWhole) {
    for (const double value : {1.0, 999999999.0, -999999999.0}) {
        VStepper stepper(value, {});
        stepper.show();
        QLineEdit *field = stepper.field();
        const int room = field->contentsRect().width();
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), room) << field->text().toStdString();
    }
    VStepper small(1.0, {});
    small.show();
    EXPECT_EQ(small.field()->font().pixelSize(), 14);
}

} // namespace
} // namespace vantro
