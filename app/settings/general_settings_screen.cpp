/*
 * Builds the till's general settings: check boxes, two typed values with their own Save, and
 * buttons that open further editors. A tapped box goes into a queue that runToggles() works
 * through one store change at a time, and refreshFlags() draws the boxes from the store, never
 * from the tap. A typed value stays in its TypedSetting until saveTyped() checks and stores it.
 * Both ways end in tellIfUnsaved(), which tells the user when a change is held only on this till.
 * Store calls may outlast the screen, so its members are touched after a wait only once a QPointer
 * has shown it still exists.
 */
#include "settings/general_settings_screen.h"

#include "blocs/general_setting_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "settings/manage_lines_screen.h"
#include "settings/nueft_settings_widget.h"
#include "settings/settings_parts.h"
#include "settings/tender_type_selection_widget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

namespace general_settings_detail {

namespace gk = general_setting_keys;

// One store call of a tap; a failure (a new key with nobody signed in, say) is logged and the
// tap's next call still runs.
QCoro::Task<> settingCall(GeneralSettingBloc &settings, QString key, bool on) {
    try {
        // A flag that is on is a record holding "1"; switching it off removes the record rather
        // than storing another value.
        const QString value = QStringLiteral("1");
        if (on)
            co_await settings.upsertGeneralSetting(key, value);
        else
            co_await settings.removeGeneralSetting(key);
    } catch (...) {
        debugLog(QStringLiteral("Error changing general setting ") + key + QStringLiteral(": ") +
                 errorText(std::current_exception()));
    }
}

// The first match in the box's order wins. A key that is not stored and a record without a value
// both give an empty text.
QString firstStoredValue(GeneralSettingBloc &settings, const char *key) {
    for (const auto &record : settings.generalSettingBox().values())
        if (record && record->setting == QLatin1String(key))
            return record->value.value_or(QString());
    return QString();
}

} // namespace general_settings_detail

namespace gsd = general_settings_detail;

// Whether to switch on or off is read from the store when the call runs, not when the box was
// tapped. Two queued taps on one box therefore switch it on and then off again. The key is taken
// by value because it must last through the waits.
QCoro::Task<> toggleGeneralSettingFlag(GeneralSettingBloc &settings, QString key) {
    namespace gk = general_setting_keys;
    const bool on = settings.isSettingEnabled(key);
    if (key == QLatin1String(gk::kAutoPrintReceipts)) {
        // The number of receipts belongs to automatic printing and is removed with it. Switching
        // printing on stores no number, so the count starts out unset.
        if (on) {
            co_await gsd::settingCall(settings, key, false);
            const QString receipts = QString::fromLatin1(gk::kNumberOfReceipts);
            co_await gsd::settingCall(settings, receipts, false);
        } else {
            co_await gsd::settingCall(settings, key, true);
        }
        co_return;
    }
    const bool minutes = key == QLatin1String(gk::kSignOutAfter5Min);
    // The two sign-out delays exclude each other. With 5 seconds on, a tap on 5 minutes first
    // removes the 5 seconds and then stores the 5 minutes, so the two are not stored together on
    // the way. Switching one off leaves the other alone.
    if (!on && (minutes || key == QLatin1String(gk::kSignOutAfter5Sec))) {
        const QString other = QString::fromLatin1(minutes ? gk::kSignOutAfter5Sec : gk::kSignOutAfter5Min);
        co_await gsd::settingCall(settings, other, false);
    }
    co_await gsd::settingCall(settings, key, !on);
}

// The list's order is the order of the boxes on the screen. The entry for kAutoPrintReceipts must
// stay: the constructor builds the number row when it meets that key, and later code uses the row
// and its field without a null test.
const std::vector<GeneralSettingsScreen::Flag> &GeneralSettingsScreen::flags() {
    namespace gk = general_setting_keys;
    static const std::vector<Flag> list{
        {gk::kAutoPrintReceipts, "Automatically Print Receipts"},
        {gk::kAutoOpenCashDrawer, "Automatically Open Cash Drawer"},
        {gk::kBlindCashup, "Blind Cash Up"},
        {gk::kBlindStocktake, "Blind Stock Take"},
        {gk::kAccountBalanceOnInvoices, "Show Account Balance on Tax Invoices"},
        {gk::kSignOutAfter5Min, "Sign Out After 5 Minutes On Payment Complete"},
        {gk::kSignOutAfter5Sec, "Sign Out After 5 Seconds On Payment Complete"},
    };
    return list;
}

