/*
 * Shows the modal in which the cashier picks one variant of a product, and hands the pick to a
 * callback. The modal's own panel holds just a heading and "Cancel"; each question is a separate
 * dialog card laid over it. A coroutine starts once the panel is up, asks VariantNarrowing what
 * comes next and waits for each card's result, where 0 means "Back" and a tapped row gives its
 * index plus one. A settled variant goes through select(), which passes it on once and closes the
 * modal. Since the modal can be deleted during a wait, the code checks a QPointer before it
 * touches the screen again.
 */
#include "till/variant_selection_screen.h"

#include "blocs/category_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/display_helpers.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/theme/font_scale.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/tab_navigator.h"
#include "till/variant_narrowing.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace variant_selection_screen_detail {

constexpr int kPanelRadius = 30;
constexpr int kOptionRowHeight = 48;
constexpr int kVariantRowHeight = 60;
constexpr int kPictureSide = 40;

// Numbered from beyond Qt::UserRole, so they cannot collide with the roles Qt itself asks for.
enum Role { subtitleRole = Qt::UserRole + 1, initialsRole, imageRole };

// The rows of one question: option names, or variants with a picture, a name and a price.
class ChoiceModel : public QAbstractListModel {
public:
    // One constructor fills the options and the other the variants. The list that is not given
    // stays empty, and that is how rowCount() and data() tell the two uses apart.
    explicit ChoiceModel(std::vector<std::shared_ptr<AttributeLine>> options, QObject *parent)
        : QAbstractListModel(parent)
        , m_options(std::move(options)) {}
    explicit ChoiceModel(std::vector<std::shared_ptr<Product>> variants, QObject *parent)
        : QAbstractListModel(parent)
        , m_variants(std::move(variants)) {}

    int rowCount(const QModelIndex &parent = {}) const override {
        // One of the two lists is empty, so the sum is the size of the one in use. A valid parent
        // gets 0 because the rows have no children.
        return parent.isValid() ? 0 : int(m_options.size() + m_variants.size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (!m_options.empty()) {
            if (role == Qt::DisplayRole)
                return m_options[size_t(index.row())]->name.value_or(QString());
            return {};
        }
        // Dereferenced without a test: the variants must hold no null, which the screen ensures by
        // erasing nulls in its constructor. The options above rely on next() offering only records
        // it found.
        const Product &variant = *m_variants[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return variant.name.value_or(QStringLiteral("Unknown Variant"));
        case subtitleRole:
            // Two decimals at all times: 4.5 shows as "4.50", and a variant without a price as
            // "0.00".
            return QString::number(variant.sell.value_or(0.0), 'f', 2);
        case initialsRole:
            return picker_entries::initialsOf(variant.name);
        case imageRole:
            return variant.imagePath.value_or(QString());
        default:
            return {};
        }
    }

private:
    std::vector<std::shared_ptr<AttributeLine>> m_options;
    std::vector<std::shared_ptr<Product>> m_variants;
};

// Paints a row: the title alone for options; for variants the picture (or the initials on the
// parent's category colour, in a circle or a square tile), the name and the price under it.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    // `pictures` switches between the two row layouts; `round` and `fill` matter only when it is
    // set, so the option list passes an empty colour.
    ChoiceDelegate(bool pictures, bool round, QColor fill, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_pictures(pictures)
        , m_round(round)
        , m_fill(std::move(fill)) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        // These heights must agree with the row height given to addList(), which sizes the whole
        // list from it.
        return {option.rect.width(), m_pictures ? kVariantRowHeight : kOptionRowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const Theme &theme = ThemeService::current();
        // Pen and font are changed below; save() and the closing restore() keep them from leaking
        // into whatever the view paints next with this painter.
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, withOpacity(theme.onSurface, 0.06));
        QRect inner = option.rect.adjusted(16, 0, -16, 0);
        QFont titleFont = option.font;
        if (m_pictures) {
            const QString imagePath = index.data(imageRole).toString();
            // The + 1 makes up for QRect::center() rounding down. In a row 60 high that starts at
            // 0 the centre is 29, so the picture starts at 29 - 20 + 1 = 10 and leaves 10 above
            // and 10 below.
            const QRect picture(inner.left(), inner.center().y() - kPictureSide / 2 + 1, kPictureSide,
                                kPictureSide);
            // A picture is cropped to its square; only the stand-in of the confirmation is round.
            paintPickerPicture(painter, picture, imagePath, index.data(initialsRole).toString(), m_fill,
                               Qt::white, m_round && imagePath.isEmpty(), 14);
            // QRect::right() is the last column inside the picture, so + 17 leaves a gap of 16
            // before the text.
            inner.setLeft(picture.right() + 17);
            // The name sits at the bottom of the upper half and the price at the top of the lower
            // half, so the pair meets around the row's middle. At height 60 the name gets 0 to 28
            // and the price 31 to 59.
            const int half = inner.height() / 2;
            painter->setFont(titleFont);
            painter->setPen(theme.onSurface);
            painter->drawText(
                QRect(inner.left(), inner.top(), inner.width(), half - 1), Qt::AlignLeft | Qt::AlignBottom,
                painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, inner.width()));
            painter->setFont(scaledFont(option.font, 0.9));
            painter->setPen(theme.secondaryText);
            painter->drawText(QRect(inner.left(), inner.top() + half + 1, inner.width(), half - 1),
                              Qt::AlignLeft | Qt::AlignTop, index.data(subtitleRole).toString());
        } else {
            painter->setFont(titleFont);
            painter->setPen(theme.onSurface);
            painter->drawText(
                inner, Qt::AlignLeft | Qt::AlignVCenter,
                painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, inner.width()));
        }
        // The divider lies on the row's own last pixel line, so it adds nothing to the row height.
        painter->setPen(theme.divider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

private:
    bool m_pictures;
    bool m_round;
    QColor m_fill;
};

