#include "components/dialog_presenter.h"

#include "platform/durations.h"

#include <QEvent>
#include <QFuture>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPropertyAnimation>
#include <qcoro/qcorofuture.h>

namespace vantro {

DialogLayer *DialogLayer::present(QWidget *host, QWidget *content, DialogOptions options) {
    auto *layer = new DialogLayer(host, content, std::move(options));
    layer->show();
    layer->raise();
    return layer;
}

DialogLayer::DialogLayer(QWidget *host, QWidget *content, DialogOptions options)
    : QWidget(host)
    , m_content(content)
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("dialogLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(host->rect());
    host->installEventFilter(this);
    content->setParent(this);
    content->adjustSize();
    content->show();
    m_sliding = true;
    auto *slide = new QPropertyAnimation(content, "pos", this);
    slide->setDuration(scaledMs(m_options.slideMs >= 0 ? m_options.slideMs : durations().dialogSlideMs));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(restingPlace() + QPoint(0, host->height()));
    slide->setEndValue(restingPlace());
    connect(slide, &QPropertyAnimation::finished, this, [this] {
        m_sliding = false;
        m_content->move(restingPlace());
    });
    content->move(slide->startValue().toPoint());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QPoint DialogLayer::restingPlace() const {
    const QSize size = m_content->size().boundedTo(this->size());
    return QPoint((width() - size.width()) / 2, std::max(0, (height() - size.height()) / 2));
}

void DialogLayer::finish(int result) {
    if (m_finished)
        return;
    m_finished = true;
    hide();
    Q_EMIT finished(result);
    deleteLater();
}

QCoro::Task<int> DialogLayer::awaitResult(DialogLayer *layer) {
    QPointer<DialogLayer> guard(layer);
    if (!guard || guard->isFinished())
        co_return 0;
    // Not a queued wait on the layer's own signal: finish() deletes the layer later, and a delete
    // that runs first would drop the wake-up and leave the caller waiting for good. The promise
    // ends when the dialog finishes, or (cancelled) when the layer goes without finishing.
    auto result = std::make_shared<int>(0);
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    connect(layer, &DialogLayer::finished, [result, promise](int value) {
        *result = value;
        promise->finish();
    });
    promise.reset();
    co_await done;
    co_return *result;
}

bool DialogLayer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (!m_sliding) {
            m_content->adjustSize();
            m_content->move(restingPlace());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DialogLayer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), m_options.barrier);
}

// A click beside the dialog is taken here; it closes only a dialog that allows it.
void DialogLayer::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (m_options.dismissOnTapOutside && !m_content->geometry().contains(event->position().toPoint()))
        finish(0);
}

DialogLayer *topDialog(QWidget *host) {
    DialogLayer *top = nullptr;
    for (DialogLayer *layer : host->findChildren<DialogLayer *>(Qt::FindDirectChildrenOnly)) {
        if (!layer->isFinished())
            top = layer;
    }
    return top;
}

} // namespace vantro
