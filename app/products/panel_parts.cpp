/*
 * Supplies the parts product panels are built from: styled labels and fields, rows that restack or
 * unfold, clamped text, a picture tile, and price fields tied to a product's stored prices.
 * showOpeningPrices() fills the price fields; after that a changed text or tax reaches m_onChange
 * through changed(), and runProductPriceRule() turns such a change into stored prices and new
 * texts for the other fields. It writes those under a Hold, so its own writes raise no further
 * change. A refused text puts the product back to the prices noted when that round of typing
 * began.
 */
#include "products/panel_parts.h"

#include "blocs/store_registry.h"
#include "blocs/tax_type_bloc.h"
#include "components/picker_images.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/product.h"
#include "models/tax_type.h"
#include "platform/durations.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QVariantAnimation>

namespace vantro {

namespace panel_parts_detail {

// Offers the types whose country code is exactly "za", in the order values() gives them; null
// entries are skipped. Nothing is awaited, so the list is complete by the time the task first
// returns.
QCoro::Task<std::vector<std::shared_ptr<TaxType>>> loadProductTaxTypes(StoreRegistry *registry) {
    std::vector<std::shared_ptr<TaxType>> offered;
    for (auto &type : registry->get<TaxTypeBloc>().taxTypeBox().values())
        if (type && type->countryCode == QLatin1String("za"))
            offered.push_back(std::move(type));
    co_return offered;
}

constexpr int kPictureRadius = 8;

} // namespace panel_parts_detail

// The lambda is no coroutine itself but hands the pointer on as a parameter, so a running task
// does not depend on the loader staying alive. The registry must outlive both.
RecordLoader<TaxType> productTaxTypesLoader(StoreRegistry &registry) {
    return [registry = &registry] { return panel_parts_detail::loadProductTaxTypes(registry); };
}

QFont panelFont(int pointSize, QFont::Weight weight) {
    QFont font(ThemeService::fontFamily());
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel *panelHeading(const QString &text, QWidget *parent) {
    return manageLabel(text, 16, QFont::DemiBold, parent);
}

// The colour is the theme's at the time of the call, copied into the label's own palette.
QLabel *greyText(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent) {
    QLabel *label = manageLabel(text, pointSize, weight, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    label->setPalette(palette);
    return label;
}

QLabel *panelNote(const QString &text, QWidget *parent) {
    return greyText(text, 12, QFont::Normal, parent);
}

VTextField *panelTextField(const char *name, const QString &hint, QWidget *parent) {
    auto *field = new VTextField(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    return field;
}

VTextFieldQty *panelQtyField(const char *name, const QString &hint, QWidget *parent) {
    auto *field = new VTextFieldQty(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    return field;
}

QCheckBox *panelCheckBox(const QString &text, const char *name, bool ticked, QWidget *parent) {
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(ticked);
    return box;
}

QFrame *panelDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // The line is nothing but its filled background, one pixel high; without the fill the palette
    // colour below would not be painted.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeService::current().divider);
    line->setPalette(palette);
    return line;
}

// The caption has to stay a direct child of the field's own parent, since refusedFieldNames()
// looks for it there. The column takes over the field; `captionLabel` may be null, and the label
// it receives belongs to the column.
QWidget *captionedField(const QString &caption, QWidget *field, QWidget *parent, QLabel **captionLabel) {
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *label = manageLabel(caption, 13, QFont::Medium, column);
    layout->addWidget(label);
    field->setParent(column);
    layout->addWidget(field);
    if (captionLabel)
        *captionLabel = label;
    return column;
}

// Names the fields marked as refused below the given roots, for a message to the user. Null roots
// are skipped, and a field below two of the roots is named twice.
QStringList refusedFieldNames(const std::vector<QWidget *> &roots) {
    QStringList names;
    for (QWidget *root : roots) {
        if (!root)
            continue;
        for (VTextFieldBase *field : root->findChildren<VTextFieldBase *>()) {
            if (!field->isMarkedRefused())
                continue;
            bool hidden = false;
            QString owner;
            // The walk stops short of the root, so a hidden root does not silence its fields, and
            // an owner name set on the root itself is not used. Of several owner names the nearest
            // to the field wins.
            for (QWidget *part = field; part && part != root; part = part->parentWidget()) {
                // isHidden() tells what was hidden explicitly, so fields on a page that is merely
                // not on screen still count. A folded ExpandSection hides itself too, yet its
                // fields are named: the refusal holds although the user cannot see it.
                if (part->isHidden() && !qobject_cast<ExpandSection *>(part))
                    hidden = true;
                if (owner.isEmpty())
                    owner = part->property("fieldOwnerName").toString();
            }
            if (hidden)
                continue;
            QString caption;
            if (QWidget *column = field->parentWidget())
                if (auto *label = column->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
                    caption = label->text();
            // "Name *" loses its star and then the space before it, giving "Name"; with the owner
            // "Large" the entry reads "Large: Name". A field without a caption goes by its
            // placeholder.
            caption = caption.trimmed();
            if (caption.endsWith(QLatin1Char('*')))
                caption.chop(1);
            caption = caption.trimmed();
            if (caption.isEmpty())
                caption = field->placeholderText();
            names << (owner.isEmpty() ? caption : owner + QStringLiteral(": ") + caption);
        }
    }
    return names;
}

QWidget *checkBoxWithNote(QCheckBox *box, const QString &note, QWidget *parent) {
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    box->setParent(column);
    layout->addWidget(box);
    QLabel *text = panelNote(note, column);
    text->setContentsMargins(28, 0, 0, 0);
    layout->addWidget(text);
    return column;
}

// ---- PairRow ----

PairRow::PairRow(QWidget *first, QWidget *second, int sideBySideFrom, QWidget *reference, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    , m_from(sideBySideFrom)
    , m_reference(reference) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    first->setParent(this);
    second->setParent(this);
    m_layout->addWidget(first, 1);
    m_layout->addWidget(second, 1);
    // A given reference is watched from the start. Without one the window decides, and that is
    // looked up on each show, as the row may not be in its final window yet.
    if (m_reference)
        m_reference->installEventFilter(this);
    place();
}

bool PairRow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && (watched == m_reference || watched == m_watchedWindow))
        place();
    return QWidget::eventFilter(watched, event);
}

void PairRow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The row may have moved to another window since the last show, so the filter moves along and
    // the old window's resizes no longer count.
    if (!m_reference && window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    place();
}

// Chooses the direction from the measured width. The limit itself still counts as wide: with
// m_from at 600, a width of 600 is side by side and 599 is stacked. Should the reference be gone,
// the window is measured instead.
void PairRow::place() {
    const QWidget *measured = m_reference ? m_reference.data() : window();
    const bool stacked = measured && measured->width() < m_from;
    // Most resizes do not cross the limit, and these leave the layout untouched.
    if (stacked == m_stacked &&
        m_layout->direction() == (stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight))
        return;
    m_stacked = stacked;
    m_layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(stacked ? 10 : 16);
}

// ---- TapRow ----

TapRow::TapRow(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {}

void TapRow::mousePressEvent(QMouseEvent *event) {
    // Accepting the press makes this widget the one that gets the release; the base class would
    // pass the press on to the parent, and the tap would be lost.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TapRow::mouseReleaseEvent(QMouseEvent *event) {
    // Letting go outside the row cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        if (m_onTap)
            m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- ProductPicture ----

ProductPicture::ProductPicture(QWidget *parent)
    : QWidget(parent) {
    setFixedSize(62, 62);
    // The cache is shared by all pictures, so each one repaints for its own address alone. With
    // `this` as the context the connection ends with the widget.
    connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, this, [this](const QString &address) {
        if (address == m_address)
            update();
    });
}

// An address that is no web image is dropped here, which leaves the coloured tile with its text.
// Setting the same values again costs no repaint.
void ProductPicture::set(const QString &imageAddress, const QString &tileText, const QColor &tileColor) {
    const QString address = isWebImageAddress(imageAddress) ? imageAddress : QString();
    if (address == m_address && tileText == m_text && tileColor == m_color)
        return;
    m_address = address;
    m_text = tileText;
    m_color = tileColor;
    update();
}

bool ProductPicture::showsImage() const {
    return !m_address.isEmpty() &&
           PickerImageCache::shared().request(m_address) == PickerImageCache::State::ready;
}

// Draws the image once the cache has it, and until then, or when it is null, the tile. Both are
// clipped to the rounded shape.
void ProductPicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), panel_parts_detail::kPictureRadius,
                         panel_parts_detail::kPictureRadius);
    painter.setClipPath(shape);
    QImage image;
    if (!m_address.isEmpty() &&
        PickerImageCache::shared().request(m_address, &image) == PickerImageCache::State::ready &&
        !image.isNull()) {
        // Scaled in device pixels to stay sharp, then drawn in logical ones, centred and covering
        // the square. At a ratio of 2 a 400 x 200 image becomes 248 x 124, or 124 x 62 logical; it
        // starts at x = 31 - 62 = -31, and the clip cuts 31 off either side.
        const QImage cropped = image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                            Qt::SmoothTransformation);
        const QRectF target(rect());
        const QSizeF logical = QSizeF(cropped.size()) / devicePixelRatioF();
        painter.drawImage(QRectF(target.center().x() - logical.width() / 2,
                                 target.center().y() - logical.height() / 2, logical.width(),
                                 logical.height()),
                          cropped);
        return;
    }
    // An unset colour falls back to grey, and the ink is picked to suit whichever fill is used.
    const QColor fill = m_color.isValid() ? m_color : QColor(kGrey);
    painter.fillPath(shape, fill);
    QFont font = this->font();
    font.setBold(true);
    font.setPointSize(14);
    painter.setFont(font);
    painter.setPen(inkOn(fill));
    painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, m_text);
}

