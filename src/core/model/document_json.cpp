/*
 * Converts diagrams to JSON text and back, with errors that name the member at fault. Reading has
 * two stages: parseJson builds a tree through a SAX handler that tracks the current path and
 * limits the tree's size, then the read functions check each member's type and convert it,
 * throwing DocumentError at the first mismatch. Writing goes straight to a JsonWriter and refuses
 * numbers that are not finite. Single blocks and wires pass through the same code as whole
 * diagrams, with a path supplied by the caller. The wiring rules play no part here.
 */
#include "model/document_json.hpp"

#include <cmath>
#include <vector>

#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

using nlohmann::json;

namespace {

// The dot goes only between parts: an empty path plus "blocks" gives blocks, and blocks[3] plus
// "kind" gives blocks[3].kind.
void appendKey(std::string& path, std::string_view key) {
    if (!path.empty()) path += '.';
    path += key;
}

void appendIndex(std::string& path, std::size_t index) {
    path += '[';
    path += numberText(static_cast<std::int64_t>(index));
    path += ']';
}

// The path of the member being read or written ("blocks[3].kind"); turned into text only when
// an error names it, so that a large document builds no strings for its members. A Path points
// to its parent: keep parents in named variables, not temporaries, while children live on.
struct Path {
    // Null for the root and for a path that begins with text given by a caller.
    const Path* parent = nullptr;
    // Only a view: the text it refers to has to live as long as the Path does.
    std::string_view key;                        // a member name, or
    std::size_t index = std::string_view::npos;  // an array element

    Path operator/(std::string_view name) const { return {this, name}; }
    Path operator[](std::size_t i) const { return {this, {}, i}; }

    std::string text() const {
        std::vector<const Path*> chain;
        // The links lead from the member up to the root, so they are collected first and then
        // walked backwards. For blocks[3].kind the chain is kind, 3, blocks, root; the root has
        // neither key nor index and adds nothing.
        for (const Path* p = this; p; p = p->parent) chain.push_back(p);
        std::string out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if ((*it)->index != std::string_view::npos)
                appendIndex(out, (*it)->index);
            else if (!(*it)->key.empty())
                appendKey(out, (*it)->key);
        }
        return out;
    }
};

// Being noreturn lets functions such as readDouble end in a call to it without a return value. The
// path goes into the message and also separately into the exception.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw DocumentError("Ungültiges Dokument: " + inQuotes(path) + " " + what, path);
}
[[noreturn]] void fail(const Path& path, const std::string& what) { fail(path.text(), what); }

// ---- parsing with member paths -------------------------------------------------------------

// Builds the DOM like nlohmann's own parser, but keeps the path of the member being read, so
// that an error (above all a number beyond a Double, such as 1e400) can name it.
class PathTrackingSax {
public:
    json root;

    explicit PathTrackingSax(std::size_t maxTreeBytes) : maxTreeBytes_(maxTreeBytes) {}

