#pragma once
// Wiring in progress: the pin under the pointer and the wire being drawn. The editor model holds
// them; the canvas hands the wire layer what it draws of them.

#include <QPointF>

#include "model/document.hpp"

namespace gatterbau {

// A pin under the pointer; `output` tells which side of its block it is on.
struct PinHit {
    PinRef pin;
    bool output = false;
};

// The wire being drawn, in diagram coordinates: from the anchor of `from` to the pointer.
struct PendingWire {
    PinRef from;
    bool fromOutput = false;
    QPointF start;
    QPointF end;
};

}  // namespace gatterbau
