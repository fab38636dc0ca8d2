// The one way dialogs of the sign-in flow are shown: a layer over the whole host page that takes
// every click (a tap outside does not close the dialog), the content centred on it, sliding in from
// one host height below to its place with a fast-in, slow-out curve. The layer is a child of the
// host, so the dialog goes with the page it was opened over. When the host is a page of a window
// (not the window itself), a scrim dims the rest of the window (the navigation bar, the top bar,
// the tab bar) in the same colour and takes every tap there, and nothing beside the page takes a
// key or the focus: a modal dialog leaves nothing live behind it.
//
// The layer is modal for the keyboard too. Once shown, the dialog takes the focus (the content's
// focus proxy, else its first text field, else its first primary button, else its first control);
// Tab and Backtab go round the dialog's controls; no key, and no shortcut, reaches the host page
// beneath while the dialog is the host's topmost; and when the dialog finishes, the focus goes
// back to where it was before the dialog opened.
//
// A dialog opened by the first tap of a double tap never takes the second tap as its answer: the
// second press of a double click (and the release that ends it) is dropped on the layer and on
// the dialog's buttons, so it neither closes the dialog nor presses a button that slid in under it.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace vantro {

struct DialogOptions {
    QColor barrier = QColor(0, 0, 0, 80);
    // A tap beside the dialog closes it (result 0).
    bool dismissOnTapOutside = false;
    // The slide's duration before scaling; below 0 the table's dialog slide.
    int slideMs = -1;
};

class DialogLayer : public QWidget {
    Q_OBJECT
public:
    // The host must not be null; the layer takes the content.
    static DialogLayer *present(QWidget *host, QWidget *content, DialogOptions options = {});
    ~DialogLayer() override;

    QWidget *content() const { return m_content; }
    // Closes the dialog with a result (0 when it carries none); the layer is deleted later.
    void finish(int result = 0);
    bool isFinished() const { return m_finished; }
    // Waits until the dialog is finished and gives its result.
    static QCoro::Task<int> awaitResult(DialogLayer *layer);

Q_SIGNALS:
    void finished(int result);
    // The host changed size; the dialog is placed again right after (content sized to the host
    // follows it from here).
    void hostResized(QSize size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    DialogLayer(QWidget *host, QWidget *content, DialogOptions options);
    QPoint restingPlace() const;
    // The dialog's controls that Tab visits, in the window's focus order.
    QList<QWidget *> tabChain() const;
    QWidget *initialFocus() const;
    void takeFocus();
    void giveFocusBack();
    // This layer is the topmost open dialog of its host.
    bool isOnTop() const;
    bool holds(const QWidget *widget) const;
    bool isBeneath(const QWidget *widget) const;
    void keepFocus(QWidget *old, QWidget *now);
    // The scrim over the window beside the page, masked to leave the page to the layer.
    void placeScrim();

    QWidget *m_content;
    QPointer<QWidget> m_scrim; // over the rest of the window, when the host is a page of it
    DialogOptions m_options;
    QPointer<QWidget> m_previousFocus;
    // The dialog's control that had the focus last.
    QPointer<QWidget> m_lastFocus;
    bool m_finished = false;
    bool m_sliding = false;
    bool m_droppingRelease = false; // the release of a dropped double-click press
};

// The layer of the dialog open over the page (the topmost when there are several), or none.
DialogLayer *topDialog(QWidget *host);

} // namespace vantro