    // The handlers return true to keep the parser going; a problem ends the parse by exception
    // instead of by returning false.
    bool null() { return add(json(nullptr)); }
    bool boolean(bool value) { return add(json(value)); }
    bool number_integer(json::number_integer_t value) { return add(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return add(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return add(json(value));
    }
    bool string(json::string_t& value) {
        // Up to 15 characters cost the flat 48; a text of 20 costs 48 + 20 = 68. The slot or
        // member that holds it is charged on top in insert.
        charge(kStringBytes + (value.size() > kInlineChars ? value.size() : 0));
        return add(json(std::move(value)));
    }
    // JSON text has no binary values, but the parser's SAX interface asks for this handler all the
    // same.
    bool binary(json::binary_t& value) { return add(json(json::binary_t(std::move(value)))); }
    bool start_object(std::size_t) {
        charge(kObjectBytes);
        return open(json::object());
    }
    // The key waits in the frame until its value arrives and insert uses it. It stays there
    // afterwards, so an error right behind the value can still name the member. A key comes only
    // inside an open object, so there is a frame to hold it.
    bool key(json::string_t& value) {
        frames_.back().key = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        charge(kArrayBytes);
        return open(json::array());
    }
    bool end_array() { return close(); }

    // Leaves only by exception, which is why parseJson has no result of the parser to check.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) {
        const std::string path = currentPath();
        // 406: a number that no Double holds.
        if (error.id == 406 && !path.empty()) fail(path, "ist eine zu große Zahl.");
        std::string text = "Ungültiges Dokument: kein gültiges JSON (Zeichen " +
                           numberText(static_cast<std::int64_t>(position));
        if (!path.empty()) text += ", bei " + inQuotes(path);
        throw DocumentError(text + ").", path);
    }

private:
    struct Frame {
        // Points into the parent container. It stays valid because a parent gains no further
        // elements while one of its children is open, so its vector cannot move the child.
        json* container;
        std::string key;
    };
    // One frame per open container, outermost first; empty before the root value and again after
    // it is closed.
    std::vector<Frame> frames_;

    // What the tree holds, counted as it grows, so that a hostile text fails before memory does.
    static constexpr std::size_t kInlineChars = 15;     // held in the string itself
    static constexpr std::size_t kStringBytes = 48;     // the string and its buffer's heading
    static constexpr std::size_t kObjectBytes = 64;     // the map
    static constexpr std::size_t kArrayBytes = 48;      // the vector
    static constexpr std::size_t kElementBytes = 48;    // a slot, with room a growing vector keeps
    static constexpr std::size_t kMemberBytes = 112;    // a tree node with its key and value
    // Only ever grows: a repeated key overwrites the earlier value but is charged again.
    std::size_t treeBytes_ = 0;
    std::size_t maxTreeBytes_;

    void charge(std::size_t bytes) {
        treeBytes_ += bytes;
        // A tree that needs exactly the limit still passes.
        if (treeBytes_ > maxTreeBytes_)
            throw DocumentError("Ungültiges Dokument: Der Inhalt ist zu umfangreich.", currentPath());
    }

    // Places a value into the open container (or as the root) and returns where it lies.
    json* insert(json value) {
        // Without an open container the value is the document itself, which pays for no slot.
        if (frames_.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& top = frames_.back();
        // Charged before the value is stored. A member named "id" costs 112, one with a name of 20
        // characters 112 + 20 = 132.
        charge(top.container->is_array() ? kElementBytes
                                         : kMemberBytes + (top.key.size() > kInlineChars ? top.key.size() : 0));
        if (top.container->is_array()) {
            top.container->push_back(std::move(value));
            return &top.container->back();
        }
        // Finds or creates the member, so the last of several equal keys wins.
        json& slot = (*top.container)[top.key];
        slot = std::move(value);
        return &slot;
    }
    bool add(json value) {
        insert(std::move(value));
        return true;
    }

    // The frame must point to the container where it lies in the tree, not to the local value, or
    // later children would be lost.
    bool open(json value) {
        json* created = insert(std::move(value));
        frames_.push_back({created, {}});
        return true;
    }
    // The parent's frame becomes the innermost again, still holding the key of the member just
    // closed.
    bool close() {
        frames_.pop_back();
        return true;
    }

    // Built in one pass and cut short, so that a hostile, deeply nested text costs no more
    // than its depth and yields a readable message.
    std::string currentPath() const {
        constexpr std::size_t kMaxLevels = 32;
        std::string path;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            // With 40 open containers the first 32 contribute their parts and "…" stands for the
            // rest.
            if (i == kMaxLevels) {
                path += "…";
                break;
            }
            const Frame& frame = frames_[i];
            // An outer array already holds the open element; the innermost one does not yet.
            const bool holdsOpenChild = i + 1 < frames_.size();
            // In an innermost array of two finished elements the one being read is number 2, the
            // size itself. An outer array of four whose last element is still open gives 4 − 1 =
            // 3.
            if (frame.container->is_array())
                appendIndex(path, frame.container->size() - (holdsOpenChild ? 1 : 0));
            else if (!frame.key.empty())
                appendKey(path, frame.key);
        }
        return path;
    }
};

// ---- typed reading -------------------------------------------------------------------------

// A member that is absent or null counts as missing.
const json* find(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into the tree, so it is valid only while the parsed document lives.
    return &*it;
}

// The error names the absent member and not its parent, for example blocks[3].kind.
const json& require(const json& object, const char* key, const Path& path) {
    const json* value = find(object, key);
    if (!value) fail(path / key, "fehlt.");
    return *value;
}

void expectObject(const json& value, const Path& path) {
    if (!value.is_object()) fail(path, "muss ein Objekt sein.");
}

void expectArray(const json& value, const Path& path) {
    if (!value.is_array()) fail(path, "muss eine Liste sein.");
}

std::string readString(const json& value, const Path& path) {
    if (!value.is_string()) fail(path, "muss ein Text sein.");
    return value.get<std::string>();
}

double readDouble(const json& value, const Path& path) {
    if (value.is_number_float()) return value.get<double>();
    // Must come before the integer test, which nlohmann also answers with true for unsigned
    // numbers; values above INT64_MAX would otherwise be read as signed.
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    fail(path, "muss eine Zahl sein.");
}

// Whole numbers only; a whole number written as 3.0 or 1e2 is accepted, 3.5 is not.
std::int64_t readInt(const json& value, const Path& path) {
    // Unsigned first, for the same reason as in readDouble: 9223372036854775807 passes, while one
    // more is refused instead of turning negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX))
            fail(path, "liegt außerhalb des erlaubten Bereichs.");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 3.5 truncates to 3 and is refused. 1e300 is whole and gets past this test, so the range
        // is left to exactInt64.
        if (std::trunc(number) != number) fail(path, "muss eine ganze Zahl sein.");
        if (auto whole = exactInt64(number)) return *whole;
        fail(path, "liegt außerhalb des erlaubten Bereichs.");
    }
    fail(path, "muss eine ganze Zahl sein.");
}

