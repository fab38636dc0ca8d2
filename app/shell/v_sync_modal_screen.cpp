/*
 * Lays out one row per upload group once, in the constructor, and afterwards refreshes those rows
 * in place from a new count. Store changes, refusal changes and an expiry timer all lead to
 * scheduleRecompute, and from there to recompute, which keeps the result in m_shown, updates the
 * rows and has the refused list rebuilt. That rebuild arms the timer for the next refusal to run
 * out, which closes the circle. A tap takes a separate path: startUpload sets a coroutine going
 * that awaits the group's routines one by one, and the rows hear of its results through the
 * stores' signals.
 */
#include "shell/v_sync_modal_screen.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/barcode_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_tag_join_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "cardterminal/terminal_settings.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "db/box_database.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/tab_entries.h"
#include "sync/cloud_sync_utility.h"
#include "sync/unsent_records.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>
#include <vector>

namespace vantro {

namespace v_sync_modal_screen_detail {

using Routine = QCoro::Task<> (CloudSyncUtility::*)();

// What each group's button awaits, in this order.
std::vector<Routine> routinesOf(UploadGroup group) {
    using C = CloudSyncUtility;
    switch (group) {
    case UploadGroup::products:
        return {&C::uploadProductData, &C::uploadCompositeData, &C::uploadVariantJoinData,
                &C::uploadProductTagJoinData, &C::uploadBarcodeData};
    case UploadGroup::attributes:
        return {&C::uploadAttributeData, &C::uploadAttributeLinesData};
    case UploadGroup::categories:
        return {&C::uploadCategoryData};
    case UploadGroup::brands:
        return {&C::uploadBrandData};
    case UploadGroup::productTags:
        return {&C::uploadProductTagData};
    // Two rows share this one routine, so a tap on either of them starts the same upload.
    case UploadGroup::baskets:
    case UploadGroup::tenders:
        return {&C::uploadBasketTendersAndLinesData};
    case UploadGroup::cashUps:
        return {&C::uploadCashUpData, &C::uploadCashUpLinesData};
    case UploadGroup::community:
        return {&C::uploadCommunityData};
    case UploadGroup::advices:
        return {&C::uploadSAFData};
    case UploadGroup::stockDocuments:
        // Processed documents wait for the manager's Send Again.
        return {&C::uploadStockDocumentRemovals, &C::uploadStockDocumentDrafts};
    }
    // Reached only when no case matches; with an empty list runGroupUploads ends without uploading
    // anything.
    return {};
}

// Every step runs on a copy of `dialog`'s utility made when the button was tapped, so that a step
// that works in stages still knows when the dialog has gone.
QCoro::Task<> runGroupUploads(CloudSyncUtility dialog, std::vector<Routine> routines) {
    // The routines run strictly one after another, and an exception from one ends the loop before
    // the later ones start. Both parameters are taken by value so that they live in the
    // coroutine's frame; references would dangle once startUpload has returned.
    for (Routine routine : routines) {
        // A fresh copy for each routine, so none sees what an earlier one changed in its own. It
        // is a named local because the member coroutine works on it until the await is over.
        CloudSyncUtility step = dialog;
        co_await (step.*routine)();
    }
}

// A rounded panel whose rows are added from outside through layout(), by the dialog's constructor
// and by showRefused.
class SyncQueueBox : public QFrame {
public:
    explicit SyncQueueBox(QWidget *parent)
        : QFrame(parent) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 10, 20, 10);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at each paint and not stored, so the panel has no colour state
        // to keep in step with the theme.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, ThemeService::current().tertiaryContainer);
    }
};

// A separator that brings its own spacing: the widget is 10 high and the line is drawn at y = 10 /
// 2 = 5, one pixel thick, which leaves 5 pixels above it and 4 below.
class SyncQueueDivider : public QWidget {
public:
    explicit SyncQueueDivider(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(10);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1),
                         withOpacity(ThemeService::current().onPrimary, 0.1));
    }
};

// Gives the ending of the rows' object names, such as row_products or count_cashUps. The table is
// indexed by the enum's value, so its order must follow that of UploadGroup, and a new group needs
// its entry at the same position.
QString groupKey(UploadGroup group) {
    static const char *const keys[kUploadGroupCount] = {"products",    "attributes", "categories", "brands",
                                                        "productTags", "baskets",    "tenders",    "cashUps",
                                                        "community",   "advices",    "stockDocuments"};
    return QString::fromLatin1(keys[int(group)]);
}

} // namespace v_sync_modal_screen_detail