// ---- ClampedText ----

ClampedText::ClampedText(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(std::max(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth(), and wrapped lines would get no
    // room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

// Breaks the text into at most m_maxLines lines for a width. heightForWidth() and paintEvent()
// both use it, so the room asked for matches the lines drawn. An empty text or a width of 0 gives
// no lines.
QStringList ClampedText::linesFor(int width) const {
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(m_text, font());
    QTextOption option;
    // A word longer than the whole line is broken inside rather than left to stick out.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With m_maxLines at 2, the first pass adds one wrapped line; on the second, 1 + 1 == 2,
        // so everything from there on is joined into one line and elided if too long.
        if (lines.size() + 1 == m_maxLines) {
            // The last line takes the rest of the text, cut to fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ClampedText::heightForWidth(int width) const {
    // An empty text keeps the height of one line.
    const qsizetype lines = std::max<qsizetype>(1, linesFor(width).size());
    return int(lines) * fontMetrics().lineSpacing();
}

QSize ClampedText::sizeHint() const {
    // The height is worked out for the present width, but for no less than 80, so that a widget
    // squeezed thin does not ask for a tall column.
    return {std::min(fontMetrics().horizontalAdvance(m_text), 400), heightForWidth(std::max(width(), 80))};
}

QSize ClampedText::minimumSizeHint() const {
    return {40, fontMetrics().lineSpacing()};
}

void ClampedText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = fontMetrics().lineSpacing();
    const QStringList lines = linesFor(width());
    // Centres the lines as a block: two lines of 16 in a height of 60 start at 14. When they do
    // not fit, they start at the top and the last ones are cut.
    int y = std::max(0, (height() - int(lines.size()) * spacing) / 2);
    for (const QString &line : lines) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}


// ---- ExpandSection ----

ExpandSection::ExpandSection(Build build, QWidget *parent)
    : QWidget(parent)
    , m_build(std::move(build)) {
    // The height is driven by setFixedHeight() alone, step by step while animating. A new section
    // is folded and hidden, and its content is not built before the first opening.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    hide();
}

int ExpandSection::contentHeight() const {
    if (!m_content)
        return 0;
    // The content is measured no narrower than its minimum, so a section that is still very thin
    // does not yield an excessive wrapped height.
    const int w = std::max(width(), m_content->minimumSizeHint().width());
    const int wanted =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    return std::max(wanted, m_content->minimumSizeHint().height());
}

QSize ExpandSection::sizeHint() const {
    // A folded section asks for no width, so hidden content does not keep the panel wide. The
    // height is the present one, which is in between while it animates.
    return {m_content && m_expanded ? m_content->sizeHint().width() : 0, height()};
}

QSize ExpandSection::minimumSizeHint() const {
    return {m_content && m_expanded ? m_content->minimumSizeHint().width() : 0, height()};
}

// Opens or folds the section with an animation. The first opening builds content and animation,
// which are kept for later; folding a section that was never opened does nothing, as does asking
// for the state it already has.
void ExpandSection::setExpanded(bool expanded) {
    if (expanded && !m_content) {
        m_content = m_build(this);
        m_content->installEventFilter(this);
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setFixedHeight(value.toInt()); });
        // On opening, the height is measured again at the end, since the content may have changed
        // meanwhile and followContent() stands back during the animation. On folding, the section
        // hides once it has closed, not before.
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            if (m_expanded) {
                setFixedHeight(contentHeight());
                placeContent();
            } else {
                hide();
            }
        });
    }
    if (!m_content || expanded == m_expanded)
        return;
    m_expanded = expanded;
    // Starts from the height reached so far, so that a click in mid-course turns the movement
    // round without a jump.
    const int from = isVisible() ? height() : 0;
    if (expanded) {
        setFixedHeight(from);
        show();
        // Brings the content's layout up to date first; the end height below is measured from it.
        if (m_content->layout())
            m_content->layout()->activate();
        placeContent();
    }
    updateGeometry();
    // Stopping early does not emit finished(), so the handler above does not act on the movement
    // being replaced.
    m_animation->stop();
    m_animation->setDuration(scaledMs(durations().productRowExpandMs));
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->setStartValue(from);
    m_animation->setEndValue(expanded ? contentHeight() : 0);
    m_animation->start();
}

