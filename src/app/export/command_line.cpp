#include "export/command_line.hpp"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "examples/examples.hpp"
#include "export/csv.hpp"
#include "export/pdf.hpp"
#include "export/picture.hpp"
#include "fonts/bundled_fonts.hpp"
#include "model/document_json.hpp"
#include "transfer/logo_eingabe.hpp"
#include "transfer/lsc_export.hpp"
#include "util/file_io.hpp"
#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace {

using gatterbau::Diagram;

constexpr std::string_view kExamplePrefix = "beispiel:";

// The caller reads only the exit status; the one line we print ourselves is the only thing
// that may reach standard error.
void printLine(const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// "beispiel:<n>" with n from 1 to the number of examples; anything else is a file path.
std::optional<Diagram> example(std::string_view input) {
    if (!input.starts_with(kExamplePrefix)) return std::nullopt;
    const auto number = gatterbau::parseInt64(input.substr(kExamplePrefix.size()));
    const auto& all = Examples::all();
    if (!number || *number < 1 || static_cast<std::uint64_t>(*number) > all.size()) return std::nullopt;
    return all[static_cast<std::size_t>(*number - 1)].build();
}

std::optional<Diagram> readInput(const std::string& input) {
    if (auto diagram = example(input)) return diagram;
    try {
        // Pipes are read too ("/dev/stdin"), but no further than a plan can be long.
        return gatterbau::decodeDiagram(gatterbau::readFile(input, gatterbau::kMaxPlanBytes, gatterbau::FileKinds::pipesToo));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string toString(const QByteArray& bytes) { return bytes.toStdString(); }

// Empty when the producer made nothing; the caller ends without a message then.
std::string produce(const Diagram& diagram, const std::string& extension, const std::string& name) {
    if (extension == "pdf") return toString(Exporter::pdf(diagram, name));
    if (extension == "csv") return toString(Exporter::csv(diagram));
    if (extension == "gatterbau") return gatterbau::encodeDiagram(diagram);
    if (extension == "lsc") {
        const auto result = gatterbau::lsc::exportieren(diagram);
        return {result.data.begin(), result.data.end()};
    }
    if (extension == "txt" || extension == "md") {
        const auto guide = gatterbau::LogoEingabe::erstellen(diagram);
        return gatterbau::LogoEingabe::markdown(guide, diagram.title.empty() ? name : diagram.title);
    }
    const auto picture = Exporter::png(diagram, 3);
    return picture ? toString(*picture) : std::string{};
}

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

int exportFile(char* argv[], const std::string& input, const std::string& output) {
    // Reading needs no display: a document that does not decode fails before Qt starts.
    const auto diagram = readInput(input);
    if (!diagram) {
        printLine("Kann " + input + " nicht lesen");
        return 1;
    }

    // No display, and none of Qt's or fontconfig's chatter ("XDG_RUNTIME_DIR not set").
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("FC_DEBUG");
    qInstallMessageHandler(silence);
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    // Without its fonts the export would come out without any text, and still succeed.
    if (!gatterbau::fonts::registerBundledFonts()) return 1;

    const std::filesystem::path path(output);
    const std::string extension = gatterbau::lowercased(path.extension().string().substr(path.has_extension() ? 1 : 0));
    const std::string name = path.stem().string();

    std::string bytes;
    try {
        bytes = produce(*diagram, extension, name);
    } catch (const std::exception&) {
        return 1;
    }
    if (bytes.empty()) return 1;

    try {
        // Pipes and devices are written into; a plan only as large as a reader takes it.
        const std::size_t limit = extension == "gatterbau" ? gatterbau::kMaxPlanBytes : std::numeric_limits<std::size_t>::max();
        gatterbau::writeFileAtomically(path, bytes, {.limit = limit, .whenReplaceRefused = gatterbau::WhenReplaceRefused::writeInPlace});
    } catch (const gatterbau::FileError& error) {
        printLine(error.description);
        return 1;
    }
    return 0;
}

}  // namespace

std::optional<int> runExportMode(int argc, char* argv[]) {
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--export") continue;
        // Only the first "--export" counts; without both paths the program starts as usual.
        if (i + 2 >= argc) return std::nullopt;
        return exportFile(argv, argv[i + 1], argv[i + 2]);
    }
    return std::nullopt;
}
