#include "fonts/bundled_fonts.hpp"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

#include "fonts/family_name.hpp"

namespace gatterbau::fonts {

namespace {

// Set once at start, before anything is drawn, when a system font took a bundled face's place.
std::atomic<bool> privateNames{false};

QString family(const QString& name) { return privateNames ? privateFamily(name) : name; }

}  // namespace

QString privateFamily(const QString& family) { return QStringLiteral("Gatterbau ") + family; }

QString sansFamily() { return family(QStringLiteral("DejaVu Sans")); }
QString monoFamily() { return family(QStringLiteral("DejaVu Sans Mono")); }

std::span<const Face> bundledFaces() {
    static const std::array<Face, 4> faces = {{
        {QStringLiteral(":/fonts/DejaVuSans.ttf"), QStringLiteral("DejaVu Sans"), QFont::Normal},
        {QStringLiteral(":/fonts/DejaVuSans-Bold.ttf"), QStringLiteral("DejaVu Sans"), QFont::Bold},
        {QStringLiteral(":/fonts/DejaVuSansMono.ttf"), QStringLiteral("DejaVu Sans Mono"), QFont::Normal},
        {QStringLiteral(":/fonts/DejaVuSansMono-Bold.ttf"), QStringLiteral("DejaVu Sans Mono"), QFont::Bold},
    }};
    return faces;
}

namespace {

std::string failure(const Face& face) {
    return "Die mitgelieferte Schrift " + QFileInfo(face.resource).fileName().toStdString() +
           " kann nicht geladen werden; ohne sie zeichnet Gatterbau keine Texte";
}

QByteArray contents(const QString& resource) {
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 'head' table holds a file's checksum and dates: an equal one, the same file.
QByteArray headOf(const QFont& font) { return QRawFont::fromFont(font).fontTable("head"); }
QByteArray headOf(const QByteArray& file) { return QRawFont(file, 12).fontTable("head"); }

QFont request(const QString& family, QFont::Weight weight) {
    QFont font(family);
    font.setWeight(weight);
    return font;
}

// Whether a request for a face's family gets that face's very file at its weight, and one of the
// family's files at any other weight the program may ask for (none lighter than regular):
// fontconfig may prefer a system font of the same name, or add weights of its own to the family.
bool drawnAsBundled(std::span<const Face> faces, const std::vector<QByteArray>& files, bool renamed) {
    static constexpr std::array<QFont::Weight, 6> weights = {
        QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Black,
    };
    std::vector<QByteArray> heads;
    for (const QByteArray& file : files) heads.push_back(headOf(file));
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const QFont own = request(renamed ? privateFamily(faces[i].family) : faces[i].family, faces[i].weight);
        const QFontInfo info(own);
        if (info.family() != own.family() || info.weight() != faces[i].weight) return false;
        if (heads[i].isEmpty() || headOf(own) != heads[i]) return false;
        for (const QFont::Weight weight : weights) {
            const QByteArray drawn = headOf(request(own.family(), weight));
            bool bundled = false;
            for (std::size_t j = 0; j < faces.size(); ++j)
                bundled = bundled || (faces[j].family == faces[i].family && heads[j] == drawn);
            if (!bundled) return false;
        }
    }
    return true;
}

}  // namespace

std::string addFaces(std::span<const Face> faces) {
    std::vector<QByteArray> files;
    for (const Face& face : faces) {
        files.push_back(contents(face.resource));
        const int id = QFontDatabase::addApplicationFont(face.resource);
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(face.family)) return failure(face);
    }
    if (drawnAsBundled(faces, files, false)) return {};

    // A system font of the same name takes a face's place: the faces go in again under names no
    // system font has. Their embedded copies in a PDF then carry those names.
    std::vector<QByteArray> renamed;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const QString own = privateFamily(faces[i].family);
        renamed.push_back(renameFamily(files[i], faces[i].family, own));
        const int id = renamed.back().isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(renamed.back());
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(own)) return failure(faces[i]);
    }
    if (!drawnAsBundled(faces, renamed, true)) return failure(faces.front());
    privateNames = true;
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
