// The override rules of one promotion in its editor: one row per rule, keyed by the product, with
// the product (picture or coloured initials, name, sell price), the discounted price and the
// discount percent. Either field may be typed and the other follows; the rule's percentage is
// written into the stored rule at once (its sync flags left alone, the editor's save sends it). A
// text either field refuses (a percentage outside 0-100, a price above the sell price) is marked
// at the field with the rule's message and leaves the rule as it was.
// Three columns from a window width of 900, below it two: the product with both fields under it,
// and the remove button. Removing sends the DELETE and then removes the rule locally, whatever the
// answer. Rules are few: every row is a row of widgets.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QAbstractButton;

namespace vantro {

class PickerCatalog;
class StoreRegistry;
class VTextFieldCurrency;
class VTextFieldDiscount;
struct Product;
struct PromotionProduct;

namespace promotion_rules {
// The price of a product of sell price `sell` at `percent` off: no sell price gives 0, no
// percentage the sell price.
double discountedPrice(std::optional<double> sell, std::optional<double> percent);
// The percentage that takes `sell` down to `price`, kept within 0 to 100; 0 without a sell price
// above 0. A price above `sell` is refused at its field (priceRefusal) before it gets here.
double discountPercentage(double sell, double price);
// The refusal of a discounted price that no percentage from 0 to 100 gives: one above the sell
// price (to the cent). Empty while it fits, and without a sell price above 0 (a price is not
// turned into a percentage then).
QString priceRefusal(std::optional<double> sell, double price);
// A typed number: blanks around it allowed; none for any other text (or a number that is not
// finite).
std::optional<double> parseReal(const QString &text);
// The price field's text: the discounted price with two decimals when above 0, else empty.
QString priceText(std::optional<double> sell, std::optional<double> percent);
} // namespace promotion_rules

class VTablePromotionProducts : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 900;

    explicit VTablePromotionProducts(StoreRegistry &registry, QWidget *parent = nullptr);
    ~VTablePromotionProducts() override;

    // The rules in the order to show them. The rows of rules shown already are kept as they are;
    // the rows of other rules are made from the stored records.
    void setRules(std::vector<std::shared_ptr<PromotionProduct>> rules);
    const std::vector<std::shared_ptr<PromotionProduct>> &rules() const { return m_rules; }
    bool isNarrow() const { return m_narrow; }

    // A row's controls by product guid (none when there is no such row).
    VTextFieldCurrency *priceField(const QString &productGuid) const;
    VTextFieldDiscount *percentField(const QString &productGuid) const;
    QAbstractButton *removeButton(const QString &productGuid) const;
    QString productName(const QString &productGuid) const;
    QString sellText(const QString &productGuid) const;
    // The fields whose text is refused, each as "<field> of <product>: <the rule's message>", in
    // row order. A percentage is read again as an action reads it.
    QStringList refusedFields();

    // DELETE at the back end, then the local removal whatever the answer.
    void removeRule(const QString &productGuid);

Q_SIGNALS:
    // A row wrote a new percentage into the rule of the product.
    void ruleEdited(const QString &productGuid);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Row;
    void applyWidth();
    void rebuild();
    std::unique_ptr<Row> makeRow(const std::shared_ptr<PromotionProduct> &rule, const PickerCatalog &catalog);
    const Row *rowOf(const QString &productGuid) const;
    void percentEdited(Row &row, const QString &text);
    void priceEdited(Row &row, const QString &text);

    StoreRegistry &m_registry;
    std::vector<std::shared_ptr<PromotionProduct>> m_rules;
    std::vector<std::unique_ptr<Row>> m_rows;
    QGridLayout *m_grid = nullptr;
    bool m_narrow = false;
};

} // namespace vantro
