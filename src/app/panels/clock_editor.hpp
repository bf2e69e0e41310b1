#pragma once
// "LOGO!-Uhr stellen": the popup of the transport bar's clock button.

#include <QDateTime>
#include <QWidget>

#include "editor/editor_model.hpp"
#include "sim/calendar.hpp"

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

namespace gatterbau {

class ClockEditor final : public QWidget {
    Q_OBJECT

public:
    explicit ClockEditor(EditorModel& editor, QWidget* parent = nullptr);

    // The date being edited, in the machine's zone, as the simulator's default calendar is.
    const QDateTime& date() const { return date_; }
    void setDate(const QDateTime& date);
    // Starts again from the simulated clock, or from now without a simulator.
    void load();
    // Sets the simulated clock to the edited date.
    void apply();

    static QDateTime toDateTime(Date date);
    static Date toDate(const QDateTime& dateTime);

    QCalendarWidget* calendar() const { return calendar_; }
    QTimeEdit* timeEdit() const { return time_; }
    QPushButton* nowButton() const { return now_; }
    QPushButton* applyButton() const { return apply_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(const QDateTime& date);

    EditorModel& editor_;
    QDateTime date_;
    QCalendarWidget* calendar_;
    QTimeEdit* time_;
    QPushButton* now_;
    QPushButton* apply_;
};

}  // namespace gatterbau