// Makes the small muted label above a section; the colour is taken from the theme at creation and
// stays as it was then.
QLabel *caption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(scaledFont(label->font(), 0.85));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    label->setPalette(colours);
    return label;
}

// Works on its own copy of the font, so the caller's stays unchanged. Without a point size the
// given size is kept.
QFont semiBold(QFont font, std::optional<qreal> pointSize = std::nullopt) {
    font.setWeight(QFont::DemiBold);
    if (pointSize)
        font.setPointSizeF(*pointSize);
    return font;
}

// A question's card: the title, the content and "Back". It finishes its own layer.
class QuestionCard : public QFrame {
public:
    QuestionCard(const QString &name, const QString &title, int width, QWidget *parent = nullptr)
        : QFrame(parent) {
        setObjectName(name);
        setFixedWidth(width);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, ThemeService::current().cardColor);
        setPalette(colours);
        m_layout = new QVBoxLayout(this);
        // The side margins take 24 + 24 = 48 of the fixed width, which is why callers pass the
        // content width plus 48: a card of 448 leaves 400 for its content.
        m_layout->setContentsMargins(24, 20, 24, 16);
        m_layout->setSpacing(8);
        auto *heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("dialogTitle"));
        heading->setWordWrap(true);
        heading->setFont(semiBold(scaledFont(heading->font(), 1.3)));
        m_layout->addWidget(heading);
    }

    QVBoxLayout *body() const { return m_layout; }

    void addBackButton() {
        auto *row = new QHBoxLayout;
        row->addStretch();
        // Row taps finish with the row plus one, which leaves 0 free to mean that nothing was
        // picked.
        auto *back = new VSecondaryButton(
            QStringLiteral("Back"), [this] { finish(0); }, this);
        back->setObjectName(QStringLiteral("backButton"));
        row->addWidget(back);
        m_layout->addLayout(row);
    }

    // A list of the rows, as high as its rows up to `maxHeight`; a tapped row runs `picked`.
    QListView *addList(QAbstractListModel *model, ChoiceDelegate *delegate, int rowHeight, int maxHeight,
                       std::function<void(int)> picked) {
        auto *list = new QListView(this);
        list->setObjectName(QStringLiteral("choiceList"));
        // A view does not take ownership of its model or delegate. Callers create both without a
        // parent, so they are tied to the list here and go with it.
        model->setParent(list);
        delegate->setParent(list);
        list->setModel(model);
        list->setItemDelegate(delegate);
        list->setFrameShape(QFrame::NoFrame);
        // Without mouse tracking the view would not learn of the pointer moving with no button
        // down, and the delegate's hover shade would not follow it.
        list->setMouseTracking(true);
        // All rows of one list share a height, so the view need not measure each of them.
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tapping is an action and not a selection: clicked() still arrives, but no row stays
        // highlighted.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->viewport()->setAutoFillBackground(false);
        // At least one row high, even for an empty list, and at most `maxHeight`, beyond which it
        // scrolls. With rows of 48 and a limit of 500, three rows give 144 and twenty give 500
        // instead of 960. The inner max() keeps the upper bound from falling below the lower one,
        // which std::clamp does not allow.
        list->setFixedHeight(
            std::clamp(model->rowCount() * rowHeight, rowHeight, std::max(rowHeight, maxHeight)));
        QObject::connect(list, &QListView::clicked, this,
                         [picked = std::move(picked)](const QModelIndex &index) {
                             if (index.isValid())
                                 picked(index.row());
                         });
        m_layout->addWidget(list);
        return list;
    }

    // Works only while the card sits directly in a DialogLayer; without one the call does nothing.
    void finish(int result) {
        if (auto *layer = qobject_cast<DialogLayer *>(parentWidget()))
            layer->finish(result);
    }

