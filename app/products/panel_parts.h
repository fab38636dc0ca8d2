// The parts the panels of the product editor are built from: headings, captions and dividers,
// pairs of fields that stand side by side from a width on, the price fields with their tax
// chooser and guard, the product picture or its initials tile, a section that opens and closes
// with a height transition, and the coalesced redraw the panels run when their stores notify.
#pragma once

#include "components/searchable_dropdown/record_loader.h"
#include "components/theme/theme.h" // productTileText, the rule of a row's tile
#include "products/pricing.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QBoxLayout;
class QCheckBox;
class QFrame;
class QLabel;
class QVariantAnimation;

namespace vantro {

class StoreRegistry;
class VDropdownTax;
class VTextField;
class VTextFieldCurrency;
class VTextFieldDiscount;
class VTextFieldQty;
struct Product;
struct TaxType;

// The tax rates the product editors offer: the tax types of country "za", in box order, whatever
// the company's country.
RecordLoader<TaxType> productTaxTypesLoader(StoreRegistry &registry);

// The theme's face at a size and weight.
QFont panelFont(int pointSize, QFont::Weight weight);
QLabel *panelHeading(const QString &text, QWidget *parent);
// A wrapped grey text at a size and weight; panelNote() the line of help under a control.
QLabel *greyText(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent);
QLabel *panelNote(const QString &text, QWidget *parent);
QFrame *panelDivider(QWidget *parent);
// The caption above a field, in a column of their own; the caption label is handed out when asked.
QWidget *captionedField(const QString &caption, QWidget *field, QWidget *parent,
                        QLabel **captionLabel = nullptr);
// A check box with a grey note under it.
QWidget *checkBoxWithNote(QCheckBox *box, const QString &note, QWidget *parent);

// The fields under the roots whose text is refused (marked red), by the captions above them
// without the required mark ("Cost Price (Excl.)"), in the order of the widget tree. A field of a
// part that names what it edits (the property "fieldOwnerName": a component line, a variant)
// has that name before it ("Tea: Selling Price"). A field hidden with its part is left out (an
// unticked stock block), one in a closed row block counts: what it refuses is not stored either.
QStringList refusedFieldNames(const std::vector<QWidget *> &roots);

// The editors' fields and check boxes, named for tests and people.
VTextField *panelTextField(const char *name, const QString &hint, QWidget *parent);
VTextFieldQty *panelQtyField(const char *name, const QString &hint, QWidget *parent);
QCheckBox *panelCheckBox(const QString &text, const char *name, bool ticked, QWidget *parent);

// Two parts side by side while the reference (the panel, or the window when none is given) is at
// least `sideBySideFrom` wide, one above the other below that.
class PairRow : public QWidget {
    Q_OBJECT
public:
    PairRow(QWidget *first, QWidget *second, int sideBySideFrom, QWidget *reference, QWidget *parent);
    bool isStacked() const { return m_stacked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();

    QBoxLayout *m_layout;
    int m_from;
    QPointer<QWidget> m_reference;
    QPointer<QWidget> m_watchedWindow;
    bool m_stacked = false;
};

// A row that runs its action when tapped anywhere its own controls do not take the tap.
class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// The 62 by 62 picture of a product in a row: its image, cropped to fill, or a tile of a colour
// holding the product's initials in white.
class ProductPicture : public QWidget {
    Q_OBJECT
public:
    explicit ProductPicture(QWidget *parent = nullptr);
    // An address that is no web address shows the tile.
    void set(const QString &imageAddress, const QString &tileText, const QColor &tileColor);
    QString tileText() const { return m_text; }
    QColor tileColor() const { return m_color; }
    bool showsImage() const;
    QSize sizeHint() const override { return {62, 62}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_address;
    QString m_text;
    QColor m_color;
};

// A text of at most `maxLines` lines at the widget's width, the last one cut with an ellipsis
// when the text goes on.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(const QString &text, int maxLines, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const { return linesFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maxLines;
};

// Content that opens below a header and closes again, its height moving over the table's row
// transition. The content is made at the first opening.
class ExpandSection : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<QWidget *(QWidget *parent)>;
    explicit ExpandSection(Build build, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // None until the first opening.
    QWidget *content() const { return m_content; }
    // The height the open content takes at the section's width.
    int contentHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeContent();
    void followContent();

    Build m_build;
    QWidget *m_content = nullptr;
    QVariantAnimation *m_animation = nullptr;
    bool m_expanded = false;
};

// The four price fields of an editor: cost and selling price, markup, and the tax rate, which is a
// text of its own shown by the tax chooser. Each change of a text calls the editor's rule with its
// field, except while the editor itself writes the texts (hold()), so the rule's own writes never
// run it again.
class PriceFields : public QObject {
    Q_OBJECT
public:
    using OnChange = std::function<void(pricing::PriceField)>;

