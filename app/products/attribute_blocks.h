// The list both attribute editors show: one block per attribute, its name field and its remove
// button in a header row that opens and closes the block's options, each option a row with its
// name field and its own remove button. The editor says what is listed and what the buttons do;
// the blocks keep their rows, fields and open flags across redraws, by guid.
//
// Every change of a name field (its text or its cursor alike) renames the record: the name is
// written, isSynced cleared, the record saved and its store told. Attributes and options are the
// company's, so a rename shows wherever the record is used.
#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace vantro {

class StoreRegistry;
class VTextField;
struct Attribute;
struct AttributeLine;

class AttributeBlocks : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString objectPrefix;         // of the controls' object names: "" or "manage"
        bool captionedName = false;   // "Attribute" above the name field
        QString optionsTitle;         // above the option rows
        bool offersNewOption = false; // "Create New Option" under them
    };
    struct Source {
        std::function<std::vector<std::shared_ptr<Attribute>>()> attributes;
        std::function<std::vector<std::shared_ptr<AttributeLine>>(const Attribute &)> options;
        // Whether a block opens when it is first made.
        std::function<bool(const Attribute &)> opensExpanded;
        std::function<void(const QString &attributeGuid)> removeAttribute;
        std::function<void(const QString &optionGuid)> removeOption;
        std::function<void(const QString &attributeGuid)> createOption;
        // A removal that runs shows a progress indicator in place of its button; none: never.
        std::function<bool(const QString &attributeGuid)> removingAttribute;
        std::function<bool(const QString &optionGuid)> removingOption;
    };

    // The registry must outlive the blocks.
    AttributeBlocks(StoreRegistry &registry, Look look, Source source, QWidget *parent = nullptr);
    ~AttributeBlocks() override;

    // Brings the blocks up to the source now.
    void redraw();
    QStringList shownBlocks() const { return m_order; }

    void toggleAccordion(const QString &attributeGuid);
    bool isExpanded(const QString &attributeGuid) const { return m_expanded.value(attributeGuid); }
    // Sets the flag a block opens with, before it is first made.
    void setExpanded(const QString &attributeGuid, bool expanded) {
        m_expanded.insert(attributeGuid, expanded);
    }
    VTextField *attributeField(const QString &guid) const { return m_attributeFields.value(guid); }
    VTextField *optionField(const QString &guid) const { return m_optionFields.value(guid); }
    QWidget *block(const QString &attributeGuid) const;

private:
    struct Block;

    Block &blockFor(const std::shared_ptr<Attribute> &attribute);
    QWidget *buildOptions(Block &block, const std::shared_ptr<Attribute> &attribute, QWidget *parent);
    void fillOptions(Block &block, const std::shared_ptr<Attribute> &attribute);
    void dropBlock(Block *block);

    StoreRegistry &m_registry;
    Look m_look;
    Source m_source;
    QVBoxLayout *m_layout = nullptr;
    QHash<QString, Block *> m_blocks;
    QStringList m_order;
    QHash<QString, bool> m_expanded;
    QHash<QString, VTextField *> m_attributeFields;
    QHash<QString, VTextField *> m_optionFields;
};

} // namespace vantro
