#include "shell/application.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "fonts/bundled_fonts.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "shell/instance_link.hpp"
#include "theme/theme.hpp"
#include "widgets/dialogs.hpp"

// The icon is compiled into a static library: its resource must be registered by name.
static void registerIcon() { Q_INIT_RESOURCE(gatterbau); }

namespace {

// Qt's own dialogs and key names in German when the user's language is.
void loadQtTranslation(QApplication& app, QTranslator& translator) {
    if (QLocale().language() != QLocale::German) return;
    if (translator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

}  // namespace

QStringList documentArguments(const QStringList& arguments) {
    QStringList files;
    bool exportSeen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!exportSeen && arguments[i] == QLatin1String("--export")) {
            // Its input (an incomplete request keeps no output) is no document to open.
            exportSeen = true;
            ++i;
            continue;
        }
        // What starts with "-" is no file of ours.
        if (!arguments[i].startsWith(QLatin1Char('-'))) files.push_back(QFileInfo(arguments[i]).absoluteFilePath());
    }
    return files;
}

int runEditor(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Standard error, not a dialog: without the fonts a dialog may show no text either.
    if (!gatterbau::fonts::registerBundledFonts()) return 1;
    QApplication::setOrganizationName(QStringLiteral("Gatterbau"));
    QApplication::setApplicationName(QStringLiteral("Gatterbau"));
    QApplication::setDesktopFileName(QStringLiteral("gatterbau"));
    // Icons the desktop's own theme lacks (or all of them, without a desktop) come from Breeze,
    // in its variant for the palette's appearance.
    gatterbau::Theme::useIconsForAppearance();
    registerIcon();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("gatterbau"), QIcon(QStringLiteral(":/gatterbau/gatterbau.svg"))));
    QTranslator translator;
    loadQtTranslation(app, translator);

    const QStringList files = documentArguments(QApplication::arguments());
    if (!files.isEmpty() && gatterbau::InstanceLink::handOff(files)) return 0;

    gatterbau::QtDialogs dialogs;
    gatterbau::DocumentController controller(dialogs);
    gatterbau::InstanceLink link;
    QObject::connect(&link, &gatterbau::InstanceLink::filesReceived, &controller, [&controller](const QStringList& handed) {
        for (const QString& file : handed) controller.open(gatterbau::localPath(file));
    });
    link.listen();

    if (files.isEmpty()) controller.newDocument();
    for (const QString& file : files) controller.open(gatterbau::localPath(file));
    // Nothing could be opened: the reasons were shown, and no window is left to keep us.
    if (controller.windows().empty()) return 1;
    return QApplication::exec();
}
