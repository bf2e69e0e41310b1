#pragma once
// The desktop program's one document type: a plan stored as its JSON text (".gatterbau", plain
// ".json" read alike).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/document.hpp"
#include "shell/disk_watch.hpp"

namespace gatterbau {

struct GatterbauDocument {
    Diagram diagram;

    // The file's bytes: the plan's JSON, indented, keys sorted. Throws DocumentError.
    static std::string encode(const Diagram& diagram);
};

// A document read from its file, with the file's stamp taken before the bytes were read (none
// when it could not be taken), so that a later write is always seen as a change.
struct DocumentReading {
    GatterbauDocument document;
    std::optional<FileStamp> stamp;
};

// Throws DocumentError with a German reason: a folder or another file that is no regular one
// (a pipe, a device), an unreadable file, or bytes that are not a plan.
DocumentReading readDocument(const std::filesystem::path& file);

// The window's document name: the file name without its last extension, or "Unbenannt".
std::string documentName(const std::optional<std::filesystem::path>& file);

}  // namespace gatterbau
