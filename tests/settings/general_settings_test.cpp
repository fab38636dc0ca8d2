// The General Settings section over a signed-in till's settings store and the stand-in back end:
// the flag taps with their coupled rules down to the requests they send, queued taps, the two
// fields saved as typed, a change the back end did not take and its later send by the upload pass,
// the widths, and the dialogs it opens.
#include "blocs/doc_numbers.h"
#include "blocs/general_setting_bloc.h"
#include "cardterminal/terminal_settings.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/general_setting.h"
#include "settings/general_settings_screen.h"
#include "settings/manage_lines_screen.h"
#include "settings_fixture.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QCheckBox>

using namespace vantro;

namespace {

class GeneralSettingsTest : public test::SettingsFixture {
protected:
    // Builds the screen at the given width and returns it once its payment methods are loaded and
    // no send is under way. Tests that open a second screen delete the first one themselves. The
    // callback counts presses of the menu button in toggles.
    GeneralSettingsScreen &open(int width = 1400) {
        auto &screen = *show(new GeneralSettingsScreen(*context, [this] { ++toggles; }), width);
        EXPECT_TRUE(test::waitFor([&] { return !screen.paymentMethods()->isBusy(); }, 20000))
            << "the payment methods never loaded";
        settle();
        return screen;
    }
    // The section's own load of the payment methods ends first, so that only the settings' requests
    // are counted.
    void settle() {
        // An ASSERT in a helper ends the helper and not the calling test, so after a timeout the
        // test runs on with the failure recorded. The short wait afterwards runs the event loop,
        // letting the widgets take up what the last answer changed.
        ASSERT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
        QTest::qWait(20);
    }
    GeneralSettingBloc &settings() { return registry->get<GeneralSettingBloc>(); }
    // Goes through click(), so the box's own signals start the change just as a user's press does.
    // It returns without waiting for the result, which is what lets a test queue two taps in a
    // row.
    void tap(GeneralSettingsScreen &screen, const char *key) {
        QCheckBox *box = screen.flagBox(QString::fromLatin1(key));
        ASSERT_TRUE(box) << key;
        box->click();
    }
    void waitForTaps(GeneralSettingsScreen &screen) {
        ASSERT_TRUE(test::waitFor([&] { return !screen.isToggling(); }, 20000)) << "the taps never ended";
    }
    // The /settings writes since the last clearRequests, as "METHOD key" (a DELETE names its record
    // by guid, which the till's box maps back to the key).
    QStringList settingWrites() {
        // Requests are picked by path alone, so a GET of /settings would be listed as well. A test
        // that has run a fetch must therefore clear the log before it counts writes.
        QStringList writes;
        for (const auto &request : backend.requests()) {
            if (request.path != QLatin1String("/settings"))
                continue;
            QString key = request.formValue(QStringLiteral("setting"));
            // This lookup needs the switched-off record to be in the box still. A test must read
            // the writes before it removes the records, or a DELETE would be listed without its
            // key.
            if (request.method == QLatin1String("DELETE"))
                for (const auto &record : settings().generalSettingBox().values())
                    if (record->guid == request.formValue(QStringLiteral("guid")))
                        key = record->setting.value_or(QString());
            writes << request.method + QLatin1Char(' ') + key;
        }
        return writes;
    }
    // The values the back end received for the key in POST requests.
    QStringList sentValues(const char *key) {
        // A later change to an existing record goes out as PATCH and is not found here, so this
        // suits waiting for the first save of a setting.
        QStringList sent;
        for (const auto &post : backend.requests(QStringLiteral("POST"), QStringLiteral("/settings")))
            if (post.formValue(QStringLiteral("setting")) == QLatin1String(key))
                sent << post.formValue(QStringLiteral("value"));
        return sent;
    }
    // Counts switched-off records too, so a flag that was set and taken back still gives 1. A
    // result of 2 would mean that a tap made a second record for the key.
    int recordsOf(const char *key) {
        int count = 0;
        for (const auto &record : settings().generalSettingBox().values())
            count += record->setting == QLatin1String(key) ? 1 : 0;
        return count;
    }
    int toggles = 0;
};

namespace gk = general_setting_keys;

// Each case compares the writes as an ordered list, so the coupled rules are checked for their
// sequence too: with five seconds on, a tap on five minutes must send the DELETE of the one before
// the POST of the other. Afterwards every flag is checked, not just the tapped one, in the store
// and on its box, so a side effect on an unrelated flag fails the case.
TEST_F(GeneralSettingsTest, EachFlagSwitchesOnAndOffWithItsCoupledRules) {
    struct Case {
        const char *name;
        std::vector<const char *> before; // switched on first, through the screen
        bool saveNumber;                  // a number of receipts saved before
        const char *tapped;
        QStringList writes;
        // A flag that is not named here must be off after the tap; an empty list means all of them
        // are off.
        std::vector<const char *> onAfter;
    };
    const Case cases[] = {
        {"a plain flag on", {}, false, gk::kBlindCashup, {"POST blind_cashup"}, {gk::kBlindCashup}},
        {"a plain flag off",
         {gk::kBlindStocktake},
         false,
         gk::kBlindStocktake,
         {"DELETE blind_stocktake"},
         {}},
        {"automatic printing on",
         {},
         false,
         gk::kAutoPrintReceipts,
         {"POST auto_print_receipts"},
         {gk::kAutoPrintReceipts}},
        {"automatic printing off takes the number",
         {gk::kAutoPrintReceipts},
         true,
         gk::kAutoPrintReceipts,
         {"DELETE auto_print_receipts", "DELETE number_of_receipts"},
         {}},
        {"automatic printing off without a number",
         {gk::kAutoPrintReceipts},
         false,
         gk::kAutoPrintReceipts,
         {"DELETE auto_print_receipts"},
         {}},
        {"five minutes switch five seconds off",
         {gk::kSignOutAfter5Sec},
         false,
         gk::kSignOutAfter5Min,
         {"DELETE sign_out_after_5_sec", "POST sign_out_after_5_min"},
         {gk::kSignOutAfter5Min}},
        {"five seconds with the other never set",
         {},
         false,
         gk::kSignOutAfter5Sec,
         {"POST sign_out_after_5_sec"},
         {gk::kSignOutAfter5Sec}},
        {"five seconds off leaves both off",
         {gk::kSignOutAfter5Sec},
         false,
         gk::kSignOutAfter5Sec,
         {"DELETE sign_out_after_5_sec"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The box outlives the case, so without this a flag left on by the case before would turn
        // the next tap into a switch-off.
        for (const auto &record : settings().generalSettingBox().values())
            record->remove();
        GeneralSettingsScreen &screen = open();
        for (const char *key : c.before)
            tap(screen, key);
        waitForTaps(screen);
        // The number can be saved here because the case has switched automatic printing on first.
        // waitForTaps() does not cover a field's save, so the wait is for its POST; otherwise that
        // request could land in the log after clearRequests() and be taken for a result of the
        // tap.
        if (c.saveNumber) {
            screen.numberOfReceiptsField()->setText(QStringLiteral("2"));
            screen.saveNumberOfReceipts();
            ASSERT_TRUE(
                test::waitFor([&] { return sentValues(gk::kNumberOfReceipts).size() == 1; }, 10000));
        }
        settle();
        backend.clearRequests();
        tap(screen, c.tapped);
        waitForTaps(screen);
        settle();
        EXPECT_EQ(settingWrites(), c.writes);
        for (const GeneralSettingsScreen::Flag &flag : GeneralSettingsScreen::flags()) {
            // The keys are plain char pointers, so qstrcmp compares their text where == would
            // compare addresses.
            const bool expected = std::find_if(c.onAfter.begin(), c.onAfter.end(), [&](const char *key) {
                                      return qstrcmp(key, flag.key) == 0;
                                  }) != c.onAfter.end();
            EXPECT_EQ(settings().isSettingEnabled(QString::fromLatin1(flag.key)), expected) << flag.key;
            EXPECT_EQ(screen.flagBox(QString::fromLatin1(flag.key))->isChecked(), expected) << flag.key;
        }
        delete &screen;
    }
}

// The second tap comes while the first may still be saving. It has to wait for the first one's
// result and then reverse it: one record, a POST followed by a DELETE, and the flag off. Two taps
// that both saw the flag as off would give two POSTs instead.
TEST_F(GeneralSettingsTest, ADoubleTapIsTwoTapsOnOneRecord) {
    GeneralSettingsScreen &screen = open();
    backend.clearRequests();
    tap(screen, gk::kAutoOpenCashDrawer);
    tap(screen, gk::kAutoOpenCashDrawer);
    waitForTaps(screen);
    settle();
    EXPECT_EQ(recordsOf(gk::kAutoOpenCashDrawer), 1);
    EXPECT_EQ(settingWrites(), (QStringList{"POST auto_open_cash_drawer", "DELETE auto_open_cash_drawer"}));
    EXPECT_FALSE(settings().isSettingEnabled(QString::fromLatin1(gk::kAutoOpenCashDrawer)));
}

// On, off and on again must reuse one record and also lift its deletion at the back end. If the
// back end still held the record as deleted, the fetch would bring that state to the till and
// switch the flag off again.
TEST_F(GeneralSettingsTest, AFlagSwitchedOffAndOnSurvivesTheNextFetch) {
    GeneralSettingsScreen &screen = open();
    tap(screen, gk::kBlindCashup);
    waitForTaps(screen);
    tap(screen, gk::kBlindCashup);
    waitForTaps(screen);
    tap(screen, gk::kBlindCashup);
    waitForTaps(screen);
    settle();
    EXPECT_EQ(recordsOf(gk::kBlindCashup), 1);

    RetrievalUtility retrieval;
    bool fetched = false;
    // The coroutine takes what it needs as reference parameters and captures nothing, since the
    // lambda is a temporary that is gone after this statement while the coroutine may still be
    // suspended. The objects referred to must outlive it, hence the wait for fetched below.
    fireAndForget([](RetrievalUtility &retrieval, StoreRegistry &stores, bool &fetched) -> QCoro::Task<> {
        co_await retrieval.fetchUpsertGeneralSettings(SyncContext(stores));
        fetched = true;
    }(retrieval, *registry, fetched));
    ASSERT_TRUE(test::waitFor([&] { return fetched; }, 20000));
    settle();
    EXPECT_TRUE(settings().isSettingEnabled(QString::fromLatin1(gk::kBlindCashup)));
    EXPECT_TRUE(screen.flagBox(QString::fromLatin1(gk::kBlindCashup))->isChecked());
    // Another till reading the site's settings sees it on too.
    const auto held = backend.requests(QStringLiteral("GET"), QStringLiteral("/settings"));
    ASSERT_FALSE(held.empty());
    // Stays false if the back end has no record for the key. A record counts as live when
    // deleted_at is missing or null.
    bool listed = false;
    for (const auto &record : *backend.data().findCollection(QStringLiteral("settings")))
        if (record.value("setting", Json()) == "blind_cashup")
            listed = !record.contains("deleted_at") || record["deleted_at"].is_null();
    EXPECT_TRUE(listed);
}

// Each case passes through the same stages: a starting state the back end accepts, one change it
// fails, a fetch, an upload pass and a second pass. The till must hold on to the change
// throughout, and the back end must have it after the first pass.
TEST_F(GeneralSettingsTest, AChangeTheBackEndDidNotTakeIsKeptToldAndSentWithTheNextPass) {
    struct Case {
        const char *name;
        const char *before;  // switched on first, and accepted
        const char *tapped;  // tapped while the back end fails; none: the prefix "B" is saved
        const char *method;  // what fails
        test::Answer answer; // how it fails
        bool onAfter;        // the setting's state on the till and, after the pass, at the back end
    };
    // Each case has a key of its own: the back end keeps what the cases before sent.
    const Case cases[] = {
        {"a new flag without an answer", nullptr, gk::kBlindCashup, "POST", test::Answer::drop(), true},
        {"a new flag refused", nullptr, gk::kBlindStocktake, "POST", test::Answer::json(500, "{}"), true},
        {"a flag switched off", gk::kAutoOpenCashDrawer, gk::kAutoOpenCashDrawer, "DELETE",
         test::Answer::drop(), false},
        {"a flag switched on again", gk::kAccountBalanceOnInvoices, nullptr, "PATCH", test::Answer::drop(),
         true},
        {"a changed prefix", nullptr, nullptr, "PATCH", test::Answer::drop(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &record : settings().generalSettingBox().values())
            record->remove();
        // Toasts of the case before would end the wait for this case's message at once.
        sink.toasts.clear();
        GeneralSettingsScreen &screen = open();
        // Without a tapped key, the before key decides what is done. If both are missing, the
        // prefix is changed from "A" to "B"; if only before is given, that flag is tapped for a
        // third time.
        const bool prefix = !c.tapped && !c.before;
        const bool again = !c.tapped && c.before;
        if (c.before) {
            tap(screen, c.before);
            waitForTaps(screen);
            // On went out as POST and off as DELETE, both accepted, so the failing third tap
            // changes a record the back end already knows and goes out as PATCH.
            if (again) {
                tap(screen, c.before);
                waitForTaps(screen);
            }
        }
        // "A" has to be accepted first, so that "B" is an update and meets the failing PATCH, not
        // a POST that would succeed.
        if (prefix) {
            screen.docPrefixField()->setFocus();
            QTest::keyClicks(screen.docPrefixField(), QStringLiteral("A"));
            screen.saveDocPrefix();
            ASSERT_TRUE(test::waitFor([&] { return !sentValues(gk::kDocNoPrefix).isEmpty(); }, 10000));
        }
        settle();
        EXPECT_FALSE(screen.showsUnsavedNote());
        // Where the controls stand without the note: it moves none of them.
        const auto placeOf = [&screen](const QWidget *control) { return control->mapTo(&screen, QPoint()); };
        QWidget *firstFlag = screen.flagBox(QString::fromLatin1(gk::kBlindCashup));
        QWidget *lastButton = screen.findChild<QWidget *>(QStringLiteral("generalManageNueft"));
        ASSERT_TRUE(firstFlag && lastButton);
        const QPoint flagAt = placeOf(firstFlag);
        const QPoint buttonAt = placeOf(lastButton);
        backend.clearRequests();
        // Set only after the starting state has been sent, as those requests must succeed.
        backend.failWith(QString::fromLatin1(c.method), QStringLiteral("/settings"), c.answer);
        if (prefix) {
            screen.docPrefixField()->selectAll();
            QTest::keyClicks(screen.docPrefixField(), QStringLiteral("B"));
            screen.saveDocPrefix();
        } else {
            tap(screen, again ? c.before : c.tapped);
        }
        waitForTaps(screen);
        // The toast is the sign that the failure has been handled. For the prefix it is the real
        // wait, because waitForTaps() follows the flags alone.
        ASSERT_TRUE(test::waitFor([&] { return !sink.toasts.empty(); }, 20000));
        settle();
        EXPECT_EQ(sink.toasts.back().title, "Not yet saved at the back end");
        EXPECT_TRUE(shown(QStringLiteral("generalUnsaved")));
        EXPECT_EQ(text(QStringLiteral("generalUnsaved")), QLatin1String(GeneralSettingsScreen::kUnsavedNote));
        EXPECT_EQ(placeOf(firstFlag), flagAt);
        EXPECT_EQ(placeOf(lastButton), buttonAt);
        const QString key = QString::fromLatin1(prefix ? gk::kDocNoPrefix : c.before ? c.before : c.tapped);
        if (!prefix) {
            EXPECT_EQ(settings().isSettingEnabled(key), c.onAfter);
            EXPECT_EQ(screen.flagBox(key)->isChecked(), c.onAfter);
        }

        // The back end answers again: a fetch keeps the till's change, the pass sends it.
        backend.clearTrouble();
        backend.clearRequests();
        // The fetch runs before the pass on purpose, while the back end still holds the old state.
        // In the switched-off case it has the drawer flag on and the till has it off; the unsent
        // change must win, so the flag stays off and the note stays up.
        test::runTask(RetrievalUtility().fetchUpsertGeneralSettings(SyncContext(*registry)));
        if (prefix)
            EXPECT_EQ(firstSettingValue(settings(), gk::kDocNoPrefix), "B");
        else
            EXPECT_EQ(settings().isSettingEnabled(key), c.onAfter);
        EXPECT_TRUE(screen.showsUnsavedNote());
        // Drops the fetch's own GET, which settingWrites() would otherwise list.
        backend.clearRequests();
        test::runTask(CloudSyncUtility(*registry).syncAllData());
        settle();
        // One write means that the pass sends the changed record and leaves alone those already
        // accepted.
        ASSERT_EQ(settingWrites().size(), 1u) << settingWrites().join(QLatin1String(", ")).toStdString();
        EXPECT_TRUE(settingWrites()[0].endsWith(key));
        EXPECT_FALSE(shown(QStringLiteral("generalUnsaved")));
        for (const auto &record : settings().generalSettingBox().values())
            EXPECT_TRUE(record->isSynced) << record->setting.value_or(QString()).toStdString();
        // What the back end holds now, as another till reads it.
        const auto local = settings().generalSettingBox().values();
        const auto stored =
            std::find_if(local.begin(), local.end(), [&](const auto &r) { return r->setting == key; });
        ASSERT_NE(stored, local.end());
        // The record is looked up by guid and must exist even for the flag switched off, since the
        // back end keeps it and marks it with a deleted_at date.
        const Json *held =
            backend.data().find(QStringLiteral("settings"), (*stored)->guid.value_or(QString()));
        ASSERT_TRUE(held);
        const bool live = !test::recordDate(*held, "deleted_at");
        EXPECT_EQ(live, c.onAfter);
        if (prefix)
            EXPECT_EQ(test::valueText(held->value("value", Json())), "B");
        // Nothing more goes with a further pass.
        backend.clearRequests();
        test::runTask(CloudSyncUtility(*registry).syncAllData());
        settle();
        EXPECT_TRUE(settingWrites().isEmpty());
        delete &screen;
    }
}

TEST_F(GeneralSettingsTest, TheFieldsAreStoredAsTyped) {
    GeneralSettingsScreen &screen = open();
    // Nothing stored: every flag off, no number field, an empty prefix, and sales use "S".
    for (const GeneralSettingsScreen::Flag &flag : GeneralSettingsScreen::flags())
        EXPECT_FALSE(screen.flagBox(QString::fromLatin1(flag.key))->isChecked()) << flag.key;
    EXPECT_FALSE(screen.numberOfReceiptsField()->isVisible());
    EXPECT_EQ(screen.docPrefixField()->text(), "");
    EXPECT_TRUE(generateDocNumber(*registry, QStringLiteral("Sale")).startsWith(QStringLiteral("S-")));
    EXPECT_FALSE(control(QStringLiteral("generalNumberOfReceiptsSave"))->isVisible());
    EXPECT_FALSE(control(QStringLiteral("generalDocPrefixSave"))->isVisible());

    tap(screen, gk::kAutoPrintReceipts);
    waitForTaps(screen);
    ASSERT_TRUE(screen.numberOfReceiptsField()->isVisible());
    screen.numberOfReceiptsField()->setFocus();
    QTest::keyClicks(screen.numberOfReceiptsField(), QStringLiteral("2.6"));
    EXPECT_TRUE(control(QStringLiteral("generalNumberOfReceiptsSave"))->isVisible());
    // Pressing Save takes the focus from the field, which keeps the count as typed (no money
    // form), and the setting is stored as it was typed.
    QTest::mouseClick(control(QStringLiteral("generalNumberOfReceiptsSave")), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !sentValues(gk::kNumberOfReceipts).isEmpty(); }, 10000));
    settle();
    EXPECT_FALSE(control(QStringLiteral("generalNumberOfReceiptsSave"))->isVisible());
    EXPECT_EQ(firstSettingValue(settings(), gk::kNumberOfReceipts), "2.6");
    // Exactly one value: leaving the field and pressing Save must not each send it.
    EXPECT_EQ(sentValues(gk::kNumberOfReceipts), QStringList{"2.6"});
    EXPECT_EQ(screen.numberOfReceiptsField()->text(), "2.6");

    screen.docPrefixField()->setFocus();
    // Typing a letter and taking it back leaves the field empty, and the save must still store and
    // send that empty prefix. Document numbers then begin with "S-", as they do with no prefix
    // stored.
    QTest::keyClicks(screen.docPrefixField(), QStringLiteral("X"));
    QTest::keyClick(screen.docPrefixField(), Qt::Key_Backspace);
    screen.saveDocPrefix();
    ASSERT_TRUE(test::waitFor([&] { return !sentValues(gk::kDocNoPrefix).isEmpty(); }, 10000));
    settle();
    EXPECT_EQ(firstSettingValue(settings(), gk::kDocNoPrefix), "");
    EXPECT_TRUE(generateDocNumber(*registry, QStringLiteral("Sale")).startsWith(QStringLiteral("S-")));

    // A second opening fills the fields from the store.
    delete &screen;
    GeneralSettingsScreen &again = open();
    EXPECT_EQ(again.numberOfReceiptsField()->text(), "2.6");
    EXPECT_FALSE(control(QStringLiteral("generalNumberOfReceiptsSave"))->isVisible());
}

// Save of the number of receipts stores a number the rule takes in its plain form; a text it
// refuses stores and sends nothing, keeps Save offered and marks the field with the rule's message,
// shown in the bottom bar too.
TEST_F(GeneralSettingsTest, NumberOfReceiptsSavesOnlyANumberTheRuleTakes) {
    GeneralSettingsScreen &screen = open();
    tap(screen, gk::kAutoPrintReceipts);
    waitForTaps(screen);
    VTextFieldNumber *field = screen.numberOfReceiptsField();
    ASSERT_TRUE(field->isVisible());
    const QString rule = numberRuleMessage(NumberKind::Count);
    // The values sent for the setting: the first Save creates it, the later ones update it.
    const auto sent = [this] {
        QStringList values;
        for (const auto &request : backend.requests())
            if (request.path == QLatin1String("/settings") &&
                request.formValue(QStringLiteral("setting")) == QLatin1String(gk::kNumberOfReceipts))
                values << request.method + QLatin1Char(' ') + request.formValue(QStringLiteral("value"));
        return values;
    };
    // The cases run in order on one screen and build on each other: "02.50" stores "2.5", the
    // refused "-5" and "1000000000" leave that in place, and "4." then replaces it with "4".
    // Moving a row means working out the stored column again.
    struct Case {
        const char *typed;
        const char *stored; // what the setting holds after Save
        bool refused;
    } const cases[] = {
        {"3", "3", false},  {"02.50", "2.5", false}, {"-5", "2.5", true}, {"1000000000", "2.5", true},
        {"4.", "4", false}, {"-", "4", true},        {"0", "0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        settle();
        backend.clearRequests();
        sink.toasts.clear();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        auto *save = control(QStringLiteral("generalNumberOfReceiptsSave"));
        // Save appears with the typing, and mouseClick aims at the middle of the button, so it
        // needs its place in the layout first.
        ASSERT_TRUE(test::waitFor([save] { return save->isVisible() && !save->geometry().isEmpty(); }, 5000));
        QCoreApplication::processEvents();
        QTest::mouseClick(save, Qt::LeftButton);
        // A refused text sends nothing that could be waited for; there settle() gives a wrongly
        // sent request time to show up in the log.
        if (!c.refused)
            ASSERT_TRUE(test::waitFor([&] { return !sent().isEmpty(); }, 10000));
        settle();
        EXPECT_EQ(firstSettingValue(settings(), gk::kNumberOfReceipts), QString::fromLatin1(c.stored));
        // c refers into the array, so comparing addresses finds the first row, the one that
        // creates the record.
        const QString method = &c == &cases[0] ? QStringLiteral("POST ") : QStringLiteral("PATCH ");
        EXPECT_EQ(sent(), c.refused ? QStringList{} : QStringList{method + QString::fromLatin1(c.stored)});
        // The field was left for Save: a count keeps the form it was typed in ("3", never "3.00").
        EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
        // An accepted save must also clear the marks of a refusal before it: "4." follows a
        // refused number and has to end with no mark, no tooltip and Save hidden.
        EXPECT_EQ(field->isMarkedRefused(), c.refused);
        EXPECT_EQ(field->toolTip(), c.refused ? rule : QString());
        EXPECT_EQ(toastMessages().contains(rule), c.refused);
        EXPECT_EQ(control(QStringLiteral("generalNumberOfReceiptsSave"))->isVisible(), c.refused);
    }
}

// The widths lie on both sides of each limit: the menu button shows up to 1200 and is gone at
// 1201, and the line buttons share a row from 700 and not at 699. One screen is resized
// throughout, so the layout has to follow a change of width while open.
TEST_F(GeneralSettingsTest, WidthsDecideTheMenuAndTheLineButtons) {
    struct Case {
        int width;
        bool menu;
        bool lineButtonsInRow;
    };
    const Case cases[] = {
        {1300, false, true}, {1201, false, true}, {1200, true, true}, {700, true, true}, {699, true, false}};
    GeneralSettingsScreen &screen = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        stack.resize(c.width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(control(QStringLiteral("generalMenu"))->isVisible(), c.menu);
        EXPECT_EQ(screen.lineButtonsInRow(), c.lineButtonsInRow);
    }
    // The last case left the width at 699, where the menu button is visible and can be clicked.
    click(QStringLiteral("generalMenu"));
    EXPECT_EQ(toggles, 1);
}

TEST_F(GeneralSettingsTest, TheButtonsOpenTheirDialogs) {
    struct Case {
        const char *button;
        const char *content;
        int width;
    };
    const Case cases[] = {
        {"generalTopLines", "ManageLinesScreen", 700},
        {"generalBottomLines", "ManageLinesScreen", 700},
        {"generalManageNueft", "NUEFTSettingsWidget", 700},
        {"generalManageNueft", "NUEFTSettingsWidget", 530},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // The wide screen has room for the full 700. At 560 that does not fit, and the dialog is
        // expected at 530, 30 less than the screen.
        GeneralSettingsScreen &screen = open(c.width == 700 ? 1400 : 560);
        click(QString::fromLatin1(c.button));
        DialogLayer *layer = topDialog(&stack);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->content()->objectName(), QLatin1String(c.content));
        EXPECT_EQ(layer->content()->width(), c.width);
        // The cast gives null for the other dialog, so the position is checked just for the two
        // line buttons, which open the same class.
        if (auto *lines = qobject_cast<ManageLinesScreen *>(layer->content())) {
            EXPECT_EQ(lines->linePosition(), c.button == QLatin1String("generalTopLines") ? "Top" : "Bottom");
        }
        // A tap beside the dialog leaves it open.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_FALSE(layer->isFinished());
        // The tap beside the dialog did not close it, so it is finished here before its screen is
        // deleted. The pause at the end runs the event loop, so that leftovers of the closed
        // dialog are dealt with before the next case looks for the top one.
        layer->finish(0);
        settle();
        delete &screen;
        QTest::qWait(20);
    }
}

} // namespace
