/*
 * Shows one block in a scrolling column and writes edits back through a single wrapped binding.
 * The constructor builds the sections the block's kind calls for, and widgets that a kind does not
 * need stay null, which the refresh code tests. Edits go from a widget's signal through
 * block_.edit to the caller's setter and end in refreshHeader. The other way, refresh copies the
 * document's state into the widgets without causing a write. The live section comes and goes with
 * the simulation.
 */
#include "inspector/block_inspector.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "inspector/live_section.hpp"
#include "inspector/param_sections.hpp"
#include "model/geo.hpp"
#include "paint/block_view.hpp"
#include "util/number_text.hpp"
#include "util/utf8.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

namespace style = widget_style;

// No block is drawn higher than this in the header; smaller ones keep their size.
constexpr double kPreviewHeight = 64;
// The same for each kind, so that title and label start at the same x whatever block is shown.
constexpr int kPreviewWidth = 76;

// A block 128 high gets 64 / 128 = 0.5; one 40 high would get 1.6 and is held at 1.0, so small
// blocks are not enlarged.
double previewScale(BlockKind kind) { return std::min(kPreviewHeight / Geo::size(kind).height, 1.0); }

// The block as the canvas draws it, without caption, selection or simulated values.
class BlockPreview final : public QWidget {
public:
    // The height is settled here from the kind: the drawn height plus 8, which leaves 4 above and
    // below the centred block. A kind 128 high gives 64 + 8 = 72, one 40 high gives 48.
    BlockPreview(std::function<const Block*()> block, BlockKind kind, QWidget* parent)
        : QWidget(parent), block_(std::move(block)) {
        const double height = std::min(Geo::size(kind).height, kPreviewHeight) + 8;
        setFixedSize(kPreviewWidth, static_cast<int>(std::ceil(height)));
    }

protected:
    // The origin moves to the widget's centre before scaling, so the shift itself is not scaled.
    // The block is then placed at minus half its own size, in unscaled units, which puts its
    // middle on the origin.
    void paintEvent(QPaintEvent*) override {
        const Block* block = block_();
        // A repaint can come after the block has left the document; the preview is then empty.
        if (!block) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Size size = Geo::size(block->kind);
        const double scale = previewScale(block->kind);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        paint::paintBlock(painter, *block, paint::BlockViewFlags{}, QPointF(-size.width / 2, -size.height / 2),
                          paint::Colors::current());
    }

private:
    // A getter rather than a pointer: an edit replaces the block in the document, so the block is
    // looked up again for each paint.
    std::function<const Block*()> block_;
};

// The editor's text as stored: line breaks as "\n", no-break spaces kept (toPlainText would turn
// them into plain spaces and so change text the user never touched).
std::string editorText(const QPlainTextEdit& editor) {
    // The raw text separates paragraphs with U+2029 rather than "\n". Typing a, Enter, b gives a,
    // U+2029, b here and is stored as "a\nb".
    QString text = editor.document()->toRawText();
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xFDD0 || u == 0xFDD1) c = u'\n';
    }
    return text.toStdString();
}

// A message longer than this is shown read-only, only its start: Qt lays out one long line in
// time that grows with the square of its length (a 4 MB line takes minutes), and the device
// shows 6 × 16 characters anyway.
constexpr std::size_t kEditableMessageBytes = 8192;

// Turns a number counted from 1 into a combo box index counted from 0; -1 means no entry is
// selected. With 24 entries, 1 gives 0, 24 gives 23, and 0 or 25 gives -1. The range is checked on
// the 64-bit value, so the cast to int cannot cut a large number down to a valid index.
int pickerIndex(std::int64_t number, int count) {
    return number >= 1 && number <= count ? static_cast<int>(number - 1) : -1;
}

}  // namespace

// Each entry is the label of a temporary block with that number, so the picker reads as the header
// does. Entry i stands for number i + 1; pickerIndex and the picker's handler both rely on this
// order.
std::vector<std::string> BlockInspector::terminalEntries(BlockKind kind) {
    const KindInfo& row = info(kind);
    std::vector<std::string> entries;
    if (!row.prefix || row.maxNumber <= 0 || kind == BlockKind::shiftBit || kind == BlockKind::open) return entries;
    entries.reserve(static_cast<std::size_t>(row.maxNumber));
    for (int n = 1; n <= row.maxNumber; ++n) entries.push_back(Block(kind, 0, 0, n).label());
    return entries;
}

