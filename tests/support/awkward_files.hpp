#pragma once
// Files a plan reader must refuse at once: a pipe without a writer, an endless device behind a
// symbolic link, and a file just above the plan size limit (sparse, so it costs no disk).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "util/file_io.hpp"

namespace gatterbau::testing {

struct AwkwardFiles {
    std::filesystem::path pipe;
    std::filesystem::path zero;
    std::filesystem::path huge;
};

// Creates them in `folder` as <stem>.gatterbau; empty paths when the system refused one.
inline AwkwardFiles makeAwkwardFiles(const std::filesystem::path& folder) {
    AwkwardFiles files{folder / "rohr.gatterbau", folder / "null.gatterbau", folder / "riesig.gatterbau"};
    std::error_code error;
    if (::mkfifo(files.pipe.c_str(), 0600) != 0) files.pipe.clear();
    std::filesystem::create_symlink("/dev/zero", files.zero, error);
    if (error) files.zero.clear();
    std::ofstream(files.huge) << "{}";
    std::filesystem::resize_file(files.huge, kMaxPlanBytes + 1, error);
    if (error) files.huge.clear();
    return files;
}

}  // namespace gatterbau::testing
