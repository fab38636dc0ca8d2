/*
 * A search field that reports its text only once typing has paused. Each change of the text goes
 * through textEdited(), which keeps it as pending and restarts the one timer; when that runs out,
 * the pending text goes to the callback given at construction.
 */
#include "components/searchable_dropdown/custom_search_bar.h"

#include "platform/durations.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace vantro {

CustomSearchBar::CustomSearchBar(SettledCallback onSettled, QWidget *parent)
    : QWidget(parent)
    , m_onSettled(std::move(onSettled))
    , m_edit(new QLineEdit(this))
    , m_settle(new QTimer(this)) {
    setObjectName(QStringLiteral("dropdownSearchBar"));
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const Theme &theme = ThemeService::current();

    auto *icon = new QLabel(this);
    icon->setPixmap(iconPixmap(icons::search, QColor::fromRgba(kGrey), 20, devicePixelRatioF()));
    icon->setFixedSize(20, 20);

    m_edit->setObjectName(QStringLiteral("dropdownSearchField"));
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("Search"));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                              .arg(theme.onSurface.name(QColor::HexArgb)));
    setTextPixelSize(14);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(icon);
    row->addWidget(m_edit, 1);

    // A repeating timer would report the same text again after each interval.
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] {
        // The callback may close the popup that holds this bar.
        const QString text = m_pending;
        if (m_onSettled)
            m_onSettled(text);
    });
    // textChanged also comes when code sets the text, so such a change settles and is reported
    // like typing.
    connect(m_edit, &QLineEdit::textChanged, this, &CustomSearchBar::textEdited);
}

void CustomSearchBar::setTextPixelSize(int size) {
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(size);
    m_edit->setFont(font);
}

// True from a change of the text until the delay ends; already false while the callback runs, as a
// single-shot timer stops before it signals.
bool CustomSearchBar::isSettling() const {
    return m_settle->isActive();
}

QSize CustomSearchBar::sizeHint() const {
    return {240, 40};
}

void CustomSearchBar::textEdited(const QString &text) {
    // A new text cancels the delay of the previous one: only a text that stays counts.
    m_settle->stop();
    m_pending = text;
    m_settle->start(scaledMs(durations().dropdownSettleMs));
}

// Takes the focus at each showing, so the user can type without clicking the field.
void CustomSearchBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_edit->setFocus(Qt::PopupFocusReason);
}

// The line edit's own background is transparent, so this rounded fill shows behind it.
void CustomSearchBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeService::current().tertiaryContainer);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace vantro
