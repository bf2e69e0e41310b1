/*
 * Builds a block's context menu and carries out what its entries do. The constructor takes down
 * the negatable inputs, and populate turns them and the fixed operations into actions. An edit
 * works on a copy of the current diagram and hands it back through the binding in one step;
 * duplicating and deleting go by the editor's selection. The force menu stands apart and acts
 * through the editor instead of the diagram.
 */
#include "canvas/block_menu.hpp"

#include <QAction>
#include <QMenu>

#include <utility>

#include "canvas/block_placement.hpp"
#include "canvas/diagram_canvas.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace {

const QString kNegate = QStringLiteral("Eingang negieren");
const QString kRelease = QStringLiteral("Verbindungen lösen");
const QString kDuplicate = QStringLiteral("Duplizieren");
const QString kDelete = QStringLiteral("Löschen");
const QString kInput = QStringLiteral("Eingang ");

}  // namespace

QString BlockMenu::inputLabel(std::string_view name, std::int64_t position) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Positions count from 0 and labels from 1, so position 0 reads "Eingang 1"; the saturating
    // sum keeps the largest position from overflowing.
    if (name.empty()) return kInput + QString::fromStdString(numberText(addSaturating(position, 1)));
    // Numbered gate inputs read "Eingang 1"; named ones ("Trg", "R") stand alone.
    const bool digits = name.find_first_not_of("+-0123456789") == std::string_view::npos;
    if (digits && parseInt64(name)) return kInput + text;
    return text;
}

BlockMenu::BlockMenu(DiagramBinding diagram, EditorModel& editor, Uuid id)
    : diagram_(std::move(diagram)), editor_(&editor), id_(id) {
    const Block* block = diagram_.get().block(id_);
    found_ = block != nullptr;
    if (!found_) return;
    const KindInfo& row = info(block->kind);
    // found_ is already true here, so a connector still gets the entries for releasing,
    // duplicating and deleting.
    if (row.category == Category::connectors) return;
    for (std::size_t p = 0; p < row.inputs.size(); ++p) {
        // Skipped inputs still count: with digital, analog, digital the toggles carry pins 0 and
        // 2.
        if (row.inputs[p].type != SignalType::digital) continue;
        const auto pin = static_cast<std::int64_t>(p);
        toggles_.push_back({inputLabel(row.inputs[p].name, pin), pin, block->negated.contains(pin)});
    }
}

// Sets the given state instead of flipping it, so repeating a call changes nothing further.
void BlockMenu::setNegated(std::int64_t pin, bool on) const {
    if (!editing()) return;
    Diagram d = diagram_.get();
    // Looked up again: the block may have gone since the menu was built.
    Block* block = d.block(id_);
    if (block == nullptr) return;
    if (on)
        block->negated.insert(pin);
    else
        block->negated.erase(pin);
    diagram_.set(std::move(d));
}

void BlockMenu::releaseWires() const {
    if (!editing()) return;
    Diagram d = diagram_.get();
    // Drops wires at both the block's inputs and its outputs.
    std::erase_if(d.wires, [&](const Wire& wire) { return wire.from.block == id_ || wire.to.block == id_; });
    diagram_.set(std::move(d));
}

bool BlockMenu::editing() const {
    // An entry chosen after a simulation began must not change the plan.
    return !editor_->simulating();
}

void BlockMenu::takeSelection() const {
    // With A and B selected, the menu of B acts on both, while the menu of C acts on C alone.
    if (!editor_->selection().contains(id_)) editor_->setSelection({id_});
}

void BlockMenu::duplicate() const {
    if (!editing()) return;
    takeSelection();
    Diagram d = diagram_.get();
    // The copies land where a paste would put them.
    if (editor_->duplicate(d, DiagramCanvas::pasteOffset)) diagram_.set(std::move(d));
}

void BlockMenu::remove() const {
    if (!editing()) return;
    takeSelection();
    Diagram d = diagram_.get();
    // Needs takeSelection first, or it would delete whatever was selected before.
    editor_->deleteSelection(d);
    diagram_.set(std::move(d));
}

void BlockMenu::populate(QMenu& menu) const {
    if (empty()) return;
    if (!toggles_.empty()) {
        QMenu* negate = menu.addMenu(kNegate);
        for (const Toggle& toggle : toggles_) {
            QAction* action = negate->addAction(toggle.label);
            action->setCheckable(true);
            // Set before the connect below, because setChecked emits toggled and would otherwise
            // edit the diagram while the menu is being built.
            action->setChecked(toggle.on);
            QObject::connect(action, &QAction::toggled, action,
                             [menu = *this, pin = toggle.pin](bool on) { menu.setNegated(pin, on); });
        }
    }
    // The handlers hold a copy of this BlockMenu, so it may go before an entry is chosen; the
    // editor it points to must still exist then.
    QObject::connect(menu.addAction(kRelease), &QAction::triggered, &menu, [menu = *this] { menu.releaseWires(); });
    menu.addSeparator();
    QObject::connect(menu.addAction(kDuplicate), &QAction::triggered, &menu, [menu = *this] { menu.duplicate(); });
    QObject::connect(menu.addAction(kDelete), &QAction::triggered, &menu, [menu = *this] { menu.remove(); });
}

bool populateForceMenu(QMenu& menu, EditorModel& editor, const Block& block) {
    if (canvas::contextMenu(block, true) != canvas::ContextMenu::force) return false;
    // Each handler keeps the block's id and not the block, but it refers to the editor, which must
    // outlive the menu.
    for (const canvas::ForceAction& action : canvas::forceActions())
        QObject::connect(menu.addAction(QString::fromUtf8(action.label)), &QAction::triggered, &menu,
                         [&editor, id = block.id, action] { canvas::applyForce(editor, id, action); });
    return true;
}

}  // namespace gatterbau
