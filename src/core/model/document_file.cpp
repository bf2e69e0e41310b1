/*
 * Loads and saves diagrams as JSON text files, turning each FileError into a DocumentError so that
 * callers need to catch only one type.
 */
#include "model/document_file.hpp"

#include <utility>

#include "model/document_json.hpp"

namespace gatterbau {

Diagram loadDiagram(const std::filesystem::path& path) {
    std::string text;
    try {
        text = readFile(path);
    } catch (const FileError& error) {
        throw DocumentError(error.description);
    }
    // Stands outside the try because decodeDiagram reports bad content as DocumentError by itself.
    return decodeDiagram(text);
}

void saveDiagram(const Diagram& diagram, const std::filesystem::path& path, WriteRules::Refusal refuse) {
    const std::string text = encodeDiagram(diagram);
    try {
        writeFileAtomically(path, text, {.kinds = FileKinds::regularOnly, .limit = kMaxPlanBytes, .refuse = std::move(refuse)});
    } catch (const FileError& error) {
        throw DocumentError(error.description);
    }
}

}  // namespace gatterbau