private:
    QVBoxLayout *m_layout;
};

// How high a question's list may grow on this page.
int listHeightOn(const QWidget *host) {
    // Leaves 260 of the host's height for the rest of the card and the space around it, but never
    // goes below two variant rows. A host 760 high gives 500, one 300 high gives 120, and no host
    // counts as 760.
    return std::max(kVariantRowHeight * 2, (host ? host->height() : 760) - 260);
}

// Chips laid out in rows no wider than `width`.
void addChipRows(QVBoxLayout *layout, const QStringList &texts, int width, QWidget *parent) {
    const Theme &theme = ThemeService::current();
    const QString style =
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 4px 10px; }")
            .arg(theme.secondaryContainer.name(QColor::HexArgb), theme.onSurface.name(QColor::HexArgb));
    QHBoxLayout *row = nullptr;
    int used = 0;
    for (const QString &text : texts) {
        auto *chip = new QLabel(text, parent);
        chip->setObjectName(QStringLiteral("selectedChip"));
        chip->setStyleSheet(style);
        // Measured after the style sheet is set, because its padding is part of the chip's width.
        const int chipWidth = chip->sizeHint().width();
        // The 6 is the spacing before a further chip. At width 400, chips of 150 and 180 use 336
        // together; one of 120 would bring that to 462 and so opens a new row. A chip wider than
        // the limit still gets placed, in a row of its own.
        if (!row || (used > 0 && used + 6 + chipWidth > width)) {
            row = new QHBoxLayout;
            row->setSpacing(6);
            layout->addLayout(row);
            used = 0;
        }
        row->addWidget(chip);
        used += (used > 0 ? 6 : 0) + chipWidth;
    }
    // The stretch takes up the spare width of the last row, so its chips stay at the left. With no
    // texts there is no row to finish.
    if (row)
        row->addStretch();
}

// The window of the screen that asks.
QWidget *askingWindow(ScreenContext &context) {
    // The tab comes first and the router's top page is used only without one. The result is null
    // when neither gives a page, and the caller must test for that.
    QWidget *page = context.tab ? static_cast<QWidget *>(context.tab) : context.router.top();
    return page ? page->window() : nullptr;
}

} // namespace variant_selection_screen_detail

// Builds only the panel itself; the records are read and the questions asked later, from the timer
// at the end. A null product is replaced by an empty one, so m_product can be dereferenced
// everywhere, and the heading then says "your product".
VariantSelectionScreen::VariantSelectionScreen(StoreRegistry &registry, std::shared_ptr<Product> product,
                                               std::vector<std::shared_ptr<Product>> variants,
                                               VariantChosen onVariantSelected, QWidget *parent)
    : QFrame(parent)
    , m_registry(registry)
    , m_product(product ? std::move(product) : std::make_shared<Product>())
    , m_variants(std::move(variants))
    , m_onVariantSelected(std::move(onVariantSelected)) {
    namespace vss = variant_selection_screen_detail;
    setObjectName(QStringLiteral("variantSelectionScreen"));
    // Rows and picks dereference the variants, and the flow treats a count of one as the answer,
    // so nulls have to go before either happens.
    std::erase(m_variants, nullptr);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 24);
    layout->setSpacing(20);
    auto *heading =
        new QLabel(QStringLiteral("Select options for ") +
                       m_product->name.value_or(QStringLiteral("your product")) + QStringLiteral("..."),
                   this);
    heading->setObjectName(QStringLiteral("variantHeading"));
    heading->setWordWrap(true);
    heading->setFont(vss::semiBold(heading->font(), 20));
    layout->addWidget(heading);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new VPrimaryButton(
        QStringLiteral("Cancel"), [this] { closeModal(); }, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Once the panel is up: the flow runs over it, once per opening.
    QTimer::singleShot(0, this, [this] {
        if (m_started)
            return;
        m_started = true;
        // A constructor cannot wait for a coroutine, so the flow is left to run by itself and
        // keeps its own watch on whether the screen still exists.
        fireAndForget(startAttributeSelectionFlow());
    });
}

