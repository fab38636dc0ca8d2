/*
 * Edits one promotion and its per-product override rules, and keeps track of writes whose answers
 * were lost. Field edits go into the promotion at once and end in changed(), which saves and
 * redraws; rules live in their own store and are looked up by the promotion's guid each time.
 * m_heldRules, m_editedRules and m_addedRules tell Cancel what to put back, while
 * m_promotionUnanswered and m_unansweredRules note writes that were sent without an answer. Saving
 * sets and clears those notes, and cancel() reads them to choose between dropping, undoing and
 * asking the user.
 */
#include "catalogue/promotion_editor_screen.h"

#include "blocs/bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/promotion_product_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/promotion_summary.h"
#include "catalogue/v_table_promotion_products.h"
#include "components/record_choosers.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/manage_label.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "net/text_form.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/promotion_data.h"
#include "pdfs/promotion_pdf.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/product_pickers.h"
#include "sync/http_utility.h"
#include "sync/retrieval_steps.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

namespace vantro {

namespace promotion_editor_detail {

// A rounded panel in the card colour holding one column of content.
class PromotionCard : public QWidget {
public:
    // The column is public so that the code below can fill a card directly. Its margins keep the
    // contents clear of the border that paintEvent draws.
    explicit PromotionCard(QWidget *parent = nullptr)
        : QWidget(parent) {
        column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
    }
    QVBoxLayout *column;

protected:
    void paintEvent(QPaintEvent *) override {
        // Read at each painting, so a card takes on a changed theme when it is next painted.
        const Theme &theme = ThemeService::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.divider, 1));
        painter.setBrush(theme.cardColor);
        // The half-pixel inset puts the middle of the 1-wide pen on the middle of a pixel. A card
        // of 100 x 50 is outlined from 0.5 to 99.5 across and from 0.5 to 49.5 down, so the border
        // is neither cut off at the edge nor spread over two pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// An icon beside a heading and an optional line: the summary and the panels under the rules.
QWidget *promotionPanel(const QString &iconName, const QString &heading, const QString &line,
                        QLabel **headingOut, QWidget *parent) {
    // An empty line makes no label, but an empty heading still does: callers that fill it later
    // get the label through headingOut. A caller whose heading is fixed passes null there. The
    // icon, unlike the card, is coloured once, from the theme in force now.
    auto *panel = new PromotionCard(parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *icon = new QLabel(panel);
    icon->setPixmap(iconPixmap(iconName, ThemeService::current().primary, 24, panel->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = manageLabel(heading, 14, QFont::Medium, panel);
    title->setWordWrap(true);
    texts->addWidget(title);
    if (!line.isEmpty()) {
        QLabel *text = manageLabel(line, 12, QFont::Normal, panel);
        text->setWordWrap(true);
        texts->addWidget(text);
    }
    row->addLayout(texts, 1);
    panel->column->addLayout(row);
    if (headingOut)
        *headingOut = title;
    return panel;
}

QWidget *captioned(const QString &caption, QWidget *field, QWidget *parent) {
    // The field becomes a child of the new box, which destroys it along with itself. Callers place
    // the box in a layout and keep the field's pointer for reading and writing.
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(manageLabel(caption, 13, QFont::Medium, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace promotion_editor_detail

namespace ped = promotion_editor_detail;

// Either sign is enough: a promotion with a createdAt counts as sent even if isUploaded is false,
// and the other way round.
bool PromotionEditorScreen::isSent(const Promotion &promotion) {
    return promotion.isUploaded || promotion.createdAt.has_value();
}

// Both signs are needed here. With createdAt set and isUploaded false a promotion counts as sent,
// so the title reads "Update Promotion", yet printing and deleting stay off until the flag is set
// too.
bool PromotionEditorScreen::canPrintOrDelete(const Promotion &promotion) {
    return promotion.isUploaded && promotion.createdAt.has_value();
}

// The order matters: the widgets are made, the fields filled, the listeners connected, and only
// then do redraw() and loadRules() run. redraw() writes to the summary, the table and the panels,
// so any of them made later would still be a null pointer.
PromotionEditorScreen::PromotionEditorScreen(const ScreenContext &context,
                                             std::shared_ptr<Promotion> promotion,
                                             std::function<void()> onToggleSidebar,
                                             std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_promotion(std::move(promotion))
    , m_onBack(std::move(onBack))
    , m_retrieval(std::make_shared<RetrievalUtility>())
    , m_busy(this, context.toasts, [this](bool busy) { m_frame->setBusy(busy); }) {
    setObjectName(QStringLiteral("PromotionEditorScreen"));
    StoreRegistry &registry = context.registry;
    EditorActions actions{[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }};
    m_frame = new EditorFrame(QStringLiteral("promotion"), std::move(actions), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setPrintAction([this] { print(); });
    // Taken back at the end of loadRules, whether or not the fetch worked.
    m_frame->setLoading(true);

    QLabel *summary = nullptr;
    // Made with an empty heading; redraw() writes the summary into the label handed back.
    QWidget *summaryPanel = ped::promotionPanel(icons::coupon, QString(), QString(), &summary, nullptr);
    summaryPanel->setObjectName(QStringLiteral("promotionSummaryPanel"));
    m_summary = summary;
    m_summary->setObjectName(QStringLiteral("promotionSummary"));
    m_frame->addBlock(summaryPanel);

    // Promotion Information
    auto *information = new ped::PromotionCard;
    information->setObjectName(QStringLiteral("promotionInformation"));
    information->column->addWidget(
        manageLabel(QStringLiteral("Promotion Information"), 16, QFont::DemiBold, information));
    m_name = new VTextField;
    m_name->setObjectName(QStringLiteral("promotionName"));
    m_name->setPlaceholderText(QStringLiteral("Enter..."));
    information->column->addWidget(ped::captioned(QStringLiteral("Name *"), m_name, information));
    m_customers = new VDropMultiPromoCustomers(registry, m_promotion);
    m_customers->setObjectName(QStringLiteral("promotionCustomers"));
    m_sites = new VDropMultiPromoSites(registry, m_promotion);
    m_sites->setObjectName(QStringLiteral("promotionSites"));
    // The field gets two callbacks: this one writes an empty date, the one given to setOnDate
    // writes the chosen date. Both end in writeDate, whose first argument tells the start from the
    // end.
    m_start =
        new VDatePickerField(QStringLiteral("Select..."), false, [this] { writeDate(true, std::nullopt); });
    m_start->setObjectName(QStringLiteral("promotionStartDate"));
    m_start->setPickers(DatePickers::dialogs());
    m_start->setOnDate([this](const QDateTime &date) { writeDate(true, date); });
    m_end =
        new VDatePickerField(QStringLiteral("Select..."), false, [this] { writeDate(false, std::nullopt); });
    m_end->setObjectName(QStringLiteral("promotionEndDate"));
    m_end->setEndOfDay(true);
    m_end->setPickers(DatePickers::dialogs());
    m_end->setOnDate([this](const QDateTime &date) { writeDate(false, date); });
    m_pairs = new QGridLayout;
    m_pairs->setHorizontalSpacing(20);
    m_pairs->setVerticalSpacing(12);
    m_pairFields = {ped::captioned(QStringLiteral("Customers *"), m_customers, information),
                    ped::captioned(QStringLiteral("Locations *"), m_sites, information),
                    ped::captioned(QStringLiteral("Start Date *"), m_start, information),
                    ped::captioned(QStringLiteral("End Date *"), m_end, information)};
    information->column->addLayout(m_pairs);
    // m_pairs is still empty here, and that is what makes this first call place the fields
    // whatever m_sideBySide holds.
    placeSideBySide();
    m_frame->addBlock(information);

    // Promotion Value
    auto *value = new ped::PromotionCard;
    value->setObjectName(QStringLiteral("promotionValue"));
    value->column->addWidget(manageLabel(QStringLiteral("Promotion Value"), 16, QFont::DemiBold, value));
    m_discount = new VTextFieldDiscount;
    m_discount->setNumberKind(NumberKind::Percent);
    m_discount->setObjectName(QStringLiteral("promotionDiscount"));
    m_discount->setPlaceholderText(QStringLiteral("Enter..."));
    m_discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    value->column->addWidget(ped::captioned(QStringLiteral("Discount Percentage *"), m_discount, value));
    m_auto = new QRadioButton(QStringLiteral("Apply Automatically"), value);
    m_auto->setObjectName(QStringLiteral("promotionApplyAuto"));
    m_manual = new QRadioButton(QStringLiteral("Apply Manually using a Coupon Code"), value);
    m_manual->setObjectName(QStringLiteral("promotionApplyManual"));
    auto *modes = new QButtonGroup(value);
    modes->addButton(m_auto);
    modes->addButton(m_manual);
    value->column->addWidget(m_auto);
    value->column->addWidget(m_manual);
    m_coupon = new VTextField;
    m_coupon->setObjectName(QStringLiteral("promotionCoupon"));
    m_coupon->setPlaceholderText(QStringLiteral("Enter..."));
    m_couponBox = ped::captioned(QStringLiteral("Coupon Code *"), m_coupon, value);
    m_couponBox->setObjectName(QStringLiteral("promotionCouponBox"));
    m_couponBox->layout()->setContentsMargins(28, 0, 0, 0);
    m_couponBox->hide();
    value->column->addWidget(m_couponBox);
    auto *divider = new QFrame(value);
    divider->setFrameShape(QFrame::HLine);
    value->column->addWidget(divider);
    value->column->addWidget(manageLabel(QStringLiteral("Override Rules"), 15, QFont::DemiBold, value));
    // The products are supplied by a coroutine, which may be asked after the screen is closed. It
    // therefore holds a QPointer and then answers with an empty list.
    m_picker = new VDropdownProductPromo(
        registry,
        [self =
             QPointer<PromotionEditorScreen>(this)]() -> QCoro::Task<std::vector<std::shared_ptr<Product>>> {
            co_return self ? self->pickableProducts() : std::vector<std::shared_ptr<Product>>{};
        },
        [this](const std::optional<QString> &guid) {
            // A callback without a guid names no product, so no rule is made.
            if (guid)
                addRule(*guid);
        });
    value->column->addWidget(ped::captioned(QStringLiteral("Select Product to Override *"), m_picker, value));

    // Three widgets share this place: the rules block, the loading indicator and the no-rules
    // panel. redraw() makes exactly one of them visible.
    m_rulesBlock = new QWidget(value);
    auto *rulesColumn = new QVBoxLayout(m_rulesBlock);
    rulesColumn->setContentsMargins(0, 0, 0, 0);
    rulesColumn->setSpacing(12);
    m_table = new VTablePromotionProducts(registry, m_rulesBlock);
    rulesColumn->addWidget(m_table);
    QLabel *others = nullptr;
    QWidget *othersPanel = ped::promotionPanel(icons::plus, QString(), QString(), &others, m_rulesBlock);
    othersPanel->setObjectName(QStringLiteral("promotionOthersPanel"));
    m_othersText = others;
    m_othersText->setObjectName(QStringLiteral("promotionOthersText"));
    rulesColumn->addWidget(othersPanel);
    value->column->addWidget(m_rulesBlock);
    m_rulesLoading = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, value);
    m_rulesLoading->setObjectName(QStringLiteral("promotionRulesLoading"));
    value->column->addWidget(m_rulesLoading, 0, Qt::AlignHCenter);
    m_noRules =
        ped::promotionPanel(icons::plus, QStringLiteral("Promotion applied to all products"),
                            QStringLiteral("Add a Product to create an Override Rule, and edit discounts per "
                                           "product."),
                            nullptr, value);
    m_noRules->setObjectName(QStringLiteral("promotionNoRules"));
    value->column->addWidget(m_noRules);
    m_frame->addBlock(value);

    // Filled first, listened to after: filling the fields is no edit.
    const Promotion &record = *m_promotion;
    m_name->setText(record.name.value_or(QString()));
    m_discount->setText(record.discountValue ? textForm(*record.discountValue) : QString());
    m_coupon->setText(record.couponCode.value_or(QString()));
    m_start->setText(fmtDate(record.startDate));
    m_end->setText(fmtDate(record.endDate));
    // The mode is not stored, it follows from the code: a promotion with the code "SPRING" opens
    // as manual, one with no code or an empty one as automatic.
    m_mode = record.couponCode && !record.couponCode->isEmpty() ? ApplyMode::manual : ApplyMode::automatic;
    (m_mode == ApplyMode::manual ? m_manual : m_auto)->setChecked(true);
    m_couponBox->setVisible(m_mode == ApplyMode::manual);
    // textChanged is sent for setText too, so a connection made before the filling above would put
    // a new updatedAt on a promotion that was merely opened.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { writeName(text); });
    connect(m_discount, &QLineEdit::textChanged, this, [this](const QString &text) { writeDiscount(text); });
    connect(m_coupon, &QLineEdit::textChanged, this, [this](const QString &text) { writeCoupon(text); });
    // clicked is sent for the user's click and not for setChecked, so setApplyMode can set the
    // buttons without being called again.
    connect(m_auto, &QRadioButton::clicked, this, [this] { setApplyMode(ApplyMode::automatic); });
    connect(m_manual, &QRadioButton::clicked, this, [this] { setApplyMode(ApplyMode::manual); });
    // The guid tells Cancel that this rule has to be put back. Only the summary is written anew; a
    // full redraw would also hand the table its rules again in the middle of an edit.
    connect(m_table, &VTablePromotionProducts::ruleEdited, this, [this](const QString &productGuid) {
        m_editedRules.insert(productGuid);
        m_summary->setText(summaryText());
    });

    for (Bloc *store :
         std::initializer_list<Bloc *>{&registry.get<PromotionProductBloc>(), &registry.get<ProductBloc>(),
                                       &registry.get<PromotionBloc>()})
        connect(store, &Bloc::changed, this, [this] { redraw(); });
    // This first drawing also notes the stored rules as held, before the user can edit one.
    // loadRules renews those notes after its fetch.
    redraw();
    fireAndForget(loadRules());
}

PromotionEditorScreen::~PromotionEditorScreen() = default;

QCoro::Task<> PromotionEditorScreen::loadRules() {
    const QPointer<PromotionEditorScreen> self = this;
    // The context and the retrieval object outlive a closed screen for the rest of the fetch.
    const ScreenContext context = m_context;
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    try {
        auto hooks = sessionHooksFor(context.router);
        co_await checkConnection(context.registry, this, std::move(hooks));
        // The connection check may outlast the screen; for a closed one no fetch is started.
        if (self) {
            const SyncContext sync(context.registry, self.data());
            co_await retrieval->fetchUpsertPromotionProducts(sync);
        }
    } catch (...) {
        // A failed check or fetch is only logged. The lines below run either way, so the loading
        // state ends and the rules already stored can be worked on.
        debugLog(QStringLiteral("Error fetching promotion products: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    m_loading = false;
    // What the fetch stored is the back end's: the rules not edited here are held as it gave them.
    noteHeldRules(true);
    m_frame->setLoading(false);
    redraw();
}

std::vector<std::shared_ptr<PromotionProduct>> PromotionEditorScreen::rules() const {
    std::vector<std::shared_ptr<PromotionProduct>> found;
    // Without this test a promotion with no guid would match the rules that name no promotion,
    // because two empty optionals compare equal.
    if (!m_promotion->guid)
        return found;
    for (auto &rule : m_context.registry.get<PromotionProductBloc>().promotionProductBox().values())
        if (rule && rule->promotionGuid == m_promotion->guid)
            found.push_back(std::move(rule));
    return found;
}

std::vector<std::shared_ptr<Product>> PromotionEditorScreen::pickableProducts() const {
    const ProductBloc &store = m_context.registry.get<ProductBloc>();
    // By guid: the walk below decodes each product afresh, so no address could match.
    QSet<QString> ruled;
    for (const auto &rule : rules())
        if (rule->productGuid)
            ruled.insert(*rule->productGuid);
    const db::Box<Product> box = store.productBox();
    std::vector<std::shared_ptr<Product>> offered;
    // An upper limit: the products left out below leave room unused, but the vector does not have
    // to grow during the walk.
    offered.reserve(size_t(box.length()));
    // The box's own walk, in its order, without a copy of every record first.
    box.base().forEach([&](const db::Key &, const db::Value &value) {
        auto product = db::detail::recordOf<Product>(value, box.name());
        // Offered are products with live "1", no deletion time and a type other than 3, as long as
        // no rule names them. With live products A, B and C and rules for A and B, only C is left.
        if (!product || product->live != QLatin1String("1") || product->deletedAt || product->type == 3)
            return;
        if (!ruled.isEmpty() && product->guid && ruled.contains(*product->guid))
            return;
        offered.push_back(std::move(product));
    });
    return offered;
}

QString PromotionEditorScreen::summaryText() const {
    return promotionSummary(*m_promotion, rules(), m_coupon->text());
}

void PromotionEditorScreen::setDatePickers(DatePickers pickers) {
    // The first field gets a copy and the second takes the original. The other way round the first
    // would get an emptied value.
    m_start->setPickers(pickers);
    m_end->setPickers(std::move(pickers));
}

// The common end of the field edits. The change time is set before the save so that the box gets
// it too, and the redraw comes last so that it shows the new values. A promotion that is in no box
// changes in memory only.
void PromotionEditorScreen::changed() {
    m_promotion->updatedAt = storeNow();
    if (m_promotion->isInBox())
        m_promotion->save();
    redraw();
}

void PromotionEditorScreen::writeName(const QString &text) {
    m_promotion->name = text;
    changed();
}

void PromotionEditorScreen::writeDiscount(const QString &) {
    // A discount outside 0-100 %, or text that is no number, is refused at the field: the
    // promotion is back at the field's last accepted value (not at a prefix typed on the way).
    const std::optional<double> value =
        m_discount->numberToStore(m_promotion->discountValue, &m_context.toasts);
    // Say 10 was accepted and the user types 1, 15, 150. On the way the record came to 15; the
    // refusal of 150 gives 10 back, which differs, so it is written. A further refused digit gives
    // 10 again: equal and marked, so nothing is written and updatedAt stays.
    if (value == m_promotion->discountValue && m_discount->isMarkedRefused())
        return;
    m_promotion->discountValue = value;
    changed();
}

void PromotionEditorScreen::writeCoupon(const QString &text) {
    // Spaces at the ends are dropped, and if nothing is left there is no code: "  SPRING " is
    // stored as "SPRING", a field of spaces as none.
    const QString code = text.trimmed();
    m_promotion->couponCode = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    changed();
}

void PromotionEditorScreen::writeDate(bool start, std::optional<QDateTime> date) {
    (start ? m_promotion->startDate : m_promotion->endDate) = std::move(date);
    changed();
}

void PromotionEditorScreen::setApplyMode(ApplyMode mode) {
    if (m_busy.isBusy())
        return;
    (mode == ApplyMode::manual ? m_manual : m_auto)->setChecked(true);
    // There is no early return for a mode that is automatic already: the code is cleared in any
    // case.
    if (mode == ApplyMode::automatic) {
        m_mode = mode;
        m_couponBox->hide();
        // Emptying the field clears the code through its listener; an empty field clears it here.
        if (m_coupon->text().isEmpty())
            writeCoupon(QString());
        else
            m_coupon->clear();
        return;
    }
    // Already manual: no second fade, and the code stays.
    if (m_mode == ApplyMode::manual)
        return;
    m_mode = mode;
    // The effect is in place at opacity 0 before show(), or the box would appear fully drawn for a
    // moment before it fades in.
    auto *fade = new QGraphicsOpacityEffect(m_couponBox);
    fade->setOpacity(0);
    m_couponBox->setGraphicsEffect(fade);
    m_couponBox->show();
    auto *animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(scaledMs(durations().couponFieldFadeMs));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The effect serves the fade only; once it is taken off, the box paints directly again. The
    // box is the receiver of this connection, so the lambda does not run after it is destroyed.
    connect(animation, &QPropertyAnimation::finished, m_couponBox,
            [box = m_couponBox] { box->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    redraw();
}

// Shows what follows from the promotion and its rules. It does not write to the name, coupon,
// discount or date fields, so their listeners can call it without setting off another edit.
void PromotionEditorScreen::redraw() {
    const Promotion &record = *m_promotion;
    m_frame->setNew(!isSent(record),
                    isSent(record) ? QStringLiteral("Update Promotion") : QStringLiteral("Add Promotion"));
    m_frame->setRecordActions(canPrintOrDelete(record));
    // Comes before the rules are shown: a rule seen for the first time is noted with the value it
    // has now, while no edit of it can have been made in the table.
    noteHeldRules(false);
    const auto found = rules();
    m_summary->setText(promotionSummary(record, found, m_coupon->text()));
    m_table->setRules(found);
    m_rulesBlock->setVisible(!found.empty());
    // A promotion that has no discount yet is shown with zero here; the record itself stays
    // without one.
    m_othersText->setText(QStringLiteral("Promotion discount (") +
                          textForm(record.discountValue.value_or(0.0)) +
                          QStringLiteral("%) is applied to all other products"));
    m_rulesLoading->setVisible(found.empty() && m_loading);
    m_noRules->setVisible(found.empty() && !m_loading);
}

void PromotionEditorScreen::placeSideBySide() {
    // The width of the whole window decides, not that of this screen.
    const QWidget *top = window();
    const bool sideBySide = (top ? top->width() : width()) > kSideBySideWidth;
    // While the window stays on the same side of the limit there is nothing to move. The count
    // lets the first call through, when the grid is still empty.
    if (sideBySide == m_sideBySide && m_pairs->count() > 0)
        return;
    m_sideBySide = sideBySide;
    for (QWidget *field : m_pairFields)
        m_pairs->removeWidget(field);
    // The index gives the place: the fourth field (3) goes to row 1, column 1 with two columns,
    // and to row 3, column 0 with one.
    const int columns = sideBySide ? 2 : 1;
    for (size_t i = 0; i < m_pairFields.size(); ++i)
        m_pairs->addWidget(m_pairFields[i], int(i) / columns, int(i) % columns);
    // In the one-column form the second column goes back to stretch 0; otherwise it would go on
    // claiming half the width while empty.
    for (int c = 0; c < 2; ++c)
        m_pairs->setColumnStretch(c, c < columns ? 1 : 0);
}

void PromotionEditorScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeSideBySide();
}

// Notes for each product guid the discount and change time to which Cancel returns its rule. With
// again false a guid already noted keeps its first note; with again true the note is replaced by
// the present value, which loadRules asks for after its fetch.
void PromotionEditorScreen::noteHeldRules(bool again) {
    for (const auto &rule : rules()) {
        const QString key = rule->productGuid.value_or(QString());
        // Rules edited or added here are passed over: their present value is the user's own, and
        // noting it would make Cancel keep the edit.
        if (key.isEmpty() || m_editedRules.contains(key) || m_addedRules.contains(key))
            continue;
        if (again || !m_heldRules.contains(key))
            m_heldRules.insert(key, HeldRule{rule->discountPercentage, rule->updatedAt});
    }
}

// Treats each rule by the first case that fits: sent without an answer, added here and never sent,
// or edited. The order matters, since a rule added here whose creation got no answer is in both of
// the first two groups and must not be deleted as never sent.
void PromotionEditorScreen::undoRuleEdits() {
    auto &store = m_context.registry.get<PromotionProductBloc>();
    bool undone = false;
    for (const auto &rule : rules()) {
        const QString key = rule->productGuid.value_or(QString());
        // Say the back end held 10, the save sent 15 and got no answer, and the user then typed
        // 20. The rule goes back to 15, not to 10.
        if (const auto sent = m_unansweredRules.constFind(key); sent != m_unansweredRules.constEnd()) {
            // Its write got no answer: the back end may price sales with what it sent, so the
            // till keeps that, not what the back end held before.
            if (rule->discountPercentage != sent->discountPercentage) {
                rule->discountPercentage = sent->discountPercentage;
                rule->updatedAt = sent->updatedAt;
                if (rule->isInBox())
                    rule->save();
                undone = true;
            }
            continue;
        }
        if (m_addedRules.contains(key) && !rule->createdAt && !rule->isUploaded) {
            // Made here and never sent: the back end has no such rule.
            fireAndForget(store.deletePromotionProduct(rule));
            continue;
        }
        const auto held = m_heldRules.constFind(key);
        // A rule that was not edited, or that has no note to go back to, stays as it is.
        if (!m_editedRules.contains(key) || held == m_heldRules.constEnd())
            continue;
        rule->discountPercentage = held->discountPercentage;
        rule->updatedAt = held->updatedAt;
        if (rule->isInBox())
            rule->save();
        undone = true;
    }
    // One signal after the last rule is put back, so that listeners do not redraw for each of
    // them.
    if (undone)
        Q_EMIT store.changed();
}

void PromotionEditorScreen::addRule(const QString &productGuid) {
    if (!m_promotion->guid || productGuid.isEmpty())
        return;
    // One rule to a product: picking a product that already has one changes nothing.
    for (const auto &rule : rules())
        if (rule->productGuid == productGuid)
            return;
    // Noted before the store gets the rule: a change signal from the store runs redraw(), and
    // noteHeldRules would otherwise take the new rule for one the back end holds.
    m_addedRules.insert(productGuid);
    auto rule = std::make_shared<PromotionProduct>();
    rule->promotionGuid = m_promotion->guid;
    rule->productGuid = productGuid;
    // The rule starts at the promotion's discount of this moment. It is a copy: writeDiscount
    // later changes the promotion and not the rule.
    rule->discountPercentage = m_promotion->discountValue;
    rule->updatedAt = storeNow();
    fireAndForget(m_context.registry.get<PromotionProductBloc>().createPromotionProduct(std::move(rule)));
}

void PromotionEditorScreen::save() {
    if (m_busy.isBusy())
        return;
    // A refused text was never written into the records: saving now would send the values from
    // before it as if they were what the field shows.
    if (const QStringList refused = refusedFields(); !refused.isEmpty()) {
        VToastError::showToast(
            m_context.toasts,
            QStringLiteral("Nothing was sent. Correct first: ") + refused.join(QStringLiteral("; ")),
            QStringLiteral("Not Saved"), ToastOptions{Qt::AlignTop | Qt::AlignRight, {}, ToastType::Error});
        return;
    }
    if (m_name->text().isEmpty()) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    m_busy.start([this] { return upsertPromotion(); }, [this] { leave(); });
}

QStringList PromotionEditorScreen::refusedFields() {
    QStringList refused;
    // The field is read once more before its mark is tested. The field's tooltip supplies the
    // reason that goes into the toast.
    m_discount->readNumberForAction(nullptr);
    if (m_discount->isMarkedRefused())
        refused.append(QStringLiteral("Discount Percentage: ") + m_discount->toolTip());
    refused += m_table->refusedFields();
    return refused;
}

QCoro::Task<> PromotionEditorScreen::upsertPromotion() {
    const QPointer<PromotionEditorScreen> self = this;
    // The error is kept while the failure text is built from it, and thrown again afterwards:
    // m_busy must have the text by the time it sees the error.
    std::exception_ptr failure;
    try {
        co_await sendPromotionAndRules();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The busy action shows the toast: in the place of "Offline", what the failure may have left.
    if (self)
        self->m_busy.setFailureText(self->saveFailureText(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<> PromotionEditorScreen::sendPromotionAndRules() {
    // The records and the stores outlive the screen: after a write, the screen is touched only
    // while it stands.
    const QPointer<PromotionEditorScreen> self = this;
    PromotionBloc &promotions = m_context.registry.get<PromotionBloc>();
    PromotionProductBloc &rules = m_context.registry.get<PromotionProductBloc>();
    const std::shared_ptr<Promotion> promotion = m_promotion;
    // Taken once, before the first wait: a rule that is added while the save runs is not part of
    // it.
    const std::vector<std::shared_ptr<PromotionProduct>> entries = this->rules();
    // A till that knows it is offline sends nothing: "Offline" then says all there is.
    if (m_context.registry.get<LocalConfigBloc>().knownOffline())
        throw NetworkError(QStringLiteral("The till is offline: nothing was sent."));
    // Creations sent before without an answer may have been made: the back end is asked first.
    const bool promotionCreated = m_promotionUnanswered == Unanswered::created && !m_promotionHeld;
    // Collects the creations still in doubt. Those an earlier lookup has found are in m_rulesHeld
    // and need no second question.
    QSet<QString> createdRules;
    for (auto it = m_unansweredRules.constBegin(); it != m_unansweredRules.constEnd(); ++it)
        if (it->created && !m_rulesHeld.contains(it.key()))
            createdRules.insert(it.key());
    if (promotionCreated || !createdRules.isEmpty())
        co_await findUnansweredCreations(promotionCreated, std::move(createdRules));
    // Closed during the lookup: no write has gone out yet, and none follows.
    if (!self)
        co_return;
    // Each write is noted as unanswered before it goes and cleared once answered: one that gets
    // no answer ends the save here (with the busy action's toast) and stays noted for Cancel. A
    // refused write is logged by the store and the next one follows.
    const bool create = !isSent(*promotion) && !m_promotionHeld;
    // The kind of write matters to Cancel: an unanswered creation leads to the question whether to
    // remove or keep it, an unanswered change is kept without asking.
    m_promotionUnanswered = create ? Unanswered::created : Unanswered::updated;
    bool promotionAccepted = false;
    if (create)
        promotionAccepted = co_await promotions.insertPromotionTransporter(promotion);
    else
        promotionAccepted = co_await promotions.updatePromotionTransporter(promotion);
    if (self) {
        self->m_promotionUnanswered = Unanswered::none;
        // Held at the back end: it goes as a change until one is taken.
        if (promotionAccepted)
            self->m_promotionHeld = false;
    }
    for (const auto &rule : entries) {
        const QString key = rule->productGuid.value_or(QString());
        const bool held = self && self->m_rulesHeld.contains(key);
        // A rule goes as a creation only if nothing shows that the back end has it: no createdAt,
        // no isUploaded and no find in m_rulesHeld. The discount and the change time are copied
        // now because the record may change during the wait.
        const SentRule sent{!rule->createdAt && !rule->isUploaded && !held, rule->discountPercentage,
                            rule->updatedAt};
        if (self)
            self->m_unansweredRules.insert(key, sent);
        bool accepted = false;
        if (sent.created)
            accepted = co_await rules.insertPromotionProductTransporter(rule);
        else
            accepted = co_await rules.updatePromotionProductTransporter(rule);
        // A closed screen does not stop the loop: the other rules are still sent, only without
        // notes, since the notes are members of the screen.
        if (!self)
            continue;
        self->m_unansweredRules.remove(key);
        if (accepted) {
            self->m_rulesHeld.remove(key);
            // The back end holds what was sent: Cancel puts the rule back to that now.
            self->m_heldRules.insert(key, HeldRule{sent.discountPercentage, sent.updatedAt});
            // Say 10 was sent and the rule stands at 12 when the answer comes. The held value is
            // now 10, but the rule stays marked as edited, so Cancel still returns it from 12 to
            // 10.
            if (rule->discountPercentage == sent.discountPercentage) {
                self->m_editedRules.remove(key);
                self->m_addedRules.remove(key);
            }
        }
    }
}

// Looks for the doubtful creations in the back end's own lists and asks only for the lists it
// needs. The finds are gathered in locals and go into the members at the end: if either request
// throws, neither find is kept, and the save ends before it sends a write.
QCoro::Task<> PromotionEditorScreen::findUnansweredCreations(bool promotionCreated,
                                                             QSet<QString> createdRules) {
    const QPointer<PromotionEditorScreen> self = this;
    StoreRegistry &registry = m_context.registry;
    const std::optional<QString> guid = m_promotion->guid;
    HttpUtility http;
    bool promotionHeld = false;
    QSet<QString> rulesHeld;
    if (promotionCreated) {
        // A promotion that has no company of its own yet is looked up under the signed-in one.
        const QString company =
            m_promotion->cguid ? *m_promotion->cguid : retrieval_steps::signedInCompanyGuid(registry);
        const RecordList<Promotion> held = co_await http.getPromotions(company);
        // A promotion with a deletion time does not count as held, so the save sends it as a
        // creation again.
        for (const auto &record : held)
            if (record && record->guid == guid && !record->deletedAt)
                promotionHeld = true;
    }
    if (!createdRules.isEmpty()) {
        const QString site = retrieval_steps::signedInSiteGuid(registry);
        const RecordList<PromotionProduct> held = co_await http.getPromotionProducts(site);
        for (const auto &record : held)
            if (record && record->promotionGuid == guid && record->productGuid &&
                createdRules.contains(*record->productGuid))
                rulesHeld.insert(*record->productGuid);
    }
    if (!self)
        co_return;
    // Added to the earlier finds, not put in their place: this lookup may have asked for only one
    // of the two kinds.
    m_promotionHeld = m_promotionHeld || promotionHeld;
    m_rulesHeld.unite(rulesHeld);
}

QString PromotionEditorScreen::unansweredCreations() const {
    // The promotion outweighs its rules: if its own creation is open, only the promotion is named.
    // Open creations for Tea and Milk alone give "the rule for " and both names with a comma
    // between. An empty text means that no creation is open, and both callers choose their path by
    // that.
    QStringList created;
    for (auto it = m_unansweredRules.constBegin(); it != m_unansweredRules.constEnd(); ++it)
        if (it->created)
            created.append(m_table->productName(it.key()));
    if (m_promotionUnanswered == Unanswered::created)
        return QStringLiteral("the promotion \"%1\"").arg(m_promotion->name.value_or(QString()));
    if (created.isEmpty())
        return {};
    return QStringLiteral("the rule for ") + created.join(QStringLiteral(", "));
}

FailureText PromotionEditorScreen::saveFailureText(std::exception_ptr error) const {
    // The general texts of a failed request ("Offline", "Something went wrong").
    const FailureText general = BusyAction(nullptr, m_context.toasts, {}).textFor(error);
    bool noAnswer = false;
    // The type of an error behind an exception_ptr is learned by throwing it again. Both branches
    // catch it, so nothing leaves this method.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &) {
        noAnswer = true;
    } catch (...) {
    }
    const QString what = unansweredCreations();
    // The special text needs both: an error that means no answer came, and a creation left open. A
    // lost change gets the general text.
    if (!noAnswer || what.isEmpty())
        return general;
    return {QStringLiteral("May Already Be at the Back End"),
            QStringLiteral("The last save got no answer, so ") + what +
                QStringLiteral(" may already have been added at the back end. Check the promotions list "
                               "before adding it again.")};
}

bool PromotionEditorScreen::hasUnansweredWrites() const {
    // Unanswered changes count as well as creations, so Cancel takes the longer path for either.
    return m_promotionUnanswered != Unanswered::none || !m_unansweredRules.isEmpty();
}

void PromotionEditorScreen::cancel() {
    if (m_busy.isBusy())
        return;
    if (hasUnansweredWrites()) {
        fireAndForget(cancelAfterLostAnswer());
        return;
    }
    // Nothing is in doubt here, so what was never sent can go without asking.
    dropUnsent();
    leave();
}

void PromotionEditorScreen::dropUnsent() {
    if (!isSent(*m_promotion)) {
        // Never sent: the back end holds neither the promotion nor its unsent rules.
        auto &store = m_context.registry.get<PromotionProductBloc>();
        // Rules that bear a sign of having been sent are not deleted in this loop, even though the
        // promotion has none.
        for (const auto &rule : rules())
            if (!rule->createdAt && !rule->isUploaded)
                fireAndForget(store.deletePromotionProduct(rule));
        if (m_promotion->isInBox())
            m_promotion->remove();
    } else {
        // The rules go back to what the back end holds: an edit left here would price sales on
        // this till only.
        undoRuleEdits();
    }
}

QCoro::Task<> PromotionEditorScreen::cancelAfterLostAnswer() {
    const QPointer<PromotionEditorScreen> self = this;
    const QString what = unansweredCreations();
    if (what.isEmpty()) {
        // Only changes went unanswered: the till keeps what they sent, which the back end may
        // already hold, and says so.
        undoRuleEdits();
        VToastError::showToast(
            m_context.toasts,
            QStringLiteral("The last save got no answer, and the back end may already hold "
                           "what it sent: this till keeps that. Save again to be sure."),
            QStringLiteral("Kept as Sent"));
        leave();
        co_return;
    }
    DeleteDialogTexts texts{
        QStringLiteral("May Already Be at the Back End"),
        QStringLiteral("The last save got no answer, so the back end may already hold ") + what +
            QStringLiteral(". Remove takes it off the back end and this till; Keep keeps it "
                           "on this till as it was sent.")};
    texts.withSaveDraft = true;
    texts.saveDraftLabel = QStringLiteral("Keep");
    texts.removeLabel = QStringLiteral("Remove");
    // Shared, because the step sets it while the dialog runs and it is read here after the dialog
    // has answered. It stays false if the screen is gone before the removal starts.
    auto withdrawn = std::make_shared<bool>(false);
    DeleteStep step = [self, withdrawn](DeleteChoice choice) -> QCoro::Task<> {
        if (choice != DeleteChoice::remove || !self)
            co_return;
        const bool gone = co_await self->withdrawUnanswered();
        *withdrawn = gone;
    };
    const DeleteChoice choice = co_await vantro::askToDelete(this, std::move(texts), std::move(step));
    if (!self)
        co_return;
    // Tested before anything is dropped: the screen stays open with its records and notes, so
    // Cancel can be tried again.
    if (choice == DeleteChoice::remove && !*withdrawn) {
        VToastError::showToast(
            m_context.toasts,
            QStringLiteral("The back end did not take the removal, so it may still hold ") + what +
                QStringLiteral(". Nothing was removed; try again when the till is online."),
            QStringLiteral("Not Removed"), ToastOptions{Qt::AlignTop | Qt::AlignRight, {}, ToastType::Error});
        co_return;
    }
    // Closed without a choice: nothing changes and the editor stays open.
    if (choice == DeleteChoice::dismissed)
        co_return;
    if (choice == DeleteChoice::saveDraft) {
        // Kept: the promotion stays on the till as it was sent, and so do the rules that were
        // sent; those that were not are dropped as on any Cancel.
        if (isSent(*m_promotion)) {
            undoRuleEdits();
        } else {
            // The promotion bears no sign of having been sent, so its record is left alone in the
            // box. A rule noted in m_unansweredRules did go out and is kept; one that was neither
            // sent nor noted is deleted.
            auto &store = m_context.registry.get<PromotionProductBloc>();
            for (const auto &rule : rules())
                if (!rule->createdAt && !rule->isUploaded &&
                    !m_unansweredRules.contains(rule->productGuid.value_or(QString())))
                    fireAndForget(store.deletePromotionProduct(rule));
        }
    } else {
        // The open creations are off the back end by now and their notes cleared, so the rest goes
        // as on a Cancel with nothing in doubt.
        dropUnsent();
    }
    leave();
}

QCoro::Task<bool> PromotionEditorScreen::withdrawUnanswered() {
    const QPointer<PromotionEditorScreen> self = this;
    PromotionBloc &promotions = m_context.registry.get<PromotionBloc>();
    PromotionProductBloc &store = m_context.registry.get<PromotionProductBloc>();
    const std::shared_ptr<Promotion> promotion = m_promotion;
    // Only creations are withdrawn. A promotion or rule whose change went unanswered existed
    // before that save and is not deleted here.
    const bool promotionCreated = m_promotionUnanswered == Unanswered::created;
    std::vector<std::shared_ptr<PromotionProduct>> created;
    for (const auto &rule : rules())
        if (const auto sent = m_unansweredRules.constFind(rule->productGuid.value_or(QString()));
            sent != m_unansweredRules.constEnd() && sent->created)
            created.push_back(rule);
    bool gone = true;
    try {
        // The rules go before their promotion. An exception ends the series, and the removal then
        // counts as failed.
        for (const auto &rule : created) {
            const bool ruleGone = co_await store.deletePromotionProductTransporter(rule);
            // Combined only after the wait, so one refusal does not keep the other deletions from
            // being tried: the answers true, false, true make three calls and give false.
            gone = gone && ruleGone;
        }
        if (promotionCreated) {
            const bool promotionGone = co_await promotions.deletePromotionTransporter(promotion);
            gone = gone && promotionGone;
        }
    } catch (...) {
        debugLog(QStringLiteral("Error removing an unanswered promotion: ") +
                 errorText(std::current_exception()));
        gone = false;
    }
    // A single refusal leaves the notes and the local records as they are, so the next attempt
    // again covers the same creations.
    if (!gone || !self)
        co_return gone;
    // Off the back end: removed here too, as what was never sent.
    for (const auto &rule : created) {
        self->m_unansweredRules.remove(rule->productGuid.value_or(QString()));
        fireAndForget(store.deletePromotionProduct(rule));
    }
    if (promotionCreated)
        self->m_promotionUnanswered = Unanswered::none;
    co_return true;
}

void PromotionEditorScreen::askToDelete() {
    if (canPrintOrDelete(*m_promotion) && !m_busy.isBusy())
        fireAndForget(confirmDelete());
}

QCoro::Task<> PromotionEditorScreen::confirmDelete() {
    PromotionBloc *promotions = &m_context.registry.get<PromotionBloc>();
    const std::shared_ptr<Promotion> promotion = m_promotion;
    // Unlike the brand and category editors, this one sets no mark step: the promotion gets no
    // deletion time here but is taken out of its box in afterSend.
    RecordDeletion deletion{QStringLiteral("promotion"), promotion->name};
    deletion.send = [promotions, promotion]() -> QCoro::Task<> {
        const bool gone = co_await promotions->deletePromotionTransporter(promotion);
        Q_UNUSED(gone);
    };
    deletion.afterSend = [promotion] {
        if (promotion->isInBox())
            promotion->remove();
    };
    return confirmDeleteRecord(this, std::move(deletion), [this] { leave(); });
}

void PromotionEditorScreen::leave() {
    if (m_onBack)
        m_onBack();
}

void PromotionEditorScreen::print() {
    // One document at a time, and none while a save runs. The first test repeats the rule by which
    // redraw() offers the action.
    if (!canPrintOrDelete(*m_promotion) || m_printing || m_busy.isBusy())
        return;
    fireAndForget(showPdf());
}

QCoro::Task<> PromotionEditorScreen::showPdf() {
    const QPointer<PromotionEditorScreen> self = this;
    // A copy, because the toast after a failure may have to be shown when the screen and its
    // m_context are gone.
    const ScreenContext context = m_context;
    StoreRegistry &registry = context.registry;
    m_printing = true;
    try {
        DocumentListSources::Lists lists;
        lists.records.sites = registry.get<SiteBloc>().siteBox().values();
        lists.records.products = registry.get<ProductBloc>().productBox().values();
        lists.records.communities = registry.get<CommunityBloc>().communityBox().values();
        lists.companies = registry.get<CompanyBloc>().companyBox().values();
        // Held by this coroutine until it ends, so the lists last through the waits below, which
        // work on the stores made from them.
        const auto sources = std::make_shared<const DocumentListSources>(std::move(lists));
        const PromotionFields &promotionFields = *m_promotion;
        auto ruleList = rules();
        const auto documentStores = sources->stores();
        auto summary = summaryText();
        PromotionDTO data = co_await preparePromotionData(promotionFields, std::move(ruleList),
                                                          documentStores, std::move(summary));
        PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
        co_await viewPromotionPdf(viewer, std::move(data));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        debugLog(QStringLiteral("Error showing promotion document: ") + text);
        VToastError::showToast(context.toasts, QStringLiteral("The document could not be shown: ") + text,
                               QStringLiteral("Document Not Shown"),
                               ToastOptions{Qt::AlignTop | Qt::AlignRight, {}, ToastType::Error});
    }
    // Reached after success and after failure alike, since the handler above does not throw the
    // error on. The flag is a member, so it is cleared only while the screen stands.
    if (self)
        m_printing = false;
}

} // namespace vantro
