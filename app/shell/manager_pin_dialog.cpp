#include "shell/manager_pin_dialog.h"

#include "components/dialog_presenter.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/manager_pins.h"
#include "shell/permissions.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/tab_navigator.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace manager_pin_dialog_detail {

const QString kInvalidTitle = QStringLiteral("Invalid Manager PIN");
const QString kInvalidMessage =
    QStringLiteral("The PIN entered does not belong to a user with manager permissions.");

// The page the dialog covers: the window of the screen that asked.
QWidget *dialogHost(ScreenContext &context) {
    QWidget *page = context.tab ? static_cast<QWidget *>(context.tab) : context.router.top();
    return page ? page->window() : nullptr;
}

// The PIN entry. It closes itself through its layer: 1 when a manager's PIN was accepted, 0 for
// "Cancel" or a tap beside it. A check still running when the layer closes is dropped.
class ManagerPinCard : public QFrame {
public:
    explicit ManagerPinCard(ScreenContext &context)
        : m_context(context) {
        setObjectName(QStringLiteral("managerPinDialog"));
        setFixedWidth(380);
        const Theme &theme = ThemeService::current();
        QPalette colours = palette();
        colours.setColor(QPalette::Window,
                         theme.primaryContainer.isValid() ? theme.primaryContainer : theme.primary);
        setPalette(colours);
        setAutoFillBackground(true);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(10);
        auto *title = new QLabel(QStringLiteral("Manager PIN"), this);
        title->setObjectName(QStringLiteral("managerPinTitle"));
        QFont font = title->font();
        font.setWeight(QFont::Medium);
        font = scaledFont(font, 1.3);
        title->setFont(font);
        layout->addWidget(title);
        auto *text = new QLabel(QStringLiteral("Manager PIN is required to authorise the action."), this);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addSpacing(15);

        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        m_pin = new VTextField(this);
        m_pin->setObjectName(QStringLiteral("managerPinField"));
        m_pin->setFixedHeight(40);
        m_pin->setObscure(true);
        m_pin->setPlaceholderText(QStringLiteral("Enter PIN..."));
        m_pin->setKeyboard(VTextField::Keyboard::Text);
        row->addWidget(m_pin, 1);
        auto *clear = new VButtonIcon(
            icons::close, [this] { m_pin->clear(); }, this);
        clear->setObjectName(QStringLiteral("managerPinClearButton"));
        clear->setBackgroundColor(Qt::transparent);
        row->addWidget(clear);
        layout->addLayout(row);

        m_actions = new QStackedWidget(this);
        auto *buttons = new QWidget(m_actions);
        auto *buttonRow = new QHBoxLayout(buttons);
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addStretch(1);
        auto *cancel = new VSecondaryButton(
            QStringLiteral("Cancel"),
            [this] {
                m_pin->clear();
                close(0);
            },
            buttons);
        cancel->setObjectName(QStringLiteral("managerPinCancelButton"));
        auto *authoriseButton = new VPrimaryButton(
            QStringLiteral("Authorise"), [this] { fireAndForget(authorise()); }, buttons);
        authoriseButton->setObjectName(QStringLiteral("managerPinAuthoriseButton"));
        buttonRow->addWidget(cancel);
        buttonRow->addWidget(authoriseButton);
        auto *busyPage = new QWidget(m_actions);
        busyPage->setObjectName(QStringLiteral("managerPinBusyIndicator"));
        auto *busyRow = new QHBoxLayout(busyPage);
        busyRow->setContentsMargins(0, 0, 0, 0);
        busyRow->addWidget(new VBusyIndicator(40, VBusyIndicator::Tone::Primary, busyPage), 0,
                           Qt::AlignCenter);
        m_actions->addWidget(buttons);
        m_actions->addWidget(busyPage);
        m_actions->setFixedHeight(40);
        layout->addWidget(m_actions);
    }

    // The layer is the card's parent from then on; a press on it beside the card closes with no.
    void attach(DialogLayer *layer) {
        m_layer = layer;
        layer->installEventFilter(this);
        // The field takes the focus once the dialog has been drawn.
        QTimer::singleShot(0, m_pin, [pin = QPointer<VTextField>(m_pin)] {
            if (pin)
                pin->setFocus(Qt::OtherFocusReason);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_layer && event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            if (!geometry().contains(at)) {
                close(0);
                return true;
            }
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    bool closed() const { return !m_layer || m_layer->isFinished(); }

    void close(int result) {
        if (!closed())
            m_layer->finish(result);
    }

    void setChecking(bool checking) {
        m_checking = checking;
        m_actions->setCurrentIndex(checking ? 1 : 0);
    }

    void refuse(const QString &message, const QString &title) {
        VToastError::showToast(m_context.toasts, message, title);
        setChecking(false);
    }

    // The back end's list first (fetched again once when it does not hold the PIN), then the local
    // records. While the back end answers, both must accept the PIN; when it cannot be reached, the
    // local records decide.
    QCoro::Task<> authorise() {
        if (m_checking || closed())
            co_return;
        setChecking(true);
        QPointer<ManagerPinCard> self(this);
        StoreRegistry &registry = m_context.registry;
        const QString pin = m_pin->text().trimmed();
        try {
            const bool listed = co_await validateManagerPINAPI(registry, pin);
            if (!self || closed())
                co_return;
            if (!listed) {
                RetrievalUtility retrieval;
                const SyncContext sync(registry, this);
                co_await retrieval.fetchUpsertManagerActions(sync);
                if (!self || closed())
                    co_return;
                const bool listedNow = co_await validateManagerPINAPI(registry, pin);
                if (!self || closed())
                    co_return;
                if (!listedNow) {
                    refuse(kInvalidMessage, kInvalidTitle);
                    co_return;
                }
            }
        } catch (...) {
            if (!self || closed())
                co_return;
            debugLog(QStringLiteral("Error: ") + errorText(std::current_exception()));
        }
        if (pin.isEmpty()) {
            refuse(QStringLiteral("Please enter a manager PIN to continue."), QStringLiteral("PIN Required"));
            co_return;
        }
        if (!hasUsersWithManagerPermission(registry)) {
            refuse(QStringLiteral("No users with manager permissions are configured in the system."),
                   QStringLiteral("No Manager Users Available"));
            co_return;
        }
        const bool accepted = co_await validateManagerPIN(registry, pin);
        if (!self || closed())
            co_return;
        if (accepted) {
            m_pin->clear();
            close(1);
        } else {
            refuse(kInvalidMessage, kInvalidTitle);
        }
    }

    ScreenContext &m_context;
    QPointer<DialogLayer> m_layer;
    VTextField *m_pin;
    QStackedWidget *m_actions;
    bool m_checking = false;
};

} // namespace manager_pin_dialog_detail

QCoro::Task<bool> showManagerPINDialog(ScreenContext &context) {
    if (!checkPermission(context.registry, QLatin1String(kRequireManagerPin)))
        co_return true;
    QWidget *host = manager_pin_dialog_detail::dialogHost(context);
    if (!host) {
        debugLog(QStringLiteral("showManagerPINDialog: no screen to show the dialog over"));
        co_return false;
    }
    auto *card = new manager_pin_dialog_detail::ManagerPinCard(context);
    DialogLayer *layer = DialogLayer::present(host, card);
    card->attach(layer);
    const int result = co_await DialogLayer::awaitResult(layer);
    co_return result == 1;
}

} // namespace vantro