Uuid readUuid(const json& value, const Path& path) {
    auto id = Uuid::parse(readString(value, path));
    if (!id) fail(path, "ist keine gültige UUID.");
    return *id;
}

PinRef readPin(const json& value, const Path& path) {
    expectObject(value, path);
    Uuid block = readUuid(require(value, "block", path), path / "block");
    std::int64_t pin = readInt(require(value, "pin", path), path / "pin");
    return PinRef(block, pin);
}

// id, kind, x, y and number are required; comment, params, text, negated and refs may be absent or
// null and then stay empty. Initial parameters are not filled in here, since Block::param falls
// back to the catalogue for a missing key. Members with other names are ignored.
Block readBlock(const json& value, const Path& path) {
    expectObject(value, path);
    Block block;
    block.id = readUuid(require(value, "id", path), path / "id");
    const std::string name = readString(require(value, "kind", path), path / "kind");
    auto kind = blockKindFromRaw(name);
    if (!kind) fail(path / "kind", "nennt keine bekannte Blockart: " + inQuotes(name) + ".");
    block.kind = *kind;
    block.x = readDouble(require(value, "x", path), path / "x");
    block.y = readDouble(require(value, "y", path), path / "y");
    block.number = readInt(require(value, "number", path), path / "number");
    if (const json* comment = find(value, "comment"))
        block.comment = readString(*comment, path / "comment");
    if (const json* params = find(value, "params")) {
        const Path at = path / "params";
        expectObject(*params, at);
        for (const auto& [key, entry] : params->items())
            block.params.emplace(key, readDouble(entry, at / key));
    }
    if (const json* text = find(value, "text")) block.text = readString(*text, path / "text");
    if (const json* negated = find(value, "negated")) {
        const Path at = path / "negated";
        expectArray(*negated, at);
        // The target is a set, so a repeated index counts once: [1, 1] becomes {1}.
        for (std::size_t i = 0; i < negated->size(); ++i)
            block.negated.insert(readInt((*negated)[i], at[i]));
    }
    if (const json* refs = find(value, "refs")) {
        const Path at = path / "refs";
        expectObject(*refs, at);
        for (const auto& [key, entry] : refs->items())
            block.refs.emplace(key, readInt(entry, at / key));
    }
    return block;
}

Wire readWire(const json& value, const Path& path) {
    expectObject(value, path);
    // Default-constructed, because the other constructor would draw a random id only for it to be
    // overwritten by the stored one.
    Wire wire;
    wire.id = readUuid(require(value, "id", path), path / "id");
    wire.from = readPin(require(value, "from", path), path / "from");
    wire.to = readPin(require(value, "to", path), path / "to");
    return wire;
}

// ---- writing -------------------------------------------------------------------------------

void checkFinite(double value, const Path& path) {
    // JSON has no notation for NaN or infinity, so such a value could not be read back.
    if (!std::isfinite(value)) {
        const std::string at = path.text();
        throw DocumentError(
            "Dokument kann nicht geschrieben werden: " + inQuotes(at) + " ist keine endliche Zahl.",
            at);
    }
}

void writeBlockAt(JsonWriter& out, const Block& block, const Path& path) {
    // Checked first, so that nothing is produced for a block that could not be read back.
    checkFinite(block.x, path / "x");
    checkFinite(block.y, path / "y");
    for (const auto& [key, value] : block.params) checkFinite(value, path / "params" / key);

    // Members in ascending key order.
    out.beginObject();
    out.key("comment");
    out.value(block.comment);
    out.key("id");
    out.value(block.id.text());
    out.key("kind");
    // Has to be the name that blockKindFromRaw understands, or readBlock would refuse the block.
    out.value(rawValue(block.kind));
    out.key("negated");
    out.beginArray();
    for (auto pin : block.negated) out.value(pin);
    out.endArray();
    out.key("number");
    out.value(block.number);
    out.key("params");
    out.beginObject();
    // The map already runs in ascending key order, so equal blocks give equal text.
    for (const auto& [key, value] : block.params) {
        out.key(key);
        out.value(value);
    }
    out.endObject();
    out.key("refs");
    out.beginObject();
    for (const auto& [key, value] : block.refs) {
        out.key(key);
        out.value(value);
    }
    out.endObject();
    out.key("text");
    out.value(block.text);
    out.key("x");
    out.value(block.x);
    out.key("y");
    out.value(block.y);
    out.endObject();
}

