// Every plan of the corpus is routed, still and as a drag preview, to exactly the result recorded
// in data/route_digests.txt. Speed work on the router must not change a single route.
// GATTERBAU_RECORD_ROUTE_DIGESTS=1 writes the file anew from the router as it is.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/document_file.hpp"
#include "router/router.hpp"
#include "support/route_digest.hpp"

namespace gatterbau {
namespace {

namespace fs = std::filesystem;

// Must stay above kDigests, which is built from it: globals of one source file are initialised in
// the order of their definition.
const fs::path kRoot = GATTERBAU_SOURCE_DIR;
const fs::path kDigests = kRoot / "tests/core/router/data/route_digests.txt";

// What is kept per routing. The digest decides the comparison; the two counts only help to explain
// a mismatch.
struct Recorded {
    std::string digest;
    std::int64_t unrouted = 0;
    std::int64_t relaxed = 0;
    bool operator==(const Recorded&) const = default;
};
using Key = std::pair<std::string, std::string>;  // plan file, "still" or "drag"

Recorded recordOf(const Diagram& diagram, const Router::Result& result) {
    // Sixteen hex digits for 64 bits plus the terminating zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(testing::digest(testing::routeText(diagram, result))));
    return {hex, result.unrouted, result.relaxed};
}

// Routes each plan twice, and the key's second part keeps the two results apart.
std::map<Key, Recorded> routeCorpus() {
    std::map<Key, Recorded> out;
    for (const std::string& file : testing::routerCorpus(kRoot)) {
        const Diagram diagram = loadDiagram(kRoot / file);
        out[{file, "still"}] = recordOf(diagram, Router::route(diagram, {}, {}));
        std::set<Uuid> moved;
        // A plan without a drag subject is still recorded as a drag, with no block moved.
        if (const Block* subject = testing::dragSubject(diagram)) moved.insert(subject->id);
        out[{file, "drag"}] = recordOf(diagram, Router::route(diagram, moved, testing::kDragOffset));
    }
    return out;
}

// A file that cannot be opened gives an empty map, which the test rejects before it compares
// anything.
std::map<Key, Recorded> readDigests() {
    std::map<Key, Recorded> out;
    std::ifstream in(kDigests);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Key key;
        Recorded r;
        // Fields are split at white space, so the path of a plan must not contain any.
        fields >> key.first >> key.second >> r.digest >> r.unrouted >> r.relaxed;
        out[key] = r;
    }
    return out;
}

TEST(RouterIdentity, EveryPlanRoutesAsRecorded) {
    // Routed before the digest file is opened for writing, so an exception from loading or routing
    // leaves the old file intact.
    const std::map<Key, Recorded> now = routeCorpus();
    // Only the presence of the variable counts; setting it to 0 records as well.
    if (std::getenv("GATTERBAU_RECORD_ROUTE_DIGESTS")) {
        std::ofstream out(kDigests);
        out << "# plan, still or drag preview, digest of the whole result, unrouted, relaxed\n";
        for (const auto& [key, r] : now)
            out << key.first << ' ' << key.second << ' ' << r.digest << ' ' << r.unrouted << ' ' << r.relaxed << '\n';
        // Ends the test here, so a recording run is reported as skipped and compares nothing.
        GTEST_SKIP() << "recorded " << now.size() << " results";
    }
    const std::map<Key, Recorded> recorded = readDigests();
    ASSERT_FALSE(recorded.empty()) << kDigests;
    for (const auto& [key, r] : recorded) {
        const auto it = now.find(key);
        ASSERT_NE(it, now.end()) << key.first << " is gone from the corpus";
        EXPECT_EQ(it->second.digest, r.digest)
            << key.first << ' ' << key.second << ": unrouted " << it->second.unrouted << " (recorded " << r.unrouted
            << "), relaxed " << it->second.relaxed << " (recorded " << r.relaxed << ")";
    }
    // By now each recorded key has been found among the new results, so a difference in size can
    // only come from results without a record.
    EXPECT_EQ(now.size(), recorded.size()) << "a plan of the corpus has no recorded result";
}

}  // namespace
}  // namespace gatterbau
