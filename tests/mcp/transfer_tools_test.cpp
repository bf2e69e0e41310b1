#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "plan_folder.hpp"
#include "server_process.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "tool_table.hpp"
#include "transfer/logo_eingabe.hpp"
#include "transfer/lsc_export.hpp"
#include "util/file_io.hpp"
#include "util/number_text.hpp"

namespace gatterbau::mcp {
namespace {

namespace fs = std::filesystem;

using testing::DiagramBuilder;
using testing::errorOf;
using K = BlockKind;

const std::string kKarte =
    "SD-Karte: Das Programmformat auf der Karte ist von Siemens nicht offengelegt; Gatterbau kann die Karte nicht "
    "direkt beschreiben.\nWeg: Plan einmal am Display eingeben (Anleitung unten), dann Hauptmenü „Card“ ▸ „Save "
    "Prog -> Card“. Auf weiteren LOGO!: „Card“ ▸ „Load Prog <- Card“.\n";
const std::string kLan =
    "LAN/WLAN: Der Programm-Download der LOGO! 8 läuft über ein nicht offengelegtes, verschlüsseltes "
    "Siemens-Protokoll (Port 10005) – nur LOGO!Soft Comfort kann ihn. Die LOGO! hat nur Ethernet (WLAN über "
    "Client-Adapter/Router). Ohne LOGO!Soft bleibt die Eingabe am Display:\n\n";

// A plan in a folder of its own: I1 and I2 into an AND with a delayed Q1 behind it, a weekly
// timer and an astronomical clock on Q2 and Q3, whose clock settings the project file cannot
// carry (two export warnings).
class McpTransfer : public testing::PlanFolder {
protected:
    Diagram diagram;

    void SetUp() override {
        PlanFolder::SetUp();
        DiagramBuilder b;
        const Uuid gate = b.add(K::and_, 1);
        const Uuid delay = b.add(K::onDelay, 2);
        b.last().params["T"] = 3;
        b.wire(b.add(K::input, 1), 0, gate, 0).wire(b.add(K::input, 2), 0, gate, 1);
        b.wire(gate, 0, delay, 0).wire(delay, 0, b.add(K::output, 1), 0);
        b.wire(b.add(K::weeklyTimer, 3), 0, b.add(K::output, 2), 0);
        b.wire(b.add(K::astroClock, 4), 0, b.add(K::output, 3), 0);
        diagram = b.title("Tor").diagram();
        save(diagram, file);
    }

    std::string guide() const { return LogoEingabe::markdown(LogoEingabe::erstellen(diagram), diagram.title); }
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
        return found;
    }
};

TEST_F(McpTransfer, WayPutsItsNoteBeforeTheGuide) {
    ASSERT_TRUE(guide().starts_with("# ")) << guide();
    const struct {
        Json weg;
        std::string note;
    } cases[] = {
        {Json(), ""}, {"display", ""}, {"Karte", ""}, {"LAN", ""}, {"", ""}, {5, ""}, {"karte", kKarte}, {"lan", kLan},
    };
    for (const auto& [weg, note] : cases) {
        SCOPED_TRACE(weg.dump());
        const Json args = weg.is_null() ? with() : with({{"weg", weg}});
        EXPECT_EQ(logoUebertragen(args), note + guide());
    }
    EXPECT_EQ(files(), std::vector<fs::path>{"plan.gatterbau"});
}

TEST_F(McpTransfer, GuideIsSavedToTheExpandedTarget) {
    const std::optional<std::string> home = [] () -> std::optional<std::string> {
        if (const char* value = ::getenv("HOME")) return value;
        return std::nullopt;
    }();
    ::setenv("HOME", folder.c_str(), 1);
    const Json answer = logoUebertragen(with({{"weg", "karte"}, {"ziel", "~/anleitung.md"}}));
    if (home) ::setenv("HOME", home->c_str(), 1);
    else ::unsetenv("HOME");

    const fs::path saved = folder / "anleitung.md";
    EXPECT_EQ(answer, kKarte + guide() + "\n\nGespeichert: " + saved.string());
    EXPECT_EQ(readFile(saved), kKarte + guide());

    // An existing file is replaced; no extension is added.
    const fs::path plain = folder / "anleitung";
    writeFileAtomically(plain, "alt und viel länger als der neue Text ................................................");
    logoUebertragen(with({{"ziel", plain.string()}}));
    EXPECT_EQ(readFile(plain), guide());

    // A target that cannot be written fails as a whole and leaves nothing behind.
    const fs::path nowhere = folder / "fehlt" / "anleitung.md";
    EXPECT_EQ(errorOf<Fehler>([&] { logoUebertragen(with({{"ziel", nowhere.string()}})); }),
              "Datei „" + nowhere.string() + "“ kann nicht gespeichert werden: " + errorReason(ENOENT));
    EXPECT_EQ(errorOf<Fehler>([&] { logoUebertragen(with({{"ziel", std::string("a\0b", 3)}})); }),
              "Der Pfad in „ziel“ enthält ein Nullzeichen.");
    EXPECT_FALSE(fs::exists(folder / "a"));
    EXPECT_EQ(files().size(), 3u);
}

TEST_F(McpTransfer, ProjectIsWrittenWithSizeAndWarnings) {
    const fs::path target = folder / "tor.lsc";
    const std::string answer = lscExportieren(with({{"ziel", target.string()}})).get<std::string>();
    const lsc::Ergebnis expected = lsc::exportieren(diagram);
    ASSERT_EQ(expected.warnungen.size(), 2u);
    EXPECT_EQ(answer, "Exportiert: " + target.string() + " (" + numberText(static_cast<std::int64_t>(expected.data.size())) +
                          " Bytes)\nHinweise:\n- " + expected.warnungen[0] + "\n- " + expected.warnungen[1]);
    EXPECT_EQ(readFile(target), std::string(expected.data.begin(), expected.data.end()));

    // Without warnings the answer is the one line.
    save(Diagram{}, file);
    EXPECT_EQ(lscExportieren(with({{"ziel", target.string()}})),
              "Exportiert: " + target.string() + " (" + numberText(static_cast<std::int64_t>(lsc::exportieren(Diagram{}).data.size())) +
                  " Bytes)");
}

TEST_F(McpTransfer, ProjectWithoutTargetWritesNothing) {
    for (const Json& ziel : {Json(), Json(""), Json(7)}) {
        SCOPED_TRACE(ziel.dump());
        const Json args = ziel.is_null() ? with() : with({{"ziel", ziel}});
        EXPECT_EQ(errorOf<Fehler>([&] { lscExportieren(args); }), "Parameter „ziel“ fehlt.");
    }
    EXPECT_EQ(files(), std::vector<fs::path>{"plan.gatterbau"});
    EXPECT_EQ(errorOf<Fehler>([&] { lscExportieren({{"ziel", (folder / "x.lsc").string()}}); }),
              "Parameter „datei“ fehlt.");
}

// The program finds the template project that is built beside it.
TEST_F(McpTransfer, ProgramExportsAProject) {
    const fs::path target = folder / "tor.lsc";
    const auto run = testing::runServer(testing::callLine(1, "lsc_exportieren", with({{"ziel", target.string()}})));
    ASSERT_EQ(run.status, 0);
    const Json reply = Json::parse(run.output);
    EXPECT_FALSE(reply["result"].value("isError", false)) << run.output;
    EXPECT_TRUE(reply["result"]["content"][0]["text"].get<std::string>().starts_with("Exportiert: " + target.string()));
    EXPECT_EQ(fs::file_size(target), lsc::exportieren(diagram).data.size());
}

}  // namespace
}  // namespace gatterbau::mcp
