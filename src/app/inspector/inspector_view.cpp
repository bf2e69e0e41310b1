/*
 * Decides what the inspector column shows: one block, the program, or a placeholder for several
 * selected blocks. Changes of selection, simulation state or diagram lead to chooseContent, which
 * refreshes the present content if it still fits and otherwise swaps it through replaceContent.
 * Simulation frames take a shorter path and update live values only. Block edits come back through
 * the binding made in showBlock, which stops reading and writing once closing_ is set.
 */
#include "inspector/inspector_view.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "inspector/block_inspector.hpp"
#include "inspector/program_inspector.hpp"
#include "util/number_text.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace style = widget_style;

// The closing call fills the column at once, so it has content before the first signal arrives.
InspectorView::InspectorView(DiagramBinding diagram, EditorModel& editor, QWidget* parent)
    : QWidget(parent), diagram_(std::move(diagram)), editor_(editor) {
    setMinimumWidth(260);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&editor_, &EditorModel::selectionChanged, this, &InspectorView::chooseContent);
    connect(&editor_, &EditorModel::simulatingChanged, this, &InspectorView::chooseContent);
    connect(&editor_, &EditorModel::frameChanged, this, [this] {
        if (block_) block_->refreshLive();
    });
    // A window's fields go before its widgets, and a window destroyed while shown closes itself
    // first, which takes the focus from an editor and commits its typed text: from the model's
    // end on, the plan may be gone as well.
    connect(&editor_, &QObject::destroyed, this, [this] { closing_ = true; });
    chooseContent();
}

// closing_ goes first, so that text committed during the deletion ends in a setter that returns at
// once. Only direct children are deleted: each takes its own children along, and a recursive list
// would hold pointers already freed. Old content still waiting for deleteLater is a direct child
// too and goes here.
InspectorView::~InspectorView() {
    closing_ = true;
    // Now, while the binding's guard lives: an editor commits text being typed as it goes away.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void InspectorView::diagramChanged() { chooseContent(); }

void InspectorView::chooseContent() {
    const std::set<Uuid>& selection = editor_.selection();
    if (selection.size() == 1) {
        const Uuid& id = *selection.begin();
        if (const Block* block = diagram_.get().block(id)) {
            // The same id is not enough: the sections were built for one kind, so a block whose
            // kind changed gets a new inspector.
            if (block_ && blockId_ == id && block_->kind() == block->kind)
                block_->refresh(diagram_.get());
            else
                showBlock(id);
            return;
        }
    }
    // Also reached with a single selected id that names no block in the diagram; the program is
    // shown then, as with an empty selection.
    if (selection.size() < 2)
        showProgram();
    else
        showPlaceholder(selection.size());
}

// The binding holds the id rather than a pointer or index, so it still finds its block after the
// diagram has been replaced or its blocks reordered. If the block is gone, reading gives null and
// writing does nothing.
void InspectorView::showBlock(const Uuid& id) {
    BlockBinding binding{[this, id]() -> const Block* { return closing_ ? nullptr : diagram_.get().block(id); },
                         [this, id](Block changed) {
                             if (closing_) return;
                             const Diagram& current = diagram_.get();
                             const auto index = current.index(id);
                             if (!index) return;
                             // An edit that leaves the content as it was sets no new diagram.
                             if (sameContent(changed, current.blocks[*index])) return;
                             // The whole diagram is copied, one block is exchanged at its index,
                             // and the copy is handed over in a single set; the order of the
                             // blocks stays the same.
                             Diagram next = current;
                             next.blocks[*index] = std::move(changed);
                             diagram_.set(std::move(next));
                         }};
    auto* inspector = new BlockInspector(std::move(binding), diagram_.get(), editor_, this);
    replaceContent(inspector);
    // After replaceContent, which clears block_ and blockId_.
    block_ = inspector;
    blockId_ = id;
}

void InspectorView::showProgram() {
    if (program_) {
        program_->refresh();
        return;
    }
    auto* inspector = new ProgramInspector(diagram_, this);
    replaceContent(inspector);
    program_ = inspector;
}

// Built on first use and kept while several blocks stay selected; going from 2 to 3 blocks only
// rewrites the title.
void InspectorView::showPlaceholder(std::size_t count) {
    if (!placeholder_) {
        auto* placeholder = new QWidget(this);
        auto* column = new QVBoxLayout(placeholder);
        column->addStretch(1);
        auto* icon = new QLabel(placeholder);
        style::showIcon(icon, QStringLiteral("edit-select-all"), 40);
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto* title = style::plainLabel(QString(), placeholder);
        title->setFont(style::sized(this, 4, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto* description = style::plainLabel(
            QStringLiteral("Mit den Pfeiltasten verschieben, Entf löscht, Strg+D dupliziert."), placeholder);
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignCenter);
        style::makeSecondary(description);
        column->addWidget(description);
        column->addStretch(1);
        replaceContent(placeholder);
        placeholder_ = placeholder;
        placeholderTitle_ = title;
    }
    placeholderTitle_->setText(
        QString::fromStdString(numberText(static_cast<std::int64_t>(count)) + " Blöcke ausgewählt"));
}

// Clears the pointers to all kinds of content; the caller then sets the one that applies, which
// keeps exactly one non-null. Since block_ is cleared at once, frames no longer reach an old
// inspector that is still waiting to be deleted. The old content is hidden for the same interval,
// so it does not show beside the new one.
void InspectorView::replaceContent(QWidget* content) {
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        // Later: the old content may be the sender of the signal that led here.
        content_->deleteLater();
    }
    block_ = nullptr;
    blockId_.reset();
    program_ = nullptr;
    placeholder_ = nullptr;
    placeholderTitle_ = nullptr;
    content_ = content;
    layout_->addWidget(content_);
}

}  // namespace gatterbau
