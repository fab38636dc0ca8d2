/*
 * Keeps a record's live text, a switch and a label in step. A flip stores the new text first,
 * updates switch and label from it, and calls the owner last, so a callback that reads value()
 * gets the new text.
 */
#include "manage/live_switch_row.h"

#include "components/v_switch.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vantro {

namespace {

// Compares with the exact text "1"; any other text, the empty one included, gives "Inactive".
QString liveSwitchText(const QString &live) {
    return live == QLatin1String("1") ? QStringLiteral("Active") : QStringLiteral("Inactive");
}

} // namespace

LiveSwitchRow::LiveSwitchRow(const QString &live, const QString &prefix, LabelSide side,
                             std::function<void()> changed, QWidget *parent)
    : QWidget(parent)
    , m_value(live) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(liveSwitchText(m_value), this);
    m_label->setObjectName(prefix + QStringLiteral("LiveLabel"));
    // Until the first flip m_value keeps the text it was given, even one that is neither "1" nor
    // "0".
    m_switch = new VSwitch(
        m_value == QLatin1String("1"),
        [this, changed = std::move(changed)](bool on) {
            m_value = on ? QStringLiteral("1") : QStringLiteral("0");
            m_switch->setValue(on);
            m_label->setText(liveSwitchText(m_value));
            if (changed)
                changed();
        },
        this);
    m_switch->setObjectName(prefix + QStringLiteral("Live"));
    if (side == LabelSide::before) {
        row->addWidget(m_label);
        row->addStretch(1);
        row->addWidget(m_switch);
    } else {
        row->addWidget(m_switch);
        row->addWidget(m_label);
        row->addStretch(1);
    }
}

} // namespace vantro
