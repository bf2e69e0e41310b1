#pragma once
// The document's JSON form: pretty-printed, keys sorted, every member written.

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/document.hpp"
#include "util/json_writer.hpp"

namespace gatterbau {

// A document that cannot be read, written or stored. `path` names the offending member
// ("blocks[3].kind"), empty when the fault lies with the text or the file as a whole.
struct DocumentError : std::exception {
    std::string description;  // German, for the user
    std::string path;

    DocumentError(std::string description, std::string path = {})
        : description(std::move(description)), path(std::move(path)) {}
    const char* what() const noexcept override { return description.c_str(); }
};

// Throws DocumentError naming the first non-finite number, before anything is produced.
std::string encodeDiagram(const Diagram& diagram);
// Throws DocumentError; never yields a partial document.
Diagram decodeDiagram(std::string_view text);

// The block and wire objects, for formats that embed them (the clipboard). `path` prefixes
// member names in errors; writing throws DocumentError for a non-finite number.
void writeBlock(JsonWriter& out, const Block& block, const std::string& path = "block");
void writeWire(JsonWriter& out, const Wire& wire);
Block blockFromJson(const nlohmann::json& value, const std::string& path = "block");
Wire wireFromJson(const nlohmann::json& value, const std::string& path = "wire");

// What the tree of one parsed text may hold. The tree of a hostile text (a list of millions of
// empty objects) takes some thirty times the text's size; a plan of 100,000 blocks needs about
// a quarter of this.
inline constexpr std::size_t kMaxJsonTreeBytes = std::size_t{640} << 20;

// Parses JSON text; errors name the member being read, also for numbers beyond a Double. A text
// whose tree would hold more than `maxTreeBytes` (counted roughly, the allocator's share
// included) is refused.
nlohmann::json parseJson(std::string_view text, std::size_t maxTreeBytes = kMaxJsonTreeBytes);

}  // namespace gatterbau
