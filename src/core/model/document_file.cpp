#include "model/document_file.hpp"

#include "model/document_json.hpp"
#include "util/file_io.hpp"

namespace gatterbau {

Diagram loadDiagram(const std::filesystem::path& path) {
    std::string text;
    try {
        text = readFile(path);
    } catch (const FileError& error) {
        throw DocumentError(error.description);
    }
    return decodeDiagram(text);
}

void saveDiagram(const Diagram& diagram, const std::filesystem::path& path) {
    const std::string text = encodeDiagram(diagram);
    try {
        writeFileAtomically(path, text, {.kinds = FileKinds::regularOnly, .limit = kMaxPlanBytes});
    } catch (const FileError& error) {
        throw DocumentError(error.description);
    }
}

}  // namespace gatterbau
