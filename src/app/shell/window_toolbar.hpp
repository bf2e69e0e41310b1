#pragma once
// The toolbar of a document window: simulation button, zoom group, export menu and inspector
// toggle. It acts on its own window, never on the focused one, and is enabled at all times.

#include <vector>

#include <QToolBar>

class QToolButton;

namespace gatterbau {

class ContentView;

class WindowToolbar final : public QToolBar {
    Q_OBJECT

public:
    explicit WindowToolbar(ContentView& window);

    QToolButton& simulationButton() { return *simulation_; }
    QToolButton& zoomPercentButton() { return *percent_; }
    QToolButton& onlineButton() { return *online_; }

private:
    void updateSimulation();
    void updateZoom();
    // The group at the trailing end, in its order; each part adds its buttons with addTrailing.
    void addTrailingGroup();
    void addTruthTableButton();
    void addOnlineButton();
    void updateOnline();
    void addZoomGroup();
    void addExportMenu();
    void addInspectorToggle();
    QToolButton* addTrailing(QToolButton* button);

    ContentView& window_;
    QToolButton* simulation_ = nullptr;
    QToolButton* percent_ = nullptr;
    QToolButton* online_ = nullptr;
    // The trailing buttons; as much room left of the simulation button keeps it centred.
    std::vector<QToolButton*> trailing_;
};

}  // namespace gatterbau
