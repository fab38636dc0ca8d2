// The small dialogs of the basket panel: the sale discount, the sale note, the coupon code and
// the note asked for when a sale is stored. Each edits one of the panel's texts, so what was
// typed stays in the panel when the dialog goes.
#include "blocs/basket_bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/sale_snapshot.h"
#include "components/dialog_presenter.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "platform/uncaught.h"
#include "shell/screen_context.h"
#include "till/till_basket.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace till_basket_dialogs_detail {

// Closes the dialog when a press lands outside its content.
class OutsideTapCloser : public QObject {
public:
    explicit OutsideTapCloser(DialogLayer *layer)
        : QObject(layer)
        , m_layer(layer) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_layer && event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            QWidget *content = m_layer->content();
            if (content && !content->geometry().contains(press->position().toPoint())) {
                m_layer->finish(0);
                return true;
            }
        }
        return false;
    }

private:
    DialogLayer *m_layer;
};

// The frame every dialog of the panel shares: a card with a title and a line of explanation.
struct DialogFrame {
    QFrame *card = nullptr;
    QVBoxLayout *layout = nullptr;
};

DialogFrame dialogFrame(const QString &name, const QString &title, const QString &text) {
    const Theme &theme = ThemeService::current();
    DialogFrame frame;
    frame.card = new QFrame;
    frame.card->setObjectName(name);
    frame.card->setFixedWidth(420);
    frame.card->setAutoFillBackground(true);
    QPalette palette = frame.card->palette();
    palette.setColor(QPalette::Window, theme.cardColor);
    frame.card->setPalette(palette);
    frame.layout = new QVBoxLayout(frame.card);
    frame.layout->setContentsMargins(20, 20, 20, 20);
    frame.layout->setSpacing(10);
    auto *heading = new QLabel(title, frame.card);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = heading->font();
    font.setBold(true);
    font = scaledFont(font, 1.3);
    heading->setFont(font);
    frame.layout->addWidget(heading);
    auto *explanation = new QLabel(text, frame.card);
    explanation->setWordWrap(true);
    frame.layout->addWidget(explanation);
    return frame;
}

// Keeps a field and one of the panel's texts the same, both ways.
void bindField(QLineEdit *field, BasketText &text) {
    field->setText(text.text());
    QObject::connect(field, &QLineEdit::textChanged, &text, [field, &text](const QString &value) {
        // A number field shows the rule's refusal of its text (the basket then keeps its value).
        auto *number = qobject_cast<VTextFieldBase *>(field);
        if (number && number->numberKind())
            number->readNumber();
        text.setText(value);
    });
    QObject::connect(&text, &BasketText::changed, field, [field, &text] {
        if (field->text() != text.text())
            field->setText(text.text());
    });
}

// A row of the field and its clear button.
QHBoxLayout *fieldRow(QWidget *field, const char *clearName, std::function<void()> clear, QWidget *parent) {
    auto *row = new QHBoxLayout;
    row->addWidget(field, 1);
    auto *button = new VButtonIcon(icons::close, std::move(clear), parent);
    button->setObjectName(QLatin1String(clearName));
    row->addWidget(button);
    return row;
}

// The buttons of a dialog, and the progress indicator that stands in for them while it saves.
struct ButtonRow {
    QWidget *buttons = nullptr;
    QWidget *progress = nullptr;
    void setSaving(bool saving) const {
        buttons->setVisible(!saving);
        progress->setVisible(saving);
    }
};

ButtonRow buttonRow(QFrame *card, QVBoxLayout *layout, VButton *secondary, VButton *primary) {
    ButtonRow row;
    row.buttons = new QWidget(card);
    row.buttons->setObjectName(QStringLiteral("dialogButtons"));
    auto *buttons = new QHBoxLayout(row.buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    secondary->setParent(row.buttons);
    primary->setParent(row.buttons);
    buttons->addWidget(secondary);
    buttons->addStretch();
    buttons->addWidget(primary);
    auto *busy = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, card);
    busy->setObjectName(QStringLiteral("dialogProgress"));
    row.progress = busy;
    busy->hide();
    layout->addWidget(row.buttons);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    return row;
}

