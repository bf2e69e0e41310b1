#include "fonts/bundled_fonts.hpp"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>

#include <array>
#include <cstdio>

namespace gatterbau::fonts {

QString sansFamily() { return QStringLiteral("DejaVu Sans"); }
QString monoFamily() { return QStringLiteral("DejaVu Sans Mono"); }

std::span<const Face> bundledFaces() {
    static const std::array<Face, 4> faces = {{
        {QStringLiteral(":/fonts/DejaVuSans.ttf"), sansFamily(), QFont::Normal},
        {QStringLiteral(":/fonts/DejaVuSans-Bold.ttf"), sansFamily(), QFont::Bold},
        {QStringLiteral(":/fonts/DejaVuSansMono.ttf"), monoFamily(), QFont::Normal},
        {QStringLiteral(":/fonts/DejaVuSansMono-Bold.ttf"), monoFamily(), QFont::Bold},
    }};
    return faces;
}

namespace {

std::string failure(const Face& face) {
    return "Die mitgelieferte Schrift " + QFileInfo(face.resource).fileName().toStdString() +
           " kann nicht geladen werden; ohne sie zeichnet Gatterbau keine Texte";
}

// A file that loads may still hold another face than the one the painters ask for.
bool resolves(const Face& face) {
    QFont request(face.family);
    request.setWeight(face.weight);
    const QFontInfo info(request);
    return info.family() == face.family && info.weight() == face.weight;
}

}  // namespace

std::string addFaces(std::span<const Face> faces) {
    for (const Face& face : faces) {
        const int id = QFontDatabase::addApplicationFont(face.resource);
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(face.family)) return failure(face);
    }
    for (const Face& face : faces) {
        if (!resolves(face)) return failure(face);
    }
    return {};
}

bool registerBundledFonts() {
    const std::string failed = addFaces(bundledFaces());
    if (failed.empty()) return true;
    const std::string line = failed + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return false;
}

}  // namespace gatterbau::fonts
