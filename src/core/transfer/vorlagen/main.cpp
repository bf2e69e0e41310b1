// Writes the template project of the .lsc export to the path given; the build runs it.

#include <cstdio>
#include <string_view>

#include "transfer/vorlagen/vorlagen_erzeugen.hpp"
#include "util/bytes.hpp"
#include "util/file_io.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Aufruf: gatterbau-lsc-vorlagen <Zieldatei>\n", stderr);
        return 2;
    }
    try {
        const auto bytes = gatterbau::lsc::vorlagenErzeugen();
        gatterbau::writeFileAtomically(argv[1], gatterbau::asText(bytes));
    } catch (const std::exception& e) {
        std::fputs(e.what(), stderr);
        std::fputs("\n", stderr);
        return 1;
    }
    return 0;
}
