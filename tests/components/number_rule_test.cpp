// The one rule of the number fields, as a table of texts per kind of field, and the seeds of the
// number fuzzer replayed under the sanitizers.
#include "../../fuzz/number_text_input.h"
#include "components/number_rule.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "support/recording_toast_sink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

using State = TypedNumber::State;

TEST(NumberRule, ReadsTextsByKind) {
    const struct {
        const char *text;
        NumberKind kind;
        State state;
        double value;
    } cases[] = {
        {"", NumberKind::Money, State::Empty, 0},
        {"   ", NumberKind::Count, State::Empty, 0},
        {"abc", NumberKind::Money, State::NotNumber, 0},
        {"-", NumberKind::SignedMoney, State::NotNumber, 0},
        {"nan", NumberKind::SignedNumber, State::NotNumber, 0},
        {"inf", NumberKind::SignedMoney, State::NotNumber, 0},
        {"1,5", NumberKind::Money, State::NotNumber, 0},
        {" 12.50 ", NumberKind::Money, State::Fine, 12.5},
        {"999999999.99", NumberKind::Money, State::Fine, 999999999.99},
        {"999999999.994", NumberKind::Money, State::Fine, 999999999.994},
        {"999999999.995", NumberKind::Money, State::Refused, 0},
        {"12345678901234567", NumberKind::Money, State::Refused, 0},
        {"99999999999999999999", NumberKind::SignedMoney, State::Refused, 0},
        {"1e400", NumberKind::SignedMoney, State::NotNumber, 0},
        {"1e2", NumberKind::Money, State::NotNumber, 0},
        {"12abc", NumberKind::Count, State::NotNumber, 0},
        {"0x10", NumberKind::Count, State::NotNumber, 0},
        {"1\n2", NumberKind::Count, State::NotNumber, 0},
        {"50", NumberKind::Percent, State::Fine, 50},
        {"100", NumberKind::Percent, State::Fine, 100},
        {"100.5", NumberKind::Percent, State::Refused, 0},
        {"-50", NumberKind::Percent, State::Refused, 0},
        {"-20", NumberKind::Money, State::Refused, 0},
        {"-0", NumberKind::Money, State::Fine, 0},
        {"-0.004", NumberKind::Money, State::Fine, -0.004},
        {"-50", NumberKind::SignedMoney, State::Fine, -50},
        {"-999999999.99", NumberKind::SignedMoney, State::Fine, -999999999.99},
        {"-1000000000", NumberKind::SignedMoney, State::Refused, 0},
        {"2.5", NumberKind::Count, State::Fine, 2.5},
        {"0", NumberKind::Count, State::Fine, 0},
        {"-5", NumberKind::Count, State::Refused, 0},
        {"999999999", NumberKind::Count, State::Fine, 999999999},
        {"1000000000", NumberKind::Count, State::Refused, 0},
        {"0", NumberKind::Quantity, State::Refused, 0},
        {"-1", NumberKind::Quantity, State::Refused, 0},
        {"0.5", NumberKind::Quantity, State::Fine, 0.5},
        {"-200", NumberKind::SignedNumber, State::Fine, -200},
        {"1e9", NumberKind::SignedNumber, State::NotNumber, 0},
        {"1000000000", NumberKind::SignedNumber, State::Refused, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" as " << int(c.kind));
        const TypedNumber number = readNumber(QString::fromLatin1(c.text), c.kind);
        EXPECT_EQ(number.state, c.state);
        EXPECT_EQ(number.value, c.value);
        EXPECT_EQ(number.message.isEmpty(), c.state == State::Fine || c.state == State::Empty);
        if (!number.message.isEmpty())
            EXPECT_EQ(number.message, numberRuleMessage(c.kind));
    }
}

TEST(NumberRule, AFieldMarksWhatItRefusesUntilItsTextChanges) {
    test::RecordingToastSink sink;
    ToastPresenter toasts(sink);
    VTextFieldCurrency field;
    field.show();
    const QColor normal = field.palette().color(QPalette::Text);
    QTest::keyClicks(&field, QStringLiteral("-20"));
    EXPECT_TRUE(field.readNumber(NumberKind::Money, &toasts).refused());
    EXPECT_TRUE(field.isMarkedRefused());
    EXPECT_EQ(field.toolTip(), numberRuleMessage(NumberKind::Money));
    EXPECT_NE(field.palette().color(QPalette::Text), normal);
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].kind, Toast::Kind::SnackBar);
    EXPECT_EQ(sink.toasts[0].message, numberRuleMessage(NumberKind::Money));

    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("-"));
    EXPECT_FALSE(field.isMarkedRefused());
    EXPECT_TRUE(field.toolTip().isEmpty());
    EXPECT_EQ(field.palette().color(QPalette::Text), normal);
    // Not a number is marked only where the screen refuses it too.
    EXPECT_EQ(field.readNumber(NumberKind::Money).state, State::NotNumber);
    EXPECT_FALSE(field.isMarkedRefused());
    EXPECT_EQ(field.readNumber(NumberKind::Money, nullptr, true).state, State::NotNumber);
    EXPECT_TRUE(field.isMarkedRefused());
}

