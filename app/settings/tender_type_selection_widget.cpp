/*
 * Keeps the stored payment methods in step with the tiles and chips that show them. The store's
 * box is the source: splitBox sorts its records into selected default kinds and custom records,
 * and rebuild draws both. A tap on a tile changes the selection in memory and starts a save, which
 * creates missing default records, deletes deselected ones except Cash, and reloads. Custom
 * methods are created, changed and deleted in dialogs that send their own requests, and the
 * section reloads once such a dialog closes. Coroutines here hold QPointers, since the widgets may
 * be destroyed while they wait.
 */
#include "settings/tender_type_selection_widget.h"

#include "blocs/store_registry.h"
#include "blocs/tender_type_bloc.h"
#include "components/dialog_presenter.h"
#include "components/flow_layout.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/tender_type.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "settings/settings_parts.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "sync/retrieval_utility.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantro {

namespace tender_selection_detail {

struct DefaultTender {
    TenderTypeEnum kind;
    const char *name;
};

// The four default methods, in the order of their tiles.
constexpr DefaultTender kDefaultTenders[] = {
    {TenderTypeEnum::cash, "Cash"},
    {TenderTypeEnum::card, "Card"},
    {TenderTypeEnum::account, "Account"},
    {TenderTypeEnum::pax, "PAX"},
};

// An exception from tenderType() turns into no value here, so a record whose kind cannot be worked
// out is treated as a custom method with a question mark and does not break the whole section.
std::optional<TenderTypeEnum> kindOf(const TenderType &tenderType) {
    try {
        return tenderType.tenderType();
    } catch (...) {
        return std::nullopt;
    }
}

// Picks the store's creation call for a kind. PAX has no case of its own and takes the default
// branch, as would a kind added to kDefaultTenders without a case here.
QCoro::Task<std::shared_ptr<TenderType>> createDefault(TenderTypeBloc &tenderTypes, TenderTypeEnum kind) {
    switch (kind) {
    case TenderTypeEnum::cash:
        co_return co_await tenderTypes.createCashTenderType();
    case TenderTypeEnum::card:
        co_return co_await tenderTypes.createCardTenderType();
    case TenderTypeEnum::account:
        co_return co_await tenderTypes.createAccountTenderType();
    default:
        co_return co_await tenderTypes.createEftTenderType();
    }
}

// A tile of a default method: the kind's icon over its label, tinted while selected.
class TenderKindTile : public QAbstractButton {
public:
    // The button is not checkable: a click is only reported, and the look is set from outside by
    // rebuild. The section's m_selected thus stays the one source of what is selected.
    TenderKindTile(TenderTypeEnum kind, QWidget *parent)
        : QAbstractButton(parent)
        , m_kind(kind) {
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(100);
        setMinimumWidth(120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setText(TenderTypeEnumExtension::label(kind));
    }
    void setSelectedLook(bool selected) {
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }
    QSize sizeHint() const override { return {150, 100}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = ThemeService::current();
        const QColor tone = m_selected ? theme.primary : theme.mutedText;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by one pixel so that the selected border, 2 wide and centred on the path, is not
        // cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        painter.fillPath(path,
                         m_selected ? withOpacity(theme.primary, 0.12) : withOpacity(theme.onSurface, 0.04));
        painter.setPen(
            QPen(m_selected ? theme.primary : withOpacity(theme.onSurface, 0.15), m_selected ? 2.0 : 1.0));
        painter.drawPath(path);
        const QPixmap icon =
            getIconData(TenderTypeEnumExtension::iconName(m_kind), tone, 30, devicePixelRatioF());
        // Centres the 30 wide icon: in a tile 150 wide it starts at x = 60. It reaches from 22 to
        // 52 in height, which leaves 6 pixels above the label's box at 58.
        painter.drawPixmap(QPointF((width() - 30) / 2.0, 22), icon);
        QFont face = font();
        face.setPointSize(12);
        face.setWeight(QFont::DemiBold);
        painter.setFont(face);
        painter.setPen(tone);
        painter.drawText(QRect(0, 58, width(), 24), Qt::AlignCenter, text());
    }

private:
    TenderTypeEnum m_kind;
    bool m_selected = false;
};

} // namespace tender_selection_detail

