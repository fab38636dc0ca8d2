// The shapes the report screens share.
//   ReportData: a part of the last answer the screen keeps (an empty list at start). The data it
//   lets go (an answer replaced, or its own at the end) is destroyed aside (destroy_aside.h).
//   BodyReportScreen: a report drawn in one body of its own, which the screen makes with it, hands
//   to the frame and tells every new window width (setWindowWidth).
//   ListReportScreen: a body report whose data is one list of the answer: it has rows while the list
//   is not empty, and the list is logged whole after each fetch.
//   TableReportScreen: a report whose list (as ListReportScreen's) is drawn in one table, made
//   afresh from it at each answer in a holder the frame shows; the table follows the window's width.
// Base is ReportScreen or one of its kinds; the screen's constructor arguments go to it.
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_screen.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <utility>

namespace vantro {

class ReportData {
public:
    ReportData();
    ~ReportData();

    const Json &get() const { return *m_json; }
    bool empty() const;
    QString forLog() const;
    // In place: what points into the data so far points into the new data.
    void assign(Json data);
    // The data made elsewhere, whose address stays (a body's rows point into it).
    void replace(std::unique_ptr<Json> data);

private:
    std::unique_ptr<Json> m_json;
};

template <class Body, class Base = ReportScreen> class BodyReportScreen : public Base {
public:
    Body &body() const { return *m_body; }

protected:
    // The base's arguments (never a screen to copy).
    template <class... Args>
    requires(sizeof...(Args) > 1) explicit BodyReportScreen(Args &&...args)
        : Base(std::forward<Args>(args)...)
        , m_body(new Body) {}

    void applyWidth(int width) override { m_body->setWindowWidth(width); }

    Body *const m_body;
};

template <class Body, class Base = ReportScreen>
class ListReportScreen : public BodyReportScreen<Body, Base> {
protected:
    template <class... Args>
    requires(sizeof...(Args) > 1) explicit ListReportScreen(Args &&...args)
        : BodyReportScreen<Body, Base>(std::forward<Args>(args)...) {}

    bool hasRows() const override { return !m_data.empty(); }
    QString dataForLog() const override { return m_data.forLog(); }

    ReportData m_data;
};

template <class Table, class Base = ReportScreen> class TableReportScreen : public Base {
public:
    Table *table() const { return m_table; }

protected:
    template <class... Args>
    requires(sizeof...(Args) > 1) explicit TableReportScreen(Args &&...args)
        : Base(std::forward<Args>(args)...)
        , m_holder(new QWidget) {
        auto *layout = new QVBoxLayout(m_holder);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    bool hasRows() const override { return !m_data.empty(); }
    QString dataForLog() const override { return m_data.forLog(); }
    void applyWidth(int width) override {
        if (m_table)
            m_table->setWindowWidth(width);
    }
    // The table of the list, in place of the one before.
    void showTable() {
        auto *table = new Table(m_data.get(), m_holder);
        delete m_table;
        m_table = table;
        if (this->laidOutWidth() > 0)
            table->setWindowWidth(this->laidOutWidth());
        m_holder->layout()->addWidget(table);
        m_holder->layout()->setAlignment(table, Qt::AlignTop); // as tall as its rows, at the top
    }

    QWidget *const m_holder;
    ReportData m_data;

private:
    Table *m_table = nullptr;
};

} // namespace vantro
