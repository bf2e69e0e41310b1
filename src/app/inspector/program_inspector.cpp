/*
 * Shows a plan's title and author for editing, counts its blocks and wires against fixed limits,
 * and lists operating hints. The constructor makes all widgets, including a row for each resource,
 * and then calls refresh, which fills them from the diagram binding. Later refreshes only change
 * texts, colours and the visibility of rows. Edits run the other way: each keystroke copies the
 * diagram, changes one field and hands the copy to the binding. The counting functions are static
 * and depend only on the diagram passed in.
 */
#include "inspector/program_inspector.hpp"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <utility>

#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

namespace style = widget_style;

struct Resource {
    std::string_view name;
    BlockKind kind;
    std::int64_t limit;
};

// The device's limits per resource, in the order the rows are shown.
constexpr Resource kResources[] = {
    {"Meldetexte", BlockKind::messageText, 50},
    {"Analogfilter", BlockKind::analogFilter, 8},
    {"Schieberegister", BlockKind::shiftRegister, 4},
};
// usageRows_ has three elements too, and the constructor and refresh use one index for both
// arrays. A new resource needs both sizes changed together.
static_assert(std::size(kResources) == 3);

// A count above the device's limit.
constexpr DynColor kOverLimit = Theme::dyn(0xFF453A, 0xFF3B30);

struct Hint {
    const char* text;
    const char* icon;
};

constexpr Hint kHints[] = {
    {"Baustein aus der Liste ziehen oder doppelklicken", "input-mouse"},
    {"Vom Anschluss zum Anschluss ziehen = Verbindung", "network-wired"},
    {"Rechtsklick auf Block: Eingänge negieren", "action-unavailable"},
    {"Strg+R startet die Simulation", "media-playback-start"},
};

// Gives texts such as "3 / 8"; a count above the limit is written as it is.
QString countText(std::int64_t count, std::int64_t limit) {
    return QString::fromStdString(numberText(count) + " / " + numberText(limit));
}

}  // namespace

std::int64_t ProgramInspector::functionBlockCount(const Diagram& diagram) {
    return std::count_if(diagram.blocks.begin(), diagram.blocks.end(),
                         [](const Block& block) { return !info(block.kind).isConnector(); });
}

// Limits are reported, not enforced. With 2 message texts, 9 analog filters and no shift register
// the result is 2 of 50 and 9 of 8, with no third entry.
std::vector<UsageEntry> ProgramInspector::usage(const Diagram& diagram) {
    std::vector<UsageEntry> result;
    for (const Resource& resource : kResources) {
        const auto count = std::count_if(diagram.blocks.begin(), diagram.blocks.end(),
                                         [&](const Block& block) { return block.kind == resource.kind; });
        if (count > 0) result.push_back({std::string(resource.name), count, resource.limit});
    }
    return result;
}

