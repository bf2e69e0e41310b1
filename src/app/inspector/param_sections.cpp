/*
 * Shows the parameters of one bound block as editor rows and writes the user's changes back into
 * that block. The constructor makes the widgets once and leaves closures in refreshers_ that copy
 * the block's current values into them; showAll runs these closures. Edits take the opposite way
 * through the bindings, which look the block up anew on each call. takeLists has to run before
 * showAll, because the link menus and block pickers are filled from the lists it gathers. A number
 * or duration can also refer to another block, and its row then shows the reference text in place
 * of the editor.
 */
#include "inspector/param_sections.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "model/format.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

namespace style = widget_style;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// The entry of a picker that stands for the stored whole number; -1 (none selected) when no
// entry does, also for values no integer holds.
int entryFor(double stored, const std::vector<std::int64_t>& numbers) {
    // The fraction is dropped before the search, so the stored number is compared as a whole one.
    const auto whole = truncToInt64(stored);
    if (!whole) return -1;
    // The result is a position, not the number itself: with numbers 0, 3, 7 a stored 7 gives entry
    // 2, and a stored 5 gives -1.
    const auto found = std::find(numbers.begin(), numbers.end(), *whole);
    return found == numbers.end() ? -1 : static_cast<int>(found - numbers.begin());
}

// A picker asks for its longest entry's width where the column has room; in a narrow one it may
// take less, down to this, cutting the entry rather than widening the column.
constexpr int kNarrowestPicker = 180;

class Picker final : public QComboBox {
public:
    QSize minimumSizeHint() const override {
        QSize size = QComboBox::minimumSizeHint();
        // This only ever lowers the hint: 260 becomes 180, while a picker that needs 120 keeps
        // 120.
        size.setWidth(std::min(size.width(), kNarrowestPicker));
        return size;
    }
};

// The control sits on the trailing side of its row, as in a settings form.
QWidget* trailing(QWidget* editor) {
    // The row starts without a parent; the form it is added to adopts it. The row in turn adopts
    // the editor through its layout, so neither needs deleting by hand.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addStretch(1);
    layout->addWidget(editor);
    return row;
}

// A chain link of our own for themes without link icons; filled: knocked out of a disc.
QIcon drawnLinkIcon(bool filled, const QPalette& palette) {
    // Drawn at 32 pixels for a button that shows 16, so the icon has detail to spare on dense
    // screens.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::ButtonText);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(1, 1, 30, 30));
    }
    // With the origin in the centre and the axes turned by 45 degrees, both links can be given as
    // plain horizontal rectangles around zero.
    painter.translate(16, 16);
    painter.rotate(-45);
    painter.setPen(QPen(filled ? palette.color(QPalette::Button) : ink, filled ? 2.2 : 2.6));
    painter.setBrush(Qt::NoBrush);
    const double half = filled ? 3.5 : 4.5;
    const double length = filled ? 11 : 14;
    // The two links overlap by 4 units around the centre. Unfilled they run from -12 to 2 and from
    // -2 to 12; filled from -9 to 2 and from -2 to 9, which stays inside the disc of radius 15.
    painter.drawRoundedRect(QRectF(-length + 2, -half, length, 2 * half), half, half);
    painter.drawRoundedRect(QRectF(-2, -half, length, 2 * half), half, half);
    // Painting has to end before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// The link face: the theme's icon where it has one, else our own drawing; either follows the
// appearance.
void showLinkFace(QToolButton* button, bool linked) {
    button->setProperty("linked", linked);
    button->setIconSize(QSize(16, 16));
    // Watched on its row: a widget with a style sheet hears of no palette change.
    style::follow(button->parentWidget(), "linkFace", [button, linked] {
        // The state is captured by value, so a changed link needs another call of showLinkFace;
        // showReference makes one each time it runs.
        QIcon icon = style::icon(linked ? QStringLiteral("emblem-symbolic-link") : QStringLiteral("insert-link"));
        if (icon.isNull()) icon = drawnLinkIcon(linked, button->parentWidget()->palette());
        button->setIcon(icon);
    });
}

constexpr const char* kLinkTip = "Parameter auf den Istwert eines anderen Blocks referenzieren";

}  // namespace

// If the block is already gone, the widget stays without rows and refreshers, and later refreshes
// change nothing visible.
ParamSections::ParamSections(BlockBinding block, const Diagram& diagram, QWidget* parent)
    : QWidget(parent), block_(std::move(block)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const Block* current = block_.get();
    if (!current) return;
    // Kept so that takeLists can leave this block out of its own reference menus without asking
    // the binding again.
    self_ = current->id;
    takeLists(diagram);
    if (current->kind == BlockKind::weeklyTimer) {
        // The weekly timer gets one box per cam; other kinds get a single box, or none when they
        // have no parameters.
        buildWeeklyTimer(layout);
    } else if (const auto& params = info(current->kind).params; !params.empty()) {
        auto* box = new QGroupBox(QStringLiteral("Parameter"), this);
        QFormLayout* form = style::form(box);
        for (const ParamSpec& spec : params) addRow(form, spec);
        layout->addWidget(box);
    }
    showAll();
}

