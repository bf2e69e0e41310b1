#pragma once
// The inspector column of a document window.

#include <QWidget>

#include <optional>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"
#include "model/uuid.hpp"

class QLabel;
class QVBoxLayout;

namespace gatterbau {

class BlockInspector;
class ProgramInspector;

class InspectorView final : public QWidget {
    Q_OBJECT

public:
    InspectorView(DiagramBinding diagram, EditorModel& editor, QWidget* parent = nullptr);
    ~InspectorView() override;

    // The owner calls this after another view (or reloading, undo) changed the diagram; the
    // inspector's own writes do not come back through it.
    void diagramChanged();

    // What the column shows now: exactly one of these is non-null.
    BlockInspector* blockInspector() const { return block_; }
    ProgramInspector* programInspector() const { return program_; }
    QWidget* selectionPlaceholder() const { return placeholder_; }

private:
    // Chooses the content for the selection and the diagram; keeps the shown content and updates
    // it in place when it still fits.
    void chooseContent();
    void showBlock(const Uuid& id);
    void showProgram();
    void showPlaceholder(std::size_t count);
    void replaceContent(QWidget* content);

    DiagramBinding diagram_;
    EditorModel& editor_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    BlockInspector* block_ = nullptr;
    std::optional<Uuid> blockId_;
    ProgramInspector* program_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    // Set while the column is torn down or once the editor model is gone: the owner's diagram
    // may be gone already, so the block binding neither reads nor writes it.
    bool closing_ = false;
};

}  // namespace gatterbau