namespace tsd = tender_selection_detail;

// Trims before comparing, so " Cash " is reserved as well; otherwise the match is case-sensitive
// against the listed spellings. A custom record called "Cash" with the kind cash would count as a
// default one and appear as a tile instead of a chip.
bool isReservedTenderTypeName(const QString &name) {
    static const QStringList reserved{
        QStringLiteral("Cash"),    QStringLiteral("cash"),    QStringLiteral("Card"), QStringLiteral("card"),
        QStringLiteral("Account"), QStringLiteral("account"), QStringLiteral("PAX"),  QStringLiteral("pax")};
    return reserved.contains(name.trimmed());
}

// Both the kind and the exact name must match: a record of kind card called "Card" belongs to a
// tile, while one of kind card called "Voucher" becomes a chip. A true result also means that
// kindOf has a value for the record, which the callers rely on when they dereference it.
bool isDefaultTenderType(const TenderType &tenderType) {
    const std::optional<TenderTypeEnum> kind = tsd::kindOf(tenderType);
    if (!kind || !tenderType.name)
        return false;
    for (const tsd::DefaultTender &entry : tsd::kDefaultTenders)
        if (entry.kind == *kind && *tenderType.name == QLatin1String(entry.name))
            return true;
    return false;
}

// ---- The section ---------------------------------------------------------------------------------

TenderTypeSelectionWidget::TenderTypeSelectionWidget(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("TenderTypeSelectionWidget"));
    const QColor grey = ThemeService::current().mutedText;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(settingsLabel(QStringLiteral("Payment Methods"), 16, QFont::DemiBold, this));
    m_busyIndicator = new VBusyIndicator(18, VBusyIndicator::Tone::Primary, this);
    m_busyIndicator->setObjectName(QStringLiteral("paymentBusy"));
    m_busyIndicator->hide();
    titleRow->addWidget(m_busyIndicator);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    column->addWidget(settingsLabel(QStringLiteral("DEFAULT METHODS"), 11, QFont::DemiBold, this, grey));
    m_tiles = new QBoxLayout(QBoxLayout::LeftToRight);
    m_tiles->setSpacing(10);
    for (const tsd::DefaultTender &entry : tsd::kDefaultTenders) {
        auto *tile = new tsd::TenderKindTile(entry.kind, this);
        tile->setObjectName(QStringLiteral("paymentTile_") + TenderTypeEnumExtension::name(entry.kind));
        const TenderTypeEnum kind = entry.kind;
        connect(tile, &QAbstractButton::clicked, this, [this, kind] { toggleDefaultTenderType(kind); });
        m_tiles->addWidget(tile);
        m_tileButtons.emplace_back(entry.kind, tile);
    }
    column->addLayout(m_tiles);

    m_customPart = new QWidget(this);
    auto *customColumn = new QVBoxLayout(m_customPart);
    customColumn->setContentsMargins(0, 6, 0, 0);
    customColumn->setSpacing(10);
    customColumn->addWidget(settingsDivider(m_customPart));
    customColumn->addWidget(
        settingsLabel(QStringLiteral("CUSTOM METHODS"), 11, QFont::DemiBold, m_customPart, grey));
    m_chipsHost = new QWidget(m_customPart);
    m_chipsHost->setObjectName(QStringLiteral("paymentChips"));
    m_chips = new FlowLayout(m_chipsHost);
    customColumn->addWidget(m_chipsHost);
    column->addWidget(m_customPart);

    auto *add = new VSecondaryButton(
        QStringLiteral("Add Payment Method"), [this] { showCreateTenderTypeModal(); }, this);
    add->setObjectName(QStringLiteral("paymentAdd"));
    add->setIconName(icons::plus);
    column->addWidget(add, 0, Qt::AlignLeft);

    // The order matters: splitBox fills the two lists that rebuild draws. What the box holds now
    // is shown at once, and the load then brings it up to date.
    splitBox();
    rebuild();
    applyWidth();
    fireAndForget(loadSelectedTenders());
}

