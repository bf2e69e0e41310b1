#pragma once
// The table of the truth-table sheet: input values, a separator, and the outputs at the chosen
// instant, rows filtered and changed cells marked, the header pinned while the rows scroll.

#include <QAbstractScrollArea>

#include "sim/wahrheitstabelle.hpp"

namespace gatterbau {

class TabellenAnsicht final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TabellenAnsicht(QWidget* parent = nullptr);
};

}  // namespace gatterbau