bool ExpandSection::event(QEvent *event) {
    // The open content asked for another size (a field shown or hidden, a pair stacked): the
    // section follows at once.
    if (event->type() == QEvent::LayoutRequest)
        followContent();
    return QWidget::event(event);
}

// The request is only observed here; the content still gets it and lays itself out.
bool ExpandSection::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        followContent();
    return QWidget::eventFilter(watched, event);
}

void ExpandSection::followContent() {
    if (!m_expanded || !m_content || m_animation->state() == QAbstractAnimation::Running)
        return;
    // Deferred to the next turn of the event loop, because the filter sees the request before the
    // content has handled it. The section may have been folded or set moving by then, so the
    // conditions are checked again; the height comparison ends the chain of requests that a resize
    // sets off.
    QTimer::singleShot(0, this, [this] {
        if (m_expanded && m_animation->state() != QAbstractAnimation::Running &&
            height() != contentHeight()) {
            setFixedHeight(contentHeight());
            placeContent();
        }
    });
}

void ExpandSection::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeContent();
    // A new width may wrap the content to another height.
    if (m_animation && event->oldSize().width() != width())
        followContent();
}

// The content gets its full height even while the section is lower, so it is uncovered and covered
// by the section's edge rather than squeezed.
void ExpandSection::placeContent() {
    if (m_content)
        m_content->setGeometry(0, 0, width(), contentHeight());
}