// A field written at every keystroke: a refused text puts the record back at the value it held
// before the round of typing began (not at the prefix typed before the refused key); leaving the
// field ends the round.
TEST(NumberRule, ARefusedTextGivesBackTheValueFromBeforeTheRoundOfTyping) {
    VTextFieldCurrency field;
    field.setNumberKind(NumberKind::Money);
    field.show();
    std::optional<double> record = 7.25;
    QObject::connect(&field, &QLineEdit::textChanged, [&] { record = field.numberToStore(record); });
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("12345678901234567"));
    EXPECT_TRUE(field.isMarkedRefused());
    EXPECT_EQ(record, 7.25) << "the nine-digit prefix stayed";
    // Typed back into range, then refused again: still the value from before the round.
    QTest::keyClick(&field, Qt::Key_Home);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_EQ(field.text(), QStringLiteral("901234567"));
    EXPECT_EQ(record, 901234567.0);
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClicks(&field, QStringLiteral("8"));
    EXPECT_EQ(record, 7.25);
    // A round ends when the field is submitted (or left): the value taken then is the one a later
    // refusal gives back.
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("40"));
    EXPECT_EQ(record, 40.0);
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClicks(&field, QStringLiteral("0000000000"));
    EXPECT_TRUE(field.isMarkedRefused());
    EXPECT_EQ(record, 40.0);
}

// The refusal's message lets taps through to the controls beneath it and opens no box over the
// next field; Tab leaves a number field, also one inside a table.
TEST(NumberRule, ARefusalCoversNoControlAndTabLeavesAFieldInATable) {
    QWidget host;
    host.resize(420, 320);
    auto *layout = new QVBoxLayout(&host);
    auto *view = new QTableView(&host);
    layout->addWidget(view);
    QStandardItemModel model(4, 1);
    view->setModel(&model);
    std::vector<VTextFieldQty *> counts;
    for (int row = 0; row < 4; ++row) {
        auto *count = new VTextFieldQty;
        count->setNumberKind(NumberKind::Count);
        view->setIndexWidget(model.index(row, 0), count);
        counts.push_back(count);
    }
    WidgetToastSink sink(&host);
    ToastPresenter toasts(sink);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::setActiveWindow(&host);

    counts[0]->setFocus();
    QTest::keyClicks(counts[0], QStringLiteral("-5"));
    EXPECT_TRUE(counts[0]->readNumber(&toasts).refused());
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_EQ(sink.cards().size(), 1u);
    QWidget *card = sink.cards().front();
    EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Wherever the message lies, a tap there reaches what is beneath it.
    EXPECT_NE(host.childAt(card->geometry().center()), card);

    // A refusal in the next field replaces the one shown; other messages stay.
    toasts.showSnackBar(QStringLiteral("Saved"), 5000);
    counts[1]->setText(QStringLiteral("-7"));
    EXPECT_TRUE(counts[1]->readNumber(&toasts).refused());
    QStringList shown;
    for (QWidget *each : sink.cards())
        shown << each->findChild<QLabel *>(QStringLiteral("toastMessage"))->text();
    EXPECT_EQ(shown, QStringList({QStringLiteral("Saved"), numberRuleMessage(NumberKind::Count)}));

    QTest::keyClick(counts[0], Qt::Key_Tab);
    EXPECT_FALSE(counts[0]->hasFocus());
    EXPECT_TRUE(counts[1]->hasFocus());
}

TEST(NumberRule, EveryFuzzSeedHoldsTheRule) {
    const QDir seeds(QStringLiteral(VANTRO_TEST_DATA_DIR "/fuzz_numbers"));
    const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 5);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile seed(seeds.filePath(name));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        fuzz::checkNumberInput(seed.readAll());
    }
}

} // namespace
