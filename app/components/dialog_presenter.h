// The one way dialogs of the sign-in flow are shown: a layer over the whole host page that takes
// every click (a tap outside does not close the dialog), the content centred on it, sliding in from
// one host height below to its place with a fast-in, slow-out curve. The layer is a child of the
// host, so the dialog goes with the page it was opened over.
#pragma once

#include <QColor>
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

    QWidget *content() const { return m_content; }
    // Closes the dialog with a result (0 when it carries none); the layer is deleted later.
    void finish(int result = 0);
    bool isFinished() const { return m_finished; }
    // Waits until the dialog is finished and gives its result.
    static QCoro::Task<int> awaitResult(DialogLayer *layer);

Q_SIGNALS:
    void finished(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    DialogLayer(QWidget *host, QWidget *content, DialogOptions options);
    QPoint restingPlace() const;

    QWidget *m_content;
    DialogOptions m_options;
    bool m_finished = false;
    bool m_sliding = false;
};

// The layer of the dialog open over the page (the topmost when there are several), or none.
DialogLayer *topDialog(QWidget *host);

} // namespace vantro
