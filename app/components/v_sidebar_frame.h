// The frame of a section home: a sidebar of entries and a content area, placed by the width W of
// the window:
//   W > 1200: the sidebar stands inline at the left, 350 wide, the content beside it; opening and
//             closing change nothing.
//   W = 1200: the sidebar stands inline only while open, with no dimming and no back arrow.
//   W < 1200: the content takes the whole width. While open, a black layer at half opacity covers
//             it (a tap on it closes the sidebar) and the sidebar is a panel 380 wide that slides
//             in from the left over it (durations().sidebarSlideMs, quick in, slow out) and out
//             again when it closes, led by a back arrow that closes it.
// A content that cannot show what it holds beside the inline sidebar folds it (setFolded): the
// frame then places it at every width as below 1200, closed until opened. A new content unfolds it.
// The frame owns the sidebar and the content given to it; the home decides what they hold and
// replaces the content when its state says another screen belongs there.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QPropertyAnimation;
class QVBoxLayout;

namespace vantro {

class VBackIcon;

class VSidebarFrame : public QWidget {
    Q_OBJECT
public:
    enum class Mode { inlined, hidden, panel };
    static constexpr int kWideWidth = 1200;
    static constexpr int kInlineWidth = 350;
    static constexpr int kPanelWidth = 380;

    // `name` prefixes the object names of the parts: "Sidebar" (the panel), "SidebarBack",
    // "Scrim" and "Content" ("cashUp" -> "cashUpSidebar", ...).
    explicit VSidebarFrame(const QString &name, QWidget *parent = nullptr);
    ~VSidebarFrame() override;

    // The frame takes the widget. The one given before goes once control is back in the event
    // loop (it may be the very widget whose callback replaces it), hidden at once.
    void setSidebar(QWidget *sidebar);
    void setContent(QWidget *content);
    QWidget *sidebarWidget() const { return m_sidebarWidget; }
    QWidget *content() const { return m_content; }

    // The parts: the panel that holds the back arrow and the sidebar, the back arrow, the dimming
    // layer and the area that holds the content.
    QWidget *sidebarPanel() const { return m_panel; }
    VBackIcon *backButton() const { return m_back; }
    QWidget *scrim() const { return m_scrim; }
    QWidget *contentArea() const { return m_contentArea; }

    bool isOpen() const { return m_open; }
    Mode mode() const;
    // Folding closes the sidebar; it is placed as below 1200 until unfolded (or a new content).
    void setFolded(bool folded);
    bool isFolded() const { return m_folded; }
    // The panel is moving in or out.
    bool isSliding() const;

    void open() { setOpen(true); }
    void close() { setOpen(false); }
    void toggle() { setOpen(!m_open); }
    void setOpen(bool open);

Q_SIGNALS:
    // The sidebar was closed: by close() or toggle(), the dimming layer or the back arrow.
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int windowWidth() const;
    void place(bool animate);
    static void retire(QWidget *widget);

    bool m_open = false;
    bool m_folded = false;
    std::optional<Mode> m_placedMode;
    QWidget *m_contentArea = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_scrim = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    VBackIcon *m_back = nullptr;
    QWidget *m_backGap = nullptr;
    QPointer<QWidget> m_sidebarWidget;
    QPointer<QWidget> m_content;
    QPropertyAnimation *m_slide = nullptr;
};

} // namespace vantro
