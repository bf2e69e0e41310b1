#pragma once
// The inspector's content for one selected block: a preview with title, label and help, the
// terminal number and comment, a message block's text, the parameter editors and, while
// simulating, the live values.

#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_model.hpp"
#include "inspector/block_binding.hpp"
#include "model/document.hpp"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace gatterbau {

class LiveSection;
class ParamSections;

class BlockInspector final : public QScrollArea {
    Q_OBJECT

public:
    // Labels of the terminal picker's entries for numbers 1 … maxNumber; empty for kinds that
    // have no picker (function blocks, levels, open terminals, shift-register bits).
    static std::vector<std::string> terminalEntries(BlockKind kind);

    // `block` must name a block when it is made; `diagram` is the plan it is in.
    BlockInspector(BlockBinding block, const Diagram& diagram, EditorModel& editor, QWidget* parent = nullptr);
    ~BlockInspector() override;

    BlockKind kind() const { return kind_; }

    // Shows the bound block and the simulation state afresh, in place; writes nothing. Does
    // nothing while the block is gone.
    void refresh(const Diagram& diagram);
    // Once per simulation tick: the live values only.
    void refreshLive();
    // After one of this inspector's own edits: the texts that depend on the block's number.
    void refreshHeader();

    QComboBox* terminalPicker() const { return terminal_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* messageEditor() const { return message_; }
    QGroupBox* generalSection() const { return general_; }
    // The message text's title and its box.
    QWidget* messageSection() const { return messageSection_; }
    QLabel* messageTitle() const { return messageTitle_; }
    ParamSections* paramSections() const { return params_; }
    LiveSection* liveSection() const { return live_; }

private:
    void buildHeader(QVBoxLayout* column, const Block& block);
    void buildGeneral(QVBoxLayout* column, const Block& block);
    void buildMessage(QVBoxLayout* column, const Block& block);
    // Enables the editing sections and makes or removes the live section as the editor model
    // simulates or not.
    void syncSimulation(const Block& block);
    void showMessage(const Block& block);

    BlockBinding block_;
    EditorModel& editor_;
    BlockKind kind_;
    QVBoxLayout* column_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* label_ = nullptr;
    QGroupBox* general_ = nullptr;
    QComboBox* terminal_ = nullptr;
    QLineEdit* name_ = nullptr;
    QWidget* messageSection_ = nullptr;
    QLabel* messageTitle_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QLabel* tooLong_ = nullptr;
    std::optional<std::string> shownMessage_;  // the message text as last shown or written
    bool showingMessage_ = false;
    ParamSections* params_ = nullptr;
    LiveSection* live_ = nullptr;
};

}  // namespace gatterbau
