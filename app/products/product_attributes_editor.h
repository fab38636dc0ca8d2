// The attributes of one product with variants, as its variants use them: each live attribute one
// of the product's live links names, with the options its links name. Names are renamed as typed
// (attributes and options are the company's, so every product shows the new name); "Create New
// Option" adds an option and the variants it needs; an option's or an attribute's removal takes
// the product's links to it and the variants that depended on them, and removes for good the
// records the back end never had.
//
// While a removal runs, its row shows a progress indicator in place of its button; a removal that
// fails clears it again and shows a short error toast.
#pragma once

#include "shell/screen_context.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vantro {

class AttributeBlocks;
class CoalescedRedraw;
class VTextField;
struct Attribute;
struct AttributeLine;
struct Product;

class ProductAttributesEditorScreen : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the panel; the product is the very record of the product box.
    ProductAttributesEditorScreen(const ScreenContext &context, std::shared_ptr<Product> product,
                                  QWidget *parent = nullptr);
    ~ProductAttributesEditorScreen() override;

    // What the panel lists, in box order.
    std::vector<std::shared_ptr<Attribute>> shownAttributes() const;
    std::vector<std::shared_ptr<AttributeLine>> shownOptions(const Attribute &attribute) const;

    // Brings the panel up to the stores now (it follows them on its own a moment after they change).
    void redraw();

    void toggleAccordion(const QString &attributeGuid);
    bool isExpanded(const QString &attributeGuid) const;
    QCoro::Task<> createOption(QString attributeGuid);
    QCoro::Task<> removeOption(QString optionGuid);
    QCoro::Task<> removeAttribute(QString attributeGuid);
    bool isRemovingOption(const QString &guid) const { return m_removingLines.contains(guid); }
    bool isRemovingAttribute(const QString &guid) const { return m_removingAttributes.contains(guid); }

    bool showsEmptyBox() const;
    // The blocks on show, by attribute guid, top to bottom.
    QStringList shownBlocks() const;
    VTextField *attributeField(const QString &guid) const;
    VTextField *optionField(const QString &guid) const;
    // The block of an attribute: its header's buttons and its option rows are its children.
    QWidget *block(const QString &attributeGuid) const;

private:
    void failed(const QString &title);

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    CoalescedRedraw *m_redraw = nullptr;
    QWidget *m_empty = nullptr;
    AttributeBlocks *m_blocks = nullptr;
    QSet<QString> m_removingAttributes;
    QSet<QString> m_removingLines;
};

} // namespace vantro