// ---- PriceFields ----

PriceFields::Hold::Hold(PriceFields &held)
    : fields(held)
    , previous(held.m_updating) {
    held.m_updating = true;
}

PriceFields::Hold::~Hold() {
    fields.m_updating = previous;
}

// The fields are children of `parent`, as this object is no widget and cannot hold them; placing
// them is up to the caller.
PriceFields::PriceFields(StoreRegistry &registry, QWidget *parent)
    : QObject(parent)
    , m_cost(new VTextFieldCurrency(parent))
    , m_sell(new VTextFieldCurrency(parent))
    , m_markup(new VTextFieldDiscount(parent)) {
    using pricing::PriceField;
    m_cost->setNumberKind(NumberKind::Money);
    m_sell->setNumberKind(NumberKind::Money);
    // Signed, as a markup below zero is a discount (see markupCaption()).
    m_markup->setNumberKind(NumberKind::SignedNumber);
    m_cost->setObjectName(QStringLiteral("priceCost"));
    m_cost->setPlaceholderText(QStringLiteral("0.00"));
    m_sell->setObjectName(QStringLiteral("priceSell"));
    m_sell->setPlaceholderText(QStringLiteral("0.00"));
    m_markup->setObjectName(QStringLiteral("priceMarkup"));
    m_markup->setPlaceholderText(QStringLiteral("Enter..."));
    m_taxChooser = new VDropdownTax(
        QStringLiteral("Select..."), productTaxTypesLoader(registry),
        [this](const std::optional<QString> &value) {
            // The chooser shows the rate's text, not the chosen entry.
            m_taxChooser->dropdown().controller().setChosenItem(std::nullopt);
            setTaxText(value.value_or(QString()));
        },
        parent);
    m_taxChooser->setObjectName(QStringLiteral("priceTax"));
    // textChanged also fires for setText(), not just for typing, which is why code that fills the
    // fields needs a Hold.
    connect(m_cost, &QLineEdit::textChanged, this, [this] { changed(PriceField::Cost); });
    connect(m_sell, &QLineEdit::textChanged, this, [this] { changed(PriceField::Sell); });
    connect(m_markup, &QLineEdit::textChanged, this, [this] { changed(PriceField::Markup); });
    // Watched to learn when a round of typing ends.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_cost), static_cast<QLineEdit *>(m_sell),
                             static_cast<QLineEdit *>(m_markup)})
        field->installEventFilter(this);
    showTaxText();
}

