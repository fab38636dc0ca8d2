// "Manage Attributes": every live attribute of the company with its options, in a dialog over the
// product editor. Names are renamed as typed; a delete marks the attribute or option deleted and
// asks the back end to delete it, and leaves every variant and link as it is. "Save" starts an
// update of every option and then every attribute not synced (the whole store, not only what is
// shown) and closes without waiting; "Cancel" and the back chevron close, the renames staying
// unsynced for a later "Save" or the upload pass.
#pragma once

#include "shell/screen_context.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace vantro {

class AttributeBlocks;
class CoalescedRedraw;
class DialogLayer;
class VTextField;
struct Attribute;
struct AttributeLine;

class AttributesEditorScreen : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the dialog.
    explicit AttributesEditorScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~AttributesEditorScreen() override;

    // The live attributes and the live options of one, in box order.
    std::vector<std::shared_ptr<Attribute>> shownAttributes() const;
    std::vector<std::shared_ptr<AttributeLine>> shownOptions(const Attribute &attribute) const;

    void redraw();
    void toggleAccordion(const QString &attributeGuid);
    bool isExpanded(const QString &attributeGuid) const;
    QCoro::Task<> deleteOption(QString optionGuid);
    QCoro::Task<> deleteAttribute(QString attributeGuid);
    // "Save": starts the updates, then closes.
    void updateAttributeAndLinesTransporter();
    void close();

    QStringList shownBlocks() const;
    VTextField *attributeField(const QString &guid) const;
    VTextField *optionField(const QString &guid) const;
    QWidget *block(const QString &attributeGuid) const;
    bool showsNoAttributes() const;

    // Sizes the card for the window: 500 wide, or the window less 30 where it is narrower than 700.
    void fitTo(const QSize &window);
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenContext m_context;
    CoalescedRedraw *m_redraw = nullptr;
    QWidget *m_list = nullptr;
    QLabel *m_none = nullptr;
    AttributeBlocks *m_blocks = nullptr;
};

// Opens the dialog over the host's window, sliding up from the bottom edge, on a card with corners
// of radius 30; it goes when it asks to close.
DialogLayer *showManageAttributes(QWidget *host, const ScreenContext &context);

} // namespace vantro
