// The till at the widths a shop's screens have: the page fits the window, the Pay button shows its
// whole amount, and the basket's small dialogs show their texts whole with the buttons below the
// field.
#include "components/dialog_presenter.h"
#include "components/theme/theme_service.h"
#include "support/wait.h"
#include "till/till_screen.h"
#include "till_basket_fixture.h"
#include "till_fixture.h"

#include <QLabel>
#include <QTest>

using namespace vantro;

namespace {

// Measures what is drawn at a shop's screen widths instead of comparing pictures. The page test
// opens the till page once per width and reads its minimum size hints, while the basket tests
// build the basket panel in a host widget and look up labels in it by object name. Sizes settle in
// the event loop, so measurements are polled or follow a short wait. A panel or page is removed
// before the next one is made, which keeps lookups from finding the earlier one's widgets.
const int kShopWidths[] = {1280, 1366, 1440};

// A missing label counts as not fitting, so it fails the check instead of being dereferenced. The
// text is measured as a single line.
bool labelFits(const QLabel *label) {
    return label && label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

// The widgets that ask for the most width, for a failure's message.
std::string widestDemands(QWidget *root, int limit) {
    std::string found;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (child->isVisibleTo(root) && child->minimumSizeHint().width() > limit)
            found += " " + child->objectName().toStdString() + "(" + child->metaObject()->className() +
                     ")=" + std::to_string(child->minimumSizeHint().width());
    }
    return found;
}

class TillFitsTest : public test::TillFixture {};

TEST_F(TillFitsTest, ThePageNeverAsksForMoreThanTheWindow) {
    for (const int width : kShopWidths) {
        SCOPED_TRACE(width);
        TillScreen &till = openTill(width);
        TRY_VERIFY_WITH_TIMEOUT(till.basketState() == TillScreen::BasketState::shown, 20000);
        QTest::qWait(50);
        EXPECT_LE(till.minimumSizeHint().width(), width) << widestDemands(&till, width / 3);
        EXPECT_LE(stack.minimumSizeHint().width(), width);
        // A window whose layout needs more room than it was given grows past the size set on it,
        // so the width must still be the one asked for.
        EXPECT_EQ(stack.width(), width);
        closeTill();
    }
}

class BasketTextsTest : public test::TillBasketFixture {};

TEST_F(BasketTextsTest, ThePayButtonShowsItsWholeAmount) {
    grant({QStringLiteral("Allow Sale")});
    addLine(product(QStringLiteral("p-1"), 445.77), 1);
    // One at 445.77 and a hundred at 12000 come to 1200445.77; the check on the ending leaves the
    // currency sign and the digit grouping open.
    addLine(product(QStringLiteral("p-2"), 12000), 100);
    for (const int width : kShopWidths) {
        SCOPED_TRACE(width);
        makePanel(width / 2);
        auto *label = host.findChild<QLabel *>(QStringLiteral("payLabel"));
        auto *amount = host.findChild<QLabel *>(QStringLiteral("payAmount"));
        ASSERT_NE(amount, nullptr);
        EXPECT_TRUE(amount->text().endsWith(QStringLiteral("445.77"))) << amount->text().toStdString();
        TRY_VERIFY_WITH_TIMEOUT(labelFits(label) && labelFits(amount), 5000);
        delete panel;
        panel = nullptr;
    }
}

// The Pay bar's texts are drawn white (which the grey of an empty basket carries at 4.5:1) in both
// themes, not in the ink of the button's text role.
TEST_F(BasketTextsTest, ThePayBarTextsAreWhite) {
    grant({QStringLiteral("Allow Sale")});
    for (const auto mode : {ThemeService::Mode::Light, ThemeService::Mode::Dark}) {
        // The theme service has to outlive the panel drawn with it, which is why the panel is
        // deleted before the round ends.
        ThemeService themes(mode, [] { return QPalette(); });
        SCOPED_TRACE(themes.theme().isDark() ? "dark" : "light");
        makePanel(600);
        auto *label = host.findChild<QLabel *>(QStringLiteral("payLabel"));
        ASSERT_NE(label, nullptr);
        TRY_VERIFY_WITH_TIMEOUT(label->isVisible() && labelFits(label), 5000);
        // Grabbed from the window, so the bar behind the label is in the picture too.
        const QImage drawn = label->window()->grab(QRect(label->mapTo(label->window(), QPoint()), label->size())).toImage();
        // Letter edges blend into the background, so the lightest pixel stands for the text
        // colour. Lightness is the mean of the largest and smallest channel and reaches 255 for
        // pure white alone.
        QColor lightest = drawn.pixelColor(0, 0);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixelColor(x, y).lightness() > lightest.lightness())
                    lightest = drawn.pixelColor(x, y);
        EXPECT_EQ(lightest.lightness(), 255) << lightest.name().toStdString();
        delete panel;
        panel = nullptr;
    }
}

TEST_F(BasketTextsTest, TheSmallDialogsShowTheirTextsAndKeepTheButtonsBelowTheField) {
    grant(everyPermission());
    addLine(product(QStringLiteral("p-1"), 10), 1);
    auto &shown = makePanel(1366 / 2);
    const struct {
        const char *name;
        DialogLayer *(VTillBasket::*open)();
    } dialogs[] = {{"saleDiscountDialog", &VTillBasket::showBasketDiscountDialog},
                   {"saleNoteDialog", &VTillBasket::showAddNoteDialog},
                   {"couponDialog", &VTillBasket::showAddCouponDialog},
                   {"storeSaleDialog", &VTillBasket::showAddNoteToStoreDialog}};
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        DialogLayer *layer = (shown.*d.open)();
        ASSERT_NE(layer, nullptr);
        QWidget *card = layer->content();
        QTest::qWait(20);
        for (QLabel *label : card->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // A wrapped text gets the height its lines need.
            const int needed =
                label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needed) << label->text().toStdString();
        }
        auto *field = card->findChild<QLineEdit *>();
        auto *buttons = card->findChild<QWidget *>(QStringLiteral("dialogButtons"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(buttons, nullptr);
        // Field and buttons may have different parents, so both are mapped to the card.
        // QRect::bottom() is the last row inside: a field at y 40 with height 30 ends at 69, and
        // buttons at 70 pass.
        const auto box = [card](QWidget *part) { return QRect(part->mapTo(card, QPoint()), part->size()); };
        TRY_VERIFY_WITH_TIMEOUT(box(field).bottom() <= box(buttons).top(), 5000);
        EXPECT_LE(box(buttons).bottom(), card->height());
        layer->finish();
        QTest::qWait(20);
    }
}

} // namespace