void writePin(JsonWriter& out, const PinRef& pin) {
    out.beginObject();
    out.key("block");
    out.value(pin.block.text());
    out.key("pin");
    out.value(pin.pin);
    out.endObject();
}

}  // namespace

json parseJson(std::string_view text, std::size_t maxTreeBytes) {
    // The parser takes a NUL for the end of the text, so what follows one would go unread; in
    // JSON a NUL stands nowhere unescaped.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        throw DocumentError("Ungültiges Dokument: kein gültiges JSON (Zeichen " +
                            numberText(static_cast<std::int64_t>(nul + 1)) + ").");
    PathTrackingSax sax(maxTreeBytes);
    // The result can go unused: the handlers return true or throw, and a syntax error throws from
    // parse_error.
    json::sax_parse(text.begin(), text.end(), &sax);
    // The move is needed because a member of a local object is not moved from implicitly on
    // return, and a copy would duplicate the whole tree.
    return std::move(sax.root);
}

void writeBlock(JsonWriter& out, const Block& block, const std::string& path) {
    // The caller's path becomes a single key at the head of the chain, so "blocks[3]" leads to
    // messages about blocks[3].x. The Path only views the string, which outlives this call.
    writeBlockAt(out, block, Path{nullptr, path});
}

// Needs no path and no check beforehand, since a wire holds ids and whole numbers only.
void writeWire(JsonWriter& out, const Wire& wire) {
    out.beginObject();
    out.key("from");
    writePin(out, wire.from);
    out.key("id");
    out.value(wire.id.text());
    out.key("to");
    writePin(out, wire.to);
    out.endObject();
}

Block blockFromJson(const json& value, const std::string& path) {
    return readBlock(value, Path{nullptr, path});
}

Wire wireFromJson(const json& value, const std::string& path) {
    return readWire(value, Path{nullptr, path});
}

// Members go out in ascending key order here too: author, blocks, title, wires. If a block is
// refused, the exception leaves before take, so no partial text reaches the caller.
std::string encodeDiagram(const Diagram& diagram) {
    JsonWriter out;
    out.beginObject();
    out.key("author");
    out.value(diagram.author);
    out.key("blocks");
    out.beginArray();
    // Named because blocks below keeps a pointer to it.
    const Path root;
    const Path blocks = root / "blocks";
    for (std::size_t i = 0; i < diagram.blocks.size(); ++i)
        writeBlockAt(out, diagram.blocks[i], blocks[i]);
    out.endArray();
    out.key("title");
    out.value(diagram.title);
    out.key("wires");
    out.beginArray();
    for (const auto& wire : diagram.wires) writeWire(out, wire);
    out.endArray();
    out.endObject();
    return out.take();
}

Diagram decodeDiagram(std::string_view text) {
    const json document = parseJson(text);
    // Checked without expectObject, as the root has an empty path and the message would quote
    // nothing.
    if (!document.is_object())
        throw DocumentError("Ungültiges Dokument: Der Inhalt muss ein JSON-Objekt sein.");
    const Path root;
    Diagram diagram;
    // All four top-level members are required, unlike the optional ones of a block, but an empty
    // list or an empty text is accepted.
    const json& blocks = require(document, "blocks", root);
    expectArray(blocks, root / "blocks");
    diagram.blocks.reserve(blocks.size());
    // The temporary root / "blocks" lives until the end of the full expression, so it outlasts the
    // readBlock call whose path points to it.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        diagram.blocks.push_back(readBlock(blocks[i], (root / "blocks")[i]));
    const json& wires = require(document, "wires", root);
    expectArray(wires, root / "wires");
    diagram.wires.reserve(wires.size());
    for (std::size_t i = 0; i < wires.size(); ++i)
        diagram.wires.push_back(readWire(wires[i], (root / "wires")[i]));
    diagram.title = readString(require(document, "title", root), root / "title");
    diagram.author = readString(require(document, "author", root), root / "author");
    return diagram;
}

}  // namespace gatterbau
