// The App's toast notices and the bottom message bar. Screens hand a Toast to the one ToastPresenter
// of the main window; the service passes it to its sink, which shows it (WidgetToastSink) or, in
// tests, records it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>


namespace vantro {

enum class ToastType { Warning, Error, Success };

struct Toast {
    enum class Kind { Toast, SnackBar };

    Kind kind = Kind::Toast;
    QString title;
    QString message;
    ToastType type = ToastType::Warning;
    Qt::Alignment alignment = Qt::AlignTop | Qt::AlignRight;
    int durationMs = 0; // as the caller asked; the sink scales it (durations.h)
    QString iconName;
    // Taps go through the card to the controls beneath it (a field's refusal message): it never
    // takes the tap meant for the next field.
    bool passesTaps = false;
    // The control whose refusal this is: its message stands inside the screen that holds it.
    QPointer<QWidget> origin = nullptr;

    // Two notices are the same whatever control they came from.
    bool operator==(const Toast &other) const {
        return kind == other.kind && title == other.title && message == other.message && type == other.type &&
               alignment == other.alignment && durationMs == other.durationMs && iconName == other.iconName &&
               passesTaps == other.passesTaps;
    }
};

class ToastSink {
public:
    virtual ~ToastSink() = default;
    virtual void present(const Toast &toast) = 0;
};

class ToastPresenter : public QObject {
    Q_OBJECT
public:
    // The sink must outlive the service.
    explicit ToastPresenter(ToastSink &sink, QObject *parent = nullptr);

    void show(const Toast &toast);
    // The bottom message bar, for a notice that belongs to the field or screen in use. Given the
    // control the notice is about, the bar stands at the bottom of the screen that holds it (as a
    // refusal does), never over the tabs beside that screen.
    void showSnackBar(const QString &message, int durationMs, QWidget *origin = nullptr);
    // A number field's refusal: the bottom message bar, letting taps through to what lies beneath.
    // Given the control that refused, the bar stands at the bottom of the screen that holds it
    // (the dialog, or the page of the navigation stack), clear of the screen's controls.
    void showRefusal(const QString &message, int durationMs, QWidget *origin = nullptr);

private:
    ToastSink &m_sink;
};

// Options of VToastError::showToast.
struct ToastOptions {
    Qt::Alignment alignment = Qt::AlignTop | Qt::AlignRight;
    std::optional<int> autoCloseDurationMs; // none: the table's toast duration (5 s)
    ToastType type = ToastType::Warning;
};

// The app-wide toast notice. Note the order: message first, then title.
class VToastError {
public:
    static void showToast(ToastPresenter &service, const QString &message, const QString &title,
                          const ToastOptions &options = {});
    static void showSuccessToast(ToastPresenter &service, const QString &message, const QString &title);
};

// Shows toasts as small cards over a host widget (the main window), stacked per place, each closing
// on its own timer or when clicked. The host owns the sink and its cards.
class WidgetToastSink : public QObject, public ToastSink {
    Q_OBJECT
public:
    explicit WidgetToastSink(QWidget *host);
    void present(const Toast &toast) override;
    // The cards on show, oldest first.
    std::vector<QWidget *> cards() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCards();
    // The bar of a control's refusal inside the control's screen, clear of its controls and of
    // the cards already placed.
    void placeRefusal(QWidget *card, QWidget *origin, const std::vector<QRect> &placed);

    QWidget *m_host;
    std::vector<QPointer<QWidget>> m_cards; // oldest first
    QSet<QObject *> m_watched;              // the screens of refusals shown, watched for moves
    bool m_layoutQueued = false;
};

} // namespace vantro
