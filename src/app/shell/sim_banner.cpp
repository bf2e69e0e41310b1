#include "shell/sim_banner.hpp"

namespace gatterbau {

SimBanner::SimBanner(EditorModel& editor, QWidget* canvas) : QWidget(canvas), editor_(editor) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}
QString SimBanner::statusText() const { return {}; }
bool SimBanner::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void SimBanner::paintEvent(QPaintEvent*) {}
void SimBanner::place() {}

EmptyPlaceholder::EmptyPlaceholder(QWidget* canvas) : QWidget(canvas) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
bool EmptyPlaceholder::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void EmptyPlaceholder::paintEvent(QPaintEvent*) {}
void EmptyPlaceholder::place() {}

}  // namespace gatterbau
