/*
 * Builds the widgets the settings sections share and puts their dialogs over the window. Both
 * public dialog functions end in presentSized, which makes the content, ties its size to the
 * window through an event filter and hands the content to a DialogLayer. The content gets its
 * close callback before that layer exists, so a shared, initially empty pointer joins the two. The
 * widgets read the theme's colours in two ways: the card at each paint, the header's rule and the
 * divider once, when they are made.
 */
#include "settings/settings_parts.h"

#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "manage/manage_label.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <memory>

namespace vantro {

// The menu button and the rule are made whatever the width; applyWidth decides on show and on
// resize whether they are seen.
SettingsSectionHeader::SettingsSectionHeader(const QString &name, const QString &title,
                                             std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent) {
    setObjectName(name + QStringLiteral("Header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_menu = new VBackIcon(std::move(onToggleSidebar), this);
    m_menu->setObjectName(name + QStringLiteral("Menu"));
    m_menu->setIconName(icons::menu);
    row->addWidget(m_menu);
    m_rule = new QFrame(this);
    m_rule->setFrameShape(QFrame::VLine);
    m_rule->setFixedSize(1, 24);
    QPalette palette = m_rule->palette();
    palette.setColor(QPalette::WindowText, withOpacity(ThemeService::current().onSurface, 0.25));
    m_rule->setPalette(palette);
    row->addWidget(m_rule);
    auto *label = manageLabel(title, 22, QFont::DemiBold, this);
    label->setObjectName(name + QStringLiteral("Title"));
    row->addWidget(label, 1);
}

// Measures the whole window and not the header, which a sidebar may have narrowed. The limit
// counts as narrow: at 1200 the button and the rule show, at 1201 both are hidden.
void SettingsSectionHeader::applyWidth() {
    const QWidget *top = window();
    const bool narrow = (top ? top->width() : width()) <= kMenuButtonMaxWidth;
    m_menu->setVisible(narrow);
    m_rule->setVisible(narrow);
}

void SettingsSectionHeader::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// A header is often built before its page sits in a window, when window() would give the page
// itself. Measuring again on show uses the final window even if no resize follows.
void SettingsSectionHeader::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
}

SettingsLink::SettingsLink(const QString &text, int pixelSize, QColor color, std::function<void()> action,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_pixelSize(pixelSize)
    , m_color(color) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty action is allowed; the click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

// Reads the pointer's state on each call, so a repaint is enough to switch the underline. sizeHint
// and paintEvent both use this font, which keeps the measured text and the drawn text the same.
QFont SettingsLink::linkFont() const {
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(m_pixelSize);
    font.setUnderline(underMouse());
    return font;
}

// The size policy is fixed, so this is the size a layout gives the link: the text plus 2 spare
// pixels each way.
QSize SettingsLink::sizeHint() const {
    const QFontMetrics metrics(linkFont());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void SettingsLink::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(linkFont());
    painter.setPen(m_color.isValid() ? m_color : QColor(Qt::gray));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SettingsLink::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    // The underline is chosen while painting, so entering and leaving must each ask for a repaint.
    update();
}

void SettingsLink::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    update();
}

SettingsCard::SettingsCard(QWidget *parent)
    : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void SettingsCard::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1-pixel pen is centred on its path, so the path is moved in by half a pixel. On a card 100
    // wide it runs from 0.5 to 99.5, and the border fills the outermost pixels instead of being
    // cut in half.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, theme.cardColor.isValid() ? theme.cardColor : theme.surfaceContainer);
    painter.setPen(QPen(theme.divider, 1));
    painter.drawPath(path);
}

QLabel *settingsLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent,
                      QColor color) {
    QLabel *label = manageLabel(text, pointSize, weight, parent);
    // Without a valid colour the label keeps the one manageLabel gave it.
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QFrame *settingsDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The line is nothing but the widget's filled background, so it needs both this flag and the
    // Window colour below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeService::current().divider);
    line->setPalette(palette);
    return line;
}

// For `wide` 700, a window of 1000 gives 700 and a window of 720 gives 690. The window must not be
// null.
int settingsDialogWidth(const QWidget *window, int wide) {
    // Never wider than the window less 30, so a wide dialog fits a middling window too.
    return std::min(wide, window->width() - 30);
}

namespace settings_parts_detail {

// Keeps a settings dialog's content to the window at every resize of it: settingsDialogWidth wide,
// and never taller than the window less 30. Runs before the layer places the content again.
class SettingsDialogSizer : public QObject {
public:
    // `windowLess`: the height is the window's less that, at every resize (`height` unused).
    SettingsDialogSizer(QWidget *content, QWidget *window, std::optional<int> height, int wide,
                        std::optional<int> windowLess = std::nullopt)
        : QObject(content)
        , m_content(content)
        , m_window(window)
        , m_height(height)
        , m_wide(wide)
        , m_windowLess(windowLess) {
        // Sizes the content at once, so the layer already finds it at its right size when it is
        // first presented.
        apply();
    }
    // After the layer is there: the filter installed last runs first, so the layer then places the
    // content at its new size.
    void watch() { m_window->installEventFilter(this); }

    // The first rule that applies sets the height. In a window 800 tall, `windowLess` 120 gives
    // 680, a `height` of 900 is cut to 770, and with neither the content keeps its own height up
    // to 770.
    void apply() {
        m_content->setFixedWidth(settingsDialogWidth(m_window, m_wide));
        const int room = std::max(0, m_window->height() - 30);
        if (m_windowLess)
            m_content->setFixedHeight(std::max(0, m_window->height() - *m_windowLess));
        else if (m_height)
            m_content->setFixedHeight(std::min(*m_height, room));
        else
            m_content->setMaximumHeight(room);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_window && event->type() == QEvent::Resize)
            apply();
        // The event is passed on, not consumed, so the layer's own handling still follows.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_content;
    QWidget *m_window;
    std::optional<int> m_height;
    int m_wide;
    std::optional<int> m_windowLess;
};

DialogLayer *presentSized(QWidget *host, const std::function<QWidget *(std::function<void()>)> &make,
                          std::optional<int> height, int wide, std::optional<int> windowLess) {
    // The close callback shares this holder, which is filled only once the layer is presented.
    // Until then, and after the layer is deleted, the QPointer is null and closing does nothing;
    // isFinished covers the time between finishing and deletion.
    auto holder = std::make_shared<QPointer<DialogLayer>>();
    QWidget *content = make([holder] {
        if (*holder && !(*holder)->isFinished())
            (*holder)->finish(0);
    });
    QWidget *window = host->window();
    content->setAutoFillBackground(true);
    // The sizer is a child of the content and goes with it; Qt then drops the event filter from
    // the window by itself.
    auto *sizer = new SettingsDialogSizer(content, window, height, wide, windowLess);
    DialogLayer *layer = DialogLayer::present(window, content);
    sizer->watch();
    *holder = layer;
    return layer;
}

} // namespace settings_parts_detail

DialogLayer *presentSettingsDialog(QWidget *host, const std::function<QWidget *(std::function<void()>)> &make,
                                   std::optional<int> height, int wide) {
    return settings_parts_detail::presentSized(host, make, height, wide, std::nullopt);
}

DialogLayer *presentTallSettingsDialog(QWidget *host,
                                       const std::function<QWidget *(std::function<void()>)> &make, int wide,
                                       int freeAbove) {
    // The free space counts twice, above and below: with `freeAbove` 60, a window 900 tall gives a
    // dialog of 780.
    return settings_parts_detail::presentSized(host, make, std::nullopt, wide, 2 * freeAbove);
}

} // namespace vantro
