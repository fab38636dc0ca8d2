// The opened popup of a searchable dropdown and its list: a transparent layer over the whole
// window (a press outside the card closes it), the card with the search bar and the list, and the
// model and delegate that show the controller's shown entries without a widget per entry.
#pragma once

#include "components/searchable_dropdown/searchable_dropdown_controller.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QPainter;
class QListView;

namespace vantro {

class VBusyIndicator;

class CustomSearchBar;
class SearchableDropdown;
struct SearchableDropdownSettings;

// The text face of the dropdowns' fields, rows and tiles: Inter at 14.
QFont dropdownTextFont();
// The card behind an open list or a small dialog: the theme's card colour, corners of 11 and a
// faint outline.
void paintDropdownCard(QPainter &painter, const QRect &rect);

namespace DropdownEntryRoles {
inline constexpr int data = Qt::UserRole + 1;    // the entry's data, for richer delegates
inline constexpr int busyRow = Qt::UserRole + 2; // true for the progress row at the list's end
inline constexpr int label = Qt::UserRole + 3;
inline constexpr int value = Qt::UserRole + 4;
} // namespace DropdownEntryRoles

// Where the popup box goes, from the window's size and the closed form's rectangle in window
// coordinates. The box is 35 % of the window high; it opens downwards when that leaves room below
// the field, and upwards otherwise; with no keyboard, 5 below the field's bottom or 5 below its top.
// It stays inside the window sideways, 5 from its edges: a box that would reach past the right
// edge moves left, and one wider than the window is made as wide as the window allows.
struct DropdownPlacement {
    QRect box;
    bool upward = false;
    int maxHeight = 0; // the box's height

    static DropdownPlacement place(QSize window, const QRect &field, const SearchableDropdownSettings &settings,
                                   int keyboardHeight = 0);
};

// The controller's shown entries as rows, plus a progress row at the end while a load runs. Upside
// down (first entry in the last row) for a popup that opens upwards.
class DropdownEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    DropdownEntryModel(const SearchableDropdownController &controller, bool reversed,
                       QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // As the list model's, without asking rowCount() again for every row a long list lays out.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The entry of a row; null for the progress row.
    const SearchableDropdownMenuItem *entryAt(int row) const;
    qsizetype entryCount() const { return m_shown.size(); }
    // The row of the n-th shown entry.
    int rowOfEntry(qsizetype n) const;

private:
    void refresh();
    bool hasBusyRow() const { return m_busy; }

    const SearchableDropdownController &m_controller;
    bool m_reversed;
    DropdownShownItems m_shown;
    bool m_busy = false;
    int m_rows = 0; // rowCount(), counted at each refresh
};

// Draws an entry's text with an inset of 8 and a soft highlight under the pointer; the progress
// row draws a small busy ring.
class DropdownEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The tile an empty list offers: Add "<search text>"...
class DropdownAddTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit DropdownAddTile(QWidget *parent = nullptr);
    static QString textFor(const QString &query);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class DropdownPopup : public QWidget {
    Q_OBJECT
public:
    enum class Content { progress, list, addTile, emptyText };

    DropdownPopup(SearchableDropdown *owner, DropdownPlacement placement, QWidget *window);
    ~DropdownPopup() override;

    const DropdownPlacement &placement() const { return m_placement; }
    Content content() const { return m_content; }
    QRect cardGeometry() const;
    CustomSearchBar *searchBar() const { return m_searchBar; }
    QListView *listView() const { return m_list; }
    DropdownEntryModel *model() const { return m_model; }
    DropdownAddTile *addTile() const { return m_addTile; }
    QLabel *emptyLabel() const { return m_emptyLabel; }

    // Shows what the controller holds now (the dropdown calls it after a search settles).
    void refresh();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCard();
    void entryClicked(const QModelIndex &index);

    QPointer<SearchableDropdown> m_owner;
    SearchableDropdownController *m_controller;
    DropdownPlacement m_placement;
    Content m_content = Content::progress;
    QWidget *m_card;
    CustomSearchBar *m_searchBar;
    QListView *m_list;
    DropdownEntryModel *m_model;
    VBusyIndicator *m_progress;
    DropdownAddTile *m_addTile;
    QLabel *m_emptyLabel;
};

} // namespace vantro