TenderTypeSelectionWidget::~TenderTypeSelectionWidget() = default;

// Derives both lists anew from the box. m_custom is replaced on every call, but m_selected only if
// no tap is waiting to be saved; the box does not know that tap yet and would flip the tile back.
void TenderTypeSelectionWidget::splitBox() {
    QList<TenderTypeEnum> selected;
    m_custom.clear();
    for (const auto &record : m_context.registry.get<TenderTypeBloc>().tenderTypeBox().values()) {
        if (!record)
            continue;
        if (isDefaultTenderType(*record))
            selected.append(*tsd::kindOf(*record));
        else
            m_custom.push_back(record);
    }
    // A tap since the running save began stands until the save that follows it.
    if (!m_selectionDirty)
        m_selected = selected;
}

// Brings tiles and chips into line with m_selected and m_custom. The chips are thrown away and
// made again, whereas the tiles live on and only change their look.
void TenderTypeSelectionWidget::rebuild() {
    for (const auto &[kind, tile] : m_tileButtons)
        static_cast<tsd::TenderKindTile *>(tile)->setSelectedLook(m_selected.contains(kind));
    // takeAt hands over the layout item but does not delete the widget in it, so both have to be
    // disposed of. The widget goes through deleteLater, which waits for the event loop.
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        if (QWidget *chip = item->widget())
            chip->deleteLater();
        delete item;
    }
    const QColor grey = withOpacity(ThemeService::current().onSurface, 0.55);
    int number = 0;
    for (const auto &record : m_custom) {
        auto *chip = new QFrame(m_chipsHost);
        chip->setObjectName(QStringLiteral("paymentChip%1").arg(number++));
        chip->setFrameShape(QFrame::StyledPanel);
        // The rule names the chip by its object name because QLabel is itself a QFrame: a plain
        // QFrame rule would draw the border around the icon and the name too.
        chip->setStyleSheet(
            QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 16px; }")
                .arg(chip->objectName(),
                     withOpacity(ThemeService::current().onSurface, 0.2).name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 4, 4);
        row->setSpacing(6);
        auto *icon = new QLabel(chip);
        const std::optional<TenderTypeEnum> kind = tsd::kindOf(*record);
        icon->setPixmap(
            kind ? getIconData(TenderTypeEnumExtension::iconName(*kind), grey, 18, devicePixelRatioF())
                 : iconPixmap(icons::questionMark, grey, 18, devicePixelRatioF()));
        row->addWidget(icon);
        auto *name = settingsLabel(record->name ? *record->name : QStringLiteral("Unknown Method"), 13,
                                   QFont::Medium, chip);
        name->setObjectName(QStringLiteral("paymentChipName"));
        row->addWidget(name);
        // The handler shares ownership of the record, so it stays alive for the dialog even if a
        // later split drops it from m_custom.
        std::shared_ptr<TenderType> target = record;
        auto *edit = new VButtonIcon(
            icons::edit, [this, target] { showUpdateTenderTypeModal(target); }, chip);
        edit->setObjectName(QStringLiteral("paymentChipEdit"));
        edit->setToolTip(QStringLiteral("Edit"));
        edit->setBackgroundColor(Qt::transparent);
        row->addWidget(edit);
        m_chips->addWidget(chip);
    }
    m_customPart->setVisible(!m_custom.empty());
    m_chipsHost->updateGeometry();
}

// Counts instead of switching, since busy spans overlap: a save raises the count to 1 and the
// reload inside it to 2, and the indicator must stay until it is back at 0. A call with true
// therefore needs a matching one with false while the widget lives.
void TenderTypeSelectionWidget::setBusy(bool busy) {
    m_busyCount += busy ? 1 : -1;
    m_busyIndicator->setVisible(m_busyCount > 0);
}

