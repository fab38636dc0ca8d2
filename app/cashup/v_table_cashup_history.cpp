/*
 * Shows one page of cash-ups as a painted table of title, type and result. setCashUps turns the
 * records into finished rows of texts and chips, the model hands these out by role, and the
 * delegate draws them without going back to the user box. Below kNarrowWidth the result moves
 * under the title; updateLayout makes that choice and passes it to the model, from which the
 * delegate and fitColumns read it.
 */
#include "cashup/v_table_cashup_history.h"

#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "cashup/cashup_text.h"
#include "components/status_chip.h"
#include "components/theme/font_scale.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "models/cashup.h"
#include "models/user.h"

#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vantro {

namespace cashup_history_table_detail {

constexpr int kPadding = 12;

// Works only when the view shows a CashUpHistoryModel directly: paint casts the index's model
// without a check, so putting a proxy model in between would break it.
class CashUpHistoryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        const auto *model = static_cast<const CashUpHistoryModel *>(index.model());
        // The view uses one painter for all cells; the font and pen set here must not leak into
        // the next one.
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, withOpacity(QColor(kGrey), 0.05));
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        const int chipHeight = statusChipHeight();
        if (index.column() == 0) {
            const QFont bold = kitFont(14, QFont::DemiBold);
            const QFontMetrics metrics(bold);
            const bool chip = model->isNarrow();
            // Title and chip are centred as one block. With a 20-high title and a 22-high chip the
            // block is 48; in an 84-high row starting at 0 the title begins at 17 and the chip at
            // 43.
            const int height = metrics.height() + (chip ? 6 + chipHeight : 0);
            const int top = area.center().y() - height / 2;
            painter->setFont(bold);
            painter->setPen(theme.onSurface);
            painter->drawText(QRect(area.left(), top, area.width(), metrics.height()),
                              int(Qt::AlignLeft | Qt::AlignVCenter),
                              metrics.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
            if (chip) {
                const int chipTop = top + metrics.height() + 6;
                const int width = paintStatusChip(painter, {area.left(), chipTop},
                                                  index.data(CashUpHistoryModel::StatusRole).value<StatusInfo>());
                // notSent has no role of its own, so it is read from the row. paintStatusChip
                // returns the width it used, which places the second chip 6 to the right of the
                // first.
                if (model->rows()[size_t(index.row())].notSent)
                    paintStatusChip(painter, {area.left() + width + 6, chipTop}, cashUpNotSentChip());
            }
        } else {
            const auto role =
                index.column() == 1 ? CashUpHistoryModel::TypeRole : CashUpHistoryModel::StatusRole;
            const int chipTop = area.center().y() - chipHeight / 2;
            const int width = paintStatusChip(painter, {area.left(), chipTop}, index.data(role).value<StatusInfo>());
            if (index.column() == 2 && model->rows()[size_t(index.row())].notSent)
                paintStatusChip(painter, {area.left() + width + 6, chipTop}, cashUpNotSentChip());
        }
        painter->restore();
    }
};

} // namespace cashup_history_table_detail

// A cash-up without a valid creation time still gets a title, just without the date.
QString cashUpHistoryTitle(const CashUp &cashUp) {
    if (!cashUp.createdAt || !cashUp.createdAt->isValid())
        return QStringLiteral("Cash Up");
    return QStringLiteral("Cash Up - ") + cashUpDateText(*cashUp.createdAt);
}

// Type 0 is the store; any other value counts as a cashier. A null user, one not found in the user
// box, gives plain "Cashier", while fname "A" and sname "B" give "Cashier (A B)".
StatusInfo cashUpTypeChip(const CashUp &cashUp, const User *user) {
    if (cashUp.cashupType == 0)
        return {QStringLiteral("Store"), QColor(kGrey)};
    if (!user)
        return {QStringLiteral("Cashier"), QColor(kGrey)};
    return {QStringLiteral("Cashier (") + user->fname.value_or(QString()) + QLatin1Char(' ') +
                user->sname.value_or(QString()) + QLatin1Char(')'),
            QColor(kGrey)};
}

StatusInfo cashUpNotSentChip() {
    return {QStringLiteral("Not Sent"), QColor(0xFFFF5722)};
}

// A cash-up with no stored difference is judged as 0.0.
StatusInfo cashUpStatusChip(const CashUp &cashUp) {
    const CashUpDifference difference = cashUpDifference(cashUpCents(cashUp.difference.value_or(0.0)));
    return {difference.status, difference.color};
}

CashUpHistoryModel::CashUpHistoryModel(QObject *parent)
    : PageTableModel(false, parent) {}

