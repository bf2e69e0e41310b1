#pragma once
// The template project of the .lsc export (docs/lsc-template.md): which block class serves which
// kind, where the generated template file lies, and which template objects every copy shares
// instead of owning a copy of its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/catalog.hpp"
#include "transfer/lsc_datei.hpp"
#include "transfer/lsc_graph.hpp"
#include "util/bytes.hpp"

namespace gatterbau::lsc {

// The simple class name of the block object whose template figure serves `kind`.
std::string_view klasse(BlockKind kind);
// The label a block figure shows: "hi" or "lo" for the constant levels, else the block
// object's number prefix and the number.
std::string blockText(BlockKind kind, std::string_view prefix, std::int64_t number);

using Identitaeten = std::unordered_set<const Instance*>;

// The drawing and every object reachable from it without passing through a block-model object
// or a figure: wiring diagram, hardware, managers, tables. Walks on the big stack.
Identitaeten globals(const Datei& datei);

// The sharing rules of one loaded template. The tests it hands out refer to this object, so it
// must outlive them.
class Teilung {
public:
    explicit Teilung(const Datei& datei);

    // Taken over by reference: the drawing, its wiring diagram, the shared set, hardware objects.
    bool keep(const Instance* object) const;
    // While walking one block's figure copy: kept objects and every other block's block object.
    bool blockShared(const Instance* object, const Instance* ownBlock) const;

    // The keep rule for lsc::copy: a kept object stands for itself, everything else is copied.
    Keep keepRule() const;
    SharedTest keepTest() const;
    SharedTest blockTest(const Instance* ownBlock) const;

    const Identitaeten& geteilt() const { return geteilt_; }

private:
    const Instance* zeichnung_;
    const Instance* schaltprogramm_;
    Identitaeten geteilt_;
};

inline constexpr std::string_view vorlagenName = "LscVorlagen.lsc";

// Where the template is looked for: beside the running program, then the installed data folder.
std::vector<std::filesystem::path> vorlagenOrte();
// The first readable template file in the given folders; nullopt when none can be read.
std::optional<Bytes> vorlagenLesen(std::span<const std::filesystem::path> orte);
// The template that comes with the program, or nullopt when it is missing or unreadable.
std::optional<Bytes> mitgelieferteVorlagen();

}  // namespace gatterbau::lsc
