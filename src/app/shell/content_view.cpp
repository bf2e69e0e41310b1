#include "shell/content_view.hpp"

#include <QCloseEvent>
#include <QFile>
#include <QSplitter>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "inspector/program_inspector.hpp"
#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "panels/online_panel.hpp"
#include "panels/panel_style.hpp"
#include "panels/sim_panel.hpp"
#include "shell/app_commands.hpp"
#include "shell/disk_watch.hpp"
#include "shell/document_controller.hpp"
#include "shell/sim_banner.hpp"
#include "shell/window_toolbar.hpp"
#include "util/number_text.hpp"
#include "widgets/dialogs.hpp"

namespace gatterbau {

namespace {

// One change of the document as the plans before and after it. Pushing it must not apply it
// again: the window already shows the new plan.
class SnapshotCommand final : public QUndoCommand {
public:
    SnapshotCommand(Diagram before, Diagram after, std::function<void(const Diagram&)> apply)
        : before_(std::move(before)), after_(std::move(after)), apply_(std::move(apply)) {}

    void undo() override { apply_(before_); }
    void redo() override {
        if (pushed_) apply_(after_);
        pushed_ = true;
    }

    Diagram& before() { return before_; }
    Diagram& after() { return after_; }
    // The stack hands its commands out as const; every one of them is a SnapshotCommand it owns.
    static SnapshotCommand& at(const QUndoStack& stack, int index) {
        return *static_cast<SnapshotCommand*>(const_cast<QUndoCommand*>(stack.command(index)));
    }

private:
    Diagram before_;
    Diagram after_;
    std::function<void(const Diagram&)> apply_;
    bool pushed_ = false;
};

// Opens the sheet `make` builds while it is `wanted`, one at a time, and closes it when it no
// longer is. A sheet that closes is forgotten before `closed` runs, so clearing the window's flag
// there does not close it a second time.
template <class Sheet, class Make>
void presentSheet(bool wanted, QPointer<Sheet>& shown, QObject* context, Make make, std::function<void()> closed) {
    if (wanted && !shown) {
        Sheet* sheet = make();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        shown = sheet;
        QObject::connect(sheet, &QDialog::finished, context, [&shown, sheet, closed = std::move(closed)] {
            if (shown == sheet) shown = nullptr;
            closed();
        });
        sheet->open();
    } else if (!wanted && shown) {
        shown->close();
    }
}

// Which slot a panel's frame holds.
constexpr const char* kSlotProperty = "gatterbauPanelSlot";

// Enough history for a working session; each step holds two plans of a few kilobytes.
constexpr int kUndoLimit = 1000;

// Two readings of the file tell the same: both no plan, or both the same plan.
bool sameFinding(const DiskWatch::Reading& a, const DiskWatch::Reading& b) {
    if (a.disk != b.disk) return false;
    return !a.plan || !b.plan || sameContent(*a.plan, *b.plan);
}

}  // namespace

ContentView::ContentView(GatterbauDocument document, std::optional<std::filesystem::path> url,
                         std::optional<FileStamp> stamp, DocumentController& controller, QWidget* parent)
    : QMainWindow(parent), document_(std::move(document)), controller_(controller) {
    setAttribute(Qt::WA_DeleteOnClose);
    undo_ = new QUndoStack(this);
    undo_->setUndoLimit(kUndoLimit);
    connect(undo_, &QUndoStack::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });

    auto* columns = new QSplitter(Qt::Horizontal, this);
    columns->setChildrenCollapsible(false);
    library_ = new LibraryView(bindingFor(View::library), editor_, columns);
    library_->setMinimumWidth(220);
    library_->setMaximumWidth(340);

    // The editing area: the canvas, then the panels one under another.
    auto* editing = new QWidget(columns);
    panels_ = new QVBoxLayout(editing);
    panels_->setContentsMargins(0, 0, 0, 0);
    panels_->setSpacing(0);
    canvas_ = new DiagramCanvas(bindingFor(View::canvas), editor_, editing);
    panels_->addWidget(canvas_, 1);
    banner_ = new SimBanner(editor_, canvas_);
    placeholder_ = new EmptyPlaceholder(canvas_);
    placeholder_->setVisible(document_.diagram.blocks.empty());

