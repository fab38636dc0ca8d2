#include "components/dialog_presenter.h"

#include "components/dialog_card.h"
#include "components/v_button.h"
#include "platform/durations.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QFuture>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPropertyAnimation>
#include <QRegion>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <qcoro/qcorofuture.h>

namespace vantro {

namespace {

// The dim over the rest of the window while a dialog stands over a page of it: the navigation bar,
// the top bar and the tab bar. It takes every tap and wheel turn there, and leaves the page (where
// the dialog's own layer dims and takes them) uncovered.
class DialogScrim : public QWidget {
public:
    DialogScrim(QWidget *window, QColor barrier)
        : QWidget(window)
        , m_barrier(barrier) {
        setObjectName(QStringLiteral("dialogScrim"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_barrier);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }

private:
    QColor m_barrier;
};

} // namespace

DialogLayer *DialogLayer::present(QWidget *host, QWidget *content, DialogOptions options) {
    auto *layer = new DialogLayer(host, content, std::move(options));
    layer->show();
    layer->raise();
    if (layer->m_scrim) {
        layer->placeScrim();
        layer->m_scrim->raise();
    }
    return layer;
}

DialogLayer::DialogLayer(QWidget *host, QWidget *content, DialogOptions options)
    : QWidget(host)
    , m_content(content)
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("dialogLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(host->rect());
    // Where the focus was, to give it back when the dialog finishes.
    QWidget *window = host->window();
    QWidget *focused = QApplication::focusWidget();
    m_previousFocus = focused && focused->window() == window ? focused : window->focusWidget();
    // One filter sees the host's resizes and every key of the application (to keep those meant
    // for the page beneath away from it).
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &DialogLayer::keepFocus);
    // A dialog over a page dims and blocks the rest of the window too: nothing beside the page is
    // live beneath it.
    if (window != host) {
        m_scrim = new DialogScrim(window, m_options.barrier);
        m_scrim->setVisible(host->isVisible());
    }
    content->setParent(this);
    shapeDialogCard(content);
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

// The focus moves while the widgets go: nothing may call back into a layer half destroyed.
DialogLayer::~DialogLayer() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    qApp->removeEventFilter(this);
    delete m_scrim;
}

void DialogLayer::placeScrim() {
    if (!m_scrim)
        return;
    QWidget *host = parentWidget();
    QWidget *window = host->window();
    const QRegion covered =
        QRegion(window->rect()).subtracted(QRegion(QRect(host->mapTo(window, QPoint(0, 0)), host->size())));
    // The page fills the window: the layer covers all of it (an empty mask would be no mask).
    if (covered.isEmpty()) {
        m_scrim->hide();
        return;
    }
    m_scrim->setGeometry(window->rect());
    m_scrim->setMask(covered);
    m_scrim->setVisible(!m_finished && host->isVisible());
}

QPoint DialogLayer::restingPlace() const {
    const QSize size = m_content->size().boundedTo(this->size());
    return QPoint((width() - size.width()) / 2, std::max(0, (height() - size.height()) / 2));
}

void DialogLayer::finish(int result) {
    if (m_finished)
        return;
    m_finished = true;
    qApp->removeEventFilter(this);
    // Before hiding: a hidden layer that holds the focus would pass it on to the page by itself.
    giveFocusBack();
    hide();
    if (m_scrim)
        m_scrim->hide();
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
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            Q_EMIT hostResized(parentWidget()->size());
            if (!m_sliding) {
                m_content->adjustSize();
                m_content->move(restingPlace());
            }
        }
        // The page moved or changed size within the window, or the window did: the scrim follows.
        if (m_scrim && !m_finished && watched->isWidgetType() &&
            (watched == parent() || static_cast<QWidget *>(watched)->isAncestorOf(parentWidget())))
            placeScrim();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // The page left (another tab) or back: the scrim goes and comes with the dialog.
        if (m_scrim && !m_finished && watched == parent()) {
            if (event->type() == QEvent::Show)
                placeScrim();
            else
                m_scrim->hide();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        if (m_finished || !watched->isWidgetType() || !isOnTop())
            break;
        auto *widget = static_cast<QWidget *>(watched);
        if (!holds(widget))
            break;
        if (event->type() == QEvent::MouseButtonRelease) {
            if (!m_droppingRelease)
                break;
            m_droppingRelease = false;
            return true;
        }
        // The second press of a double click: the first one opened this dialog, or answered it
        // already. Text fields keep their double click (a word's selection).
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool secondPress = event->type() == QEvent::MouseButtonDblClick ||
                                 mouse->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
        bool answers = widget == this;
        for (QWidget *at = widget; at && at != this && !answers; at = at->parentWidget())
            answers = qobject_cast<QAbstractButton *>(at) != nullptr;
        if (secondPress && answers) {
            m_droppingRelease = true;
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod: {
        if (m_finished || !watched->isWidgetType() || !isVisible() || !isOnTop())
            break;
        auto *widget = static_cast<QWidget *>(watched);
        // Inside the dialog every key is the dialog's: a shortcut of the page's window (the back
        // shortcut) would act on the page beneath.
        if (holds(widget)) {
            if (event->type() != QEvent::ShortcutOverride)
                break;
            event->accept();
            return true;
        }
        if (isBeneath(widget))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Keys the dialog's controls leave go no further: the host page is the layer's parent.
void DialogLayer::keyPressEvent(QKeyEvent *event) {
    event->accept();
}

void DialogLayer::keyReleaseEvent(QKeyEvent *event) {
    event->accept();
}

void DialogLayer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_finished)
        return;
    if (!holds(window()->focusWidget()))
        takeFocus();
    // Openers often give the buttons their actions (which enables them) once the layer exists:
    // when nothing could take the focus yet, the dialog tries again once they have.
    QTimer::singleShot(0, this, [this] {
        QWidget *now = window()->focusWidget();
        if (!m_finished && isVisible() && (now == this || !holds(now)))
            takeFocus();
    });
}

bool DialogLayer::focusNextPrevChild(bool next) {
    if (m_finished)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty())
        return true;
    const int count = int(chain.size());
    const int index = int(chain.indexOf(window()->focusWidget()));
    const int target = index < 0 ? (next ? 0 : count - 1) : (index + (next ? 1 : count - 1)) % count;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QList<QWidget *> DialogLayer::tabChain() const {
    QList<QWidget *> chain;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() && !widget->focusProxy() &&
            (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    return chain;
}

QWidget *DialogLayer::initialFocus() const {
    if (QWidget *proxy = m_content->focusProxy();
        proxy && holds(proxy) && proxy->isVisible() && proxy->isEnabled())
        return proxy;
    const QList<QWidget *> chain = tabChain();
    for (QWidget *widget : chain) {
        const auto *line = qobject_cast<QLineEdit *>(widget);
        if ((line && !line->isReadOnly()) || qobject_cast<QAbstractSpinBox *>(widget) ||
            qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget))
            return widget;
    }
    for (QWidget *widget : chain)
        if (qobject_cast<VPrimaryButton *>(widget) || qobject_cast<VButtonPrimaryLarge *>(widget))
            return widget;
    return chain.value(0, nullptr);
}

// A dialog without a control holds the focus on the layer itself, so that keys still end here.
void DialogLayer::takeFocus() {
    QWidget *target = initialFocus();
    (target ? target : this)->setFocus(Qt::OtherFocusReason);
}

void DialogLayer::giveFocusBack() {
    QWidget *now = window()->focusWidget();
    // A dialog opened after this one has it: it stays there.
    if (now && !holds(now))
        return;
    if (m_previousFocus && m_previousFocus->isVisible() && m_previousFocus->isEnabled()) {
        m_previousFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // What had it is gone: the dialog still open beneath takes it.
    if (DialogLayer *below = topDialog(parentWidget()))
        below->takeFocus();
}

bool DialogLayer::isOnTop() const {
    return topDialog(parentWidget()) == this;
}

bool DialogLayer::holds(const QWidget *widget) const {
    return widget && (widget == this || isAncestorOf(widget));
}

bool DialogLayer::isBeneath(const QWidget *widget) const {
    const QWidget *host = parentWidget();
    if (!widget || holds(widget))
        return false;
    if (widget == host || host->isAncestorOf(widget))
        return true;
    // Beside the page, what the scrim covers (the window's bars) is beneath too; what stands over
    // the scrim (a dialog's dropdown list, a later dialog, a toast) is not.
    if (!m_scrim || widget->window() != host->window() || widget == widget->window())
        return false;
    const QWidget *branch = widget;
    while (branch->parentWidget() && branch->parentWidget() != widget->window())
        branch = branch->parentWidget();
    const QObjectList &stacked = widget->window()->children();
    return branch != m_scrim && stacked.indexOf(branch) < stacked.indexOf(m_scrim);
}

// Nothing beneath the topmost dialog takes the focus while it is open (a page that focuses its
// own field as it rebuilds, a click that got through): it comes back to the dialog.
void DialogLayer::keepFocus(QWidget *old, QWidget *now) {
    if (m_finished)
        return;
    if (holds(now) && now != this) {
        m_lastFocus = now;
        return;
    }
    if (!now && holds(old)) {
        // The control that had it went (a rebuilt row): once the rebuild is done, the dialog
        // takes it again, unless the window itself has lost the focus.
        QTimer::singleShot(0, this, [this] {
            QWidget *current = window()->focusWidget();
            if (!m_finished && isVisible() && isOnTop() && isActiveWindow() &&
                (!current || isBeneath(current)))
                takeFocus();
        });
        return;
    }
    if (!isVisible() || !isBeneath(now) || !isOnTop())
        return;
    if (m_lastFocus && m_lastFocus->isVisible() && m_lastFocus->isEnabled())
        m_lastFocus->setFocus(Qt::OtherFocusReason);
    else
        takeFocus();
}

void DialogLayer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), m_options.barrier);
    paintDialogCard(painter, m_content->geometry());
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
