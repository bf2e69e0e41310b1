#pragma once
// The "Live" section of the block inspector while a simulation runs.

#include <QGroupBox>

#include <vector>

#include "model/document.hpp"
#include "sim/simulator.hpp"

class QFormLayout;
class QLabel;

namespace gatterbau {

class TrendChart;
class WrappedLiveText;

class LiveSection final : public QGroupBox {
    Q_OBJECT

public:
    LiveSection(const Block& block, const Simulator& sim, QWidget* parent = nullptr);

    // Reads every value afresh and shows it in place; makes no widgets, so a simulation tick
    // costs no new objects. Only a block of another kind makes the rows anew.
    void refresh(const Block& block, const Simulator& sim);

    // What the section shows, for tests: the value of each input and output row, the live text
    // (empty while its row is hidden) and the chart (null for kinds without one).
    QString inputText(std::size_t pin) const;
    QString outputText(std::size_t pin) const;
    QString liveText() const;
    bool hasLiveRow() const;
    const TrendChart* chart() const { return chart_; }
    bool chartShown() const;

private:
    void build(BlockKind kind);

    QFormLayout* form_ = nullptr;
    BlockKind kind_ = BlockKind::input;
    std::vector<QLabel*> inputs_;
    std::vector<QLabel*> outputs_;
    WrappedLiveText* live_ = nullptr;
    TrendChart* chart_ = nullptr;
};

}  // namespace gatterbau