void PriceFields::changed(pricing::PriceField field) {
    if (!m_updating && m_onChange)
        m_onChange(field);
}

// A chosen rate is reported as a Vat change, like typing in one of the fields; choosing the same
// text again is not.
void PriceFields::setTaxText(const QString &text) {
    if (text == m_taxText)
        return;
    m_taxText = text;
    showTaxText();
    changed(pricing::PriceField::Vat);
}

void PriceFields::showTaxText() {
    m_taxChooser->setHint(m_taxText.isEmpty() ? QStringLiteral("Select...") : m_taxText);
}

pricing::PriceTexts PriceFields::texts() const {
    return {m_cost->text(), m_sell->text(), m_markup->text(), m_taxText};
}

// Replaces all four texts without reporting a change.
void PriceFields::show(const pricing::PriceTexts &texts) {
    Hold hold(*this);
    m_cost->setText(texts.cost);
    m_sell->setText(texts.sell);
    m_markup->setText(texts.markup);
    m_taxText = texts.tax;
    showTaxText();
}

void PriceFields::showSell(const QString &text) {
    Hold hold(*this);
    // setText() moves the cursor and drops the undo history even for an equal text, so an
    // unchanged field is left alone.
    if (m_sell->text() != text)
        m_sell->setText(text);
}

void PriceFields::showMarkup(const QString &text) {
    Hold hold(*this);
    if (m_markup->text() != text)
        m_markup->setText(text);
}

// A text the change does not carry leaves its field as it is.
void PriceFields::showChange(const pricing::PriceChange &change) {
    if (change.sellText)
        showSell(*change.sellText);
    if (change.markupText)
        showMarkup(*change.markupText);
}

// Marks one field and reviews the marks of the other two. The tax has no text field to mark, so
// its refusal appears at the selling price. Accepted changes come through here as well, so that
// earlier marks can go.
void PriceFields::showRefusal(pricing::PriceField field, const QString &message) {
    VTextFieldBase *refusing = field == pricing::PriceField::Cost     ? static_cast<VTextFieldBase *>(m_cost)
                               : field == pricing::PriceField::Markup ? static_cast<VTextFieldBase *>(m_markup)
                                                                      : static_cast<VTextFieldBase *>(m_sell);
    for (VTextFieldBase *shown : {static_cast<VTextFieldBase *>(m_cost), static_cast<VTextFieldBase *>(m_sell),
                                  static_cast<VTextFieldBase *>(m_markup)})
        if (shown == refusing)
            shown->markRefused(message);
        else if (shown->readNumber().fine() || shown->text().trimmed().isEmpty())
            // Another field keeps its mark while it shows a text of its own that is refused.
            shown->markRefused(QString());
}

// Remembers the prices from before the first accepted change of a round; further changes in the
// same field keep them. Going from a cost of 10 through "1" and "12" still has 10 noted. A change
// in another field begins a new round.
void PriceFields::noteChange(pricing::PriceField field, const pricing::Prices &before) {
    if (m_typing == field)
        return;
    m_typing = field;
    m_beforeTyping = before;
}

std::optional<pricing::Prices> PriceFields::pricesBeforeTyping(pricing::PriceField field) const {
    if (m_typing != field)
        return std::nullopt;
    return m_beforeTyping;
}

// Puts prices back into the selling price and markup, except the field being typed in, whose text
// stays for the user to correct. The cost is not rewritten here.
void PriceFields::showPricesBesides(pricing::PriceField field, const pricing::Prices &prices) {
    pricing::PriceChange shown{prices};
    if (field != pricing::PriceField::Sell)
        shown.sellText = pricing::twoDecimalsOr(prices.sell);
    if (field != pricing::PriceField::Markup)
        shown.markupText = pricing::twoDecimalsOr(prices.markup);
    showChange(shown);
}