    inspector_ = new InspectorView(bindingFor(View::inspector), editor_, columns);
    inspector_->setMinimumWidth(270);
    inspector_->setMaximumWidth(420);
    inspector_->setVisible(editor_.showInspector());
    connect(canvas_, &DiagramCanvas::libraryDropped, library_, &LibraryView::drop);
    connect(&editor_, &EditorModel::showInspectorChanged, this,
            [this] { inspector_->setVisible(editor_.showInspector()); });
    connect(&editor_, &EditorModel::simulatingChanged, this, &ContentView::updateTitle);
    connect(&editor_, &EditorModel::simulatingChanged, this, &ContentView::updateSimPanel);
    connect(&editor_, &EditorModel::showTruthTableChanged, this, &ContentView::updateTruthTable);
    connect(&editor_, &EditorModel::showLogoChanged, this, &ContentView::updateLogoSheet);
    connect(&editor_, &EditorModel::showOnlineChanged, this, &ContentView::updateOnlinePanel);
    columns->addWidget(library_);
    columns->addWidget(editing);
    columns->addWidget(inspector_);
    columns->setStretchFactor(1, 1);
    columns->setSizes({260, 1380 - 260 - 310, 310});
    setCentralWidget(columns);

    toolbar_ = new WindowToolbar(*this);
    addToolBar(toolbar_);
    commands_ = new AppCommands(*this, controller_);

    resize(1380, 860);
    setUrl(std::move(url), stamp);
}

ContentView::~ContentView() {
    // The undo stack, a child, is deleted after the members and announces its clearing: no
    // listener may then call into a window no longer whole.
    undo_->disconnect();
    editor_.stopSimulation();
    online_.trennen(false);
}

Dialogs& ContentView::dialogs() { return controller_.dialogs(); }

DiagramBinding ContentView::bindingFor(View source) {
    return DiagramBinding{[this]() -> const Diagram& { return document_.diagram; },
                          [this, source](Diagram d) { change(std::move(d), source); }};
}

DiagramBinding ContentView::binding() { return bindingFor(View::other); }

void ContentView::setDiagram(Diagram diagram) { change(std::move(diagram), View::other); }

void ContentView::change(Diagram diagram, View source) {
    if (sameContent(diagram, document_.diagram)) return;
    Diagram before = document_.diagram;
    apply(std::move(diagram), source);
    undo_->push(new SnapshotCommand(std::move(before), document_.diagram, applier()));
}

std::function<void(const Diagram&)> ContentView::applier() {
    return [this](const Diagram& d) {
        if (!restacking_) apply(d, View::other);
    };
}

void ContentView::takeOver(Diagram plan) {
    // The simulator never runs another plan than the one shown.
    if (editor_.simulating()) editor_.stopSimulation();
    if (!sameContent(plan, document_.diagram)) insertStep(std::move(plan));
    // The window now shows what the file holds.
    undo_->setClean();
}

void ContentView::insertStep(Diagram plan) {
    const int at = undo_->index();
    const int count = undo_->count();
    if (at == count) return change(std::move(plan), View::other);
    // The plans along the history are S0 … Sn with the window at S(at); they become
    // S0 … S(at), plan, S(at+1) … Sn, so that redo goes on from the new plan as before. The
    // stack only pushes on top: all steps are redone quietly, one more is pushed, the steps
    // above `at` move up by one, and the stack goes back to the new plan, quietly again.
    Diagram redone = std::move(SnapshotCommand::at(*undo_, at).after());
    restacking_ = true;
    undo_->setIndex(count);
    undo_->push(new SnapshotCommand({}, {}, applier()));
    // At the undo limit the push dropped the oldest step, and every index moved down by one.
    const int dropped = count + 1 - undo_->count();
    for (int step = count - 1; step > at; --step) {
        SnapshotCommand& from = SnapshotCommand::at(*undo_, step - dropped);
        SnapshotCommand& to = SnapshotCommand::at(*undo_, step + 1 - dropped);
        to.before() = std::move(from.before());
        to.after() = std::move(from.after());
    }
    SnapshotCommand& next = SnapshotCommand::at(*undo_, at + 1 - dropped);
    next.before() = plan;
    next.after() = std::move(redone);
    if (at >= dropped) SnapshotCommand::at(*undo_, at - dropped).after() = plan;
    undo_->setIndex(at + 1 - dropped);
    restacking_ = false;
    apply(std::move(plan), View::other);
}

