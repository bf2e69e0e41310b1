#pragma once
// The strip under the canvas that watches and operates a real or simulated LOGO! 8 through the
// window's online model: the connection box, then lamps and numbers of the process image.

#include <QWidget>

#include "model/document.hpp"
#include "panels/online_model.hpp"

namespace gatterbau {

class OnlinePanel final : public QWidget {
    Q_OBJECT

public:
    OnlinePanel(OnlineModel& online, QWidget* parent = nullptr);

    // The window's plan now (labels and which operands show).
    void setDiagram(const Diagram& diagram);
};

}  // namespace gatterbau
