#pragma once
// A fresh folder under /tmp for a benchmark's files, removed with everything in it at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace gatterbau::bench {

struct ScratchFolder {
    std::filesystem::path path;

    // `prefix` names the folder: /tmp/<prefix>-XXXXXX.
    explicit ScratchFolder(const std::string& prefix) {
        std::string name = "/tmp/" + prefix + "-XXXXXX";
        path = ::mkdtemp(name.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace gatterbau::bench