void focusSoon(QWidget *field) {
    QPointer<QWidget> target(field);
    QTimer::singleShot(0, field, [target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

// "Cancel": closes the dialog and nothing else.
VButton *closingCancel(QPointer<DialogLayer> dialog) {
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"),
        [dialog] {
            if (dialog)
                dialog->finish(0);
        },
        nullptr);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    return cancel;
}

} // namespace till_basket_dialogs_detail

QWidget *VTillBasket::dialogHost() const {
    return window();
}

DialogLayer *VTillBasket::present(QWidget *content, bool tapOutsideCloses) {
    auto *layer = DialogLayer::present(dialogHost(), content);
    if (tapOutsideCloses)
        layer->installEventFilter(new till_basket_dialogs_detail::OutsideTapCloser(layer));
    return layer;
}

VTextField *VTillBasket::addNoteField(QWidget *card, QVBoxLayout *layout, const QString &name, const QString &hint) {
    using namespace till_basket_dialogs_detail;
    QPointer<VTillBasket> self(this);
    auto *field = new VTextField(card);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    bindField(field, m_note);
    // Clearing leaves the basket without a note, not with an empty one.
    layout->addLayout(fieldRow(
        field, "clearNoteButton",
        [self] {
            if (!self)
                return;
            self->m_note.clear();
            if (self->m_basket) {
                self->m_basket->note = std::nullopt;
                self->m_notePending = false;
                if (!self->saveBasketLater(QStringLiteral("The note was not removed")))
                    self->putBackNote();
            }
            self->scheduleRedraw();
        },
        card));
    return field;
}

DialogLayer *VTillBasket::showBasketDiscountDialog() {
    using namespace till_basket_dialogs_detail;
    // The field's highlight starts at percentage: the panel's mode and text follow it.
    if (m_discountMode != DiscountMode::percentage) {
        m_discountMode = DiscountMode::percentage;
        discountSetState();
    }
    auto frame = dialogFrame(QStringLiteral("saleDiscountDialog"), QStringLiteral("Sale Discount"),
                             QStringLiteral("Add a value-based or percentage-based discount to the sale."));
    QPointer<VTillBasket> self(this);
    // The field takes a percentage (0-100) or an amount, as its mode says.
    auto shown = std::make_shared<QPointer<VTextFieldValueDiscount>>();
    auto *field = new VTextFieldValueDiscount(
        [self, shown](DiscountMode mode) {
            if (*shown)
                (*shown)->setNumberKind(mode == DiscountMode::percentage ? NumberKind::Percent
                                                                         : NumberKind::Money);
            if (self)
                self->discountModeChanged(mode);
            // The text as the new mode's rule reads it.
            if (*shown)
                (*shown)->readNumber();
        },
        frame.card);
    *shown = field;
    field->setNumberKind(NumberKind::Percent);
    field->setObjectName(QStringLiteral("saleDiscountField"));
    field->setPlaceholderText(QStringLiteral("0.00"));
    // The field tells of a typed change before it tells of the change (which the binding hands on
    // to the panel's text), and the flag is down again once every listener has heard of it.
    connect(field, &QLineEdit::textEdited, this, [self] {
        if (self)
            self->m_discountEdited = true;
    });
    bindField(field, m_discount);
    connect(field, &QLineEdit::textChanged, this, [self] {
        if (self)
            self->m_discountEdited = false;
    });
    m_discountField = field;
    m_discountBeforeTyping.reset();
    // A text refused as the dialog last closed is not shown again: the stored value is.
    const TypedNumber carried = field->readNumber();
    if (carried.refused() || carried.state == TypedNumber::State::NotNumber)
        discountSetState();
    // Enter and leaving the field end a round of typing; left with a refused text, the field
    // shows the stored value again.
    const QPointer<VTextFieldValueDiscount> left(field);
    connect(field, &QLineEdit::editingFinished, this, [self, left] {
        if (!self)
            return;
        self->m_discountBeforeTyping.reset();
        if (left && !left->hasFocus() && left->isMarkedRefused())
            self->discountSetState();
    });
    frame.layout->addWidget(field);
    // The refusal's message stands under the field, in room kept for it, so that it covers
    // neither the buttons nor anything else.
    auto *refusalRoom = new QWidget(frame.card);
    auto *refusalLayout = new QVBoxLayout(refusalRoom);
    refusalLayout->setContentsMargins(0, 0, 0, 0);
    auto *refusal = new QLabel(refusalRoom);
    refusal->setObjectName(QStringLiteral("saleDiscountRefusal"));
    refusalLayout->addWidget(refusal);
    refusalLayout->addStretch(1);
    refusalRoom->setFixedHeight(refusal->fontMetrics().lineSpacing() * 2);
    field->setRefusalLabel(refusal);
    frame.layout->addWidget(refusalRoom);
    auto *layer = present(frame.card, true);
    QPointer<DialogLayer> dialog(layer);
    auto *clear = new VSecondaryButton(
        QStringLiteral("Clear"),
        [self, dialog] {
            if (!self)
                return;
            self->m_discount.setText(QStringLiteral("0.00"));
            if (!self->saveBasketLater(QStringLiteral("The sale discount was not removed")))
                return;
            if (dialog)
                dialog->finish(0);
        },
        nullptr);
    clear->setObjectName(QStringLiteral("clearDiscountButton"));
    clear->setForegroundColor(ThemeService::current().error);
    auto *done = new VPrimaryButton(
        QStringLiteral("Done"),
        [dialog] {
            if (dialog)
                dialog->finish(1);
        },
        nullptr);
    done->setObjectName(QStringLiteral("doneDiscountButton"));
    buttonRow(frame.card, frame.layout, clear, done);
    focusSoon(field);
    return layer;
}

DialogLayer *VTillBasket::showAddNoteDialog() {
    using namespace till_basket_dialogs_detail;
    auto frame = dialogFrame(QStringLiteral("saleNoteDialog"), QStringLiteral("Sale Note"),
                             QStringLiteral("Enter a note to help you remember what the sale was for."));
    QPointer<VTillBasket> self(this);
    auto *field = addNoteField(frame.card, frame.layout, QStringLiteral("noteField"), QStringLiteral("Enter note..."));
    auto *layer = present(frame.card, true);
    QPointer<DialogLayer> dialog(layer);
    auto *cancel = closingCancel(dialog);
    auto *save = new VPrimaryButton(QStringLiteral("Save"), {}, nullptr);
    save->setObjectName(QStringLiteral("saveButton"));
    const ButtonRow row = buttonRow(frame.card, frame.layout, cancel, save);
    save->setAction([self, dialog, row] {
        row.setSaving(true);
        if (self && self->m_basket) {
            self->m_basket->note = self->m_note.text();
            self->m_notePending = false;
            const bool stored = self->saveBasketLater(QStringLiteral("The note was not stored"));
            self->scheduleRedraw();
            if (!stored) {
                // The dialog stays with what was typed; the basket keeps its stored note.
                row.setSaving(false);
                return;
            }
        }
        row.setSaving(false);
        if (dialog)
            dialog->finish(1);
    });
    focusSoon(field);
    return layer;
}

DialogLayer *VTillBasket::showAddCouponDialog() {
    using namespace till_basket_dialogs_detail;
    auto frame = dialogFrame(QStringLiteral("couponDialog"), QStringLiteral("Coupon Code"),
                             QStringLiteral("Enter a coupon code to apply a promotion to the sale."));
    QPointer<VTillBasket> self(this);
    auto *field = new VTextField(frame.card);
    field->setObjectName(QStringLiteral("couponField"));
    field->setPlaceholderText(QStringLiteral("Enter coupon code..."));
    bindField(field, m_coupon);
    // Clearing forgets the coupon the basket recorded, not only the typed text.
    auto clearCoupon = [self] {
        if (!self)
            return;
        self->m_coupon.clear();
        if (self->m_basket) {
            self->m_basket->coupon = std::nullopt;
            self->flushNoteSave();
            self->saveBasketLater(QStringLiteral("The coupon was not removed"));
        }
        self->scheduleRedraw();
    };
    frame.layout->addLayout(fieldRow(field, "clearCouponButton", clearCoupon, frame.card));
    auto *layer = present(frame.card, true);
    QPointer<DialogLayer> dialog(layer);
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"),
        [clearCoupon, dialog] {
            clearCoupon();
            if (dialog)
                dialog->finish(0);
        },
        nullptr);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *proceed = new VPrimaryButton(QStringLiteral("Continue"), {}, nullptr);
    proceed->setObjectName(QStringLiteral("continueButton"));
    const ButtonRow row = buttonRow(frame.card, frame.layout, cancel, proceed);
    const auto lines = basketLines();
    proceed->setAction([self, dialog, row, lines] {
        fireAndForget([](QPointer<VTillBasket> self, QPointer<DialogLayer> dialog, ButtonRow row,
                         std::vector<std::shared_ptr<BasketLine>> lines) -> QCoro::Task<> {
            if (!self)
                co_return;
            row.setSaving(true);
            auto basket = self->m_basket;
            if (!basket) {
                VToastError::showToast(self->m_context.toasts, QStringLiteral("Something went wrong, please try again."),
                                       QStringLiteral("Error Applying Promotion"));
                row.setSaving(false);
                co_return;
            }
            basket->coupon = self->m_coupon.text();
            self->flushNoteSave();
            if (!self->saveBasketLater(QStringLiteral("The coupon was not stored"))) {
                row.setSaving(false);
                co_return;
            }
            auto promotion = self->m_promotion;
            for (const auto &line : lines) {
                const QString productGuid = line->productGuid.value_or(QString());
                co_await promotion(basket, productGuid);
                if (!dialog)
                    co_return;
            }
            if (dialog)
                dialog->finish(1);
        }(self, dialog, row, lines));
    });
    focusSoon(field);
    return layer;
}