// The controls are built first, then the typed fields are filled, and the store's signal is
// connected last, because refreshFlags() reaches for the boxes, the number row and the unsaved
// note.
GeneralSettingsScreen::GeneralSettingsScreen(const ScreenContext &context,
                                             std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    namespace gk = general_setting_keys;
    setObjectName(QStringLiteral("GeneralSettingsScreen"));
    GeneralSettingBloc &settings = m_context.registry.get<GeneralSettingBloc>();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(new SettingsSectionHeader(QStringLiteral("general"), QStringLiteral("General Settings"),
                                                std::move(onToggleSidebar), this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("generalScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    auto *card = new SettingsCard(body);
    card->setObjectName(QStringLiteral("generalCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    const QColor grey = ThemeService::current().mutedText;

    column->addWidget(settingsLabel(QStringLiteral("Till Settings"), 16, QFont::DemiBold, card));
    for (const Flag &flag : flags()) {
        const QString key = QString::fromLatin1(flag.key);
        // It is listened to through clicked, which setChecked() does not emit, so refreshFlags()
        // can set the boxes without queuing a toggle.
        auto *box = new QCheckBox(QString::fromLatin1(flag.caption), card);
        box->setObjectName(QStringLiteral("general_") + key);
        // The stored state decides: the box shows it again at once and the tap is queued.
        connect(box, &QCheckBox::clicked, this, [this, key] { tapFlag(key); });
        m_flagBoxes.emplace_back(key, box);
        column->addWidget(box);
        if (key == QLatin1String(gk::kAutoPrintReceipts)) {
            // The key comes before buildTypedRow(), which picks the object names by it; the same
            // holds for the prefix below.
            m_number.key = gk::kNumberOfReceipts;
            m_numberField = new VTextFieldNumber(card);
            // A count of copies: the receipt rounds a fraction to the nearest whole copy.
            m_numberField->setNumberKind(NumberKind::Count);
            buildTypedRow(m_number, m_numberField, QStringLiteral("Enter number..."), card);
            auto *caption =
                settingsLabel(QStringLiteral("Number of Receipts"), 13, QFont::Medium, m_number.row);
            // The cast holds because buildTypedRow() gives the row a QHBoxLayout. Position 0 puts
            // the caption ahead of the field.
            static_cast<QBoxLayout *>(m_number.row->layout())->insertWidget(0, caption);
            column->addWidget(m_number.row);
        }
    }
    column->addSpacing(6);
    column->addWidget(settingsLabel(QStringLiteral("Document Number Prefix"), 13, QFont::Medium, card));
    m_prefix.key = gk::kDocNoPrefix;
    buildTypedRow(m_prefix, new VTextField(card), QStringLiteral("Enter prefix..."), card);
    column->addWidget(m_prefix.row);

    column->addSpacing(6);
    column->addWidget(settingsDivider(card));
    column->addWidget(settingsLabel(QStringLiteral("Receipt Lines"), 16, QFont::DemiBold, card));
    auto *linesNote = settingsLabel(
        QStringLiteral("Customize receipt printouts to include additional details, such as banking details."),
        13, QFont::Normal, card, grey);
    linesNote->setWordWrap(true);
    column->addWidget(linesNote);
    // The direction is only a start; applyWidth() turns it with the window's width.
    m_lineButtons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_lineButtons->setSpacing(10);
    auto *top = new VSecondaryButton(
        QStringLiteral("Manage Top Lines"), [this] { showTopLineModal(); }, card);
    top->setObjectName(QStringLiteral("generalTopLines"));
    auto *bottom = new VSecondaryButton(
        QStringLiteral("Manage Bottom Lines"), [this] { showBottomLineModal(); }, card);
    bottom->setObjectName(QStringLiteral("generalBottomLines"));
    m_lineButtons->addWidget(top);
    m_lineButtons->addWidget(bottom);
    m_lineButtons->addStretch(1);
    column->addLayout(m_lineButtons);

    column->addSpacing(6);
    column->addWidget(settingsDivider(card));
    m_paymentMethods = new TenderTypeSelectionWidget(m_context, card);
    column->addWidget(m_paymentMethods);

    column->addSpacing(6);
    column->addWidget(settingsDivider(card));
    column->addWidget(settingsLabel(QStringLiteral("nuEFT Settings"), 16, QFont::DemiBold, card));
    auto *nueftNote =
        settingsLabel(QStringLiteral("Connect to and manage the settings for an Merrow PAX payment device."),
                      13, QFont::Normal, card, grey);
    nueftNote->setWordWrap(true);
    column->addWidget(nueftNote);
    auto *manage = new VSecondaryButton(
        QStringLiteral("Manage Settings"), [this] { showNUEFTSettings(); }, card);
    manage->setObjectName(QStringLiteral("generalManageNueft"));
    column->addWidget(manage, 0, Qt::AlignLeft);
    // Last in the card: coming and going, the note moves none of the controls (the toast that
    // comes with it is what the eye meets).
    m_unsavedNote = settingsLabel(QString::fromLatin1(kUnsavedNote), 13, QFont::Medium, card,
                                  ThemeService::current().errorText);
    m_unsavedNote->setObjectName(QStringLiteral("generalUnsaved"));
    m_unsavedNote->setWordWrap(true);
    column->addWidget(m_unsavedNote);

    bodyColumn->addWidget(card);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // Filled once, when the screen opens; listened to after, so filling them is no edit.
    for (TypedSetting *setting : {&m_number, &m_prefix}) {
        setting->typed = gsd::firstStoredValue(settings, setting->key);
        setting->field->setText(setting->typed);
        // textEdited reports the user's edits only, so a text set by code does not reach typed.
        // The setting is a member of the screen, and the connection ends with the screen.
        connect(setting->field, &QLineEdit::textEdited, this,
                [setting](const QString &text) { setting->typed = text; });
        connect(setting->field, &QLineEdit::textChanged, this, [this, setting] {
            // Only a successful save clears this. Typing "4" over "3" and then "3" again still
            // leaves Save showing.
            setting->changed = true;
            // A number the rule refuses is marked as it is typed, and stays marked when the field
            // is left. (Read here, after the field's own clearing of an old mark on every change,
            // which comes after the typed change is told.)
            if (setting->field->numberKind() && setting->field->isModified())
                setting->field->readNumber();
            showTypedState(*setting);
        });
        showTypedState(*setting);
    }
    connect(&settings, &GeneralSettingBloc::changed, this, [this] { refreshFlags(); });
    // The connection above reports later changes only, so the present state is drawn once here.
    refreshFlags();
    applyWidth();
}

// The Save button keeps a reference to the setting, so the setting must live as long as the row
// does; both callers pass a member of the screen.
void GeneralSettingsScreen::buildTypedRow(TypedSetting &setting, VTextFieldBase *field, const QString &hint,
                                          QWidget *parent) {
    // Any key but the prefix gets the receipts' name, so a third typed setting would need a name
    // of its own here.
    const QString name = setting.key == QLatin1String(general_setting_keys::kDocNoPrefix)
                             ? QStringLiteral("generalDocPrefix")
                             : QStringLiteral("generalNumberOfReceipts");
    setting.field = field;
    setting.row = new QWidget(parent);
    auto *row = new QHBoxLayout(setting.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setFixedWidth(150);
    row->addWidget(field);
    setting.save = new VSecondaryButton(
        QStringLiteral("Save"), [this, &setting] { saveTyped(setting); }, setting.row);
    setting.save->setObjectName(name + QStringLiteral("Save"));
    row->addWidget(setting.save);
    setting.busy = newBusyIndicator(setting.row);
    row->addWidget(setting.busy);
    row->addStretch(1);
}

// The cast relies on the constructor giving m_prefix a VTextField; the two must change together.
VTextField *GeneralSettingsScreen::docPrefixField() const {
    return static_cast<VTextField *>(m_prefix.field);
}

// Returns null for a key that has no box, which includes the keys of the two typed settings.
QCheckBox *GeneralSettingsScreen::flagBox(const QString &key) const {
    for (const auto &[each, box] : m_flagBoxes)
        if (each == key)
            return box;
    return nullptr;
}

void GeneralSettingsScreen::refreshFlags() {
    const GeneralSettingBloc &settings = m_context.registry.get<GeneralSettingBloc>();
    for (const auto &[key, box] : m_flagBoxes)
        box->setChecked(settings.isSettingEnabled(key));
    // Hiding the row does not touch the text typed in it.
    m_number.row->setVisible(
        settings.isSettingEnabled(QString::fromLatin1(general_setting_keys::kAutoPrintReceipts)));
    m_unsavedNote->setVisible(settings.hasUnsavedSettings());
}

bool GeneralSettingsScreen::showsUnsavedNote() const {
    // isHidden() gives the note's own state; isVisible() would also be false whenever the screen
    // around it is not shown.
    return !m_unsavedNote->isHidden();
}

// The flags are drawn again even when nothing is unsaved; only the toast depends on it.
void GeneralSettingsScreen::tellIfUnsaved(bool unsaved) {
    refreshFlags();
    if (!unsaved)
        return;
    VToastError::showToast(
        m_context.toasts,
        QStringLiteral("The change is kept on this till and sent when the back end can be reached again."),
        QStringLiteral("Not yet saved at the back end"));
}

// The click has already flipped the box, so it is first set back to the stored state. The tap is
// then queued, and a runner starts only if none is at work; a running one picks the tap up in its
// loop.
void GeneralSettingsScreen::tapFlag(const QString &key) {
    refreshFlags();
    m_taps.push_back(key);
    if (!m_toggling)
        fireAndForget(runToggles(this));
}

// Works on a guarded pointer instead of this, as each wait may outlast the screen. If the screen
// closes during a toggle, that toggle still finishes, but the taps behind it go with the screen's
// queue.
QCoro::Task<> GeneralSettingsScreen::runToggles(QPointer<GeneralSettingsScreen> self) {
    // Taken before the first wait; the loop then reaches the store without going through the
    // screen.
    GeneralSettingBloc &settings = self->m_context.registry.get<GeneralSettingBloc>();
    self->m_toggling = true;
    bool unsaved = false;
    while (self && !self->m_taps.empty()) {
        const QString key = self->m_taps.front();
        self->m_taps.pop_front();
        co_await toggleGeneralSettingFlag(settings, key);
        // Gathered over the whole queue, so three quick taps of which one stays unsaved bring one
        // toast at the end, not one for each tap.
        unsaved = unsaved || settings.isUnsaved(key);
    }
    if (self) {
        self->m_toggling = false;
        self->tellIfUnsaved(unsaved);
    }
}

void GeneralSettingsScreen::saveTyped(TypedSetting &setting) {
    if (setting.saving)
        return;
    QString value = setting.typed;
    // A field without a number kind skips this block, and its text is stored exactly as typed.
    if (const std::optional<NumberKind> kind = setting.field->numberKind()) {
        // A number is stored only when the rule takes it, in its plain form ("2.6", "3"); a text it
        // refuses stores nothing, so the stored value stays, and the field keeps the rule's message.
        const TypedNumber number = readNumber(setting.typed, *kind);
        // An empty number is allowed and stores an empty text; it is not treated as a refusal.
        if (number.state == TypedNumber::State::Empty) {
            value = QString();
        } else if (!number.fine()) {
            setting.field->markRefused(number.message, &m_context.toasts);
            return;
        } else {
            // The shortest form that reads back as the same number drops trailing zeros: 2.60
            // becomes "2.6" and 3.0 becomes "3".
            value = QString::number(number.value, 'f', QLocale::FloatingPointShortest);
        }
    }
    // Set before the store call starts, so a second save of this setting returns at the top until
    // the first has ended.
    setting.saving = true;
    showTypedState(setting);
    const QString key = QString::fromLatin1(setting.key);
    // The lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine's frame. Captures would belong to the temporary lambda, which is gone once this
    // statement ends, while the coroutine may still be waiting.
    fireAndForget([](QPointer<GeneralSettingsScreen> self, TypedSetting *setting, QString key,
                     QString value) -> QCoro::Task<> {
        GeneralSettingBloc &settings = self->m_context.registry.get<GeneralSettingBloc>();
        bool saved = true;
        try {
            co_await settings.upsertGeneralSetting(key, value);
        } catch (...) {
            saved = false;
            debugLog(QStringLiteral("Error saving general setting ") + key + QStringLiteral(": ") +
                     errorText(std::current_exception()));
        }
        // The setting points into the screen, so this test has to come before any use of it.
        if (!self)
            co_return;
        setting->saving = false;
        // After a failure the mark stays, and Save comes back for another try with the text still
        // in the field.
        if (saved)
            setting->changed = false;
        self->showTypedState(*setting);
        // A save without an error may still be waiting for the back end, so that is asked
        // separately.
        if (saved)
            self->tellIfUnsaved(settings.isUnsaved(key));
    }(this, &setting, key, value));
}

// One of three states: the busy sign while saving, Save when there is an edit to store, and
// neither when the field is unchanged.
void GeneralSettingsScreen::showTypedState(TypedSetting &setting) {
    setting.save->setVisible(setting.changed && !setting.saving);
    setting.busy->setVisible(setting.saving);
}

DialogLayer *GeneralSettingsScreen::showTopLineModal() {
    return openManageLines(this, m_context, QStringLiteral("Top"));
}

DialogLayer *GeneralSettingsScreen::showBottomLineModal() {
    return openManageLines(this, m_context, QStringLiteral("Bottom"));
}

DialogLayer *GeneralSettingsScreen::showNUEFTSettings() {
    return openNUEFTSettings(this, m_context);
}

bool GeneralSettingsScreen::lineButtonsInRow() const {
    return m_lineButtons->direction() == QBoxLayout::LeftToRight;
}

// Measures the whole window, not this screen, which may be only a part of it. A width exactly at
// the limit still gives a row.
void GeneralSettingsScreen::applyWidth() {
    const QWidget *top = window();
    const bool row = (top ? top->width() : width()) >= kLineButtonsRowWidth;
    m_lineButtons->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void GeneralSettingsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// Measured again because the screen may have been put into its window only after construction,
// when window() could still be the screen itself.
void GeneralSettingsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
}

} // namespace vantro