// Shows what the box holds first, then checks the connection, fetches and shows the box again.
// After either wait the widget may be gone, and then nothing more is touched, the busy count
// included.
QCoro::Task<> TenderTypeSelectionWidget::loadSelectedTenders() {
    QPointer<TenderTypeSelectionWidget> self(this);
    StoreRegistry &registry = m_context.registry;
    Router &router = m_context.router;
    // This copy of the pointer keeps the retrieval object alive during the fetch if the widget is
    // destroyed.
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    if (!registry.get<TenderTypeBloc>().tenderTypeBox().isEmpty()) {
        splitBox();
        rebuild();
    }
    setBusy(true);
    auto hooks = sessionHooksFor(router);
    co_await checkConnection(registry, this, std::move(hooks), false);
    if (!self)
        co_return;
    const QString identifier = QStringLiteral("tenderType");
    const SyncContext sync(registry, self);
    co_await retrieval->fetchData(identifier, sync);
    if (!self)
        co_return;
    // Split even when the box is empty now: a list of the last split would keep showing a
    // method whose deletion emptied the box.
    splitBox();
    rebuild();
    setBusy(false);
}

// Changes the selection and redraws at once, before anything is stored. The dirty flag carries the
// tap to the save: if none is running one is started, otherwise the running loop picks it up.
void TenderTypeSelectionWidget::toggleDefaultTenderType(TenderTypeEnum kind) {
    if (m_selected.contains(kind))
        m_selected.removeAll(kind);
    else
        m_selected.append(kind);
    m_selectionDirty = true;
    rebuild();
    if (!m_saving)
        fireAndForget(runSaves(this));
}

// Runs saves one after the other until no tap is left over. Example: Card is tapped and its save
// starts with the flag cleared; Account is tapped meanwhile and sets the flag; the reload then
// leaves the selection alone, and a second pass saves both. The flag has to be cleared before the
// save, or a tap during it would be lost. m_saving is set before the first suspension, so the next
// tap already finds it.
QCoro::Task<> TenderTypeSelectionWidget::runSaves(QPointer<TenderTypeSelectionWidget> self) {
    self->m_saving = true;
    while (self && self->m_selectionDirty) {
        self->m_selectionDirty = false;
        co_await self->saveSelectedTenderTypes();
    }
    if (self)
        self->m_saving = false;
}

// Works in two steps: creates a default record for a selected kind that has none, then deletes the
// default records of kinds no longer selected. Cash is left out of the deletion, so a stored Cash
// record survives a tap on its tile, and the reload selects the tile again unless another tap is
// waiting.
QCoro::Task<> TenderTypeSelectionWidget::saveSelectedTenderTypes() {
    QPointer<TenderTypeSelectionWidget> self(this);
    TenderTypeBloc &tenderTypes = m_context.registry.get<TenderTypeBloc>();
    ToastPresenter &toasts = m_context.toasts;
    // A copy, because taps during the waits below change m_selected. Both steps have to work from
    // the same set, and the loop must not walk a list that is being changed.
    const QList<TenderTypeEnum> selected = m_selected;
    setBusy(true);
    try {
        for (const TenderTypeEnum kind : selected) {
            bool stored = false;
            for (const auto &record : tenderTypes.tenderTypeBox().values())
                if (record && isDefaultTenderType(*record) && tsd::kindOf(*record) == kind)
                    stored = true;
            if (!stored)
                co_await tsd::createDefault(tenderTypes, kind);
        }
        // Collected before the first removal, so that the box is not being walked while records
        // leave it.
        std::vector<std::shared_ptr<TenderType>> unselected;
        for (const auto &record : tenderTypes.tenderTypeBox().values())
            if (record && isDefaultTenderType(*record) && !selected.contains(*tsd::kindOf(*record)) &&
                *tsd::kindOf(*record) != TenderTypeEnum::cash)
                unselected.push_back(record);
        for (const auto &record : unselected) {
            record->remove();
            // Awaited, so that the reload below cannot bring the record back from a back end that has
            // not seen the delete yet; its failure is the store's to log and does not stop the save.
            try {
                co_await tenderTypes.deleteTenderTypeTransporter(record);
            } catch (...) {
                debugLog(QStringLiteral("Error deleting tender type: ") +
                         errorText(std::current_exception()));
            }
        }
        if (self)
            co_await self->loadSelectedTenders();
        VToastError::showSuccessToast(toasts, QStringLiteral("Saved successfully"),
                                      QStringLiteral("Payment Methods Updated"));
    } catch (...) {
        debugLog(QStringLiteral("Error saving tender types: ") + errorText(std::current_exception()));
        VToastError::showToast(toasts, QStringLiteral("Failed to save tender types, please try again."),
                               QStringLiteral("An unexpected error occurred"));
    }
    if (self)
        self->setBusy(false);
}

