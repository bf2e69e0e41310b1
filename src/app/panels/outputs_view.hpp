#pragma once
// The "AUSGÄNGE \& MERKER" section of the simulation panel: lamps for outputs and flags,
// numbers with a bar for analog outputs and flags. It only shows.

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

class QHBoxLayout;

namespace gatterbau {

// The lamp of one output or flag in its 40 × 40 frame; repaints only when it goes on or off.
class OutputLamp final : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameSize = 40;

    OutputLamp(int glyphSize, QWidget* parent);
    int glyphSize() const { return glyphSize_; }
    bool on() const { return on_; }
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int glyphSize_;
    bool on_ = false;
};

// The number and the bar of one analog output or flag; repaints only when either changed.
class AnalogFigure final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barWidth = 90;
    static constexpr int barHeight = 5;
    static constexpr double fullScale = 1000;

    explicit AnalogFigure(QWidget* parent);
    // The value rounded to an integer, "?" when none holds it.
    static QString text(double value);
    // The bar's filled part: the value clamped to 0...1000 out of 1000, NaN as 0.
    static double fraction(double value);

    const QString& text() const { return text_; }
    double fraction() const { return fraction_; }
    void setValue(double value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double fraction_ = 0;
    int width_ = barWidth;
};

class OutputsView final : public QWidget {
    Q_OBJECT

public:
    // Follows the editor model's redraw counter by itself.
    explicit OutputsView(EditorModel& editor, QWidget* parent = nullptr);

    // The plan as the window holds it now; the tiles are built anew only when what they show
    // of it changed.
    void setDiagram(const Diagram& diagram);

    // Lamp size of an output or network output, and of a flag.
    static int lampSize(BlockKind kind);

    // Reads the simulator into the tiles.
    void refresh();

private:
    // What a tile shows of its block; the tiles are rebuilt when any of it changes.
    struct Shown {
        BlockKind kind = BlockKind::output;
        std::string address;
        std::string label;
        std::string caption;
        bool operator==(const Shown&) const = default;
    };

    void rebuild();

    EditorModel& editor_;
    std::vector<Shown> digital_;
    std::vector<Shown> analog_;
    std::vector<OutputLamp*> lamps_;      // parallel to digital_
    std::vector<AnalogFigure*> figures_;  // parallel to analog_
    QWidget* row_ = nullptr;
};

}  // namespace gatterbau