namespace vsm = v_sync_modal_screen_detail;

// Works from top to bottom: header, one row per group, the two sections that can be hidden, then
// the subscriptions. recompute has to come last, because it writes to the labels and buttons made
// before it without checking for null.
VSyncModalScreen::VSyncModalScreen(StoreRegistry &registry, QWidget *parent)
    : QFrame(parent)
    , m_registry(registry) {
    setObjectName(QStringLiteral("VSyncModalScreen"));
    const QColor grey = ThemeService::current().mutedText;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("syncModalScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapped labels reflow and only the height is
    // left to scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card paints its own rounded face; the scroll area stays see-through.
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(m_scroll);

    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *back = new VBackIcon([this] { Q_EMIT closeRequested(); }, content);
    back->setObjectName(QStringLiteral("syncModalBack"));
    header->addWidget(back);
    header->addWidget(shellLabel(QStringLiteral("Pending Uploads"), 22, QFont::DemiBold, {}, content));
    header->addStretch();
    column->addLayout(header);
    column->addSpacing(20);
    auto *explanation = shellLabel(
        QStringLiteral(
            "If you've used Vantro POS while you were offline, you can sync your data to the cloud by "
            "clicking the sync button below. This will upload your data to the cloud and make it "
            "available to you on other devices."),
        14, QFont::Normal, grey, content);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    column->addSpacing(20);
    column->addWidget(shellLabel(QStringLiteral("VANTRO CLOUD QUEUE"), 12, QFont::DemiBold, grey, content));
    column->addSpacing(10);

    auto *queue = new vsm::SyncQueueBox(content);
    queue->setObjectName(QStringLiteral("cloudQueue"));
    // The index is both the slot in m_rows and the group's numeric value. recompute depends on
    // this when it pairs m_rows[i] with m_shown.groups[i].
    for (int i = 0; i < kUploadGroupCount; ++i) {
        const auto group = UploadGroup(i);
        if (i > 0)
            queue->layout()->addWidget(new vsm::SyncQueueDivider(queue));
        auto *row = new QWidget(queue);
        row->setObjectName(QStringLiteral("row_") + vsm::groupKey(group));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        // This row alone has a second line, for the processed documents its button does not send.
        // m_sendAgainNote is created nowhere else, so the group must stay within the loop's range.
        if (group == UploadGroup::stockDocuments) {
            auto *labels = new QVBoxLayout;
            labels->setSpacing(2);
            labels->addWidget(shellLabel(uploadGroupLabel(group), 14, QFont::DemiBold, {}, row));
            m_sendAgainNote = shellLabel(QString(), 12, QFont::Normal, grey, row);
            m_sendAgainNote->setObjectName(QStringLiteral("sendAgainNote"));
            m_sendAgainNote->setWordWrap(true);
            labels->addWidget(m_sendAgainNote);
            line->addLayout(labels);
        } else {
            line->addWidget(shellLabel(uploadGroupLabel(group), 14, QFont::DemiBold, {}, row));
        }
        line->addStretch();
        m_rows[i].count = shellLabel(QStringLiteral("0"), 14, QFont::Normal, {}, row);
        m_rows[i].count->setObjectName(QStringLiteral("count_") + vsm::groupKey(group));
        line->addWidget(m_rows[i].count);
        line->addSpacing(15);
        // The group is captured by value because the loop variable is gone by the time of a tap.
        // The captured this stays valid, since the button is a descendant of the dialog and is
        // destroyed with it.
        m_rows[i].button = new VButtonIcon(
            QStringLiteral("cloud"), [this, group] { startUpload(group); }, row);
        m_rows[i].button->setObjectName(QStringLiteral("upload_") + vsm::groupKey(group));
        m_rows[i].button->setBackgroundColor(Qt::transparent);
        line->addWidget(m_rows[i].button);
        queue->layout()->addWidget(row);
    }
    column->addWidget(queue);

    // Hidden until showRefused has a record to list. The gap of 20 above it is the section's own
    // top margin, not spacing in the column, so it disappears together with the section.
    m_refusedSection = new QWidget(content);
    m_refusedSection->setObjectName(QStringLiteral("refusedSection"));
    auto *refused = new QVBoxLayout(m_refusedSection);
    refused->setContentsMargins(0, 20, 0, 0);
    refused->setSpacing(0);
    refused->addWidget(
        shellLabel(QStringLiteral("REFUSED BY THE BACK END"), 12, QFont::DemiBold, grey, m_refusedSection));
    refused->addSpacing(10);
    m_refusedBox = new vsm::SyncQueueBox(m_refusedSection);
    m_refusedBox->setObjectName(QStringLiteral("refusedQueue"));
    refused->addWidget(m_refusedBox);
    m_refusedSection->hide();
    column->addWidget(m_refusedSection);

    m_adviceSection = new QWidget(content);
    m_adviceSection->setObjectName(QStringLiteral("safQueueSection"));
    auto *advices = new QVBoxLayout(m_adviceSection);
    advices->setContentsMargins(0, 20, 0, 0);
    advices->setSpacing(0);
    advices->addWidget(shellLabel(QStringLiteral("SAF QUEUE"), 12, QFont::DemiBold, grey, m_adviceSection));
    advices->addSpacing(10);
    auto *safBox = new vsm::SyncQueueBox(m_adviceSection);
    auto *safRow = new QHBoxLayout;
    safRow->setSpacing(0);
    safRow->addWidget(shellLabel(uploadGroupLabel(UploadGroup::advices), 14, QFont::DemiBold, {}, safBox));
    safRow->addStretch();
    m_adviceCount = shellLabel(QStringLiteral("0"), 14, QFont::Normal, {}, safBox);
    m_adviceCount->setObjectName(QStringLiteral("count_safQueue"));
    safRow->addWidget(m_adviceCount);
    safRow->addSpacing(55);
    // layout() returns a plain QLayout, which offers no addLayout. The cast holds because
    // SyncQueueBox installs a QVBoxLayout, and it must change if that does.
    static_cast<QVBoxLayout *>(safBox->layout())->addLayout(safRow);
    advices->addWidget(safBox);
    column->addWidget(m_adviceSection);
    column->addStretch();
    // Done once the layout is filled, because the scroll area sizes the content from its layout at
    // this point. It also takes ownership and moves the content into its viewport.
    m_scroll->setWidget(content);

    using Notifier = void (Bloc::*)();
    // Naming the signal as a member of Bloc lets stores of different classes share one list and
    // one connect loop.
    const Notifier changed = &Bloc::changed;
    std::vector<Bloc *> stores{&registry.get<ProductBloc>(),    &registry.get<AttributeBloc>(),
                               &registry.get<AttributeLineBloc>(), &registry.get<CategoryBloc>(),
                               &registry.get<BrandBloc>(),       &registry.get<ProductTagBloc>(),
                               &registry.get<ProductTagJoinBloc>(), &registry.get<BasketBloc>(),
                               &registry.get<TenderBloc>(),      &registry.get<CashUpBloc>(),
                               &registry.get<CommunityBloc>(),   &registry.get<NUEFTSafBlock>()};
    const db::BoxDatabase &database = registry.services().database;
    // Whether a store is watched is settled here, once: a box that is opened later does not add
    // its store to this dialog's subscriptions.
    if (database.isBoxOpen(QStringLiteral("barcodeBox")))
        stores.push_back(&registry.get<BarcodeBloc>());
    if (database.isBoxOpen(QStringLiteral("productVariantAttributeJoinBox")))
        stores.push_back(&registry.get<ProductVariantAttributeJoinBloc>());
    // The stock documents' boxes are opened by their screens.
    if (database.isBoxOpen(QStringLiteral("supplierOrderBox")) &&
        database.isBoxOpen(QStringLiteral("supplierOrderLineBox")))
        stores.push_back(&registry.get<SupplierOrderBloc>());
    // With this as the receiver, Qt drops the connections when the dialog is destroyed, so the
    // stores, which live on in the registry, cannot call into a dead one.
    for (Bloc *store : stores)
        connect(store, changed, this, &VSyncModalScreen::scheduleRecompute);
    connect(&registry.get<LocalConfigBloc>(), &LocalConfigBloc::refusalsChanged, this,
            &VSyncModalScreen::scheduleRecompute);
    // A refusal that stops waiting counts again: the counts are made again then.
    m_refusalExpiry.setSingleShot(true);
    connect(&m_refusalExpiry, &QTimer::timeout, this, &VSyncModalScreen::scheduleRecompute);
    recompute();
}

VSyncModalScreen::~VSyncModalScreen() = default;

// The first call raises the flag and posts a zero timer; calls made before it fires return at
// once, so 500 notifications in one turn lead to one recompute. The timer has the dialog as its
// context and is dropped if the dialog goes first.
void VSyncModalScreen::scheduleRecompute() {
    if (m_recomputePending)
        return;
    m_recomputePending = true;
    QTimer::singleShot(0, this, [this] { recompute(); });
}

void VSyncModalScreen::recompute() {
    // Lowered before the counting and not after it: if it stayed up when the count throws,
    // scheduleRecompute would turn away all later notifications.
    m_recomputePending = false;
    // Counts attempts, so one that fails below is included.
    ++m_recomputes;
    try {
        // A throw while counting leaves m_shown untouched, and the early return leaves the widgets
        // and the refusal timer alone too, so all of them still agree on the former result.
        m_shown = countPendingUploads(m_registry, UnsentCount::of(m_registry));
    } catch (...) {
        // A box closed under the dialog (signing out): the counts stay as they were.
        debugLog(QStringLiteral("Pending uploads not counted: ") + errorText(std::current_exception()));
        return;
    }
    for (int i = 0; i < kUploadGroupCount; ++i) {
        const PendingGroup &group = m_shown.groups[i];
        m_rows[i].count->setText(QString::number(group.count));
        // A green tick or an orange cloud. The choice rests on the group's done flag, not on its
        // count being 0, so change that rule where the groups are counted and not here.
        m_rows[i].button->setIconName(group.done ? QStringLiteral("tickCircle") : QStringLiteral("cloud"));
        m_rows[i].button->setForegroundColor(group.done ? QColor::fromRgba(0xFF4CAF50)
                                                        : QColor::fromRgba(0xFFFF9800));
        m_rows[i].button->setProperty("done", group.done);
    }
    // With 3 such documents the note reads "3 processed, waiting for Send Again"; with none it is
    // emptied and hidden, which brings the row back to a single line.
    m_sendAgainNote->setText(m_shown.awaitingSendAgain > 0
                                 ? QString::number(m_shown.awaitingSendAgain) +
                                       QStringLiteral(" processed, waiting for Send Again")
                                 : QString());
    m_sendAgainNote->setVisible(m_shown.awaitingSendAgain > 0);
    showRefused();
    m_adviceCount->setText(QString::number(m_shown.queuedAdvices));
    // Visibility follows the terminal's configuration and not the number, so a configured terminal
    // with an empty queue still shows the section, with 0.
    m_adviceSection->setVisible(checkNUEFTIntegration(m_registry.get<GeneralSettingBloc>()));
}

// Rebuilds the list from m_shown.refused and, on the same walk, finds the moment at which the
// first waiting refusal runs out. recompute calls it after replacing m_shown, so each successful
// count also sets the timer anew.
void VSyncModalScreen::showRefused() {
    QLayout *rows = m_refusedBox->layout();
    // takeAt hands over the layout item only. The row or divider it refers to is still a child of
    // the box and would stay on screen if it were not deleted as well.
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor grey = ThemeService::current().mutedText;
    // -1 stands for no waiting refusal found so far; 0 is a real value, a refusal that runs out
    // right now.
    qint64 soonest = -1;
    const LocalConfigBloc &config = m_registry.get<LocalConfigBloc>();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (std::size_t i = 0; i < m_shown.refused.size(); ++i) {
        const RefusedRecord &record = m_shown.refused[i];
        if (i > 0)
            rows->addWidget(new vsm::SyncQueueDivider(m_refusedBox));
        auto *row = new QWidget(m_refusedBox);
        row->setObjectName(QStringLiteral("refused_") + record.guid);
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto *title = shellLabel(record.kind + QLatin1Char(' ') + record.name, 14, QFont::DemiBold, {}, row);
        title->setObjectName(QStringLiteral("refusedRecord"));
        title->setWordWrap(true);
        lines->addWidget(title);
        auto *why = shellLabel(record.reason + QStringLiteral(" (") + QString::number(record.status) +
                                   QLatin1Char(')'),
                               12, QFont::Normal, grey, row);
        why->setObjectName(QStringLiteral("refusedReason"));
        why->setWordWrap(true);
        lines->addWidget(why);
        rows->addWidget(row);
        // The time of the refusal is looked up by path and guid. A record without a waiting
        // refusal or a valid time is still listed but has no say in the timer.
        const std::optional<LocalConfigBloc::Refusal> refusal = config.refusalOf(record.path, record.guid);
        if (refusal && config.refusalWaits(record.path, record.guid) && refusal->at.isValid()) {
            // The first term is negative for a refusal in the past. With a limit of 60000 ms and a
            // refusal 45000 ms old, -45000 + 60000 leaves 15000 ms.
            const qint64 left = now.msecsTo(refusal->at) + scaledMs(durations().unsentRetryMaxMs);
            // A negative rest has already run out and needs no timer. Of the others the smallest
            // wins: 15000 and then 4000 gives 4000.
            if (left >= 0 && (soonest < 0 || left < soonest))
                soonest = left;
        }
    }
    m_refusedSection->setVisible(!m_shown.refused.empty());
    // The extra millisecond puts the timeout just past the limit instead of exactly on it. QTimer
    // takes an int, hence the cap of 2147483647 ms, about 24.8 days; a longer wait would be armed
    // again by the recompute at that point. With nothing waiting, a timer left from an earlier
    // count is stopped.
    if (soonest >= 0)
        m_refusalExpiry.start(int(std::min<qint64>(soonest + 1, std::numeric_limits<int>::max())));
    else
        m_refusalExpiry.stop();
}

// isHidden reads the section's own flag, whereas isVisible would also be false whenever the dialog
// itself is not on screen.
bool VSyncModalScreen::showsAdviceQueue() const {
    return !m_adviceSection->isHidden();
}

// Returns without waiting for the uploads and leaves the rows as they are. The temporary utility
// is passed by value into the coroutine, so it outlasts this statement.
void VSyncModalScreen::startUpload(UploadGroup group) {
    fireAndForget(vsm::runGroupUploads(CloudSyncUtility(m_registry, this), vsm::routinesOf(group)));
}

// 1000 available gives 500, 699 gives 669 and 20 gives 0 instead of a negative width. The card is
// therefore wider just below the limit than at it.
int VSyncModalScreen::cardWidth(int available) {
    return available < kNarrowWidth ? std::max(0, available - 30) : 500;
}

// The gap kept above and below the card. On a narrow parent it is 15, matching the 30 that
// cardWidth takes off for both sides together.
int VSyncModalScreen::outerMargin() const {
    const int available = parentWidget() ? parentWidget()->width() : width();
    return available < kNarrowWidth ? 15 : 30;
}

// The width is settled first, since wrapped text grows taller as the card gets narrower. In a
// parent of 1000 by 600 the hint is 500 wide and at most 600 - 2 * 30 = 540 high; content beyond
// that scrolls.
QSize VSyncModalScreen::sizeHint() const {
    const int available = parentWidget() ? parentWidget()->width() : cardWidth(kNarrowWidth);
    const int width = cardWidth(available);
    QWidget *content = m_scroll->widget();
    // heightForWidth answers -1 when the height does not depend on the width; the plain size hint
    // serves then.
    int height = content->heightForWidth(width);
    if (height < 0)
        height = content->sizeHint().height();
    if (parentWidget())
        height = std::min(height, parentWidget()->height() - 2 * outerMargin());
    return {width, std::max(0, height)};
}

// Two rounded shapes set 2 pixels apart: at a height of 100 the shadow covers 2 to 100 and the
// card 0 to 98. The card must be painted second, so that only the shadow's lower edge shows. A
// theme without a valid tertiary colour gets the secondary one.
void VSyncModalScreen::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 22, 22);
    painter.fillPath(shadow, QColor(0, 0, 0, 10));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 22, 22);
    painter.fillPath(card, theme.tertiary.isValid() ? theme.tertiary : theme.secondary);
}

} // namespace vantro