// Waits for the dialog to finish and ignores its result, so a cancelled dialog causes a reload as
// well. The section may be destroyed while the dialog is open, hence the QPointer.
QCoro::Task<> TenderTypeSelectionWidget::reloadAfter(QPointer<TenderTypeSelectionWidget> self,
                                                     DialogLayer *layer) {
    co_await DialogLayer::awaitResult(layer);
    if (self)
        co_await self->loadSelectedTenders();
}

DialogLayer *TenderTypeSelectionWidget::showCreateTenderTypeModal() {
    const ScreenContext &context = m_context;
    DialogLayer *layer = presentSettingsDialog(this, [&context](std::function<void()> close) {
        return new CreateTenderTypeModal(context, std::move(close));
    });
    fireAndForget(reloadAfter(this, layer));
    return layer;
}

DialogLayer *TenderTypeSelectionWidget::showUpdateTenderTypeModal(std::shared_ptr<TenderType> tenderType) {
    const ScreenContext &context = m_context;
    DialogLayer *layer = presentSettingsDialog(this, [&context, &tenderType](std::function<void()> close) {
        return new UpdateTenderTypeModal(context, tenderType, std::move(close));
    });
    fireAndForget(reloadAfter(this, layer));
    return layer;
}

bool TenderTypeSelectionWidget::tilesStacked() const {
    return m_tiles->direction() == QBoxLayout::TopToBottom;
}

// Below kTilesRowWidth the tiles stack; exactly at it they stay side by side. The layout's
// direction is the only record of the choice, and tilesStacked reads it back.
void TenderTypeSelectionWidget::applyWidth() {
    m_tiles->setDirection(width() < kTilesRowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void TenderTypeSelectionWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// ---- The dialogs --------------------------------------------------------------------------------

TenderTypeModalBase::TenderTypeModalBase(const ScreenContext &context, std::function<void()> onClose,
                                         std::optional<TenderTypeEnum> kind, const QString &groupHint,
                                         QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onClose(std::move(onClose))
    , m_kind(kind)
    , m_busy(this, context.toasts, [this](bool busy) { showBusy(busy); }) {
    // Builds the part both dialogs share and leaves m_buttons empty for the derived constructor to
    // fill. The derived constructors also make the first call to showChoice, once their buttons
    // exist, because the create dialog's version colours m_add.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 16, 24, 24);
    m_column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    // onClose was moved into m_onClose in the initialiser list, so the parameter is spent and the
    // member has to be used from here on.
    auto *close = new VBackIcon(m_onClose, this);
    close->setObjectName(QStringLiteral("tenderModalClose"));
    close->setIconName(icons::close);
    top->addWidget(close);
    m_column->addLayout(top);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("tenderModalIcon"));
    m_column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_column->addSpacing(6);
    m_column->addWidget(settingsLabel(QStringLiteral("Payment Method Name"), 13, QFont::Medium, this));
    m_reservedNote =
        settingsLabel(QStringLiteral("Unable to use that name, create a default payment method instead"), 10,
                      QFont::Normal, this, ThemeService::current().errorText);
    m_reservedNote->setObjectName(QStringLiteral("tenderModalReserved"));
    m_reservedNote->hide();
    m_column->addWidget(m_reservedNote);
    m_name = new VTextField(this);
    m_name->setObjectName(QStringLiteral("tenderModalName"));
    m_name->setPlaceholderText(QStringLiteral("Name..."));
    m_column->addWidget(m_name);
    m_column->addSpacing(6);
    m_column->addWidget(settingsLabel(QStringLiteral("Select a Group"), 13, QFont::Medium, this));
    m_group = new VDropdownTenderTypes(
        groupHint,
        []() -> QCoro::Task<std::vector<TenderTypeEnum>> {
            const QList<TenderTypeEnum> &all = TenderTypeEnumExtension::values();
            co_return std::vector<TenderTypeEnum>(all.begin(), all.end());
        },
        [this](const std::optional<QString> &label) {
            if (label)
                chooseGroup(*label);
        },
        this);
    m_group->setObjectName(QStringLiteral("tenderModalGroup"));
    m_column->addWidget(m_group);
    m_column->addSpacing(10);
    m_buttons = new QWidget(this);
    m_column->addWidget(m_buttons);
    m_busyIndicator = newBusyIndicator(this);
    m_busyIndicator->hide();
    m_column->addWidget(m_busyIndicator, 0, Qt::AlignHCenter);
    // textChanged also fires for setText, so the name the update dialog fills in is checked like
    // typed text. This only drives the note; add and update test the trimmed name again when
    // pressed.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_reserved = isReservedTenderTypeName(text);
        m_reservedNote->setVisible(m_reserved);
    });
}

