// The disk watch over a faked file: when it reads, what it takes over, what it leaves alone;
// then a window following a real file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "shell/content_view.hpp"
#include "shell/disk_watch.hpp"
#include "util/file_io.hpp"

namespace gatterbau {
namespace {

// Four different plans by letter; "E" stands for a window's own edit the file never held.
const std::map<char, Diagram>& plans() {
    static const std::map<char, Diagram> all{{'A', Examples::stairwell()},
                                             {'B', Examples::latch()},
                                             {'C', Examples::counter()},
                                             {'E', Examples::pi()}};
    return all;
}

// The file as the watch sees it, counting every look.
struct FakeFile {
    std::optional<FileStamp> stamp;
    std::optional<std::string> bytes;
    int dates = 0;
    int reads = 0;

    FileAccess access() {
        return {[this](const std::filesystem::path&) {
                    ++dates;
                    return stamp;
                },
                [this](const std::filesystem::path&) {
                    ++reads;
                    return bytes;
                }};
    }
};

// The window's simulation during a pass.
enum class Sim { off, on, startsWhileReading };

struct Pass {
    std::optional<std::int64_t> date;  // none: the file is gone
    char file;                         // a plan's letter, 'j' for text that is no plan, 0 unreadable
    char window;                       // the plan the window shows
    Sim sim;
    char adopted;  // the plan taken over, 0 for none
    int reads;
    bool movedOn;  // the window learns that the file moved on
};

struct Case {
    const char* name;
    bool reference;  // opened with plan A at date 1; else the watch starts without one
    std::vector<Pass> passes;
};

constexpr auto none = std::nullopt;
constexpr Sim off = Sim::off;
constexpr Sim on = Sim::on;
constexpr Sim starts = Sim::startsWhileReading;

const Case kCases[] = {
    {"unchanged date: one look, no read", true, {{1, 'A', 'A', off, 0, 0, false}, {1, 'A', 'A', off, 0, 0, false}}},
    {"changed after opening, before the first pass, and again: both taken over",
     true,
     {{2, 'B', 'A', off, 'B', 1, false}, {2, 'B', 'B', off, 0, 0, false}, {3, 'C', 'B', off, 'C', 1, false}}},
    {"edited window keeps its edits, also when the file goes back to the plan last matched",
     true,
     {{2, 'B', 'E', off, 0, 1, true}, {3, 'C', 'E', off, 0, 1, true}, {4, 'A', 'C', off, 0, 1, false}}},
    {"edits undone: the file's newest plan is taken over without a new date",
     true,
     {{2, 'B', 'E', off, 0, 1, true}, {2, 'B', 'E', off, 0, 0, true}, {2, 'B', 'A', off, 'B', 0, false}}},
    {"window edited into the file's plan: the two agree again",
     true,
     {{2, 'B', 'E', off, 0, 1, true}, {2, 'B', 'B', off, 'B', 0, false}, {3, 'C', 'B', off, 'C', 1, false}}},
    {"text that is no plan is read again each pass until it is one",
     true,
     {{2, 'j', 'A', off, 0, 1, false},
      {2, 'j', 'A', off, 0, 1, false},
      {2, 'B', 'A', off, 'B', 1, false},
      {2, 'B', 'B', off, 0, 0, false}}},
    {"same content rewritten: read once, nothing taken over",
     true,
     {{2, 'A', 'A', off, 0, 1, false}, {2, 'A', 'A', off, 0, 0, false}}},
    {"deleted file: quiet, read tried each pass; taken over once it is back",
     true,
     {{none, 0, 'A', off, 0, 1, false}, {none, 0, 'A', off, 0, 1, false}, {5, 'B', 'A', off, 'B', 1, false}}},
    {"while simulating nothing is read; the first pass after takes the change over",
     true,
     {{2, 'B', 'A', on, 0, 0, false}, {2, 'B', 'A', on, 0, 0, false}, {2, 'B', 'A', off, 'B', 1, false}}},
    {"edited during the simulation: the edit stays",
     true,
     {{2, 'B', 'A', on, 0, 0, false}, {2, 'B', 'E', off, 0, 1, true}}},
    {"a simulation started while reading: the reading counts, the take-over waits until it stops",
     true,
     {{2, 'B', 'A', starts, 0, 1, false}, {2, 'B', 'A', on, 0, 0, false}, {2, 'B', 'A', off, 'B', 0, false}}},
    {"a simulation started while reading: the window learns of the moved file after it",
     true,
     {{2, 'B', 'E', starts, 0, 1, false}, {2, 'B', 'E', off, 0, 0, true}}},
    {"without a reference the first reading is only recorded",
     false,
     {{1, 'A', 'E', off, 0, 1, false}, {1, 'A', 'E', off, 0, 0, false}, {2, 'B', 'A', off, 'B', 1, false}}},
};

TEST(DiskWatch, ReadsOnlyChangedFilesAndTakesOverOnlyUneditedWindows) {
    std::map<char, std::string> text;
    for (const auto& [letter, plan] : plans()) text[letter] = encodeDiagram(plan);
    text['j'] = R"({"blocks": [)";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeFile file;
        DiskWatch watch("/plans/a.gatterbau", file.access());
        if (c.reference) watch.setReference(plans().at('A'), FileStamp{1});
        bool simulating = false;
        Diagram shown;
        std::vector<Diagram> adopted;
        int movedOn = 0;
        const DiskWatch::Window window{[&]() -> const Diagram& { return shown; }, [&] { return simulating; },
                                       [&](Diagram plan) { adopted.push_back(std::move(plan)); }, [&] { ++movedOn; }};
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(i + 1));
            const Pass& p = c.passes[i];
            file.stamp = p.date ? std::optional(FileStamp{*p.date}) : std::nullopt;
            file.bytes = p.file ? std::optional(text.at(p.file)) : std::nullopt;
            shown = plans().at(p.window);
            simulating = p.sim == Sim::on;
            const int readsBefore = file.reads;
            adopted.clear();
            movedOn = 0;
            // As the window's pool thread reads, with the window's simulation starting meanwhile.
            watch.pass(window, [&](const DiskWatch::Read& read, const DiskWatch::Done& done) {
                std::optional<Diagram> plan = read(nullptr);
                if (p.sim == Sim::startsWhileReading) simulating = true;
                done(std::move(plan));
            });
            EXPECT_EQ(file.dates, static_cast<int>(i + 1));
            EXPECT_EQ(file.reads - readsBefore, p.reads);
            EXPECT_EQ(movedOn, p.movedOn ? 1 : 0);
            ASSERT_EQ(adopted.size(), p.adopted != 0 ? 1u : 0u);
            if (p.adopted) {
                EXPECT_EQ(adopted[0], plans().at(p.adopted));
            }
        }
    }
}

