// libFuzzer target for the stream reader. Whatever the reader accepts must write out and read
// back as the same graph, and writing that graph again must give the same bytes.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>

#include "core/transfer/stream_fixtures.hpp"
#include "transfer/java_stream.hpp"
#include "transfer/lsc_datei.hpp"

namespace {

using namespace gatterbau::java_serial;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

void roundTrip(std::span<const std::uint8_t> input) {
    Stream first;
    try {
        first = readOnThisThread(input);
    } catch (const ParseError&) {
        return;
    }
    const Bytes written = writeOnThisThread(first.items);
    Stream second;
    try {
        second = readOnThisThread(written);
    } catch (const ParseError& e) {
        std::fprintf(stderr, "%s\n", e.description.c_str());
        check(false, "written stream does not read back");
    }
    check(gatterbau::testing::sameGraph(first.items, second.items), "graph changed on the way");
    check(writeOnThisThread(second.items) == written, "second write differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs are small (scripts/fuzz caps them), so the stream's own nesting fits the main
    // thread's stack; the container below still starts its big-stack thread per input.
    const std::span<const std::uint8_t> input(data, size);
    roundTrip(input);
    // The container on top of the reader must refuse or load, never crash, and what it loads
    // it must save in a form it loads again.
    std::optional<gatterbau::lsc::Datei> datei;
    try {
        datei = gatterbau::lsc::laden(input);
    } catch (const std::exception&) {
        return 0;
    }
    const Bytes saved = gatterbau::lsc::speichern(*datei);
    try {
        gatterbau::lsc::laden(saved);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        check(false, "saved project does not load again");
    }
    return 0;
}