// The kind is read through block.get() in the initialiser list, so a null block would crash here.
// block_ has to be set before the build methods run, because the preview copies its getter.
// Sections depend on kind_, which stays fixed: a block whose kind changes needs a new inspector.
BlockInspector::BlockInspector(BlockBinding block, const Diagram& diagram, EditorModel& editor, QWidget* parent)
    : QScrollArea(parent), editor_(editor), kind_(block.get()->kind) {
    // Every edit, also the parameter sections', passes here so the header follows the number.
    block_ = BlockBinding{block.get, [this, set = block.set](Block changed) {
                              set(std::move(changed));
                              // `changed` has been moved from by now, so the header reads the
                              // block again through the binding.
                              refreshHeader();
                          }};
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    column_ = new QVBoxLayout(content);
    const Block& shown = *block_.get();
    buildHeader(column_, shown);
    buildGeneral(column_, shown);
    if (kind_ == BlockKind::messageText) buildMessage(column_, shown);
    if (!info(kind_).params.empty()) {
        params_ = new ParamSections(block_, diagram, content);
        column_->addWidget(params_);
    }
    // The stretch stays the last item; syncSimulation counts on that when it inserts the live
    // section.
    column_->addStretch(1);
    setWidget(content);
    // Only after setWidget, because syncSimulation passes widget() to the live section as its
    // parent.
    syncSimulation(shown);
}

// Left to the base class, the children would die after this class's members, and a late commit
// would call through a block_ that no longer exists. For kinds without parameters params_ is null
// and the delete does nothing.
BlockInspector::~BlockInspector() {
    // First, while the header lives: the parameter editors commit text being typed as they go.
    delete params_;
}

// Only the preview and the label are kept as members, since refreshHeader has to update them.
// Title and help come from the kind's catalogue row and hold for the inspector's lifetime.
void BlockInspector::buildHeader(QVBoxLayout* column, const Block& block) {
    const KindInfo& row = info(block.kind);
    auto* header = new QGroupBox(column->parentWidget());
    auto* lines = new QVBoxLayout(header);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    preview_ = new BlockPreview(block_.get, block.kind, header);
    preview_->setObjectName(QStringLiteral("preview"));
    top->addWidget(preview_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* title = new style::WrappingLabel(QString::fromStdString(row.title), header);
    title->setFont(style::sized(this, 0, QFont::DemiBold));
    label_ = style::plainLabel(QString::fromStdString(block.label()), header);
    label_->setObjectName(QStringLiteral("blockLabel"));
    label_->setFont(style::sized(this, -1, QFont::Normal, true));
    style::makeSecondary(label_);
    // Centred by stretches, not by alignment: an aligned layout gets one line's height, and a
    // title wrapped over two lines would lose the second.
    names->addStretch(1);
    names->addWidget(title);
    names->addWidget(label_);
    names->addStretch(1);
    top->addLayout(names, 1);
    lines->addLayout(top);
    auto* help = style::plainLabel(QString::fromStdString(row.help), header);
    help->setObjectName(QStringLiteral("help"));
    help->setWordWrap(true);
    help->setFont(style::sized(this, -1));
    style::makeSecondary(help);
    lines->addWidget(help);
    column->addWidget(header);
}

// Kinds without picker entries get no terminal row, and terminal_ stays null.
void BlockInspector::buildGeneral(QVBoxLayout* column, const Block& block) {
    general_ = new QGroupBox(QStringLiteral("Allgemein"), column->parentWidget());
    QFormLayout* form = style::form(general_);
    const std::vector<std::string> entries = terminalEntries(block.kind);
    if (!entries.empty()) {
        terminal_ = new QComboBox(general_);
        for (const std::string& entry : entries) terminal_->addItem(QString::fromStdString(entry));
        // A number outside the list leaves the picker without a selection; the block keeps its
        // number until the user picks one.
        terminal_->setCurrentIndex(pickerIndex(block.number, terminal_->count()));
        // Chosen by the user only; any number is taken as it is, also one another block has.
        connect(terminal_, &QComboBox::activated, this, [this](int index) {
            if (index < 0) return;
            block_.edit([index](Block& block) {
                block.number = index + 1;
                return true;
            });
        });
        form->addRow(QStringLiteral("Klemme"), terminal_);
    }
    name_ = style::textField(general_);
    name_->setPlaceholderText(QStringLiteral("z. B. Taster Flur"));
    name_->setText(QString::fromStdString(block.comment));
    // textEdited comes from typing only, not from setText, so a refresh that fills the field does
    // not write the comment back.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        block_.edit([&text](Block& block) {
            block.comment = text.toStdString();
            return true;
        });
    });
    form->addRow(QStringLiteral("Name / Kommentar"), name_);
    column->addWidget(general_);
}