// The kernel's file clock is coarse: a file replaced within one of its ticks keeps the date but
// is a new file, and that is seen too.
TEST(DiskWatch, SeesAFileReplacedWithinOneClockTick) {
    FakeFile file;
    DiskWatch watch("/plans/a.gatterbau", file.access());
    watch.setReference(plans().at('A'), FileStamp{5, 10, 100});
    file.stamp = FileStamp{5, 11, 100};
    file.bytes = encodeDiagram(plans().at('B'));
    const Diagram shown = plans().at('A');
    std::optional<Diagram> adopted;
    watch.pass({[&]() -> const Diagram& { return shown; }, [] { return false; },
                [&](Diagram plan) { adopted = std::move(plan); }, {}});
    ASSERT_TRUE(adopted);
    EXPECT_EQ(*adopted, plans().at('B'));
}

// Once a second on the main thread, the first pass on the next turn of the event loop.
TEST(DiskWatchTask, PassesEverySecondStartingAfterConstruction) {
    FakeFile file;
    file.stamp = FileStamp{1};
    int adopted = 0;
    const Diagram shown = plans().at('A');
    DiskWatch watch("/plans/a.gatterbau", file.access());
    watch.setReference(shown, FileStamp{1});
    DiskWatchTask task(std::move(watch),
                       {[&]() -> const Diagram& { return shown; }, [] { return false; }, [&](Diagram) { ++adopted; }, {}});
    auto* timer = task.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(file.dates, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(file.dates, 1);
    EXPECT_EQ(adopted, 0);
}

// A file whose reading waits until the test opens the gate; its stamp always differs from the
// reference, so every pass wants to read it.
struct GatedFile {
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    std::atomic<int> reads{0};
    std::atomic<bool> done{false};
    std::thread::id reader;

    static FileAccess access(const std::shared_ptr<GatedFile>& gate, std::string bytes) {
        return {[](const std::filesystem::path&) { return std::optional(FileStamp{2}); },
                [gate, bytes](const std::filesystem::path&) -> std::optional<std::string> {
                    ++gate->reads;
                    std::unique_lock guard(gate->lock);
                    gate->reader = std::this_thread::get_id();
                    // Bounded, so that a reading on the main thread fails the test rather than hangs it.
                    gate->wake.wait_for(guard, std::chrono::seconds(2), [&] { return gate->open; });
                    gate->done = true;
                    return bytes;
                }};
    }
    void release() {
        {
            const std::lock_guard guard(lock);
            open = true;
        }
        wake.notify_all();
    }
};

// The file is read and decoded beside the main thread, one reading at a time; what it holds is
// compared and taken over on the main thread.
TEST(DiskWatchTask, ReadsBesideTheMainThreadOneReadingAtATime) {
    const auto gate = std::make_shared<GatedFile>();
    Diagram shown = plans().at('A');
    std::vector<std::thread::id> adoptedOn;
    DiskWatch watch("/plans/a.gatterbau", GatedFile::access(gate, encodeDiagram(plans().at('B'))));
    watch.setReference(shown, FileStamp{1});
    DiskWatchTask task(std::move(watch), {[&]() -> const Diagram& { return shown; }, [] { return false; },
                                          [&](Diagram adopted) {
                                              shown = std::move(adopted);
                                              adoptedOn.push_back(std::this_thread::get_id());
                                          },
                                          {}});
    task.runPass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reads == 1; }, 5000));
    task.runPass();
    task.runPass();
    EXPECT_EQ(shown, plans().at('A'));
    EXPECT_EQ(gate->reads, 1);

    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !adoptedOn.empty(); }, 5000));
    EXPECT_EQ(shown, plans().at('B'));
    EXPECT_NE(gate->reader, std::this_thread::get_id());
    EXPECT_EQ(adoptedOn, std::vector{std::this_thread::get_id()});
    task.runPass();
    EXPECT_EQ(gate->reads, 1);
}