VariantSelectionScreen::~VariantSelectionScreen() {
    // A question left open goes with the modal.
    if (m_openDialog)
        m_openDialog->finish(0);
}

int VariantSelectionScreen::panelWidth(int offered) {
    // A narrow host gives up 30 for the edges, a wider one gets a fixed panel: 699 gives 669, 700
    // gives 500, and 20 gives 0 rather than a negative width.
    return offered < 700 ? std::max(0, offered - 30) : 500;
}

QSize VariantSelectionScreen::sizeHint() const {
    // The parent's width is what the panel can use. Without a parent 1000 is assumed, which leads
    // to a width of 500.
    const int offered = parentWidget() ? parentWidget()->width() : 1000;
    const int width = panelWidth(offered);
    // The heading wraps, so the height depends on the width chosen above: a long product name
    // makes the panel taller, not wider.
    const int height =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
    return {width, height};
}

// The panel draws its own rounded background; the corners outside the curve are left unpainted.
void VariantSelectionScreen::paintEvent(QPaintEvent *) {
    namespace vss = variant_selection_screen_detail;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeService::current().cardColor);
    painter.drawRoundedRect(QRectF(rect()), vss::kPanelRadius, vss::kPanelRadius);
}

// Questions go on the widget that holds the modal's layer, not on the modal, so they cover it and
// are not confined to the panel's size. Outside a layer the window serves instead.
QWidget *VariantSelectionScreen::dialogHost() {
    if (auto *layer = qobject_cast<DialogLayer *>(parentWidget()); layer && layer->parentWidget())
        return layer->parentWidget();
    return window();
}

// "Cancel", a question left without an answer and a completed choice all end here. Finishing the
// layer is the only way the modal closes itself, so a screen placed without a layer stays.
void VariantSelectionScreen::closeModal() {
    if (auto *layer = qobject_cast<DialogLayer *>(parentWidget()))
        layer->finish(0);
}

// Passes the variant on at most once per screen, then closes the modal. The confirmation and
// fallback rows call it straight from the tap; the flow calls it when the narrowing has settled on
// one variant.
void VariantSelectionScreen::select(const std::shared_ptr<Product> &variant) {
    if (m_selected || !variant)
        return;
    // Set before the callback runs, so a second tap or a nested call during it cannot hand on
    // another variant. It stays set even when the callback throws.
    m_selected = true;
    QPointer<VariantSelectionScreen> self(this);
    // Started, not awaited: the adding may outlive the modal.
    if (VariantChosen chosen = m_onVariantSelected) {
        try {
            // Called through the local copy, so the function object survives even if the call
            // leads to this screen being deleted. An exception is logged and the modal closes all
            // the same.
            chosen(variant);
        } catch (...) {
            debugLog(QStringLiteral("Error handing on the chosen variant: ") +
                     errorText(std::current_exception()));
        }
    }
    // The callback may have taken the screen down, and closeModal() reads its parent.
    if (self)
        closeModal();
}