void ContentView::apply(Diagram diagram, View source) {
    document_.diagram = std::move(diagram);
    // Undo, redo and a take-over bring plans without some of what was selected.
    editor_.keepSelectionIn(document_.diagram);
    if (source != View::canvas) canvas_->diagramChanged();
    if (source != View::inspector) inspector_->diagramChanged();
    placeholder_->setVisible(document_.diagram.blocks.empty());
    if (simPanel_) simPanel_->diagramChanged();
    // The open sheet keeps its table; its width follows.
    if (truthTable_) truthTable_->setDiagram(document_.diagram);
    if (logoSheet_) logoSheet_->setDiagram(document_.diagram);
    if (onlinePanel_) onlinePanel_->setDiagram(document_.diagram);
    updateTitle();
    emit diagramChanged();
}

QString ContentView::subtitle() const {
    if (editor_.simulating()) return QStringLiteral("Simulation");
    const std::int64_t count = ProgramInspector::functionBlockCount(document_.diagram);
    return QString::fromStdString(numberText(count)) + QStringLiteral(" Blöcke");
}

void ContentView::updateTitle() {
    // Qt shows the modified mark in place of "[*]"; one in the file's name is doubled, which Qt
    // shows as it is.
    const QString name = QString::fromStdString(name_).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(name + QStringLiteral("[*] – ") + subtitle());
}

void ContentView::setUrl(std::optional<std::filesystem::path> url, std::optional<FileStamp> stamp) {
    const bool moved = url != url_;
    url_ = std::move(url);
    name_ = documentName(url_);
    if (truthTable_) truthTable_->setName(name_);
    if (logoSheet_) logoSheet_->setName(name_);
    updateTitle();
    // The watch follows the file; the reading just made (opened or saved) is its reference.
    if (!url_) {
        delete diskWatch_;
        diskWatch_ = nullptr;
    } else {
        DiskWatch watch(*url_);
        watch.setReference(document_.diagram, stamp);
        // One task for the window's life, so that it reads at most once at a time.
        if (diskWatch_) {
            diskWatch_->follow(std::move(watch));
        } else {
            diskWatch_ = new DiskWatchTask(
                std::move(watch),
                DiskWatchTask::Window{[this]() -> const Diagram& { return document_.diagram; },
                                      [this] { return editor_.simulating(); },
                                      [this](Diagram adopted) { takeOver(std::move(adopted)); },
                                      // Undoing back to the last saved state no longer gives the file's plan.
                                      [this] { undo_->resetClean(); }},
                this);
        }
    }
    if (moved) emit urlChanged();
}

QWidget* ContentView::addPanel(QWidget* panel, PanelSlot slot) {
    auto* frame = new QWidget(canvas_->parentWidget());
    frame->setProperty(kSlotProperty, static_cast<int>(slot));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_style::separator(Qt::Horizontal, frame));
    layout->addWidget(panel);
    // After the canvas and every panel of the same or an earlier slot.
    int at = 1;
    while (at < panels_->count()) {
        const QWidget* other = panels_->itemAt(at)->widget();
        if (other == nullptr || other->property(kSlotProperty).toInt() > static_cast<int>(slot)) break;
        ++at;
    }
    panels_->insertWidget(at, frame);
    frame->show();
    return frame;
}

