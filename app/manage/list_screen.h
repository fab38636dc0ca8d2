// The frame of a list screen's life: the list frame around the screen's table, the refresh the
// screen starts as it opens (list_refresh.h; when its loading ends the page is shown again), the
// first listing of the box, and the page shown again at every change of the screen's store.
// A screen tells it its texts, its table, its refresh and how its records are read and searched;
// what is its own (header actions, the creation of a record) it keeps.
#pragma once

#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "manage/named_records.h"
#include "shell/screen_context.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

class Bloc;
class RetrievalUtility;

// What a list screen is made of, in the order of its opening.
struct ListScreenKind {
    ListFrameTexts texts;
    std::function<void()> add{};                   // the add control's action; none: no add control
    ListRefresh refresh{};                         // started before the first listing
    std::function<void(const QString &)> search{}; // none: the search text is not listened to
    std::function<void()> load{};                  // the first listing of the box
    const Bloc *store = nullptr;                   // whose every change shows the page again
};

class ManageListScreen : public QWidget {
    Q_OBJECT
public:
    ~ManageListScreen() override;

    ManageListFrame &frame() const { return *m_frame; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }

protected:
    ManageListScreen(const ScreenContext &context, QWidget *parent);

    // Called once, from the screen's constructor: the frame around table, the refresh started,
    // the box listed.
    void open(QWidget *table, std::function<void()> onToggleSidebar, ListScreenKind kind);
    // The slice of the records the frame's page holds, to the table.
    virtual void showPage(qsizetype from, qsizetype to) = 0;
    // The frame's page once more.
    void redrawPage();

    ScreenContext m_context;

private:
    QCoro::Task<> refresh(ListRefresh plan);

    std::shared_ptr<RetrievalUtility> m_retrieval;
    ManageListFrame *m_frame = nullptr;
    bool m_refreshing = true;
};

// A list screen of one record kind: its table (made with the stores and the tap that hands a row's
// record to onSelect) and the records it shows.
template <class Record, class Table> class RecordListScreen : public ManageListScreen {
public:
    using OnSelect = std::function<void(const std::shared_ptr<Record> &)>;

    Table &table() const { return *m_table; }

protected:
    using ShowRecords = void (Table::*)(std::vector<std::shared_ptr<Record>>);

    RecordListScreen(const ScreenContext &context, OnSelect onSelect, ShowRecords show, QWidget *parent)
        : ManageListScreen(context, parent)
        , m_onSelect(std::move(onSelect))
        , m_show(show)
        , m_table(new Table(context.registry,
                            [this](const std::shared_ptr<Record> &record) { select(record); })) {}

    void select(const std::shared_ptr<Record> &record) {
        if (m_onSelect)
            m_onSelect(record);
    }
    // The records listed: their count, and the first page.
    void list(std::vector<std::shared_ptr<Record>> records) {
        m_shown = std::move(records);
        frame().showCount(qsizetype(m_shown.size()));
    }
    // Awaits make's new record and hands it to onSelect while the screen stands; a failed creation
    // (logged by the store) opens nothing.
    template <class Make> QCoro::Task<> createAndSelect(Make make) {
        const QPointer<ManageListScreen> self = this;
        std::shared_ptr<Record> record;
        try {
            record = co_await make();
        } catch (...) {
            co_return;
        }
        if (self)
            select(record);
    }
    void showPage(qsizetype from, qsizetype to) override {
        (m_table->*m_show)(
            std::vector<std::shared_ptr<Record>>(m_shown.begin() + from, m_shown.begin() + to));
    }

    std::vector<std::shared_ptr<Record>> m_shown;

private:
    OnSelect m_onSelect;
    ShowRecords m_show;
    Table *m_table;
};

// A list of named records (named_records.h): the box's records that are not deleted, by name,
// searched by name.
template <class Record, class Table> class NamedListScreen : public RecordListScreen<Record, Table> {
protected:
    using Base = RecordListScreen<Record, Table>;
    using ReadBox = std::function<std::vector<std::shared_ptr<Record>>()>;

    NamedListScreen(const ScreenContext &context, typename Base::OnSelect onSelect,
                    typename Base::ShowRecords show, ReadBox read, QWidget *parent)
        : Base(context, std::move(onSelect), show, parent)
        , m_read(std::move(read)) {}

    // The kind's search and first listing are the box's named records.
    ListScreenKind namedKind(ListScreenKind kind) {
        kind.search = [this](const QString &search) { listNamed(search); };
        kind.load = [this] { listNamed(std::nullopt); };
        return kind;
    }
    void listNamed(const std::optional<QString> &search) { this->list(undeletedByName(m_read(), search)); }

private:
    ReadBox m_read;
};

} // namespace vantro