// Runs the whole conversation: it asks the narrowing for a step, shows it, feeds the answer back
// and repeats until a step ends it. With S-red, S-blue and M-red under "Colour" and "Size", colour
// is asked first; blue leaves only S-blue, so the next step is `chosen` and size is never asked.
QCoro::Task<> VariantSelectionScreen::startAttributeSelectionFlow() {
    QPointer<VariantSelectionScreen> self(this);
    VariantRecords records;
    // One variant is the answer whatever its links say; only more need the records.
    if (m_variants.size() != 1) {
        try {
            // If this throws, `records` stays empty. The narrowing then has no attribute to ask
            // and falls back to listing every variant, so the cashier can still pick.
            records = VariantRecords::fromStores(m_registry, m_product->guid.value_or(QString()));
        } catch (...) {
            debugLog(QStringLiteral("Error reading the variant options: ") +
                     errorText(std::current_exception()));
        }
    }
    // Works on a copy of the variants and lives in the coroutine's frame, so the answers given so
    // far survive each wait.
    VariantNarrowing narrowing(m_variants, std::move(records));
    for (;;) {
        VariantNarrowing::Step step = narrowing.next();
        if (step.kind == VariantNarrowing::Step::Kind::chosen) {
            select(step.variant);
            co_return;
        }
        if (step.kind == VariantNarrowing::Step::Kind::fallback) {
            // The list deals with the pick itself, so nothing is left to do here afterwards. The
            // same goes for the confirmation below.
            co_await showFallbackVariantList();
            co_return;
        }
        if (step.kind == VariantNarrowing::Step::Kind::confirm) {
            co_await showFinalCandidateList(std::move(step.variants));
            co_return;
        }
        auto option = co_await showAttributePicker(narrowing, step.attributeGuid, std::move(step.options));
        // Must come before the test of the answer, because closeModal() would touch a screen that
        // may have gone while the question was open.
        if (!self)
            co_return;
        // No option means "Back" or a dismissed card. This ends the whole selection; it does not
        // return to the previous question.
        if (!option) {
            closeModal();
            co_return;
        }
        narrowing.choose(*option);
    }
}

// Shows one attribute's options and gives the tapped one, or null when none was picked. The guid
// and the options are taken by value so the coroutine holds them while it waits; `narrowing` may
// be a reference because it belongs to the flow that awaits this call.
QCoro::Task<std::shared_ptr<AttributeLine>>
VariantSelectionScreen::showAttributePicker(const VariantNarrowing &narrowing, QString attributeGuid,
                                            std::vector<std::shared_ptr<AttributeLine>> options) {
    namespace vss = variant_selection_screen_detail;
    QWidget *host = dialogHost();
    const QString title = narrowing.attributeName(attributeGuid).value_or(QString());
    auto *card = new vss::QuestionCard(QStringLiteral("variantAttributePicker"),
                                       title.isEmpty() ? QStringLiteral("Select Option") : title, 400 + 48);
    QVBoxLayout *body = card->body();
    // From the second question on, the earlier answers are repeated as chips such as "Colour:
    // Red". A missing name leaves its side of the colon empty.
    if (!narrowing.selections().empty()) {
        body->addWidget(vss::caption(QStringLiteral("SELECTED OPTIONS"), card));
        QStringList chips;
        for (const auto &selection : narrowing.selections())
            chips << narrowing.attributeName(selection.attributeGuid).value_or(QString()) +
                         QStringLiteral(": ") +
                         narrowing.optionName(selection.optionGuid).value_or(QString());
        vss::addChipRows(body, chips, 400, card);
        auto *divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        divider->setObjectName(QStringLiteral("selectionDivider"));
        body->addWidget(divider);
    }
    body->addWidget(vss::caption(QStringLiteral("AVAILABLE OPTIONS"), card));
    // The model gets its own copy of the options, because the list is needed again below to turn
    // the result into a record.
    card->addList(new vss::ChoiceModel(options, nullptr), new vss::ChoiceDelegate(false, false, {}, nullptr),
                  vss::kOptionRowHeight, vss::listHeightOn(host), [card](int row) { card->finish(row + 1); });
    card->addBackButton();

    DialogLayer *layer = DialogLayer::present(host, card);
    // Remembered so that the destructor can finish a question that is still open.
    m_openDialog = layer;
    const int result = co_await DialogLayer::awaitResult(layer);
    // Results count from 1: tapping the second row gives 2 and returns options[1]. Anything
    // outside the rows, 0 for "Back" included, returns null.
    if (result <= 0 || result > int(options.size()))
        co_return std::shared_ptr<AttributeLine>();
    co_return options[size_t(result - 1)];
}