    // The registry must outlive the fields; the widgets are children of `parent`.
    PriceFields(StoreRegistry &registry, QWidget *parent);

    VTextFieldCurrency *cost() const { return m_cost; }
    VTextFieldCurrency *sell() const { return m_sell; }
    VTextFieldDiscount *markup() const { return m_markup; }
    VDropdownTax *taxChooser() const { return m_taxChooser; }
    QString taxText() const { return m_taxText; }
    // What a choice in the tax chooser does: the text changes and the rule runs for the rate.
    void setTaxText(const QString &text);

    pricing::PriceTexts texts() const;
    void setOnChange(OnChange onChange) { m_onChange = std::move(onChange); }
    bool isUpdating() const { return m_updating; }

    // Writes texts without running the rule (opening values, a rule's results).
    void show(const pricing::PriceTexts &texts);
    void showSell(const QString &text);
    void showMarkup(const QString &text);
    // Writes what a rule gives for the two fields it may rewrite.
    void showChange(const pricing::PriceChange &change);
    // Marks the field whose text the rule refused with the message (empty: clears every mark).
    void showRefusal(pricing::PriceField field, const QString &message);
    // A round of typing in one price field: the prices the record held before its first change
    // are what a refused text puts back (not those of a prefix typed on the way). The round ends
    // when the field is left or submitted, or another field is typed in.
    void noteChange(pricing::PriceField field, const pricing::Prices &before);
    std::optional<pricing::Prices> pricesBeforeTyping(pricing::PriceField field) const;
    // Shows the prices in the fields other than `field` (which keeps its refused text).
    void showPricesBesides(pricing::PriceField field, const pricing::Prices &prices);

    // While the returned guard lives, text changes run nothing.
    struct Hold {
        explicit Hold(PriceFields &fields);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        PriceFields &fields;
        bool previous;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed(pricing::PriceField field);
    void showTaxText();

    VTextFieldCurrency *m_cost;
    VTextFieldCurrency *m_sell;
    VTextFieldDiscount *m_markup;
    VDropdownTax *m_taxChooser;
    QString m_taxText;
    OnChange m_onChange;
    bool m_updating = false;
    std::optional<pricing::PriceField> m_typing;
    pricing::Prices m_beforeTyping;
};

// The prices of a product as the pricing rules take them.
pricing::Prices pricesOf(const Product &product);
void storePrices(Product &product, const pricing::Prices &prices);

// A product's prices as an editor opens them (two decimals, or plain forms for the composite),
// with the markup that belongs to them while the cost is above 0: placed on the record, shown,
// never saved.
void showOpeningPrices(PriceFields &fields, Product &product, bool plainForms = false);

// Runs a pricing rule for the changed field of a product's editor: the prices the rule gives are
// stored with both sync flags cleared (a markup reset too: its new selling price must reach the
// back end) and the texts it rewrites shown, without running the rule again.
using ProductPriceRule = pricing::PriceChange (*)(pricing::PriceField, const pricing::PriceTexts &,
                                                  const pricing::Prices &);
void runProductPriceRule(PriceFields &fields, const std::shared_ptr<Product> &product, ProductPriceRule rule,
                         pricing::PriceField field);

// "Markup Percentage" while the markup is 0 or more (none counts as 0), else "Discount Percentage".
QString markupCaption(const std::optional<double> &markup);

// Runs `redraw` once after any number of requests made in one turn of the event loop: a store
// operation that notifies once per record it makes redraws the panel once.
class CoalescedRedraw : public QObject {
    Q_OBJECT
public:
    CoalescedRedraw(QObject *owner, std::function<void()> redraw);
    void request();
    bool isPending() const { return m_pending; }
    // Runs a pending redraw now.
    void flush();

private:
    std::function<void()> m_redraw;
    bool m_pending = false;
};

} // namespace vantro