// This has to happen in the destructor body: block_ and the bindings' targets still exist here,
// and so do the child editors, which QWidget's destructor deletes only after the members are gone.
ParamSections::~ParamSections() { settleEdits(this); }

void ParamSections::refresh(const Diagram& diagram) {
    takeLists(diagram);
    showAll();
}

// Both functions capture this, so a binding must not outlive the section. The key is copied, and
// nothing is cached: each read asks the block again and gives 0 when there is none.
ValueBinding ParamSections::binding(const std::string& key) {
    return {[this, key] {
                const Block* current = block_.get();
                return current ? current->param(key) : 0.0;
            },
            [this, key](double value) {
                block_.edit([&](Block& block) {
                    block.params[key] = value;
                    return true;
                });
            }};
}

// Takes over the two halves of the number binding. A stored 0.5 reads as on, and switching on
// stores exactly 1.
FlagBinding ParamSections::toggle(const std::string& key) {
    ValueBinding value = binding(key);
    return {[get = value.get] { return get() != 0; },
            [set = value.set](bool on) { set(on ? 1.0 : 0.0); }};
}

// The pointers lead into diagram.blocks and hold only while that list is unchanged. takeLists
// therefore copies number and text at once and keeps no pointer.
std::vector<const Block*> ParamSections::candidates(const Diagram& diagram, const Uuid& self) {
    std::vector<const Block*> found;
    for (const Block& block : diagram.blocks) {
        const KindInfo& kind = info(block.kind);
        if (!kind.isConnector() && block.id != self && kind.category != Category::basic) found.push_back(&block);
    }
    return found;
}

QString ParamSections::referenceText(std::int64_t number) {
    return QStringLiteral("→ %1 (Istwert)").arg(qtext(functionBlockLabel(number)));
}

QWidget* ParamSections::field(const std::string& key) const {
    const auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : found->second;
}

// Only number and time parameters go through referencable, so keys of other types give null here,
// as unknown keys do.
QLabel* ParamSections::referenceLabel(const std::string& key) const {
    for (const Reference& reference : references_)
        if (reference.key == key) return reference.label;
    return nullptr;
}

QToolButton* ParamSections::referenceButton(const std::string& key) const {
    for (const Reference& reference : references_)
        if (reference.key == key) return reference.button;
    return nullptr;
}

// Makes the editor that suits the parameter's type, binds it to the key and registers a refresher
// for it. The refreshers hold plain widget pointers, which works because the editors live as
// descendants of this section.
void ParamSections::addRow(QFormLayout* form, const ParamSpec& spec) {
    const QString label = qtext(spec.label);
    const ParamType& type = spec.type;
    switch (type.kind) {
    case ParamType::Case::number: {
        auto* editor = new NumberField(binding(spec.key), type.min, type.max, type.decimals);
        refreshers_.push_back([editor] { editor->refresh(); });
        return addRow(form, label, spec.key, referencable(spec, editor));
    }
    case ParamType::Case::time: {
        auto* editor = new TimeField(binding(spec.key));
        refreshers_.push_back([editor] { editor->refresh(); });
        return addRow(form, label, spec.key, referencable(spec, editor));
    }
    case ParamType::Case::choice: return addRow(form, label, spec.key, trailing(choicePicker(spec)));
    case ParamType::Case::blockRef: return addRow(form, label, spec.key, trailing(blockPicker(spec)));
    case ParamType::Case::toggle: return addRow(form, label, spec.key, trailing(toggleSwitch(spec.key)));
    case ParamType::Case::days: {
        std::array<QString, 7> names;
        for (std::size_t day = 0; day < names.size(); ++day) names.at(day) = qtext(std::string(Format::dayNames.at(day)));
        auto* editor = new DaysPicker(binding(spec.key), names);
        refreshers_.push_back([editor] { editor->refresh(); });
        // The day picker takes the whole width of the form without a label, so it bypasses the
        // other overload and has to enter itself in fields_.
        form->addRow(editor);
        fields_[spec.key] = editor;
        return;
    }
    case ParamType::Case::clock: {
        auto* editor = new ClockField(binding(spec.key));
        refreshers_.push_back([editor] { editor->refresh(); });
        return addRow(form, label, spec.key, trailing(editor));
    }
    case ParamType::Case::date: {
        auto* editor = new DateField(binding(spec.key));
        refreshers_.push_back([editor] { editor->refresh(); });
        return addRow(form, label, spec.key, trailing(editor));
    }
    }
}

