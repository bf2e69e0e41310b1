// A document window whose application palette F12 switches between light and dark while it
// runs, as a desktop's platform theme does (a new palette, then a theme change), to look at
// under Xvfb. START_DARK starts dark; F11 selects the block SELECT_BLOCK names ("B001"); F10
// starts the simulation.
#include <QApplication>
#include <QKeyEvent>
#include <QPalette>

#include <cstdlib>

#include "fonts/bundled_fonts.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "support/colour_test.hpp"
#include "theme/theme.hpp"
#include "widgets/dialogs.hpp"

namespace {

class Keys final : public QObject {
public:
    Keys(gatterbau::DocumentController& controller, QPalette light, bool dark)
        : controller_(controller), light_(std::move(light)), dark_(dark) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F12) {
            dark_ = !dark_;
            QApplication::setPalette(dark_ ? gatterbau::testing::darkPalette() : light_);
            // What a platform theme sends after its new palette.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                QEvent changed(QEvent::ThemeChange);
                QCoreApplication::sendEvent(top, &changed);
            }
            return true;
        }
        gatterbau::ContentView* window = controller_.windows().empty() ? nullptr : controller_.windows().front();
        if (window == nullptr) return false;
        if (key == Qt::Key_F11) {
            const std::string wanted = std::getenv("SELECT_BLOCK") ? std::getenv("SELECT_BLOCK") : "B001";
            for (const gatterbau::Block& block : window->binding().get().blocks)
                if (block.label() == wanted) window->editor().setSelection({block.id});
            return true;
        }
        if (key == Qt::Key_F10) {
            window->editor().startSimulation(window->binding().get());
            return true;
        }
        return false;
    }

private:
    gatterbau::DocumentController& controller_;
    QPalette light_;
    bool dark_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (!gatterbau::fonts::registerBundledFonts()) return 1;
    const QPalette light = QApplication::palette();
    const bool startDark = std::getenv("START_DARK") != nullptr;
    if (startDark) QApplication::setPalette(gatterbau::testing::darkPalette());
    gatterbau::Theme::useIconsForAppearance();
    gatterbau::QtDialogs dialogs;
    gatterbau::DocumentController controller(dialogs);
    Keys keys(controller, light, startDark);
    app.installEventFilter(&keys);
    if (argc > 1) controller.open(argv[1]);
    else controller.newDocument();
    return QApplication::exec();
}
