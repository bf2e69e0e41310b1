#pragma once
// The DejaVu faces compiled into the program: the painters draw with them, and the core's width
// table was taken from the same files, so a measured text is as wide as a drawn one. When a
// system font of the same name would take their place (fontconfig may well prefer it), they are
// registered once more under family names no system font has, and the painters ask for those.

#include <QFont>
#include <QString>

#include <span>
#include <string>

namespace gatterbau::fonts {

// The family a face whose file names `family` is registered under when shadowed:
// "Gatterbau " + family.
QString privateFamily(const QString& family);

// The families the painters ask for: "DejaVu Sans" and "DejaVu Sans Mono", or their private
// names once registerBundledFonts found them shadowed.
QString sansFamily();
QString monoFamily();

// A font file in the resources, the family its name table gives and the weight it must have.
struct Face {
    QString resource;
    QString family;
    QFont::Weight weight;
};

// The four bundled faces, and their licence text in the resources.
std::span<const Face> bundledFaces();
inline constexpr char kLicenceResource[] = ":/fonts/copyright";

// Adds `faces` to Qt's font database and checks that a request for each family draws with their
// very files, at every weight; when not, adds them again under their private families and checks
// those. Call once, after the application object exists and before anything is drawn. Empty when
// all are in; otherwise a German message naming the first face that failed.
std::string addFaces(std::span<const Face> faces);

// Adds the bundled faces; when that fails, writes the message as one line to standard error and
// returns false, and the caller ends rather than draw without text.
bool registerBundledFonts();

}  // namespace gatterbau::fonts
