#pragma once
// The emulated LOGO! text display at the simulation panel's right end, with its key row.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"
#include "sim/calendar.hpp"
#include "sim/simulator.hpp"

namespace gatterbau {

// What the screen shows: its lines top to bottom, the backlight and the number on the badge
// (0 for none).
struct DisplayContent {
    QStringList lines;
    QColor backlight;
    int badge = 0;
    bool operator==(const DisplayContent&) const = default;
};

// The 168 × 108 screen with its shadow; repaints only when its content changed.
class DisplayScreen final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 168;
    static constexpr int height = 108;

    explicit DisplayScreen(QWidget* parent);
    const DisplayContent& content() const { return content_; }
    void setContent(DisplayContent content);
    // Where the screen itself lies inside the widget, which leaves room for the shadow.
    static QRectF screenRect();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayContent content_;
    QFont textFont_;
    QFont badgeFont_;
};

// A cursor key: 1 at its address while held, 0 once released.
class HoldKey final : public QWidget {
    Q_OBJECT

public:
    HoldKey(EditorModel& editor, const QString& symbol, std::string address, QWidget* parent);
    const std::string& address() const { return address_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void hold();

    EditorModel& editor_;
    QString symbol_;
    std::string address_;
};

class DisplayView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t maxLines = 6;
    static constexpr std::size_t lineLength = 16;

    // Follows the editor model's redraw counter by itself.
    explicit DisplayView(EditorModel& editor, QWidget* parent = nullptr);

    // The plan as the window holds it now; the tiles are built anew only when what they show
    // of it changed.
    void setDiagram(const Diagram& diagram);

    // The lines a message shows: at most 6 of at most 16 characters, moved by its ticker at
    // the simulator's `time`.
    static std::vector<std::string> lines(std::string_view text, const Block& block, double time);
    // The backlight: red for M29, amber for M28, white for M25, else (and without simulator)
    // LCD green.
    static QColor backlight(const Simulator* simulator);
    // Weekday in German, time and date in `locale`'s order.
    static std::array<QString, 3> clockTexts(const CalendarFields& fields, const QLocale& locale);

    const DisplayScreen& screen() const { return *screen_; }
    // Reads the simulator into the screen.
    void refresh();

private:
    void acknowledgeShown();

    EditorModel& editor_;
    Diagram diagram_;
    DisplayScreen* screen_ = nullptr;
    // The clock texts of the last second shown, so a frame needs no calendar split.
    std::optional<std::int64_t> clockSecond_;
    QStringList clockLines_;
};

}  // namespace gatterbau
