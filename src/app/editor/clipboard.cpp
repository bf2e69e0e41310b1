// Copy and paste of blocks with the wires between them, as one plain-text clipboard item.

#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>

#include "editor/editor_model.hpp"
#include "model/document_json.hpp"
#include "util/json_writer.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

std::optional<std::string> EditorModel::clipText(const Clip& clip) {
    JsonWriter out(false);
    try {
        out.beginObject();
        out.key("blocks");
        out.beginArray();
        for (const Block& block : clip.blocks) writeBlock(out, block);
        out.endArray();
        out.key("wires");
        out.beginArray();
        for (const Wire& wire : clip.wires) writeWire(out, wire);
        out.endArray();
        out.endObject();
    } catch (const DocumentError&) {
        return std::nullopt;
    }
    return std::string(clipPrefix) + out.take();
}

std::optional<EditorModel::Clip> EditorModel::decodeClip(std::string_view text) {
    // Any program can put text on the clipboard: whatever is not a whole clip gives none.
    if (!text.starts_with(clipPrefix)) return std::nullopt;
    text.remove_prefix(clipPrefix.size());
    try {
        const nlohmann::json value = parseJson(text);
        if (!value.is_object()) return std::nullopt;
        const auto blocks = value.find("blocks");
        const auto wires = value.find("wires");
        if (blocks == value.end() || wires == value.end() || !blocks->is_array() || !wires->is_array())
            return std::nullopt;
        Clip clip;
        clip.blocks.reserve(blocks->size());
        for (const auto& block : *blocks) clip.blocks.push_back(blockFromJson(block));
        clip.wires.reserve(wires->size());
        for (const auto& wire : *wires) clip.wires.push_back(wireFromJson(wire));
        return clip;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<QMimeData> EditorModel::copy(const Diagram& diagram) {
    Clip clip;
    for (const Block& block : diagram.blocks)
        if (selection_.contains(block.id)) clip.blocks.push_back(block);
    if (clip.blocks.empty()) return nullptr;
    for (const Wire& wire : diagram.wires)
        if (selection_.contains(wire.from.block) && selection_.contains(wire.to.block)) clip.wires.push_back(wire);
    const std::optional<std::string> text = clipText(clip);
    if (!text) return nullptr;
    lastClip = std::move(clip);
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(*text));
    return data;
}

bool EditorModel::duplicate(Diagram& diagram, double offset) {
    if (!copy(diagram)) return false;
    paste(*lastClip, diagram, offset);
    return true;
}

void EditorModel::paste(const Clip& clip, Diagram& diagram, double offset) {
    // Function blocks number on from the highest one, the pasted ones included.
    std::optional<std::int64_t> nextFunctionNumber;
    std::unordered_map<Uuid, std::size_t> pasted;  // old id -> index in diagram.blocks
    std::set<Uuid> fresh;
    diagram.blocks.reserve(diagram.blocks.size() + clip.blocks.size());
    for (const Block& source : clip.blocks) {
        Block block = source;
        block.x += offset;
        block.y += offset;
        // A block the document could not store is left out, and its wires with it.
        if (!std::isfinite(block.x) || !std::isfinite(block.y)) continue;
        block.id = Uuid::random();
        if (!info(block.kind).isConnector()) {
            if (!nextFunctionNumber) nextFunctionNumber = diagram.nextNumber(block.kind);
            block.number = *nextFunctionNumber;
            nextFunctionNumber = addSaturating(*nextFunctionNumber, std::int64_t{1});
        }
        // Every block is pasted with a fresh id; when a clip repeats an id, wires go to the last.
        pasted[source.id] = diagram.blocks.size();
        fresh.insert(block.id);
        diagram.blocks.push_back(std::move(block));
    }
    // One wire per input, as the document keeps it.
    std::unordered_set<PinRef> wiredInputs;
    for (const Wire& wire : clip.wires) {
        const auto from = pasted.find(wire.from.block);
        const auto to = pasted.find(wire.to.block);
        if (from == pasted.end() || to == pasted.end()) continue;
        const Block& source = diagram.blocks[from->second];
        const Block& target = diagram.blocks[to->second];
        // Outside text may hold wires no gesture could draw: they are left out.
        if (!wireAllowed(source, wire.from.pin, target, wire.to.pin)) continue;
        const PinRef input(target.id, wire.to.pin);
        if (!wiredInputs.insert(input).second) continue;
        diagram.wires.emplace_back(PinRef(source.id, wire.from.pin), input);
    }
    setSelection(std::move(fresh));
}

void EditorModel::readClipboard(const QMimeData* data, QObject* context,
                                std::function<void(std::optional<Clip>)> done) {
    if (!data || data->formats().isEmpty()) return;
    const QByteArray text = data->hasText() ? data->text().toUtf8() : QByteArray();
    std::optional<Clip> clip = decodeClip(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QMetaObject::invokeMethod(
        context, [done = std::move(done), clip = std::move(clip)]() mutable { done(std::move(clip)); },
        Qt::QueuedConnection);
}

void EditorModel::readClipboard(QObject* context, std::function<void(std::optional<Clip>)> done) {
    readClipboard(QGuiApplication::clipboard()->mimeData(), context, std::move(done));
}

}  // namespace gatterbau