void BlockInspector::buildMessage(QVBoxLayout* column, const Block& block) {
    // The title stands over a box without one, where a box's own title would stand: it states the
    // display's size and is too long for the column's narrowest width, and only a label wraps.
    messageSection_ = new QWidget(column->parentWidget());
    auto* section = new QVBoxLayout(messageSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(2);
    messageTitle_ = style::plainLabel(QStringLiteral("Meldetext (max. 6 Zeilen × 16 Zeichen)"), messageSection_);
    messageTitle_->setWordWrap(true);
    section->addWidget(messageTitle_);
    auto* box = new QGroupBox(messageSection_);
    section->addWidget(box);
    auto* lines = new QVBoxLayout(box);
    message_ = new QPlainTextEdit(box);
    message_->setFont(style::sized(this, 0, QFont::Normal, true));
    message_->setMinimumHeight(110);
    lines->addWidget(message_);
    auto* hint = style::plainLabel(
        QStringLiteral("Platzhalter: {B001} Istwert, {I1}/{Q1} EIN/AUS, {AI1} Analogwert, {TIME}, {DATE}"),
        box);
    hint->setWordWrap(true);
    hint->setFont(style::sized(this, -2));
    style::makeSecondary(hint);
    lines->addWidget(hint);
    tooLong_ = style::plainLabel(QString(), box);
    tooLong_->setWordWrap(true);
    lines->addWidget(tooLong_);
    // shownMessage_ has no value yet, so even an empty text passes the comparison in showMessage,
    // which then also hides tooLong_.
    showMessage(block);
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText, hence the flag. A read-only editor holds just
        // the start of the text, and writing that back would cut the stored message.
        if (showingMessage_ || message_->isReadOnly()) return;
        block_.edit([this](Block& block) {
            block.text = editorText(*message_);
            // Remembering what was written lets the next showMessage return early. Otherwise
            // setPlainText would reset the cursor and the undo history while the user types.
            shownMessage_ = block.text;
            return true;
        });
    });
    column->addWidget(messageSection_);
}

void BlockInspector::showMessage(const Block& block) {
    if (!message_ || shownMessage_ == block.text) return;
    // Counted in UTF-8 bytes, not characters: 8192 bytes can still be edited, 8193 cannot.
    const bool tooLong = block.text.size() > kEditableMessageBytes;
    const std::size_t shown = utf8Cut(block.text, kEditableMessageBytes);
    if (tooLong) {
        tooLong_->setText(QStringLiteral("Zu lang zum Bearbeiten (%1 Bytes); hier steht nur der Anfang.")
                              .arg(QString::fromStdString(numberText(static_cast<std::int64_t>(block.text.size())))));
    }
    tooLong_->setVisible(tooLong);
    showingMessage_ = true;
    message_->setReadOnly(tooLong);
    message_->setPlainText(QString::fromUtf8(block.text.data(), static_cast<qsizetype>(shown)));
    showingMessage_ = false;
    shownMessage_ = block.text;
}

// The live section needs both the simulating state and a simulator core; if either is missing, an
// existing section is removed. Calling this again in an unchanged state neither builds nor deletes
// anything.
void BlockInspector::syncSimulation(const Block& block) {
    const bool simulating = editor_.simulating();
    general_->setEnabled(!simulating);
    if (messageSection_) messageSection_->setEnabled(!simulating);
    if (params_) params_->setEnabled(!simulating);
    const Simulator* sim = editor_.simCore();
    if (simulating && sim && !live_) {
        // Just above the closing stretch: with 4 items in the column the section goes in at index
        // 3.
        live_ = new LiveSection(block, *sim, widget());
        column_->insertWidget(column_->count() - 1, live_);
    } else if (!(simulating && sim) && live_) {
        delete live_;
        live_ = nullptr;
    }
}

// Runs syncSimulation before refreshLive, so a live section is there, or gone, before its values
// are updated.
void BlockInspector::refresh(const Diagram& diagram) {
    const Block* block = block_.get();
    if (!block) return;
    refreshHeader();
    if (terminal_) {
        const int index = pickerIndex(block->number, terminal_->count());
        if (terminal_->currentIndex() != index) terminal_->setCurrentIndex(index);
    }
    const QString comment = QString::fromStdString(block->comment);
    // Set only on a difference, because setText moves the cursor to the end and drops the field's
    // undo history.
    if (name_->text() != comment) name_->setText(comment);
    showMessage(*block);
    if (params_) params_->refresh(diagram);
    syncSimulation(*block);
    refreshLive();
}

void BlockInspector::refreshLive() {
    const Block* block = block_.get();
    if (!block) return;
    // Compares whether a live section should exist with whether it does, which catches a core that
    // appears or goes between two refreshes. Afterwards a non-null live_ implies a non-null core,
    // which the next line dereferences.
    if ((editor_.simulating() && editor_.simCore()) != (live_ != nullptr)) syncSimulation(*block);
    if (live_) live_->refresh(*block, *editor_.simCore());
}

// The label is set only when it differs, while the preview is repainted each time, since an edit
// may change what is drawn without changing the label.
void BlockInspector::refreshHeader() {
    const Block* block = block_.get();
    if (!block) return;
    const QString label = QString::fromStdString(block->label());
    if (label_->text() != label) label_->setText(label);
    preview_->update();
}

}  // namespace gatterbau
