#pragma once
// Overlays of the canvas: the status capsule at its top while a simulation is shown, and the
// hint in its centre while the plan has no blocks. Neither takes a click.

#include <QElapsedTimer>
#include <QImage>

#include <QRect>
#include <QString>
#include <QWidget>

#include "editor/editor_model.hpp"

class QPainter;
class QTimer;

namespace gatterbau {

// A child of the canvas that takes no click and no focus and is placed again whenever the canvas
// is resized.
class CanvasOverlay : public QWidget {
    Q_OBJECT

protected:
    explicit CanvasOverlay(QWidget* canvas);
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void place() = 0;
};

// "Simulation läuft" / "Simulation pausiert" / "Netz aus" with the dot, and the hint
// "Eingänge anklicken zum Schalten"; centred 10 points below the top of `canvas`, whose child it
// is, and shown exactly while the editor model simulates. The widget holds the capsule with its
// soft shadow around it; the shadow is drawn once into a picture, so that the breathing dot
// repaints only itself.
class SimBanner final : public CanvasOverlay {
    Q_OBJECT

public:
    SimBanner(EditorModel& editor, QWidget* canvas);

    // The status text as shown now.
    QString statusText() const;
    // The capsule, in the canvas's coordinates.
    QRect capsule() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place() override;
    // Follows the simulation: shown while simulating, text and dot after each change.
    void updateShown();
    void updateStatus();
    // The dot's opacity now: breathing while running, else steady.
    double dotOpacity() const;
    // Repaints the dot unless that was asked for within `afterMilliseconds`.
    void breathe(int afterMilliseconds);
    // The dot, in the widget's coordinates.
    QRectF dot() const;
    // The capsule at the painter's origin, with or without its texts.
    void paintCapsule(QPainter& painter, bool texts) const;
    // The capsule's shadow alone, drawn again when its size, texts or palette changed.
    const QImage& shadow();

    EditorModel& editor_;
    QString status_;
    bool shownRunning_ = false;
    QSize capsuleSize_;
    QImage shadow_;  // null: to be drawn
    QTimer* pulse_ = nullptr;  // repaints the breathing dot when frames stall; runs only while running
    QElapsedTimer pulseClock_;
    QElapsedTimer dotPainted_;  // since the dot was last asked to repaint
};

// "Leerer Schaltplan" with its two hint lines, centred over `canvas` (its parent); the window
// shows it while the plan has no blocks.
class EmptyPlaceholder final : public CanvasOverlay {
    Q_OBJECT

public:
    explicit EmptyPlaceholder(QWidget* canvas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place() override;
};

}  // namespace gatterbau