QVariant CashUpHistoryModel::data(const QModelIndex &index, int role) const {
    const Row *shown = rowAt(index);
    if (!shown)
        return {};
    const Row &row = *shown;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return row.title;
        case 1:
            return row.type.label;
        case 2:
            return row.status.label;
        default:
            return {};
        }
    // Both chip roles answer for any column of the row, which lets the delegate ask the title's
    // index for StatusRole in the narrow form.
    case TypeRole:
        return QVariant::fromValue(row.type);
    case StatusRole:
        return QVariant::fromValue(row.status);
    default:
        return {};
    }
}

QVariant CashUpHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return pageTableHeading({"Cash Up", "Type", "Status"}, columnCount(), 3, section, orientation, role);
}

VTableCashUpHistory::VTableCashUpHistory(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : QTableView(parent)
    , m_registry(registry)
    , m_onTap(std::move(onTap))
    , m_model(new CashUpHistoryModel(this)) {
    setObjectName(QStringLiteral("cashUpHistoryTable"));
    setModel(m_model);
    setItemDelegate(new cashup_history_table_detail::CashUpHistoryDelegate(this));
    setPaintedTableLook(*this);
    // By the pixel, as the other lists scroll: the bar's travel is the rows' height past the view,
    // and the last row comes whole into sight.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, mouse moves arrive only while a button is held, and the hover tint would
    // not follow the pointer.
    setMouseTracking(true);
    // Rows cannot be dragged to another height; updateLayout sets it through the default section
    // size.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const auto &rows = m_model->rows();
        if (index.isValid() && size_t(index.row()) < rows.size() && m_onTap)
            m_onTap(rows[size_t(index.row())].cashUp);
    });
    updateLayout();
}

// Chips are worked out once per call, so a renamed user or a cash-up sent later shows only after
// setCashUps runs again.
void VTableCashUpHistory::setCashUps(const std::vector<std::shared_ptr<CashUp>> &page) {
    QHash<QString, const User *> users;
    // The map below holds raw pointers, so this copy of the list must stay alive until the rows
    // are built. If two users share a guid, the first in box order is used.
    const auto stored = m_registry.get<UserBloc>().userBox().values();
    for (const auto &user : stored)
        if (user && user->guid && !users.contains(*user->guid))
            users.insert(*user->guid, user.get());
    std::vector<CashUpHistoryModel::Row> rows;
    rows.reserve(page.size());
    for (const auto &cashUp : page) {
        // Null entries get no row, so a row number may differ from the position in page; clicks
        // look up the model's rows instead.
        if (!cashUp)
            continue;
        const User *user = cashUp->userGuid ? users.value(*cashUp->userGuid, nullptr) : nullptr;
        rows.push_back({cashUp, cashUpHistoryTitle(*cashUp), cashUpTypeChip(*cashUp, user),
                        cashUpStatusChip(*cashUp), !cashUp->isUploaded});
    }
    m_model->setRows(std::move(rows));
    fitColumns();
    // Another page, search or filter opens at its first row.
    scrollToTop();
}

// The window's width decides, not the table's own. The narrow flag must be set before fitColumns,
// which reads it. Narrow rows are 84 high to hold a title with chips beneath, the others 56.
void VTableCashUpHistory::updateLayout() {
    const QWidget *top = window();
    const bool narrow = (top ? top->width() : width()) < kNarrowWidth;
    m_model->setNarrow(narrow);
    verticalHeader()->setDefaultSectionSize(narrow ? 84 : 56);
    fitColumns();
}

// A wide viewport of 1200 gives type 400, status 200 and title 600; a narrow one of 500 gives type
// 200 and title 300. In the wide form the minimums add up to 490, so a smaller viewport gets
// columns wider than itself.
void VTableCashUpHistory::fitColumns() {
    const int width = viewport()->width();
    // The type chip's column is wide enough for a cashier's names; the title takes the rest.
    const int typeWidth = m_model->isNarrow() ? std::max(120, width * 2 / 5) : std::max(180, width / 3);
    // Wide enough for the result and the not-sent chip side by side.
    const int statusWidth = m_model->isNarrow() ? 0 : std::max(190, width / 6);
    if (!m_model->isNarrow())
        setColumnWidth(2, statusWidth);
    setColumnWidth(1, typeWidth);
    setColumnWidth(0, std::max(120, width - typeWidth - statusWidth));
}

void VTableCashUpHistory::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    updateLayout();
}

// At construction the table may not yet stand in its final window, so the narrow choice is made
// again once it is shown.
void VTableCashUpHistory::showEvent(QShowEvent *event) {
    QTableView::showEvent(event);
    updateLayout();
}

} // namespace vantro
