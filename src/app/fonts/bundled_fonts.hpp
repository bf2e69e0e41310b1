#pragma once
// The DejaVu faces compiled into the program: the painters draw with them, and the core's width
// table was taken from the same files, so a measured text is as wide as a drawn one.

#include <QFont>
#include <QString>

#include <span>
#include <string>

namespace gatterbau::fonts {

QString sansFamily();  // "DejaVu Sans"
QString monoFamily();  // "DejaVu Sans Mono"

// A font file in the resources and the face it must hold.
struct Face {
    QString resource;
    QString family;
    QFont::Weight weight;
};

// The four bundled faces, and their licence text in the resources.
std::span<const Face> bundledFaces();
inline constexpr char kLicenceResource[] = ":/fonts/copyright";

// Adds `faces` to Qt's font database and checks that a request for each family and weight now
// finds it. Call after the application object exists and before anything is drawn. Empty when
// all are in; otherwise a German message naming the first face that failed.
std::string addFaces(std::span<const Face> faces);

// Adds the bundled faces; when that fails, writes the message as one line to standard error and
// returns false, and the caller ends rather than draw without text.
bool registerBundledFonts();

}  // namespace gatterbau::fonts
