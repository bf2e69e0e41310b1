// The leg search skips searches it has shown to fail: a leg given up before any attempt (its
// target closed, or no move of the most relaxed level joining source and target) and an attempt
// whose target the walk back from it found enclosed at its level. Each such shortcut is checked
// here by the search it spares, without budget, on the plans of the corpus, still and as a drag
// preview: a shortcut whose search finds a route is a fault in the walks.
//
// The unbounded searches take seconds per plan on the largest plans, so by default the check
// leaves out the plans of more than 101 blocks (dicht-151, dicht-300, zufall-500-*); the others
// hold every kind of shortcut. GATTERBAU_RECHECK_WHOLE_CORPUS=1 checks them all (about a minute).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "model/document_file.hpp"
#include "router/router.hpp"
#include "support/route_digest.hpp"

namespace gatterbau {
namespace {

const std::filesystem::path kRoot = GATTERBAU_SOURCE_DIR;

bool checked(const std::string& file) {
    if (std::getenv("GATTERBAU_RECHECK_WHOLE_CORPUS")) return true;
    for (const char* large : {"dicht-151", "dicht-300", "zufall-500-"}) {
        if (file.find(large) != std::string::npos) return false;
    }
    return true;
}

TEST(LegSearch, EveryShortcutOnTheCorpusSparesOnlyAFailingSearch) {
    std::int64_t unreachable = 0;
    std::int64_t unroutable = 0;
    std::array<std::int64_t, 4> enclosed{};
    for (const std::string& file : testing::routerCorpus(kRoot)) {
        if (!checked(file)) continue;
        const Diagram diagram = loadDiagram(kRoot / file);
        for (const bool drag : {false, true}) {
            std::set<Uuid> moved;
            if (const Block* subject = testing::dragSubject(diagram); drag && subject) moved.insert(subject->id);
            Router::Stats stats;
            stats.recheckShortcuts = true;
            Router::route(diagram, moved, drag ? testing::kDragOffset : Size{}, &stats);

            std::int64_t shortcuts = stats.unreachableTargets + stats.provenUnroutable;
            for (std::size_t level = 0; level < enclosed.size(); ++level) {
                shortcuts += stats.levels[level].enclosed;
                enclosed[level] += stats.levels[level].enclosed;
            }
            EXPECT_EQ(stats.recheckedShortcuts, shortcuts) << file;
            EXPECT_EQ(stats.refutedShortcuts, 0) << file << (drag ? " drag" : " still") << ": of "
                                                 << stats.recheckedShortcuts << " shortcuts";
            unreachable += stats.unreachableTargets;
            unroutable += stats.provenUnroutable;
        }
    }
    // Every kind of shortcut occurs in the corpus, else the check above would prove nothing.
    EXPECT_GT(unreachable, 0);
    EXPECT_GT(unroutable, 0);
    EXPECT_GT(enclosed[0], 0);
    EXPECT_GT(enclosed[1] + enclosed[2] + enclosed[3], 0);
}

}  // namespace
}  // namespace gatterbau
