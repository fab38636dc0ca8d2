// The Account section over the signed-in company and the stand-in back end: the fields as stored,
// the edits written on the till as typed, Save and what it sends, a refusal and a lost connection.
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "settings/account_settings_screen.h"
#include "settings_fixture.h"
#include "support/wait.h"

using namespace vantro;

namespace {

class AccountTest : public test::SettingsFixture {
protected:
    AccountSettingsScreen &open() {
        return *show(new AccountSettingsScreen(*context, [this] { ++toggles; }), 1400);
    }
    // Appends to what the field holds: end(false) puts the cursor after the last character without
    // selecting, so typing " Ltd" after "Acme Foods" gives "Acme Foods Ltd". Real key events are
    // sent instead of setText, which does not raise Qt's textEdited signal.
    void type(QLineEdit *field, const QString &text) {
        field->setFocus();
        field->end(false);
        QTest::keyClicks(field, text);
    }
    bool saveShown(const AccountSettingsScreen &screen) const { return screen.saveButton()->isVisible(); }
    // The company as its box file holds it.
    std::shared_ptr<Company> storedCompany() {
        // front() needs at least one company in the box, so this may only be called while the
        // signed-in company is stored.
        return storedRecords<Company>(QStringLiteral("companyBox")).front();
    }
    int toggles = 0;
};

TEST_F(AccountTest, OpensAsStoredAndTheFirstKeystrokeShowsSave) {
    AccountSettingsScreen &screen = open();
    EXPECT_EQ(screen.companyNameField()->text(), "Acme Foods");
    EXPECT_EQ(screen.tradingNameField()->text(), "");
    EXPECT_EQ(screen.tradingNameField()->placeholderText(), "Enter...");
    EXPECT_EQ(screen.companyNameField()->placeholderText(), "Enter company name...");
    EXPECT_EQ(screen.taxPromptField()->text(), "0.00");
    EXPECT_FALSE(saveShown(screen));

    type(screen.tradingNameField(), QStringLiteral("A"));
    EXPECT_TRUE(saveShown(screen));
    EXPECT_EQ(company->tradingAs, "A");
    // The text is added to the "A" typed above, which makes "Acme Deli".
    type(screen.tradingNameField(), QStringLiteral("cme Deli"));
    // The tax prompt amount is shown only: nothing reads or keeps it.
    screen.taxPromptField()->setText(QStringLiteral("12.50"));
    // Save was never pressed. The stored copy is read once the screen is gone, so the typed text
    // must have reached the box by itself, while no PATCH went out.
    delete &screen;
    const auto stored = storedCompany();
    EXPECT_EQ(stored->name, "Acme Foods");
    EXPECT_EQ(stored->tradingAs, "Acme Deli");
    EXPECT_TRUE(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/companies")).empty());
}

TEST_F(AccountTest, SaveSendsEveryFieldInOrderWithTheUntouchedOnesAsStored) {
    AccountSettingsScreen &screen = open();
    type(screen.tradingNameField(), QStringLiteral("Acme Deli"));
    click(QStringLiteral("accountSave"));
    // A finished save clears both states. Waiting for isSaving alone would also accept a save that
    // failed and left the edits pending.
    ASSERT_TRUE(test::waitFor([&] { return !screen.isSaving() && !screen.isChanged(); }, 20000));
    EXPECT_FALSE(saveShown(screen));
    const auto patches = backend.requests(QStringLiteral("PATCH"), QStringLiteral("/companies"));
    ASSERT_EQ(patches.size(), 1u);
    // The whole form is compared, so an additional or a missing field fails as well as a wrong
    // value.
    EXPECT_EQ(patches[0].form, (test::TextPairs{{"guid", "c1"},
                                                {"company", "Acme Foods"},
                                                {"trading_as", "Acme Deli"},
                                                {"country_code", "ZA"},
                                                {"live", "1"},
                                                {"OnBoarded", "1"}}));
    const Json *held = backend.data().find(QStringLiteral("companies"), QStringLiteral("c1"));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value("trading_as", std::string()), "Acme Deli");
    EXPECT_TRUE(sink.toasts.empty());

    // The next keystroke shows Save again.
    type(screen.companyNameField(), QStringLiteral("!"));
    EXPECT_TRUE(saveShown(screen));
}

TEST_F(AccountTest, AnEmptiedNameIsSentAsEmptyText) {
    AccountSettingsScreen &screen = open();
    // Only the company name is cleared; the trading name was empty from the start. Both must go
    // out as empty text.
    screen.companyNameField()->clear();
    EXPECT_EQ(company->name, "");
    EXPECT_EQ(company->tradingAs, "");
    click(QStringLiteral("accountSave"));
    ASSERT_TRUE(test::waitFor([&] { return !screen.isSaving() && !screen.isChanged(); }, 20000));
    const auto patches = backend.requests(QStringLiteral("PATCH"), QStringLiteral("/companies"));
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].formValue(QStringLiteral("company")), "");
    EXPECT_EQ(patches[0].formValue(QStringLiteral("trading_as")), "");
}

TEST_F(AccountTest, ARefusalIsOnlyLoggedAndHidesSave) {
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/companies"),
                     test::Answer::json(422, R"({"message":"Invalid company"})"));
    AccountSettingsScreen &screen = open();
    type(screen.companyNameField(), QStringLiteral(" Ltd"));
    click(QStringLiteral("accountSave"));
    // A refusal ends in the same state as a success, neither saving nor changed, so the log line
    // below is what tells them apart.
    ASSERT_TRUE(test::waitFor([&] { return !screen.isSaving() && !screen.isChanged(); }, 20000));
    EXPECT_FALSE(saveShown(screen));
    EXPECT_TRUE(sink.toasts.empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error: {\"message\":\"Invalid company\"}")));
    delete &screen;
    // The refused name stays in the till's box; the 422 answer does not roll the edit back.
    EXPECT_EQ(storedCompany()->name, "Acme Foods Ltd");
}

TEST_F(AccountTest, ADroppedConnectionKeepsSaveAndTellsTheUser) {
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/companies"), test::Answer::drop());
    AccountSettingsScreen &screen = open();
    type(screen.companyNameField(), QStringLiteral(" Ltd"));
    click(QStringLiteral("accountSave"));
    // Checked straight after the click, before the wait lets the answer arrive: Save is hidden
    // while the request runs.
    EXPECT_FALSE(saveShown(screen));
    // Only isSaving is awaited here, because a lost connection leaves isChanged true and a wait
    // for both would time out.
    ASSERT_TRUE(test::waitFor([&] { return !screen.isSaving(); }, 20000));
    EXPECT_TRUE(screen.isChanged());
    EXPECT_TRUE(saveShown(screen));
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Offline");
    EXPECT_EQ(company->name, "Acme Foods Ltd");
}

} // namespace
