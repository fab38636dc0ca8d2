// The product tiles of the till's grids. No widget per product: a list model over the products of
// one page (or the favourites), a delegate that paints each tile, and a list view that lays the
// tiles out in 2 or 3 columns and puts a tapped product into the sale.
//
// A tile, left to right: a stripe in the category colour, the picture (or the initials on a tile in
// the category colour), the name on up to two lines and one line with the price or "Select Option"
// and, for composites and products with variants, a small icon. Pictures are fetched in the
// background, at most a few at a time, and kept for the life of the cache.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class RetrievalUtility;
class StoreRegistry;
struct Product;
struct ScreenContext;

namespace product_card {

enum class Icon { none, composite, variants };

// "My Product" for a product without a name.
QString title(const Product &product);
// The price with two decimals ("No price" without a sell value) or "Select Option", by type.
QString priceLine(const Product &product);
Icon iconOf(const Product &product);
// The letters of the picture tile: a name shorter than 2 characters in capitals, else its initials.
QString tileLetters(const std::optional<QString> &name);

// Category guid to colour, from the category box as it is now.
using CategoryColors = QHash<QString, QColor>;
CategoryColors categoryColors(StoreRegistry &registry);
// The colour of the product's category; grey when it has none or the colour cannot be read.
QColor colorOf(const Product &product, const CategoryColors &colors);

} // namespace product_card

// Hands the product to the shell's selection without waiting. The context and the retrieval
// utility are kept alive by the running selection, so the caller may go at once.
void startProductSelection(const ScreenContext &context, const QString &productGuid,
                           std::shared_ptr<RetrievalUtility> retrieval, double quantity);

// Pictures by address, fetched in the background and kept. Only http and https addresses are
// fetched; one that fails is not asked for again.
class ProductImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 4;
    explicit ProductImageCache(QObject *parent = nullptr);
    ~ProductImageCache() override;

    // The picture, cropped to fill `size` squared; none while it loads (the fetch is started then)
    // or when it cannot be had.
    std::optional<QPixmap> picture(const QString &address, int size);
    bool isPending(const QString &address) const { return m_queued.contains(address) || m_running.contains(address); }

Q_SIGNALS:
    void pictureArrived(const QString &address);

private:
    void startNext();
    void finish(const QString &address, const QByteArray &bytes);

    QHash<QString, QImage> m_images;
    QSet<QString> m_failed;
    QSet<QString> m_running;
    QStringList m_queued;
    std::shared_ptr<bool> m_alive;
};

// The products one grid shows, with their category colours.
class ProductGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { kPriceRole = Qt::UserRole + 1, kGuidRole, kIconRole };
    using Products = std::vector<std::shared_ptr<Product>>;

    explicit ProductGridModel(QObject *parent = nullptr);
    ~ProductGridModel() override;

    void setProducts(Products products, product_card::CategoryColors colors);
    const Products &products() const { return m_products; }
    const std::shared_ptr<Product> &productAt(int row) const { return m_products.at(size_t(row)); }
    QColor colorAt(int row) const;
    // Moves one product (the favourites' rearranging).
    void moveProduct(int from, int to);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    Products m_products;
    product_card::CategoryColors m_colors;
};

// Paints one tile into its cell. In edit mode each tile carries a small red close button at its top
// right corner; the lifted tile (being dragged) is drawn at 1.05 times its size.
class ProductCard : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 80;
    static constexpr int kPicture = 60;
    static constexpr int kStripe = 8;

    explicit ProductCard(ProductImageCache *images, QObject *parent = nullptr);

    void setEditing(bool editing) { m_editing = editing; }
    bool isEditing() const { return m_editing; }
    void setLiftedRow(int row) { m_liftedRow = row; }
    void setCellWidth(int width) { m_cellWidth = width; }
    // Where the close button of a tile in that cell is.
    static QRect closeButtonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ProductImageCache *m_images;
    bool m_editing = false;
    int m_liftedRow = -1;
    int m_cellWidth = 200;
};

// The grid: cells 80 high, 15 apart both ways, in the given number of columns. A tap on a tile runs
// onTap with its row; the view takes no keyboard focus, so scans typed on the till page reach it.
class ProductGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kGap = 15;

    ProductGridView(ProductImageCache *images, QWidget *parent = nullptr);

    ProductGridModel &gridModel() const { return *m_model; }
    ProductCard &card() const { return *m_card; }
    void setColumns(int columns);
    int columns() const { return m_columns; }
    std::function<void(int row)> onTap;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void updateCells();

    ProductGridModel *m_model;
    ProductCard *m_card;
    int m_columns = 2;
    QModelIndex m_pressed;
};

} // namespace vantro
