#pragma once
// The inspector's content when no single block is selected: the plan's title and author, how much
// of the LOGO! 8's resources the plan uses, and operating hints.

#include <QScrollArea>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/diagram_binding.hpp"
#include "model/document.hpp"

class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace gatterbau {

// One resource row the plan uses: its name, how many blocks count towards it, the device's limit.
struct UsageEntry {
    std::string name;
    std::int64_t count = 0;
    std::int64_t limit = 0;

    bool operator==(const UsageEntry&) const = default;
};

class ProgramInspector final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr std::int64_t functionBlockLimit = 400;

    // Blocks whose kind is no terminal, flag, key, level or open terminal.
    static std::int64_t functionBlockCount(const Diagram& diagram);
    // The message-text, analog-filter and shift-register rows in that order, each only when the
    // plan holds such a block.
    static std::vector<UsageEntry> usage(const Diagram& diagram);

    explicit ProgramInspector(DiagramBinding diagram, QWidget* parent = nullptr);

    // Shows the plan's current values; writes nothing.
    void refresh();

private:
    struct UsageRow {
        QLabel* label = nullptr;
        QLabel* value = nullptr;
    };

    DiagramBinding diagram_;
    QLineEdit* title_ = nullptr;
    QLineEdit* author_ = nullptr;
    QLabel* functionBlocks_ = nullptr;
    QProgressBar* functionBar_ = nullptr;
    QLabel* wires_ = nullptr;
    QFormLayout* resourceForm_ = nullptr;  // holds the usage rows
    std::array<UsageRow, 3> usageRows_{};
};

}  // namespace gatterbau