QCoro::Task<int> VariantSelectionScreen::showVariantList(QString name, QString title,
                                                         std::vector<std::shared_ptr<Product>> variants,
                                                         bool roundPictures) {
    namespace vss = variant_selection_screen_detail;
    QWidget *host = dialogHost();
    // Set before the read so that a failing category box costs only the colour and the list still
    // opens.
    QColor fill = colorFromHex(std::nullopt);
    try {
        fill = categoryColor(*m_product, m_registry.get<CategoryBloc>().categoryBox().values());
    } catch (...) {
        debugLog(QStringLiteral("Error reading the category colour: ") + errorText(std::current_exception()));
    }
    auto *card = new vss::QuestionCard(name, title, 420 + 48);
    QPointer<VariantSelectionScreen> self(this);
    // The handler keeps its own copy of the variants and a guarded pointer to the screen, so it
    // relies on neither this coroutine's locals nor the modal still being there.
    card->addList(new vss::ChoiceModel(variants, nullptr),
                  new vss::ChoiceDelegate(true, roundPictures, fill, nullptr), vss::kVariantRowHeight,
                  vss::listHeightOn(host), [self, card, variants](int row) {
                      // The variant goes on before the dialog closes.
                      QPointer<QFrame> guard(card);
                      if (self && row >= 0 && row < int(variants.size()))
                          self->select(variants[size_t(row)]);
                      // select() closes the modal, and the modal's destructor finishes its open
                      // dialog, so the card may already be gone at this point.
                      if (guard)
                          static_cast<vss::QuestionCard *>(guard.data())->finish(row + 1);
                  });
    card->addBackButton();
    DialogLayer *layer = DialogLayer::present(host, card);
    m_openDialog = layer;
    const int result = co_await DialogLayer::awaitResult(layer);
    co_return result;
}

QCoro::Task<>
VariantSelectionScreen::showFinalCandidateList(std::vector<std::shared_ptr<Product>> candidates) {
    // "Back" leaves the modal's own panel, with only "Cancel" to press.
    const QString listName = QStringLiteral("variantConfirmList");
    const QString title = QStringLiteral("Confirm Variant");
    // A tapped row has already gone through select(), so the result needs no handling here.
    const int result = co_await showVariantList(listName, title, std::move(candidates), true);
    Q_UNUSED(result);
}

// Lists every variant when there is nothing to ask or the questions left no candidate. Unlike the
// confirmation, leaving this list closes the modal as well.
QCoro::Task<> VariantSelectionScreen::showFallbackVariantList() {
    QPointer<VariantSelectionScreen> self(this);
    const QString listName = QStringLiteral("variantFallbackList");
    const QString title = QStringLiteral("Select Variant");
    const int result = co_await showVariantList(listName, title, m_variants, false);
    // Only "Back" gives 0. After a tapped row the result is at least 1, and select() has already
    // asked the modal to close.
    if (self && result == 0)
        closeModal();
}

// Keeps the order of variantChildren(). The live flag is text, and only exactly "1" counts; a
// variant without the flag is left out.
std::vector<std::shared_ptr<Product>> liveVariantsOf(ProductBloc &products, const Product &parent) {
    std::vector<std::shared_ptr<Product>> live;
    for (auto &variant : products.variantChildren(parent))
        if (variant && variant->live == QStringLiteral("1"))
            live.push_back(std::move(variant));
    return live;
}

DialogLayer *showVariantSelection(QWidget *host, StoreRegistry &registry, std::shared_ptr<Product> parent,
                                  std::vector<std::shared_ptr<Product>> variants, VariantChosen chosen) {
    // Created without a parent and then given to the layer. The screen finds that layer through
    // parentWidget(), which is what makes "Cancel" and the closing after a pick work.
    auto *screen =
        new VariantSelectionScreen(registry, std::move(parent), std::move(variants), std::move(chosen));
    DialogOptions options;
    options.slideMs = 200;
    return DialogLayer::present(host, screen, options);
}

// Registers the function that opens the modal for a product with variants. The registration has to
// be made before the chooser is first needed; the lambda captures nothing, so it depends on no
// object's lifetime.
void installVariantSelection() {
    setVariantChooser([](ScreenContext &context, std::shared_ptr<Product> parent, ProductBloc &products,
                         VariantChosen chosen) {
        QWidget *host = variant_selection_screen_detail::askingWindow(context);
        // With nowhere to show the modal the request ends here, and `chosen` is never called.
        if (!host || !parent) {
            debugLog(QStringLiteral("No screen to show the variant selection over"));
            return;
        }
        std::vector<std::shared_ptr<Product>> variants;
        try {
            // When this throws, `variants` stays empty and the modal still opens. The flow then
            // ends in a fallback list without rows, which the cashier can leave with "Back".
            variants = liveVariantsOf(products, *parent);
        } catch (...) {
            debugLog(QStringLiteral("Error reading the variants: ") + errorText(std::current_exception()));
        }
        showVariantSelection(host, context.registry, std::move(parent), std::move(variants),
                             std::move(chosen));
    });
}

} // namespace vantro