// The widgets are all created before refresh runs at the end, because refresh uses them without
// null checks.
ProgramInspector::ProgramInspector(DiagramBinding diagram, QWidget* parent)
    : QScrollArea(parent), diagram_(std::move(diagram)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);

    auto* program = new QGroupBox(QStringLiteral("Programm"), content);
    auto* programForm = style::form(program);
    title_ = style::textField(program);
    title_->setObjectName(QStringLiteral("title"));
    author_ = style::textField(program);
    author_->setObjectName(QStringLiteral("author"));
    programForm->addRow(QStringLiteral("Titel"), title_);
    programForm->addRow(QStringLiteral("Autor"), author_);
    // Edits by the user only: showing the plan must never write it.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The diagram is fetched anew for each edit, so the copy holds all changes made up to then
        // and only the title differs.
        Diagram changed = diagram_.get();
        changed.title = text.toStdString();
        diagram_.set(std::move(changed));
    });
    connect(author_, &QLineEdit::textEdited, this, [this](const QString& text) {
        Diagram changed = diagram_.get();
        changed.author = text.toStdString();
        diagram_.set(std::move(changed));
    });
    column->addWidget(program);

    auto* resources = new QGroupBox(QStringLiteral("Ressourcen (LOGO! 8)"), content);
    resourceForm_ = style::form(resources);
    functionBlocks_ = style::plainLabel(QString(), resources);
    functionBlocks_->setObjectName(QStringLiteral("functionBlocks"));
    resourceForm_->addRow(QStringLiteral("Funktionsblöcke"), functionBlocks_);
    functionBar_ = new QProgressBar(resources);
    functionBar_->setObjectName(QStringLiteral("functionBar"));
    functionBar_->setRange(0, static_cast<int>(functionBlockLimit));
    functionBar_->setTextVisible(false);
    resourceForm_->addRow(functionBar_);
    wires_ = style::plainLabel(QString(), resources);
    wires_->setObjectName(QStringLiteral("wires"));
    resourceForm_->addRow(QStringLiteral("Verbindungen"), wires_);
    for (std::size_t i = 0; i < usageRows_.size(); ++i) {
        // Row i belongs to kResources[i]; refresh finds its entry again by that same name.
        const QString name = QString::fromUtf8(kResources[i].name);
        usageRows_[i].label = style::plainLabel(name, resources);
        usageRows_[i].value = style::plainLabel(QString(), resources);
        usageRows_[i].value->setObjectName(QStringLiteral("usage:") + name);
        resourceForm_->addRow(usageRows_[i].label, usageRows_[i].value);
    }
    column->addWidget(resources);

    auto* hints = new QGroupBox(QStringLiteral("Bedienung"), content);
    auto* hintColumn = new QVBoxLayout(hints);
    for (const Hint& hint : kHints) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(hints);
        icon->setObjectName(QStringLiteral("hintIcon"));
        const int side = fontMetrics().height();
        style::showIcon(icon, QString::fromLatin1(hint.icon), side);
        icon->setFixedWidth(side + 2);
        auto* text = style::plainLabel(QString::fromUtf8(hint.text), hints);
        text->setWordWrap(true);
        text->setFont(style::sized(this, -1));
        style::makeSecondary(text);
        row->addWidget(icon, 0, Qt::AlignTop);
        // Aligned to the top, the icon stays beside the first line when the hint wraps.
        row->addWidget(text, 1);
        hintColumn->addLayout(row);
    }
    column->addWidget(hints);
    // The stretch takes up spare height, so the boxes keep their size at the top of the scroll
    // area.
    column->addStretch(1);
    setWidget(content);
    refresh();
}

void ProgramInspector::refresh() {
    const Diagram& diagram = diagram_.get();
    const QString title = QString::fromStdString(diagram.title);
    // setText moves the cursor to the end and drops the undo history. Skipping equal text keeps
    // both intact when a refresh follows the user's own keystroke.
    if (title_->text() != title) title_->setText(title);
    const QString author = QString::fromStdString(diagram.author);
    if (author_->text() != author) author_->setText(author);

    const std::int64_t blocks = functionBlockCount(diagram);
    functionBlocks_->setText(countText(blocks, functionBlockLimit));
    // QProgressBar ignores values outside its range, so the count is capped: 412 blocks fill the
    // bar while the label says "412 / 400".
    functionBar_->setValue(static_cast<int>(std::min(blocks, functionBlockLimit)));
    wires_->setText(QString::fromStdString(numberText(static_cast<std::int64_t>(diagram.wires.size()))));

    const std::vector<UsageEntry> used = usage(diagram);
    // Goes through all rows, not just the used ones, so that the row of a resource whose last
    // block was deleted gets hidden.
    for (std::size_t i = 0; i < usageRows_.size(); ++i) {
        const auto entry = std::find_if(used.begin(), used.end(),
                                        [&](const UsageEntry& e) { return e.name == kResources[i].name; });
        // Naming the value widget is enough: the form hides or shows the whole row, label
        // included.
        resourceForm_->setRowVisible(usageRows_[i].value, entry != used.end());
        if (entry == used.end()) continue;
        usageRows_[i].value->setText(countText(entry->count, entry->limit));
        // Both branches set a colour because the labels are reused: at 9 of 8 the text turns to
        // the warning colour, and back at 8 of 8 it has to lose it.
        if (entry->count > entry->limit)
            style::setTextColour(usageRows_[i].value, kOverLimit);
        else
            style::makeSecondary(usageRows_[i].value);
    }
}

}  // namespace gatterbau