// A simulation that starts while the file is read: the reading counts, and the plan is taken
// over by the first pass after the simulation, without reading again.
TEST(DiskWatchTask, ASimulationStartedWhileReadingDefersTheTakeOver) {
    const auto gate = std::make_shared<GatedFile>();
    Diagram shown = plans().at('A');
    bool simulating = false;
    int adopted = 0;
    DiskWatch watch("/plans/a.gatterbau", GatedFile::access(gate, encodeDiagram(plans().at('B'))));
    watch.setReference(shown, FileStamp{1});
    DiskWatchTask task(std::move(watch), {[&]() -> const Diagram& { return shown; }, [&] { return simulating; },
                                          [&](Diagram plan) {
                                              shown = std::move(plan);
                                              ++adopted;
                                          },
                                          {}});
    task.runPass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reads == 1; }, 5000));
    simulating = true;
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task.reading(); }, 5000));
    EXPECT_EQ(adopted, 0);

    simulating = false;
    task.runPass();
    EXPECT_FALSE(task.reading());
    EXPECT_EQ(adopted, 1);
    EXPECT_EQ(shown, plans().at('B'));
    EXPECT_EQ(gate->reads, 1);
}

// A window closed while its file is read does not wait for the reading, and what was read goes
// nowhere; nor does it after the window saved (the watch follows a new reference), though it
// still counts as the one reading running.
TEST(DiskWatchTask, EndingOrFollowingWhileReadingDropsTheReading) {
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "saved");
        const auto gate = std::make_shared<GatedFile>();
        Diagram shown = plans().at('A');
        int adopted = 0;
        DiskWatch watch("/plans/a.gatterbau", GatedFile::access(gate, encodeDiagram(plans().at('B'))));
        watch.setReference(shown, FileStamp{1});
        auto task = std::make_unique<DiskWatchTask>(
            std::move(watch), DiskWatchTask::Window{[&]() -> const Diagram& { return shown; }, [] { return false; },
                                                    [&](Diagram) { ++adopted; }, {}});
        task->runPass();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reads == 1; }, 5000));
        if (closed) {
            QElapsedTimer ending;
            ending.start();
            task.reset();
            EXPECT_LT(ending.elapsed(), 100);
        } else {
            shown = plans().at('C');
            DiskWatch saved("/plans/a.gatterbau", GatedFile::access(gate, encodeDiagram(plans().at('C'))));
            saved.setReference(shown, FileStamp{2});
            task->follow(std::move(saved));
            task->runPass();
            EXPECT_TRUE(task->reading());
        }
        gate->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->done.load(); }, 5000));
        if (task) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !task->reading(); }, 5000));
            task->runPass();
            EXPECT_EQ(shown, plans().at('C'));
        }
        QTest::qWait(50);
        EXPECT_EQ(adopted, 0);
        EXPECT_EQ(gate->reads, 1);
    }
}

