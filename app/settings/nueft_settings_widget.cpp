/*
 * Shows the card-terminal settings as one form and saves them together. The constructor reads the
 * stored values, makes the text fields from kNueftFields and the two choices by hand, then writes
 * missing defaults back. Client type and URL depend on each other: choosing a type rewrites the
 * URL's scheme, leaving the URL field warns about a wrong one, and save() refuses it. Texts live
 * in their fields and the choices in m_clientType and m_currency until saveAll() gathers them and
 * sends them in one bulk call under m_busy.
 */
#include "settings/nueft_settings_widget.h"

#include "blocs/general_setting_bloc.h"
#include "blocs/store_registry.h"
#include "cardterminal/terminal_settings.h"
#include "components/dialog_presenter.h"
#include "components/record_choosers.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "platform/durations.h"
#include "platform/uncaught.h"
#include "settings/settings_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

namespace nueft_settings_detail {

namespace ts = terminal_setting;

// One text row of the form. key names the setting in the store and also ends the field's object
// name, so changing it changes both.
struct NueftField {
    const char *key;
    const char *label;
    const char *hint;
    const char *fallback; // the panel's default; none: no default
};

// The text fields in the form's order.
constexpr NueftField kNueftFields[] = {
    {ts::kUrl, "Endpoint URL", "Enter Url...", nullptr},
    {ts::kMerchantId, "Merchant ID", "Enter Merchant Number...", nullptr},
    {ts::kTerminalId, "Terminal ID", "Enter Terminal Number...", nullptr},
    {ts::kTimeout, "Timeout (in millis)", "Enter Timeout Number...", "60000"},
    {ts::kAuthApproveCodes, "Auth Approve Codes (comma delimited)", "Enter Approve Codes...",
     "00,08,10,11,16"},
    {ts::kAuthReverseCodes, "Auth Reverse Codes (comma delimited)", "Enter Reverse Codes...", "68"},
    {ts::kAdvApproveCodes, "Advise Approve Codes (comma delimited)", "Enter Approve Codes...", "00,25"},
};

constexpr char kDefaultCurrency[] = "ZAR";
constexpr char kDefaultClientType[] = "WSS";

// Gives the scheme without "://", which the callers append. Any type but "WSS" counts as HTTP, so
// the choice "WS" gives "http".
QString schemeFor(const QString &clientType) {
    return clientType == QLatin1String("WSS") ? QStringLiteral("ws") : QStringLiteral("http");
}

} // namespace nueft_settings_detail

namespace nsd = nueft_settings_detail;

QString nueftUrlForClientType(const QString &clientType, const QString &url) {
    if (clientType == QLatin1String("WSS")) {
        if (url.startsWith(QLatin1String("http")))
            return QStringLiteral("ws") + url.mid(4);
        return url;
    }
    if (url.startsWith(QLatin1String("ws")))
        return QStringLiteral("http") + url.mid(2);
    return url;
}

// True exactly when nueftUrlForClientType() would change the URL, so the check passes after one
// rewrite. An empty URL, or one that starts with neither scheme, is no mismatch.
bool nueftUrlMismatch(const QString &clientType, const QString &url) {
    return clientType == QLatin1String("WSS") ? url.startsWith(QLatin1String("http"))
                                              : url.startsWith(QLatin1String("ws"));
}