void ContentView::updateSimPanel() {
    if (editor_.simulating() && simFrame_ == nullptr) {
        simPanel_ = new SimPanel(binding(), editor_);
        simFrame_ = addPanel(simPanel_, PanelSlot::simulation);
    } else if (!editor_.simulating() && simFrame_ != nullptr) {
        delete simFrame_;
        simFrame_ = nullptr;
        simPanel_ = nullptr;
    }
}

void ContentView::updateOnlinePanel() {
    if (editor_.showOnline() && onlineFrame_ == nullptr) {
        onlinePanel_ = new OnlinePanel(online_);
        onlinePanel_->setDiagram(document_.diagram);
        onlineFrame_ = addPanel(onlinePanel_, PanelSlot::online);
    } else if (!editor_.showOnline() && onlineFrame_ != nullptr) {
        delete onlineFrame_;
        onlineFrame_ = nullptr;
        onlinePanel_ = nullptr;
        // A hidden monitor keeps no connection and no simulated device.
        online_.trennen(false);
    }
}

void ContentView::updateTruthTable() {
    presentSheet(editor_.showTruthTable(), truthTable_, this,
                 [this] { return new WahrheitstabelleSheet(document_.diagram, name_, dialogs(), this); },
                 [this] { editor_.setShowTruthTable(false); });
}

void ContentView::updateLogoSheet() {
    presentSheet(editor_.showLogo(), logoSheet_, this,
                 [this] { return new LogoSheet(document_.diagram, name_, dialogs(), this); },
                 [this] { editor_.setShowLogo(false); });
}

bool ContentView::save() {
    if (!url_) return saveAs();
    return saveTo(*url_);
}

bool ContentView::saveAs() {
    const std::optional<std::filesystem::path> chosen =
        dialogs().saveFile(this, QStringLiteral("Sichern unter"), QString::fromStdString(name_ + ".gatterbau"),
                           QStringLiteral("Gatterbau-Plan (*.gatterbau)"));
    return chosen && saveTo(*chosen);
}

bool ContentView::saveTo(const std::filesystem::path& file) {
    // Over the window's own file, what another program wrote since is not dropped unasked.
    std::error_code ec;
    if (url_ && diskWatch_ && std::filesystem::equivalent(file, *url_, ec)) {
        // What "Überschreiben" was answered to: the file is looked at again after each answer,
        // and another plan found then is asked about once more.
        std::optional<DiskWatch::Reading> agreed;
        for (;;) {
            DiskWatch::Reading now = diskWatch_->watch().readNow();
            if (now.disk == DiskWatch::Disk::asMatched || (agreed && sameFinding(*agreed, now))) break;
            const Dialogs::ChangedOnDisk answer =
                dialogs().askChangedOnDisk(this, QString::fromStdString(name_), QFile::decodeName(url_->c_str()),
                                           now.disk == DiskWatch::Disk::otherPlan);
            if (answer == Dialogs::ChangedOnDisk::cancel) return false;
            if (answer == Dialogs::ChangedOnDisk::takeOver) {
                // One undo step: undo brings the window's plan back.
                takeOver(std::move(*now.plan));
                setUrl(url_, now.stamp);
                return false;
            }
            agreed = std::move(now);
        }
    }
    try {
        saveDiagram(document_.diagram, file);
    } catch (const DocumentError& error) {
        dialogs().error(this, QStringLiteral("Der Schaltplan konnte nicht gesichert werden."),
                        QString::fromStdString(error.description));
        return false;
    }
    undo_->setClean();
    // Our own write is no change from outside: it becomes the watch's reference.
    setUrl(std::filesystem::absolute(file), fileStamp(file));
    return true;
}

void ContentView::closeEvent(QCloseEvent* event) {
    if (isWindowModified()) {
        switch (dialogs().askToSave(this, QString::fromStdString(name_))) {
        case Dialogs::Unsaved::save:
            if (!save()) return event->ignore();
            break;
        case Dialogs::Unsaved::discard: break;
        case Dialogs::Unsaved::cancel: return event->ignore();
        }
    }
    editor_.stopSimulation();
    online_.trennen(false);
    event->accept();
}

}  // namespace gatterbau
