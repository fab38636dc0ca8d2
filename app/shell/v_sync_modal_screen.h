// The "Pending Uploads" dialog: for each group of record kinds the till sends to the back end, the
// number of records still waiting (by the rule the till's own retry counts by, see
// pending_uploads.h), a status icon and a button that starts that group's upload; the records the
// back end refused, each with its reason; and, when the card terminal is configured, the advices
// queued for the terminal.
//
// The counts follow the stores: any change notified by one of them schedules one recompute for
// the next turn of the event loop, so an upload pass that marks thousands of records synced one
// by one costs a handful of recomputes, not one per record.
#pragma once

#include "shell/pending_uploads.h"

#include <QFrame>
#include <QTimer>
#include <array>
#include <memory>

class QLabel;
class QScrollArea;

namespace vantro {

class StoreRegistry;
class UnsentCount;
class VButtonIcon;

class VSyncModalScreen : public QFrame {
    Q_OBJECT
public:
    // Below this available width the card takes that width less 30.
    static constexpr int kNarrowWidth = 700;

    // The registry must outlive the dialog.
    explicit VSyncModalScreen(StoreRegistry &registry, QWidget *parent = nullptr);
    ~VSyncModalScreen() override;

    // Counts and icons from the stores now.
    void recompute();
    int recomputeCount() const { return m_recomputes; }
    const PendingUploads &shown() const { return m_shown; }
    bool showsAdviceQueue() const;

    // Starts the uploads of a group's button (what a tap does).
    void startUpload(UploadGroup group);

    // The card's width for the width available to the dialog.
    static int cardWidth(int available);
    QSize sizeHint() const override;

Q_SIGNALS:
    // The back button; the dialog's layer closes on it.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        QLabel *count = nullptr;
        VButtonIcon *button = nullptr;
    };
    void scheduleRecompute();
    void showRefused();
    int outerMargin() const;

    StoreRegistry &m_registry;
    std::array<Row, kUploadGroupCount> m_rows{};
    QLabel *m_sendAgainNote = nullptr;
    QWidget *m_refusedSection = nullptr;
    QWidget *m_refusedBox = nullptr;
    QTimer m_refusalExpiry;
    QWidget *m_adviceSection = nullptr;
    QLabel *m_adviceCount = nullptr;
    QScrollArea *m_scroll = nullptr;
    PendingUploads m_shown;
    bool m_recomputePending = false;
    int m_recomputes = 0;
};

} // namespace vantro