NUEFTSettingsWidget::NUEFTSettingsWidget(const ScreenContext &context, std::function<void()> onClose,
                                         QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_busy(this, context.toasts, [this](bool busy) {
        m_saveButton->setVisible(!busy);
        m_saveBusy->setVisible(busy);
    }) {
    setObjectName(QStringLiteral("NUEFTSettingsWidget"));
    GeneralSettingBloc &settings = m_context.registry.get<GeneralSettingBloc>();
    // Captures the local settings by reference, so it must not be kept beyond the constructor.
    const auto stored = [&](const char *key) { return firstSettingValue(settings, key); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new VBackIcon(std::move(onClose), this);
    close->setObjectName(QStringLiteral("nueftClose"));
    close->setIconName(icons::close);
    top->addWidget(close);
    column->addLayout(top);
    auto *icon = new QLabel(this);
    icon->setPixmap(iconPixmap(QStringLiteral("nueftTerminal"), ThemeService::current().primary, 32,
                               devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = settingsLabel(QStringLiteral("nuEFT Settings"), 20, QFont::DemiBold, this);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *line =
        settingsLabel(QStringLiteral("Configure your Merrow PAX payment device to accept card payments"), 13,
                      QFont::Normal, this);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addWidget(settingsLabel(QStringLiteral("CONTACT SUPPORT FOR CONFIGURATION INFORMATION"), 11,
                                    QFont::DemiBold, this,
                                    ThemeService::current().mutedText),
                      0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget(scroll);
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    const auto addRow = [&](const QString &label, QWidget *control) {
        rows->addWidget(settingsLabel(label, 13, QFont::Medium, form));
        rows->addWidget(control);
        rows->addSpacing(6);
    };

    const std::optional<QString> clientType = stored(nsd::ts::kClientType);
    m_clientType =
        clientType && !clientType->isNull() ? *clientType : QString::fromLatin1(nsd::kDefaultClientType);
    // chooseClientType() writes to m_url, which is still null at this point, so the dropdown may
    // call back only after the loop below has set it.
    m_clientTypeChoice = new VDropdownPlain(
        m_clientType,
        {{QStringLiteral("WS"), QStringLiteral("HttpServer")},
         {QStringLiteral("WSS"), QStringLiteral("WebSocketServer")}},
        [this](const QString &value) { chooseClientType(value); }, form);
    m_clientTypeChoice->setObjectName(QStringLiteral("nueftClientType"));
    addRow(QStringLiteral("Select Client Type"), m_clientTypeChoice);

    for (const nsd::NueftField &entry : nsd::kNueftFields) {
        auto *field = new VTextField(form);
        field->setObjectName(QStringLiteral("nueft_") + QLatin1String(entry.key));
        field->setPlaceholderText(QString::fromLatin1(entry.hint));
        const std::optional<QString> value = stored(entry.key);
        // The fallback stands in for a missing or null value; without a fallback the field then
        // starts empty. Showing a default does not store it; the end of the constructor does that.
        field->setText(value && !value->isNull()
                           ? *value
                           : (entry.fallback ? QString::fromLatin1(entry.fallback) : QString()));
        addRow(QString::fromLatin1(entry.label), field);
        m_fields.emplace_back(QString::fromLatin1(entry.key), field);
        // Compared as text, since == on two char pointers would compare addresses. The event
        // filter, chooseClientType() and save() all work on m_url.
        if (QLatin1String(entry.key) == QLatin1String(nsd::ts::kUrl))
            m_url = field;
    }

    const std::optional<QString> currency = stored(nsd::ts::kCurrencyCode);
    m_currency = currency && !currency->isNull() ? *currency : QString::fromLatin1(nsd::kDefaultCurrency);
    m_currencyChoice = new VDropdownPlain(
        m_currency,
        {{QStringLiteral("ZAR"), QStringLiteral("ZAR")},
         {QStringLiteral("NAM"), QStringLiteral("NAM")},
         {QStringLiteral("BWP"), QStringLiteral("BWP")}},
        [this](const QString &value) { chooseCurrency(value); }, form);
    m_currencyChoice->setObjectName(QStringLiteral("nueftCurrency"));
    addRow(QStringLiteral("Currency Code"), m_currencyChoice);
    rows->addStretch(1);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);

    auto *saveRow = new QHBoxLayout;
    auto *saveButton = new VButtonPrimaryLarge(
        QStringLiteral("Save"), [this] { save(); }, this);
    saveButton->setObjectName(QStringLiteral("nueftSave"));
    m_saveButton = saveButton;
    saveRow->addWidget(saveButton, 1);
    m_saveBusy = newBusyIndicator(this);
    saveRow->addWidget(m_saveBusy, 0, Qt::AlignHCenter);
    column->addLayout(saveRow);

    // Lets the panel see the field lose the focus without a subclass of VTextField. m_url is set
    // by now, because kNueftFields has an entry for kUrl.
    m_url->installEventFilter(this);

    // The six settings with a default are written when missing or empty, in this order, unawaited.
    const std::pair<const char *, const char *> defaults[] = {{nsd::ts::kTimeout, "60000"},
                                                              {nsd::ts::kAuthApproveCodes, "00,08,10,11,16"},
                                                              {nsd::ts::kAuthReverseCodes, "68"},
                                                              {nsd::ts::kAdvApproveCodes, "00,25"},
                                                              {nsd::ts::kCurrencyCode, nsd::kDefaultCurrency},
                                                              {nsd::ts::kClientType, "WSS"}};
    // The values repeat the fallbacks of kNueftFields and kDefaultClientType. A change in one
    // place needs the same change in the other, or the form shows one default while the store gets
    // another.
    for (const auto &[key, fallback] : defaults) {
        const std::optional<QString> value = stored(key);
        if (!value || value->isEmpty())
            fireAndForget(
                settings.upsertGeneralSetting(QString::fromLatin1(key), QString::fromLatin1(fallback)));
    }
}

VTextField *NUEFTSettingsWidget::field(const QString &key) const {
    for (const auto &[fieldKey, field] : m_fields)
        if (fieldKey == key)
            return field;
    return nullptr;
}

// Warns when the URL field loses the focus with a scheme of the other family, but leaves the text
// alone; save() and chooseClientType() do the correcting. The surrounding spaces are cut for this
// check and stay in the field.
bool NUEFTSettingsWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_url && event->type() == QEvent::FocusOut) {
        const QString url = m_url->text().trimmed();
        if (nueftUrlMismatch(m_clientType, url))
            VToastError::showToast(m_context.toasts,
                                   QStringLiteral("URL should start with '") + nsd::schemeFor(m_clientType) +
                                       QStringLiteral("://' for the selected client type."),
                                   QStringLiteral("Url Warning"));
    }
    // The base class returns false, so the event goes on and the field's own focus handling still
    // runs.
    return QWidget::eventFilter(watched, event);
}

void NUEFTSettingsWidget::chooseClientType(const QString &value) {
    m_clientType = value;
    const QString url = m_url->text();
    const QString prefix = nsd::schemeFor(value) + QStringLiteral("://");
    if (url.isEmpty() || (!url.startsWith(QLatin1String("http")) && !url.startsWith(QLatin1String("ws"))))
        m_url->setText(prefix);
    else
        m_url->setText(nueftUrlForClientType(value, url));
}

void NUEFTSettingsWidget::chooseCurrency(const QString &value) {
    m_currency = value;
}

void NUEFTSettingsWidget::save() {
    if (m_busy.isBusy())
        return;
    const QString url = m_url->text();
    if (nueftUrlMismatch(m_clientType, url)) {
        VToastError::showToast(m_context.toasts,
                               QStringLiteral("URL must start with '") + nsd::schemeFor(m_clientType) +
                                   QStringLiteral("://' for the selected client type."),
                               QStringLiteral("Url Error"));
        m_url->setText(nueftUrlForClientType(m_clientType, url));
        m_url->setFocus();
        return;
    }
    fireAndForget(saveAll());
}

// Reads the fields and choices before the first suspension, so typing during the request does not
// alter what is sent. The panel stays open after a success.
QCoro::Task<> NUEFTSettingsWidget::saveAll() {
    const QPointer<NUEFTSettingsWidget> self = this;
    SettingValues values;
    // The keys asked for below all have a row in kNueftFields, so field() finds them; a new key
    // without a row would give null here.
    const auto text = [this](const char *key) { return field(QString::fromLatin1(key))->text(); };
    values << std::pair{QString::fromLatin1(nsd::ts::kMerchantId), text(nsd::ts::kMerchantId)}
           << std::pair{QString::fromLatin1(nsd::ts::kTerminalId), text(nsd::ts::kTerminalId)}
           << std::pair{QString::fromLatin1(nsd::ts::kUrl), text(nsd::ts::kUrl)}
           << std::pair{QString::fromLatin1(nsd::ts::kTimeout), text(nsd::ts::kTimeout)}
           << std::pair{QString::fromLatin1(nsd::ts::kAuthApproveCodes), text(nsd::ts::kAuthApproveCodes)}
           << std::pair{QString::fromLatin1(nsd::ts::kAuthReverseCodes), text(nsd::ts::kAuthReverseCodes)}
           << std::pair{QString::fromLatin1(nsd::ts::kAdvApproveCodes), text(nsd::ts::kAdvApproveCodes)}
           << std::pair{QString::fromLatin1(nsd::ts::kCurrencyCode), m_currency}
           << std::pair{QString::fromLatin1(nsd::ts::kClientType), m_clientType};
    GeneralSettingBloc *settings = &m_context.registry.get<GeneralSettingBloc>();
    ToastPresenter *toasts = &m_context.toasts;
    // The request holds the store's address and its own copy of the values, and no pointer to the
    // panel, which may be closed while it runs.
    BusyAction::Request request = [settings, values]() -> QCoro::Task<> {
        co_await settings->upsertGeneralSettingsBulk(values);
    };
    const bool done = co_await m_busy.run(std::move(request));
    // The confirmation is dropped when the save failed or the panel has gone meanwhile.
    if (done && self)
        toasts->showSnackBar(QStringLiteral("Settings saved successfully."), durations().toastMs);
}

// The height leaves 30 pixels of the window free and stops at 760: a window 768 high gives 738,
// one 900 high gives 760.
DialogLayer *openNUEFTSettings(QWidget *host, const ScreenContext &context) {
    const int height = std::min(host->window()->height() - 30, 760);
    return presentSettingsDialog(
        host,
        [&context](std::function<void()> close) {
            // context is captured by reference, so this must run before openNUEFTSettings()
            // returns; the panel keeps its own copy.
            return new NUEFTSettingsWidget(context, std::move(close));
        },
        height);
}

} // namespace vantro
