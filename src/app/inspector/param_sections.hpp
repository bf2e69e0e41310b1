#pragma once
// The parameter editors of the inspected block, one section per group.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inspector/block_binding.hpp"
#include "model/document.hpp"
#include "widgets/field_editors.hpp"

class QFormLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace gatterbau {

class ParamSections final : public QWidget {
    Q_OBJECT

public:
    // The sections of the bound block; `diagram` lists the other blocks (reference menus,
    // block pickers).
    ParamSections(BlockBinding block, const Diagram& diagram, QWidget* parent = nullptr);
    ~ParamSections() override;

    // Shows the bound block's current values and `diagram`'s blocks in place; writes nothing.
    void refresh(const Diagram& diagram);

    // The parameter read through Block::param; a write stores it (adding the key) and writes
    // the block back. Nothing happens once the block is gone.
    ValueBinding binding(const std::string& key);
    // The same as on/off: true when not 0, stores 1 or 0.
    FlagBinding toggle(const std::string& key);

    // The blocks whose actual value a parameter of `self` can take: function blocks but the
    // logic gates, never `self`, in diagram order.
    static std::vector<const Block*> candidates(const Diagram& diagram, const Uuid& self);
    // "→ B003 (Istwert)".
    static QString referenceText(std::int64_t number);

    // The row of a parameter key (its editor, or the reference text with the link menu), null
    // for keys without a row.
    QWidget* field(const std::string& key) const;
    QLabel* referenceLabel(const std::string& key) const;
    QToolButton* referenceButton(const std::string& key) const;

private:
    struct MenuEntry {
        std::int64_t number = 0;
        QString text;
        bool operator==(const MenuEntry&) const = default;
    };

    struct Reference {
        std::string key;
        QWidget* editor = nullptr;
        QLabel* label = nullptr;
        QToolButton* button = nullptr;
        QMenu* menu = nullptr;
        std::vector<MenuEntry> entries;  // what the menu lists now
        bool linked = false;             // what the row shows now
    };
    void addRow(QFormLayout* form, const ParamSpec& spec);
    void addRow(QFormLayout* form, const QString& label, const std::string& key, QWidget* editor);
    QWidget* referencable(const ParamSpec& spec, QWidget* field);
    QWidget* choicePicker(const ParamSpec& spec);
    QWidget* blockPicker(const ParamSpec& spec);
    QWidget* toggleSwitch(const std::string& key);
    void buildWeeklyTimer(QLayout* sections);

    void setReference(const std::string& key, std::optional<std::int64_t> number);
    void showReference(Reference& reference, const Block& block);
    void fillMenu(Reference& reference);
    void takeLists(const Diagram& diagram);
    void showAll();

    BlockBinding block_;
    Uuid self_;
    std::vector<MenuEntry> candidates_;
    std::vector<MenuEntry> mathBlocks_;  // the block pickers' entries after "—"
    std::vector<std::function<void()>> refreshers_;
    std::vector<Reference> references_;
    std::map<std::string, QWidget*> fields_;
};

}  // namespace gatterbau
