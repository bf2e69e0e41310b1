#include "shell/gatterbau_document.hpp"

#include <system_error>

#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "shell/disk_watch.hpp"
#include "util/german_text.hpp"

namespace gatterbau {

std::string GatterbauDocument::encode(const Diagram& diagram) { return encodeDiagram(diagram); }

DocumentReading readDocument(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (std::filesystem::is_directory(status))
        throw DocumentError(inQuotes(file.filename().string()) + " ist ein Ordner, kein Schaltplan.");
    // Only a file's own contents: reading a pipe would wait for a writer, a device might never end.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw DocumentError(inQuotes(file.filename().string()) + " ist keine gewöhnliche Datei, kein Schaltplan.");
    // The stamp first: a write that lands while we read then counts as a change.
    const std::optional<FileStamp> stamp = fileStamp(file);
    return {GatterbauDocument{loadDiagram(file)}, stamp};
}

std::string documentName(const std::optional<std::filesystem::path>& file) {
    if (!file) return "Unbenannt";
    return file->stem().string();
}

}  // namespace gatterbau
