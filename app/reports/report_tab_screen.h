// The frame of a report tab of the reports home: the user picks one of the group's reports that
// the permissions allow and a period, and the tab shows that report's screen below, handing it the
// period as two texts (the first day with " 00:00:00", the last with " 23:59:59").
//
// Top to bottom: the header (the menu button and a thin rule while the window is 1200 wide or
// less, then the title); "Choose a Report Type" with a button per allowed report from 960 wide (the
// shown one grey with white text) or a report list below; "Choose a Date" with the period field
// (tabs that have one), at the right of the same row from 960, 300 wide or narrower down to what
// its period needs (under the buttons when the tab is too narrow for both), under the report
// choice below it;
// then the report, or the "No Report Selected" card when none is chosen.
//
// A report whose figures do not fit beside the inline sidebar (the sales detailed summary at 1280)
// folds the sidebar of the reports home (VSidebarFrame::setFolded): the report takes the window's
// width and the header shows the menu button, which opens the sidebar over the report. The sidebar
// comes back inline once the report shown would show its figures beside it, or shows no tables
// (a report loading keeps it as it is).
//
// The allowed reports are fixed when the tab opens and the first of them is shown. The period
// starts `defaultSpanSeconds` before now and ends now; clearing the field gives the last 7 days. A
// new period only reaches the report shown at its next refresh or export; another report gets a
// new screen, which starts over with its first-load wait.
#pragma once

#include "shell/screen_context.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vantro {

class ReportScreen;
class ReportTabHeader;
class VDatePickerField;
class VSidebarFrame;

struct ReportTabEntry {
    QString name;       // the report's name, the key the tab picks the screen by
    QString permission; // the permission that offers it
    QString label;      // its button
    std::function<ReportScreen *(const ScreenContext &context, QString periodStart, QString periodEnd)> make;
};

struct ReportTabSpec {
    QString name;  // prefixes the object names ("sales" -> "salesTab", "salesReportButton0", ...)
    QString title; // "Sales Reports"
    std::vector<ReportTabEntry> reports;
    bool dateField = true;
    qint64 defaultSpanSeconds = 86400;
    // The report shown first when the user may open it (else the first allowed one).
    QString initialReport;
};

class ReportTabScreen : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kStackedWidth = 960;
    static constexpr int kDateWidth = 300; // the period field's width beside the report choice

    // The clock gives local now (tests fix it); none: the current time.
    ReportTabScreen(const ScreenContext &context, ReportTabSpec spec, std::function<void()> onToggleSidebar,
                    Clock clock = {}, QWidget *parent = nullptr);
    ~ReportTabScreen() override;

    const QStringList &allowedReports() const { return m_allowed; }
    const QString &selectedReport() const { return m_selected; }
    // The selected report's position in the tab's table; none for an empty selection.
    std::optional<int> selectedIndex() const;
    const QString &periodStartText() const { return m_startText; }
    const QString &periodEndText() const { return m_endText; }
    // The report shown; none while "No Report Selected" shows.
    ReportScreen *reportScreen() const { return m_report; }
    VDatePickerField *dateField() const { return m_dateField; }
    ReportTabHeader &header() const { return *m_header; }

    // A report button or the list: an unknown or empty name shows no report.
    void selectReport(const QString &name);
    // A confirmed range of the date field (the end at the end of its day).
    void setPeriod(const QDateTime &start, const QDateTime &end);
    // The date field's clear button.
    void clearPeriod();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWidth(bool force);
    int dateLeastWidth() const;
    // Folds or unfolds the home's sidebar by the report's figures (once control is back in the
    // event loop, when the layouts have placed the report).
    void fitSidebarLater();
    void fitSidebar();
    void rebuildChoices();
    void showReport();
    void setRange(const QDateTime &start, const QDateTime &end);
    QString rangeText() const;

    ScreenContext m_context; // a copy: a tab hands in one it made for the call
    ReportTabSpec m_spec;
    Clock m_clock;
    QStringList m_allowed;
    QString m_selected;
    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    QString m_startText;
    QString m_endText;

    ReportTabHeader *m_header = nullptr;
    QBoxLayout *m_choiceRow = nullptr;
    QWidget *m_reportChoice = nullptr;
    QVBoxLayout *m_reportChoiceLayout = nullptr;
    QWidget *m_reportControls = nullptr;
    QWidget *m_dateChoice = nullptr;
    VDatePickerField *m_dateField = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<ReportScreen> m_report;
    QWidget *m_placeholder = nullptr;
    std::optional<bool> m_stacked;
    bool m_sidebarFitPending = false;
};

// The header of a report tab or of the dashboard: the menu button and a thin rule while the
// window is 1200 wide or less or the home's sidebar is folded, then the title.
class ReportTabHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuButtonMaxWidth = 1200;

    ReportTabHeader(const QString &name, const QString &title, std::function<void()> onToggleSidebar,
                    QWidget *parent = nullptr);
    QWidget *menuButton() const { return m_menu; }
    void applyWidth(int windowWidth);
    // The sidebar frame the header stands in, if any.
    VSidebarFrame *sidebarFrame() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_menu;
    QWidget *m_rule;
};

} // namespace vantro