// Turns the chosen label back into a kind. If either conversion throws, the error is reported and
// the earlier kind and its icon stay as they were.
void TenderTypeModalBase::chooseGroup(const QString &label) {
    try {
        m_kind = TenderTypeEnumExtension::fromValue(TenderTypeEnumExtension::fromString(label));
    } catch (...) {
        reportUncaught(std::current_exception());
        return;
    }
    showChoice();
}

void TenderTypeModalBase::showChoice() {
    const QColor grey = withOpacity(ThemeService::current().onSurface, 0.45);
    m_icon->setPixmap(m_kind ? getIconData(TenderTypeEnumExtension::iconName(*m_kind),
                                           ThemeService::current().primary, 40, devicePixelRatioF())
                             : iconPixmap(icons::questionMark, grey, 40, devicePixelRatioF()));
}

// Only the action buttons give way to the indicator. The close icon stays, so the dialog can go
// away during a request, which is why the coroutines test their QPointer afterwards.
void TenderTypeModalBase::showBusy(bool busy) {
    m_buttons->setVisible(!busy);
    m_busyIndicator->setVisible(busy);
}

CreateTenderTypeModal::CreateTenderTypeModal(const ScreenContext &context, std::function<void()> onClose,
                                             QWidget *parent)
    : TenderTypeModalBase(context, std::move(onClose), std::nullopt, QStringLiteral("Select..."), parent) {
    setObjectName(QStringLiteral("CreateTenderTypeModal"));
    auto *row = new QVBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    m_add = new VButtonPrimaryLarge(
        QStringLiteral("Add Payment Method"), [this] { add(); }, m_buttons);
    m_add->setObjectName(QStringLiteral("tenderModalAdd"));
    row->addWidget(m_add);
    showChoice();
}

void CreateTenderTypeModal::showChoice() {
    TenderTypeModalBase::showChoice();
    // Grey until a group is chosen.
    m_add->setBackgroundColor(m_kind ? ThemeService::current().primary : ThemeService::current().greyFill);
}

void CreateTenderTypeModal::add() {
    const QString name = m_name->text().trimmed();
    if (isReservedTenderTypeName(name) || !m_kind || m_busy.isBusy())
        return;
    const qint64 category = TenderTypeEnumExtension::value(*m_kind);
    // The coroutine gets its values as parameters, which live in its own frame. Captures would
    // live in the lambda object, and that is gone at the end of this statement while the coroutine
    // may still be waiting.
    fireAndForget([](QPointer<CreateTenderTypeModal> self, QString name, qint64 category) -> QCoro::Task<> {
        TenderTypeBloc *tenderTypes = &self->m_context.registry.get<TenderTypeBloc>();
        // One more than the number of stored records: with four in the box the new method gets 5.
        const qint64 index = qint64(tenderTypes->tenderTypeBox().length()) + 1;
        BusyAction::Request request = [tenderTypes, name, category, index]() -> QCoro::Task<> {
            co_await tenderTypes->createCustomTenderType(name, category, index);
        };
        co_await self->m_busy.run(std::move(request));
        // Closed whatever the outcome: the record is stored on the till either way, and the
        // reload that follows makes the box match the back end.
        if (self)
            self->m_onClose();
    }(this, name, category));
}

