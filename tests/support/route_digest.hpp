#pragma once
// The plans the router's identity test and benchmark route, and a routing result as one text,
// exact to the last bit, with its 64-bit digest: per wire in diagram order its id and points
// (or "none"), then the junctions sorted by (y, x), then `unrouted` and `relaxed`. Two results
// with the same text are the same result.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/catalog.hpp"
#include "router/router.hpp"
#include "util/number_text.hpp"

namespace gatterbau::testing {

// The committed plan files under `root`, relative to it, in a fixed order.
inline std::vector<std::string> routerCorpus(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const char* folder : {"tests/core/router/data", "bench/data"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            if (entry.path().extension() == ".gatterbau")
                files.push_back(std::filesystem::relative(entry.path(), root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The shortest text that reads back as the same double.
inline void appendExact(std::string& out, double value) { out += numberText(value); }

inline std::string routeText(const Diagram& diagram, const Router::Result& result) {
    std::string out;
    for (const Wire& wire : diagram.wires) {
        out += wire.id.text();
        const auto path = result.paths.find(wire.id);
        if (path == result.paths.end()) {
            out += " none";
        } else {
            for (const Point& p : path->second) {
                out += ' ';
                appendExact(out, p.x);
                out += ',';
                appendExact(out, p.y);
            }
        }
        out += '\n';
    }
    std::vector<Point> junctions = result.junctions;
    std::sort(junctions.begin(), junctions.end(),
              [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    out += "junctions";
    for (const Point& p : junctions) {
        out += ' ';
        appendExact(out, p.x);
        out += ',';
        appendExact(out, p.y);
    }
    out += "\nunrouted " + numberText(result.unrouted) + " relaxed " + numberText(result.relaxed) + '\n';
    return out;
}

// FNV-1a, 64 bits.
inline std::uint64_t digest(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The block a drag preview moves: the first function block, else the first block.
inline const Block* dragSubject(const Diagram& diagram) {
    for (const Block& block : diagram.blocks) {
        if (info(block.kind).category != Category::connectors) return &block;
    }
    return diagram.blocks.empty() ? nullptr : &diagram.blocks.front();
}

inline constexpr Size kDragOffset{96, 64};

}  // namespace gatterbau::testing
