// The card-terminal settings panel over a signed-in till's settings store: the defaults written on
// opening, the scheme rewrites of a client-type change, the URL checks on leaving the field and on
// Save, the bulk save, and the dialog it opens in.
#include "blocs/general_setting_bloc.h"
#include "cardterminal/terminal_settings.h"
#include "components/dialog_presenter.h"
#include "components/v_text_fields.h"
#include "models/general_setting.h"
#include "settings/nueft_settings_widget.h"
#include "settings_fixture.h"
#include "support/wait.h"

using namespace vantro;

namespace {

// Opens the card-terminal settings panel over a till's settings store and compares three things:
// what the fields show, what the store holds and which toasts appeared. The panel writes its
// defaults as it opens, so tests that compare stored settings first wait until those six are
// there.
class NueftTest : public test::SettingsFixture {
protected:
    // The panel writes its settings to the back end as it opens and as they change: every write
    // is answered before the stores go, or a slow machine cuts requests off half-way.
    void TearDown() override {
        // An EXPECT, not an ASSERT, so the base TearDown runs even when a record stays unsynced.
        // An empty store passes at once.
        EXPECT_TRUE(test::waitFor(
            [this] {
                const auto records = settings().generalSettingBox().values();
                return std::all_of(records.begin(), records.end(), [](const auto &r) { return r->isSynced; });
            },
            20000));
        SettingsFixture::TearDown();
    }
    // Handles pending events once, so the work the panel queues while opening gets started; the
    // writes may still be on their way when this returns.
    NUEFTSettingsWidget &open() {
        auto *panel = show(new NUEFTSettingsWidget(*context, [] {}), 1400);
        QCoreApplication::processEvents();
        return *panel;
    }
    GeneralSettingBloc &settings() { return registry->get<GeneralSettingBloc>(); }
    // Keys in the box's order, which is the order of writing; a setting written twice would appear
    // twice.
    QStringList storedKeys() {
        QStringList keys;
        for (const auto &record : settings().generalSettingBox().values())
            keys << record->setting.value_or(QString());
        return keys;
    }
    QString stored(const char *key) {
        return firstSettingValue(settings(), key).value_or(QStringLiteral("<none>"));
    }
};

TEST_F(NueftTest, OpeningShowsTheDefaultsAndWritesThemOnceInOrder) {
    NUEFTSettingsWidget &panel = open();
    EXPECT_EQ(panel.field("merchant_id")->text(), "");
    EXPECT_EQ(panel.field("terminal_id")->text(), "");
    EXPECT_EQ(panel.field("nueft_url")->text(), "");
    EXPECT_EQ(panel.field("nueft_timeout")->text(), "60000");
    EXPECT_EQ(panel.field("nueft_auth_approve_codes")->text(), "00,08,10,11,16");
    EXPECT_EQ(panel.field("nueft_auth_reverse_codes")->text(), "68");
    EXPECT_EQ(panel.field("nueft_adv_approve_codes")->text(), "00,25");
    EXPECT_EQ(panel.clientType(), "WSS");
    EXPECT_EQ(panel.currencyCode(), "ZAR");
    // Six of the nine values: merchant, terminal and URL have no default, so they are not written.
    ASSERT_TRUE(test::waitFor([this] { return storedKeys().size() == 6; }, 10000));
    EXPECT_EQ(storedKeys(),
              (QStringList{"nueft_timeout", "nueft_auth_approve_codes", "nueft_auth_reverse_codes",
                           "nueft_adv_approve_codes", "nueft_currency_code", "nueft_client_type"}));
    EXPECT_EQ(stored("nueft_auth_approve_codes"), "00,08,10,11,16");
    // The default client type and currency alone do not make a terminal; merchant, terminal and
    // URL are still missing.
    EXPECT_FALSE(checkNUEFTIntegration(settings()));
    delete &panel;
    // Leaves time for late writes, so that duplicates from the second opening would be counted.
    QTest::qWait(50);
    delete &open();
    QTest::qWait(50);
    EXPECT_EQ(storedKeys().size(), 6);
}

TEST_F(NueftTest, AClientTypeChangeRewritesTheScheme) {
    struct Case {
        const char *to;
        const char *url;
        const char *shown;
    };
    const Case cases[] = {
        {"WS", "wss://pay.example.test/eft", "https://pay.example.test/eft"},
        {"WSS", "https://pay.example.test/eft", "wss://pay.example.test/eft"},
        {"WSS", "http://127.0.0.1:8080", "ws://127.0.0.1:8080"},
        {"WS", "ws://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"WSS", "", "ws://"},
        {"WS", "", "http://"},
        {"WS", "pay.local", "http://"},
        {"WSS", "ws://kept", "ws://kept"},
    };
    NUEFTSettingsWidget &panel = open();
    // One panel serves all cases, so the type carries over: the third and the seventh choose the
    // type already selected, and the URL is rewritten all the same.
    for (const Case &c : cases) {
        panel.field("nueft_url")->setText(QString::fromLatin1(c.url));
        panel.chooseClientType(QString::fromLatin1(c.to));
        EXPECT_EQ(panel.field("nueft_url")->text(), QLatin1String(c.shown)) << c.to << " " << c.url;
        EXPECT_EQ(panel.clientType(), QLatin1String(c.to));
    }
}

TEST_F(NueftTest, AWrongSchemeIsRefusedOnceThenSavedAndTheTerminalCounts) {
    NUEFTSettingsWidget &panel = open();
    ASSERT_TRUE(test::waitFor([this] { return storedKeys().size() == 6; }, 10000));
    panel.field("merchant_id")->setText(QStringLiteral("M-1"));
    panel.field("terminal_id")->setText(QStringLiteral("T-1"));
    panel.field("nueft_url")->setText(QStringLiteral("https://127.0.0.1:9/eft"));
    // The type is WSS by default, so https is refused. The save stores nothing, not even the
    // merchant, but puts the matching wss scheme in the field.
    panel.save();
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Url Error");
    EXPECT_EQ(sink.toasts[0].message, "URL must start with 'ws://' for the selected client type.");
    EXPECT_EQ(panel.field("nueft_url")->text(), "wss://127.0.0.1:9/eft");
    EXPECT_EQ(stored("merchant_id"), "<none>");

    // Passes now, because the first attempt corrected the field.
    panel.save();
    // Two toasts in total: the earlier error is still in the list.
    ASSERT_TRUE(test::waitFor([&] { return !panel.isSaving() && sink.toasts.size() == 2; }, 20000));
    EXPECT_EQ(sink.toasts[1].kind, Toast::Kind::SnackBar);
    EXPECT_EQ(sink.toasts[1].message, "Settings saved successfully.");
    EXPECT_EQ(stored("nueft_url"), "wss://127.0.0.1:9/eft");
    EXPECT_EQ(stored("merchant_id"), "M-1");
    // With merchant, terminal and URL stored, the terminal counts as set up.
    EXPECT_TRUE(checkNUEFTIntegration(settings()));
}

TEST_F(NueftTest, LeavingTheUrlFieldWarnsAndChangesNothing) {
    NUEFTSettingsWidget &panel = open();
    panel.chooseClientType(QStringLiteral("WS"));
    VTextField *url = panel.field("nueft_url");
    url->setText(QStringLiteral("ws://127.0.0.1:9"));
    // The field must hold the focus first, since the check runs when it loses it.
    url->setFocus();
    QCoreApplication::processEvents();
    panel.field("merchant_id")->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Url Warning");
    EXPECT_EQ(sink.toasts[0].message, "URL should start with 'http://' for the selected client type.");
    // Here the text stays as typed; the rewrite is left to Save and to a change of type.
    EXPECT_EQ(url->text(), "ws://127.0.0.1:9");
}

TEST_F(NueftTest, TheDialogIs700WideOrTheWidthLess30AndStaysOnATapBeside) {
    // The width is the smaller of 700 and the window's less 30: 1400 gives 700, 560 gives 530.
    for (const auto &[window, expected] : {std::pair{1400, 700}, std::pair{560, 530}}) {
        auto *host = show(new QWidget, window);
        DialogLayer *layer = openNUEFTSettings(host, *context);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->content()->width(), expected);
        // A point near the layer's corner, beside the content even in the narrow window, where 30
        // pixels are left over in width.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(layer->isFinished());
        // Ends the dialog before the next width opens its own.
        layer->finish(0);
        QTest::qWait(20);
    }
}

} // namespace
