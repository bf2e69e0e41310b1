#pragma once
// The marks of wiring in progress that the wire layer draws: the hovered pin and the wire being
// drawn. Plain values: the editor model holds them, the painters only read them.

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
