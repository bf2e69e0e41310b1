#include "panels/online_panel.hpp"

namespace gatterbau {

OnlinePanel::OnlinePanel(OnlineModel&, QWidget* parent) : QWidget(parent) {}

void OnlinePanel::setDiagram(const Diagram&) {}

}  // namespace gatterbau
