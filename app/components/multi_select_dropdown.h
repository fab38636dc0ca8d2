// The kit's multi-select chooser: a field showing the chosen entries as chips (each with a close
// mark) or an empty-selection text, ending in a clear mark while anything is chosen and a down
// arrow otherwise; tapped, it opens a list with a search box over its window, below the field or
// above it when there is no room, where every tap selects or unselects a row.
//
// MultiSelectController holds the entries and their selected flags. Only the user's own changes
// (a row, a chip's close mark, the clear mark) reach onUserChange; replacing the entries, clearing
// and selecting by a test are silent, so a screen can set up a stored selection without writing it
// back.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class QLineEdit;
class QListView;

namespace vantro {

struct MultiSelectEntry {
    QString label;
    QVariant value;
    bool disabled = false;
    bool selected = false;
};

class MultiSelectController : public QObject {
    Q_OBJECT
public:
    using UserChange = std::function<void(const std::vector<int> &selectedRows)>;
    explicit MultiSelectController(QObject *parent = nullptr);

    const std::vector<MultiSelectEntry> &entries() const { return m_entries; }
    void setEntries(std::vector<MultiSelectEntry> entries);
    void clearSelection();
    void selectWhere(const std::function<bool(const MultiSelectEntry &)> &test);
    // The selected rows in entry order.
    std::vector<int> selectedRows() const;

    // The user's changes: each reports the new selection.
    void toggle(int row);
    void unselectAll();
    void setOnUserChange(UserChange onUserChange) { m_onUserChange = std::move(onUserChange); }

Q_SIGNALS:
    void changed();

private:
    void reportUserChange();

    std::vector<MultiSelectEntry> m_entries;
    UserChange m_onUserChange;
};

class MultiSelectPopup;

class VMultiSelectDropdown : public QWidget {
    Q_OBJECT
public:
    VMultiSelectDropdown(const QString &emptyText, const QString &searchHint, QWidget *parent = nullptr);
    ~VMultiSelectDropdown() override;

    MultiSelectController &controller() { return *m_controller; }
    QString emptyText() const { return m_emptyText; }
    // The chips' texts as shown.
    QStringList chipTexts() const;
    // The close mark of the n-th chip, and the clear mark (null while nothing is chosen).
    QWidget *chipCloseMark(int n) const;
    QWidget *clearMark() const;

    void openList();
    void closeList();
    MultiSelectPopup *list() const { return m_popup; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildChips();
    int layoutChips(int width, bool place) const;

    MultiSelectController *m_controller;
    QString m_emptyText;
    QString m_searchHint;
    std::vector<QWidget *> m_chips;
    QWidget *m_clear;
    QPointer<MultiSelectPopup> m_popup;
};

// The open list: a layer over the window (a press outside the card closes it) with the card.
class MultiSelectPopup : public QWidget {
    Q_OBJECT
public:
    MultiSelectPopup(VMultiSelectDropdown *owner, MultiSelectController &controller, const QString &searchHint,
                     QWidget *window);

    QLineEdit *searchBox() const { return m_search; }
    QListView *listView() const { return m_list; }
    bool opensUpward() const { return m_upward; }
    QRect cardGeometry() const;
    // The rows shown for the search text, as entry rows.
    std::vector<int> shownRows() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();

    QPointer<VMultiSelectDropdown> m_owner;
    QWidget *m_card;
    QLineEdit *m_search;
    QListView *m_list;
    bool m_upward = false;
};

} // namespace vantro
