// The card-terminal settings panel: the nine settings the card-terminal client reads, edited as
// texts. Opening it writes the six settings that have a default when they are missing or empty;
// Save writes all nine as typed, unless the URL's scheme does not fit the chosen client type ("ws"
// for the WebSocket server, "http" for the HTTP server), which it rewrites and refuses once.
#pragma once

#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>

namespace vantro {

class DialogLayer;
class VDropdownPlain;
class VTextField;

// The URL with its scheme turned to the client type's family: a leading "http" becomes "ws" for
// "WSS", a leading "ws" becomes "http" for any other type; anything else is kept.
QString nueftUrlForClientType(const QString &clientType, const QString &url);
// Whether the URL's scheme belongs to the other family than the client type's.
bool nueftUrlMismatch(const QString &clientType, const QString &url);

class NUEFTSettingsWidget : public QWidget {
    Q_OBJECT
public:
    // onClose: the close icon (nothing is saved).
    NUEFTSettingsWidget(const ScreenContext &context, std::function<void()> onClose,
                        QWidget *parent = nullptr);

    // The text field of a setting key ("merchant_id", "nueft_url", ...); none for the two choices.
    VTextField *field(const QString &key) const;
    QString clientType() const { return m_clientType; }
    QString currencyCode() const { return m_currency; }
    bool isSaving() const { return m_busy.isBusy(); }

    void chooseClientType(const QString &value);
    void chooseCurrency(const QString &value);
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> saveAll();

    ScreenContext m_context;
    std::vector<std::pair<QString, VTextField *>> m_fields;
    VTextField *m_url = nullptr;
    VDropdownPlain *m_clientTypeChoice = nullptr;
    VDropdownPlain *m_currencyChoice = nullptr;
    QString m_clientType;
    QString m_currency;
    QWidget *m_saveButton = nullptr;
    QWidget *m_saveBusy = nullptr;
    BusyAction m_busy;
};

// Shows the panel as a dialog over the host's window: it slides up, 700 wide (or the window's
// width less 30 when that is narrower), takes the focus and is not closed by a tap beside it.
DialogLayer *openNUEFTSettings(QWidget *host, const ScreenContext &context);

} // namespace vantro