// Starts from the record's present kind, or from cash if none can be worked out, in which case the
// group field shows "Select..." and not a label. The base arguments can still read tenderType
// because bases are initialised before the member that moves it; the body has to use m_tenderType.
UpdateTenderTypeModal::UpdateTenderTypeModal(const ScreenContext &context,
                                             std::shared_ptr<TenderType> tenderType,
                                             std::function<void()> onClose, QWidget *parent)
    : TenderTypeModalBase(context, std::move(onClose),
                          tsd::kindOf(*tenderType).value_or(TenderTypeEnum::cash),
                          tenderType->category && tsd::kindOf(*tenderType)
                              ? TenderTypeEnumExtension::label(*tsd::kindOf(*tenderType))
                              : QStringLiteral("Select..."),
                          parent)
    , m_tenderType(std::move(tenderType)) {
    setObjectName(QStringLiteral("UpdateTenderTypeModal"));
    m_name->setText(m_tenderType->name.value_or(QString()));
    auto *column = new QVBoxLayout(m_buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The this-> is needed: within its own initialiser the name update already means the local
    // variable.
    auto *update = new VButtonPrimaryLarge(
        QStringLiteral("Update Payment Method"), [this] { this->update(); }, m_buttons);
    update->setObjectName(QStringLiteral("tenderModalUpdate"));
    column->addWidget(update);
    auto *remove = new VButtonPrimaryLarge(
        QStringLiteral("Delete"), [this] { deleteMethod(); }, m_buttons);
    remove->setObjectName(QStringLiteral("tenderModalDelete"));
    remove->setBackgroundColor(ThemeService::current().error);
    column->addWidget(remove);
    showChoice();
}

// Writes the change to the shared record and the box first, then sends it. A failed local save is
// reported and does not hold back the request.
void UpdateTenderTypeModal::update() {
    const QString name = m_name->text().trimmed();
    if (isReservedTenderTypeName(name) || m_busy.isBusy())
        return;
    m_tenderType->name = name;
    m_tenderType->category = TenderTypeEnumExtension::value(m_kind.value_or(TenderTypeEnum::cash));
    try {
        if (m_tenderType->isInBox())
            m_tenderType->save();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    fireAndForget(
        [](QPointer<UpdateTenderTypeModal> self, std::shared_ptr<TenderType> record) -> QCoro::Task<> {
            TenderTypeBloc *tenderTypes = &self->m_context.registry.get<TenderTypeBloc>();
            BusyAction::Request request = [tenderTypes, record]() -> QCoro::Task<> {
                co_await tenderTypes->updateTenderTypeTransporter(record);
            };
            // The dialog closes only if the run returns true; otherwise it stays open with the
            // entered values for another try. The coroutine holds the record itself, so the
            // request does not need the dialog to keep it alive.
            const bool done = co_await self->m_busy.run(std::move(request));
            if (done && self)
                self->m_onClose();
        }(this, m_tenderType));
}

// Takes the record out of the box first and then asks the back end to delete it. If the request
// has to be repeated, the isInBox test skips the local step for a record already removed. It
// shares m_busy with update, so neither starts while the other runs.
void UpdateTenderTypeModal::deleteMethod() {
    if (m_busy.isBusy())
        return;
    try {
        if (m_tenderType->isInBox())
            m_tenderType->remove();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    fireAndForget(
        [](QPointer<UpdateTenderTypeModal> self, std::shared_ptr<TenderType> record) -> QCoro::Task<> {
            TenderTypeBloc *tenderTypes = &self->m_context.registry.get<TenderTypeBloc>();
            BusyAction::Request request = [tenderTypes, record]() -> QCoro::Task<> {
                co_await tenderTypes->deleteTenderTypeTransporter(record);
            };
            const bool done = co_await self->m_busy.run(std::move(request));
            if (done && self)
                self->m_onClose();
        }(this, m_tenderType));
}

} // namespace vantro
