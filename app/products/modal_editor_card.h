// The card of the editors that open over another screen (the quick brand, category, tag and
// product editors): a header row with a back chevron, the title, and either a progress indicator
// (while busy) or "Delete" (red, when shown), "Cancel" and the primary button; under it the body,
// which scrolls when the window is too short for it.
//
// The card is `width` wide, or the window's width less 30 below `narrowBelow`; its height follows
// its body, at most the window's height less 40. presentModalEditor() shows it sliding up from the
// bottom edge on the dialog layer (corners of radius 30), and the editor closes it with closeEditor().
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace vantro {

class BusyAction;
class DialogLayer;
class ToastPresenter;
class VPrimaryButton;
struct FailureText;
class VSecondaryButton;

struct ModalEditorActions {
    std::function<void()> save;
    std::function<void()> cancel; // also the back chevron
    std::function<void()> remove{};
};

class ModalEditorCard : public QWidget {
    Q_OBJECT
public:
    // `name` prefixes the controls' object names ("brand" -> "brandSave"). The toasts must outlive
    // the card.
    ModalEditorCard(const QString &name, int width, int narrowBelow, ModalEditorActions actions,
                    ToastPresenter &toasts, QWidget *parent = nullptr);
    ~ModalEditorCard() override;

    void setTitle(const QString &title);
    void setPrimaryText(const QString &text);
    void setDeleteShown(bool shown);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The body's column, under the header.
    QVBoxLayout *body() const { return m_body; }
    // The window is narrower than `narrowBelow`.
    bool isNarrow() const;
    int cardWidth() const;
    // Ends the dialog layer the card sits on (a plain close without a result).
    void closeEditor();

    QSize sizeHint() const override;

    // A field under its caption, as the editors' forms set them (the field becomes the box's child).
    static QWidget *captioned(const QString &caption, QWidget *field, QWidget *parent = nullptr);
    // The "General" heading of the forms.
    static QLabel *heading(const QString &text, QWidget *parent = nullptr);

Q_SIGNALS:
    void narrowChanged(bool narrow);

protected:
    // Runs the save with the progress indicator in place of the buttons and closes the editor when
    // it has run to its end. A save that throws leaves the editor open with a warning toast: the
    // editor's own failure text when it has one, else "Offline" or "Something went wrong".
    void runSave(std::function<QCoro::Task<>()> save);
    void setFailureText(FailureText text);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int hostWidth() const;
    int hostHeight() const;
    void applyWidth();

    QString m_name;
    int m_width;
    int m_narrowBelow;
    bool m_busy = false;
    bool m_deleteShown = false;
    bool m_narrow = false;
    QLabel *m_title = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_busyIndicator = nullptr;
    VSecondaryButton *m_delete = nullptr;
    VPrimaryButton *m_save = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_body = nullptr;
    std::unique_ptr<BusyAction> m_saving;
};

// Shows the card over the host's window, sliding up from the bottom edge; the caller does not
// wait for it.
DialogLayer *presentModalEditor(QWidget *host, ModalEditorCard *card);

} // namespace vantro
