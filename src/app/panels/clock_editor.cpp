/*
 * Lets the user pick a date and a time and writes them to the simulated clock. date_ holds the
 * moment being edited: the calendar changes its day, the time field its hour and minute, and
 * display() carries it back into both with their signals blocked. Showing the widget rereads the
 * simulated clock through load(), and the apply button or Return hands date_ to the editor model.
 * Seconds and milliseconds travel along in date_ although no field shows them.
 */
#include "panels/clock_editor.hpp"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "panels/panel_style.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

constexpr int kWidth = 280;
constexpr int kSpacing = 10;

}  // namespace

ClockEditor::ClockEditor(EditorModel& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), date_(QDateTime::currentDateTime()),
      calendar_(new QCalendarWidget(this)), time_(new QTimeEdit(this)),
      now_(new QPushButton(QStringLiteral("Jetzt"), this)),
      apply_(new QPushButton(QString::fromUtf8("Übernehmen"), this)) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    QLabel* title = widget_style::plainLabel(QStringLiteral("LOGO!-Uhr stellen"), this);
    title->setFont(panel_style::font(title, panel_style::headlineSize, QFont::DemiBold));
    column->addWidget(title);

    // The device's menus are German, whatever the desktop's language: Monday first, German months.
    const QLocale german(QLocale::German, QLocale::Germany);
    column->addWidget(widget_style::plainLabel(QStringLiteral("Datum"), this));
    calendar_->setLocale(german);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(calendar_);

    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    timeRow->addWidget(widget_style::plainLabel(QStringLiteral("Uhrzeit"), this));
    time_->setLocale(german);
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    timeRow->addWidget(time_);
    timeRow->addStretch(1);
    column->addLayout(timeRow);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(now_);
    buttons->addStretch(1);
    apply_->setDefault(true);
    buttons->addWidget(apply_);
    column->addLayout(buttons);

    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { date_.setDate(calendar_->selectedDate()); });
    connect(time_, &QTimeEdit::timeChanged, this, [this](QTime time) {
        // The field shows hours and minutes; the seconds stay those of the edited date.
        const QTime kept = date_.time();
        // With date_ at 14:05:37, a step of the field to 14:06 gives 14:06:37.
        date_.setTime(QTime(time.hour(), time.minute(), kept.second(), kept.msec()));
    });
    connect(now_, &QPushButton::clicked, this, [this] { setDate(QDateTime::currentDateTime()); });
    connect(apply_, &QPushButton::clicked, this, &ClockEditor::apply);
    // A default button only acts inside a dialog; the popup is none, so Return is caught here.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Catches Return while the focus is in this widget or one of its children, so the key
        // keeps its meaning elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ClockEditor::apply);
    }
    display(date_);
}

void ClockEditor::setDate(const QDateTime& date) {
    // An invalid date is ignored: date_ and the fields stay as they were.
    if (!date.isValid()) return;
    date_ = date;
    display(date_);
}

void ClockEditor::load() {
    const Simulator* sim = editor_.simCore();
    setDate(sim ? toDateTime(sim->clock()) : QDateTime::currentDateTime());
}

void ClockEditor::apply() { editor_.setClock(toDate(date_)); }

void ClockEditor::showEvent(QShowEvent* event) {
    // An edit that was never applied is dropped here when the popup opens again.
    load();
    QWidget::showEvent(event);
}

void ClockEditor::display(const QDateTime& date) {
    // Callers pass date_ itself, so `date` refers to the very member the change handlers write.
    // Blocking both senders keeps filling the fields from altering it halfway.
    const QSignalBlocker blockCalendar(calendar_);
    const QSignalBlocker blockTime(time_);
    calendar_->setSelectedDate(date.date());
    // Also brings the month back when the user had paged away without picking another day.
    calendar_->setCurrentPage(date.date().year(), date.date().month());
    time_->setTime(date.time());
}

QDateTime ClockEditor::toDateTime(Date date) {
    // floor rounds towards the past on both sides of the epoch: 0.4 ms before it becomes -1, not
    // 0.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return local.isValid() ? local : QDateTime::currentDateTime();
}

Date ClockEditor::toDate(const QDateTime& dateTime) {
    return Date(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch()));
}

}  // namespace gatterbau
