#include "shell/window_toolbar.hpp"

#include "shell/content_view.hpp"

namespace gatterbau {

WindowToolbar::WindowToolbar(ContentView& window) : QToolBar(&window), window_(window) {}
void WindowToolbar::updateSimulation() {}
void WindowToolbar::updateZoom() {}

}  // namespace gatterbau