DialogLayer *VTillBasket::showAddNoteToStoreDialog() {
    using namespace till_basket_dialogs_detail;
    auto frame = dialogFrame(QStringLiteral("storeSaleDialog"), QStringLiteral("Add Note"),
                             QStringLiteral("Add a note to help you remember what the sale was for."));
    QPointer<VTillBasket> self(this);
    auto *field = addNoteField(frame.card, frame.layout, QStringLiteral("storeNoteField"), QStringLiteral("Add a note..."));
    auto *layer = present(frame.card, true);
    QPointer<DialogLayer> dialog(layer);
    auto *cancel = closingCancel(dialog);
    auto *proceed = new VPrimaryButton(QStringLiteral("Continue"), {}, nullptr);
    proceed->setObjectName(QStringLiteral("continueButton"));
    const ButtonRow row = buttonRow(frame.card, frame.layout, cancel, proceed);
    proceed->setAction([self, dialog, row] {
        fireAndForget([](QPointer<VTillBasket> self, QPointer<DialogLayer> dialog, ButtonRow row) -> QCoro::Task<> {
            if (!self)
                co_return;
            row.setSaving(true);
            auto basket = self->m_basket;
            if (!basket) {
                VToastError::showToast(self->m_context.toasts, QStringLiteral("Something went wrong, please try again."),
                                       QStringLiteral("Error Storing Basket"));
                row.setSaving(false);
                co_return;
            }
            // A sale that holds money stays with its cashier, open, until it is completed or its
            // money given back.
            if (SaleLedger(self->registry()).holdsMoney(basket->guid.value_or(QString()))) {
                VToastError::showToast(self->m_context.toasts, kHeldSaleStaysOpen, QStringLiteral("Sale Not Stored"));
                row.setSaving(false);
                co_return;
            }
            // Parked here first, in one write, as the panel's cleared texts leave it (without a
            // tip): a refused write leaves the sale open as stored and the dialog open.
            const QString note = self->m_note.text();
            SaleSnapshot before(self->baskets(), {basket});
            self->m_notePending = false;
            basket->tip = 0.0;
            basket->tipPercentage = 0.0;
            const std::exception_ptr refused = (co_await self->baskets().storeSale(basket, note)).failure;
            if (refused) {
                before.restore();
                self->tellNotStored(QStringLiteral("The sale was not stored"), refused);
                self->scheduleRedraw();
                row.setSaving(false);
                co_return;
            }
            const bool wasPuttingBack = std::exchange(self->m_puttingBack, true);
            self->m_note.clear();
            self->m_discount.clear();
            self->m_tip.clear();
            self->m_puttingBack = wasPuttingBack;
            self->m_isRetrievedSale = false;
            co_await self->postBasket();
            if (!self)
                co_return;
            Q_EMIT self->baskets().changed();
            fireAndForget(self->printKitchenTickets(basket));
            self->scheduleRedraw();
            if (dialog)
                dialog->finish(1);
        }(self, dialog, row));
    });
    focusSoon(field);
    return layer;
}

} // namespace vantro