bool PriceFields::eventFilter(QObject *watched, QEvent *event) {
    // Leaving or submitting the field typed in ends its round of typing.
    const bool leaving =
        event->type() == QEvent::FocusOut ||
        (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return ||
                                               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter));
    // After this a refusal no longer reaches back to the prices before the finished round. The key
    // or focus event itself goes on to the field.
    if (leaving && (watched == m_cost || watched == m_sell || watched == m_markup))
        m_typing.reset();
    return QObject::eventFilter(watched, event);
}

pricing::Prices pricesOf(const Product &product) {
    return {product.cost, product.sell, product.markup, product.vat};
}

void storePrices(Product &product, const pricing::Prices &prices) {
    product.cost = prices.cost;
    product.sell = prices.sell;
    product.markup = prices.markup;
    product.vat = prices.vat;
}

// Fills the fields for a product just opened, silently, as show() holds back changes. The tax is
// shown in plain form whichever form the others take.
void showOpeningPrices(PriceFields &fields, Product &product, bool plainForms) {
    const auto form = plainForms ? &pricing::plainFormOr : &pricing::twoDecimalsOr;
    // A cost or selling price the product does not hold (never given, or refused as the back end
    // sent it) opens empty: the field needs a value, and "0.0" would pass for one.
    const auto price = [form](const std::optional<double> &value) { return value ? form(value) : QString(); };
    pricing::PriceTexts texts{price(product.cost), price(product.sell), form(product.markup),
                              pricing::plainFormOr(product.vat)};
    // With a cost above 0 the markup is worked out anew and put into the product too, in memory:
    // nothing is saved here and the sync flags stay as they are. Otherwise the stored markup is
    // shown.
    if (product.cost.value_or(0) > 0) {
        product.markup = pricing::openingMarkup(product.cost, product.sell, product.markup, product.vat);
        texts.markup = pricing::twoDecimalsOr(product.markup);
    }
    fields.show(texts);
}

// Applies one change of the fields to the product. The rule sees the texts and the stored prices
// and either refuses, which rolls the product back, or returns the prices to store and the texts
// to show.
void runProductPriceRule(PriceFields &fields, const std::shared_ptr<Product> &product, ProductPriceRule rule,
                         pricing::PriceField field) {
    // A change raised by the fields being filled is not the user's and must not run the rule
    // again.
    if (fields.isUpdating())
        return;
    PriceFields::Hold hold(fields);
    const pricing::PriceChange change = rule(field, fields.texts(), pricesOf(*product));
    if (change.refused()) {
        // The product goes back to the prices it had before this round of typing, not to those of
        // a prefix typed on the way to the refused text.
        const std::optional<pricing::Prices> before = fields.pricesBeforeTyping(field);
        const pricing::Prices now = pricesOf(*product);
        // Without an accepted change in this round there is nothing to undo, and equal prices need
        // no save.
        if (before && (before->cost != now.cost || before->sell != now.sell || before->markup != now.markup ||
                       before->vat != now.vat)) {
            storePrices(*product, *before);
            // Both flags are cleared before save(), so that the stored record already counts as
            // changed. A product not yet in a box is changed in memory alone.
            product->isSynced = false;
            product->isUploaded = false;
            if (product->isInBox())
                product->save();
            fields.showPricesBesides(field, *before);
        }
        fields.showRefusal(field, change.refusal);
        return;
    }
    // Must come before storePrices(): it notes the prices the product still holds, which a later
    // refusal returns to.
    fields.noteChange(field, pricesOf(*product));
    fields.showRefusal(field, change.refusal);
    storePrices(*product, change.stored);
    product->isSynced = false;
    product->isUploaded = false;
    if (product->isInBox())
        product->save();
    fields.showChange(change);
}

// A missing markup counts as 0, and 0 is still a markup; a discount begins below it.
QString markupCaption(const std::optional<double> &markup) {
    return markup.value_or(0) < 0 ? QStringLiteral("Discount Percentage")
                                  : QStringLiteral("Markup Percentage");
}

// ---- CoalescedRedraw ----

CoalescedRedraw::CoalescedRedraw(QObject *owner, std::function<void()> redraw)
    : QObject(owner)
    , m_redraw(std::move(redraw)) {}

// Any number of requests before the event loop turns again lead to one redraw.
void CoalescedRedraw::request() {
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

// Can also be called directly to redraw at once; the timer then finds nothing pending and does
// nothing.
void CoalescedRedraw::flush() {
    if (!m_pending)
        return;
    // Cleared before the call, so that a request made during the redraw schedules another instead
    // of being lost.
    m_pending = false;
    m_redraw();
}

} // namespace vantro
