#pragma once
// Document files (".gatterbau", plain ".json" read alike).

#include <filesystem>

#include "model/document.hpp"
#include "util/file_io.hpp"

namespace gatterbau {

// Throws DocumentError (unreadable file or content).
Diagram loadDiagram(const std::filesystem::path& path);
// Encodes first, so nothing is written for a document that could not be read back; then
// replaces the file atomically. Only a regular file, or a path where nothing is yet, is
// written, and never a plan larger than a reader takes; nor a file that `refuse` refuses
// (WriteRules::refuse). Throws DocumentError.
void saveDiagram(const Diagram& diagram, const std::filesystem::path& path, WriteRules::Refusal refuse = {});

}  // namespace gatterbau