// Registers what the form shows, mostly the wrapper from trailing and not the bare editor. A
// second row with the same key would replace the first one's entry.
void ParamSections::addRow(QFormLayout* form, const QString& label, const std::string& key, QWidget* editor) {
    form->addRow(style::plainLabel(label), editor);
    fields_[key] = editor;
}

void ParamSections::buildWeeklyTimer(QLayout* sections) {
    const auto& params = info(BlockKind::weeklyTimer).params;
    const auto spec = [&params](const std::string& key, const char* label) {
        // A key missing from the kind's table still gets a row, as a clock parameter made up here.
        // The lambda returns a copy, so the new label does not reach the shared table.
        const auto found = std::find_if(params.begin(), params.end(), [&](const ParamSpec& p) { return p.key == key; });
        ParamSpec shown = found != params.end() ? *found : ParamSpec{key, {}, ParamType::clock(), 0};
        shown.label = label;  // the cam's section says which cam; the row says only what
        return shown;
    };
    // The cam number completes the keys: cam 2 edits d2, on2 and off2.
    for (std::int64_t cam = 1; cam <= 3; ++cam) {
        const std::string n = numberText(cam);
        auto* box = new QGroupBox(QStringLiteral("Nocken %1").arg(qtext(n)), this);
        QFormLayout* form = style::form(box);
        addRow(form, spec("d" + n, ""));
        addRow(form, spec("on" + n, "Ein"));
        addRow(form, spec("off" + n, "Aus"));
        sections->addWidget(box);
    }
    auto* box = new QGroupBox(this);
    addRow(style::form(box), spec("pulse", "Impulsausgabe"));
    sections->addWidget(box);
}

// Puts editor, reference text and link button into one row. Of the first two only one is visible
// at a time, which showReference decides.
QWidget* ParamSections::referencable(const ParamSpec& spec, QWidget* field) {
    QWidget* row = trailing(field);
    // The cast relies on trailing giving its row a QHBoxLayout; another layout there would break
    // this line.
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    // The values follow the member order of Reference. The menu comes later because it needs the
    // button as its parent, and linked keeps its default of false.
    Reference reference{spec.key, field, style::plainLabel({}), new QToolButton(row), nullptr, {}};
    reference.label->setFont(style::mono(reference.label));
    layout->addWidget(reference.label);
    reference.button->setAutoRaise(true);
    reference.button->setPopupMode(QToolButton::InstantPopup);
    reference.button->setToolTip(QString::fromUtf8(kLinkTip));
    reference.button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    reference.menu = new QMenu(reference.button);
    reference.button->setMenu(reference.menu);
    layout->addWidget(reference.button);
    references_.push_back(std::move(reference));
    // The refresher remembers an index, not a reference: rows added later make references_ grow,
    // and growing may move its elements.
    const std::size_t index = references_.size() - 1;
    refreshers_.push_back([this, index] {
        if (const Block* current = block_.get()) showReference(references_.at(index), *current);
    });
    return row;
}

QWidget* ParamSections::choicePicker(const ParamSpec& spec) {
    auto* box = new Picker;
    std::vector<std::int64_t> numbers;
    for (const std::string& option : spec.type.options) {
        // The stored value is the option's position: the size before each push gives 0, 1, 2 for
        // three options.
        numbers.push_back(static_cast<std::int64_t>(numbers.size()));
        box->addItem(qtext(option));
    }
    ValueBinding value = binding(spec.key);
    refreshers_.push_back([box, value, numbers] {
        const QSignalBlocker block(box);
        box->setCurrentIndex(entryFor(value.get(), numbers));
    });
    // `activated` comes from the user only, so showing a value never writes it.
    connect(box, &QComboBox::activated, this, [value](int entry) {
        // Picking the entry already stored writes nothing. A stored value that has no whole number
        // compares as different, so the choice is then written.
        if (entry >= 0 && truncToInt64(value.get()) != entry) value.set(entry);
    });
    return box;
}

