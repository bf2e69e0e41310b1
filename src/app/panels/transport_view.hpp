#pragma once
// The transport bar at the simulation panel's left end: run and pause, single cycle, restart,
// power, speed, simulated time and cycles, the device clock and running on by a fixed amount.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include <QString>
#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"
#include "sim/calendar.hpp"

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace gatterbau {

class ClockEditor;

class TransportView final : public QWidget {
    Q_OBJECT

public:
    // The speed menu's factors, in menu order.
    static constexpr std::array<double, 8> speeds = {0.1, 0.5, 1, 2, 5, 10, 60, 600};
    // The run-on units by tag: "s", "min", "h" and "Zyklen".
    enum Unit : int { seconds = 0, minutes = 1, hours = 2, cycles = 3 };

    // What "Ausführen" does: a span of simulated seconds, or a number of whole cycles.
    using RunOn = std::variant<double, std::int64_t>;

    // `diagram` gives the plan a restart simulates, read at the moment of the click. The bar
    // follows the editor model's redraw counter by itself.
    TransportView(EditorModel& editor, std::function<const Diagram&()> diagram, QWidget* parent = nullptr);

    // "01:02:05,50" for 3725.5 s: hours not wrapped, hundredths cut off; "--:--:--,--" for a
    // time that is negative, not finite or beyond a whole number of seconds.
    static QString elapsed(double seconds);
    // "Mo., 15.12., 14:05:09" with the fields `calendar` gives for `date`.
    static QString clockText(Date date, const Calendar& calendar);
    // "0.5×", "1×", "600×": one decimal with a point below 1, else the whole part.
    static QString speedLabel(double factor);
    // What running on by `amount` of `unit` does; nothing for an amount that is negative, not
    // finite, or whose span or cycle count no number holds.
    static std::optional<RunOn> runOn(double amount, int unit);

    double runAmount() const { return runAmount_; }
    int runUnit() const { return runUnit_; }
    bool showClock() const;

    QToolButton* runPauseButton() const { return runPause_; }
    QToolButton* stepButton() const { return step_; }
    QToolButton* restartButton() const { return restart_; }
    QToolButton* powerButton() const { return power_; }
    QToolButton* speedButton() const { return speed_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QLabel* cyclesLabel() const { return cycles_; }
    QToolButton* clockButton() const { return clock_; }
    ClockEditor* clockEditor() const { return clockEditor_; }
    QLineEdit* amountField() const { return amount_; }
    QComboBox* unitPicker() const { return unit_; }
    QPushButton* runButton() const { return run_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QHBoxLayout* buildButtonRow();
    QToolButton* buildClock();
    QWidget* buildRunRow();
    void refresh();
    void refreshRunning();
    void refreshPower(bool off);
    // Icons and greys in the colours of the current palette.
    void paintIcons();
    void openClock();
    void commitAmount();
    void runOnNow();

    EditorModel& editor_;
    std::function<const Diagram&()> diagram_;
    double runAmount_ = 10;
    int runUnit_ = seconds;

    QToolButton* runPause_ = nullptr;
    QToolButton* step_ = nullptr;
    QToolButton* restart_ = nullptr;
    QToolButton* power_ = nullptr;
    QToolButton* speed_ = nullptr;
    QLabel* timeCaption_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* cycles_ = nullptr;
    QToolButton* clock_ = nullptr;
    QFrame* clockPopup_ = nullptr;
    ClockEditor* clockEditor_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QComboBox* unit_ = nullptr;
    QPushButton* run_ = nullptr;

    // What the bar shows now, so a frame sets only what changed.
    std::optional<bool> shownRunning_;
    std::optional<bool> shownPowerOff_;
    std::optional<std::int64_t> shownCycles_;
    std::optional<std::int64_t> shownClockSecond_;
    const Simulator* shownClockOf_ = nullptr;
};

}  // namespace gatterbau
