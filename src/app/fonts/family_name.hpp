#pragma once
// Renaming a font's family in its file: Qt and fontconfig take the family from the 'name' table,
// so a face registered under a name no system font has cannot be shadowed by one.

#include <QByteArray>
#include <QString>

namespace gatterbau::fonts {

// `font` (a TrueType or OpenType file) with every family and full name that starts with `from`
// starting with `to` instead; the PostScript name and all other tables stay as they are. Empty
// when `font` is no such file or names no family starting with `from`. Both names are ASCII.
QByteArray renameFamily(const QByteArray& font, const QString& from, const QString& to);

}  // namespace gatterbau::fonts