QWidget* ParamSections::blockPicker(const ParamSpec& spec) {
    auto* box = new Picker;
    // Shared by the refresher and the selection handler, so a chosen position is looked up in the
    // same list the box was filled from.
    auto listed = std::make_shared<std::vector<MenuEntry>>();
    ValueBinding value = binding(spec.key);
    refreshers_.push_back([this, box, value, listed] {
        // Number 0 stands for "no block" and always comes first, so the list is never empty and
        // the first refresh fills the box.
        std::vector<MenuEntry> wanted{{0, QStringLiteral("—")}};
        wanted.insert(wanted.end(), mathBlocks_.begin(), mathBlocks_.end());
        // Clearing and filling the box changes its current index, which would otherwise be
        // signalled as a change.
        const QSignalBlocker block(box);
        if (*listed != wanted) {
            box->clear();
            for (const MenuEntry& entry : wanted) box->addItem(entry.text);
            *listed = std::move(wanted);
        }
        // With blocks 3 and 7 the numbers are 0, 3, 7, so a stored 7 selects entry 2. The number
        // of a block that is no longer listed selects nothing, and the stored value stays.
        std::vector<std::int64_t> numbers;
        for (const MenuEntry& entry : *listed) numbers.push_back(entry.number);
        box->setCurrentIndex(entryFor(value.get(), numbers));
    });
    connect(box, &QComboBox::activated, this, [value, listed](int entry) {
        if (entry < 0 || static_cast<std::size_t>(entry) >= listed->size()) return;
        const std::int64_t number = listed->at(static_cast<std::size_t>(entry)).number;
        if (truncToInt64(value.get()) != number) value.set(static_cast<double>(number));
    });
    return box;
}

QWidget* ParamSections::toggleSwitch(const std::string& key) {
    auto* box = new QCheckBox;
    FlagBinding flag = toggle(key);
    refreshers_.push_back([box, flag] {
        const QSignalBlocker block(box);
        box->setChecked(flag.get());
    });
    // setChecked does not emit clicked, so the refresher above cannot trigger a write.
    connect(box, &QCheckBox::clicked, this, [flag](bool on) { flag.set(on); });
    return box;
}

// Without a number the reference is removed, otherwise it is set. The callback returns whether
// refs really changed: choosing block 3 when 3 is already set returns false. The fixed value in
// params stays untouched, so it is there again once the reference is released.
void ParamSections::setReference(const std::string& key, std::optional<std::int64_t> number) {
    block_.edit([&](Block& block) {
        if (!number) return block.refs.erase(key) > 0;
        const auto found = block.refs.find(key);
        if (found != block.refs.end() && found->second == *number) return false;
        block.refs[key] = *number;
        return true;
    });
    // Swaps editor and reference text at once, without waiting for a refresh from outside.
    showAll();
}

// Brings one row in line with the block's refs. reference.linked still holds the previous state
// until it is overwritten below, which is how a release is told from a row that was never linked.
void ParamSections::showReference(Reference& reference, const Block& block) {
    const auto found = block.refs.find(reference.key);
    const bool linked = found != block.refs.end();
    reference.editor->setVisible(!linked);
    // A released reference shows the editor anew, and a duration picks its unit afresh.
    if (reference.linked && !linked)
        if (auto* time = qobject_cast<TimeField*>(reference.editor)) time->chooseUnit();
    reference.linked = linked;
    reference.label->setVisible(linked);
    if (linked) {
        reference.label->setText(referenceText(found->second));
        style::setTextColour(reference.label, Theme::analog);
    }
    // The menu is refilled only when the candidates differ from what it lists; showing new values
    // alone leaves its actions in place.
    if (reference.entries != candidates_) fillMenu(reference);
    reference.button->setVisible(!candidates_.empty());
    showLinkFace(reference.button, linked);
}

void ParamSections::fillMenu(Reference& reference) {
    reference.menu->clear();
    // Copied for the handlers, which run long after this call and must not depend on where the
    // Reference lies.
    const std::string key = reference.key;
    connect(reference.menu->addAction(QStringLiteral("Fester Wert")), &QAction::triggered, this,
            [this, key] { setReference(key, std::nullopt); });
    reference.menu->addSeparator();
    for (const MenuEntry& entry : candidates_) {
        connect(reference.menu->addAction(entry.text), &QAction::triggered, this,
                [this, key, number = entry.number] { setReference(key, number); });
    }
    // Without this note of what is listed, showReference would rebuild the menu each time.
    reference.entries = candidates_;
}

// Both lists are rebuilt from nothing, so added, removed and renamed blocks show up at the next
// showAll. Entries keep numbers and texts, not pointers into the diagram.
void ParamSections::takeLists(const Diagram& diagram) {
    candidates_.clear();
    for (const Block* block : candidates(diagram, self_)) {
        candidates_.push_back(
            {block->number, qtext(block->label() + " – " + info(block->kind).title)});
    }
    mathBlocks_.clear();
    for (const Block& block : diagram.blocks)
        if (block.kind == BlockKind::analogMath) mathBlocks_.push_back({block.number, qtext(block.label())});
}

void ParamSections::showAll() {
    // Once the block is gone the bindings would read 0; stopping here leaves the last values on
    // display.
    if (!block_.get()) return;
    for (const auto& show : refreshers_) show();
}

}  // namespace gatterbau