// A real window over a real file: the rewritten plan is shown as the saved state, one undo away
// from the plan it replaced.
TEST(DiskWatchTask, WindowTakesOverARewrittenFileAsOneUndoStep) {
    testing::Shell shell;
    const std::filesystem::path path = shell.file("plan.gatterbau");
    const Diagram before = Examples::runningLight();
    const Diagram after = Examples::stairwell();
    saveDiagram(before, path);
    ContentView& window = *shell.controller.open(path);
    ASSERT_NE(window.diskWatch(), nullptr);

    // At once: within the file clock's tick, the replaced file still counts as a change.
    writeFileAtomically(path, encodeDiagram(after));
    testing::watchPass(window);
    EXPECT_EQ(window.diagram(), after);
    EXPECT_FALSE(window.isWindowModified());
    window.undoStack().undo();
    EXPECT_EQ(window.diagram(), before);
    EXPECT_TRUE(window.isWindowModified());

    // A pipe put in its place is not read (its open would wait for a writer that never
    // comes, on the main thread): the window keeps its plan and answers.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    testing::watchPass(window);
    EXPECT_EQ(window.diagram(), before);
}

// At the undo limit the history keeps its newest steps: a take-over beneath them all drops the
// oldest, and every redo step still leads where it did.
TEST(DiskWatchTask, TakingOverBeneathAFullHistoryKeepsEveryRedoStep) {
    testing::Shell shell;
    const std::filesystem::path path = shell.file("plan.gatterbau");
    const Diagram opened = Examples::latch();
    saveDiagram(opened, path);
    ContentView& window = *shell.controller.open(path);
    const auto titled = [&](int step) {
        Diagram plan = opened;
        plan.title = "Schritt " + std::to_string(step);
        return plan;
    };
    const int limit = window.undoStack().undoLimit();
    for (int step = 1; step <= limit; ++step) window.setDiagram(titled(step));
    while (window.undoStack().canUndo()) window.undoStack().undo();
    ASSERT_TRUE(sameContent(window.diagram(), opened));

    const Diagram written = Examples::counter();
    writeFileAtomically(path, encodeDiagram(written));
    testing::watchPass(window);
    EXPECT_EQ(window.diagram(), written);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(window.undoStack().count(), limit);
    for (int step = 1; step <= limit; ++step) {
        window.undoStack().redo();
        ASSERT_EQ(window.diagram().title, titled(step).title);
    }
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_FALSE(window.undoStack().canRedo());
}

}  // namespace
}  // namespace gatterbau
