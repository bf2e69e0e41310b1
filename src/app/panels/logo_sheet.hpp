#pragma once
// "Auf LOGO! übertragen": the three ways onto a real LOGO! 8, with the keypad entry guide as a
// checklist that can be saved as text.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "model/document.hpp"
#include "transfer/logo_eingabe.hpp"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace gatterbau {

class Dialogs;
class SchrittZeile;

class LogoSheet final : public QDialog {
    Q_OBJECT

public:
    // The ways onto the device, in the picker's order.
    enum class Weg : std::uint8_t { display, karte, lan };
    static constexpr std::array<Weg, 3> wegFaelle{Weg::display, Weg::karte, Weg::lan};
    // "Am Display", "SD-Karte", "LAN / WLAN".
    static std::string_view rawValue(Weg weg);
    static std::optional<Weg> wegAus(std::string_view raw);

    LogoSheet(Diagram diagram, std::string name, Dialogs& dialogs, QWidget* parent = nullptr);

    // The window's plan or name changed while the sheet is open.
    void setDiagram(Diagram diagram);
    void setName(std::string name);

    Weg weg() const { return weg_; }
    void setWeg(Weg weg);
    // The global indexes of the ticked steps; they stay when the plan changes.
    const std::set<std::int64_t>& erledigt() const { return erledigt_; }
    // The number of steps of the guide, across all its sections.
    std::int64_t total() const;
    // "<n> von <total> Schritten erledigt".
    QString fortschritt() const;
    // The proposed file name of the saved guide.
    QString dateiName() const;
    // Asks where to save the guide as Markdown text and writes it there.
    void sichern();

private:
    void umschalten(std::int64_t index);
    void baueSchritte();
    void zeigeHaken();
    void zeigeKopf();
    void zeigeWeg();

    Diagram diagram_;
    std::string name_;
    Dialogs& dialogs_;
    LogoEingabe::Anleitung anleitung_;
    Weg weg_ = Weg::display;
    std::set<std::int64_t> erledigt_;

    QLabel* untertitel_ = nullptr;
    std::array<QToolButton*, 3> wegKnoepfe_{};
    std::array<QWidget*, 3> seiten_{};
    QVBoxLayout* schritteSpalte_ = nullptr;
    std::vector<SchrittZeile*> zeilen_;
    QLabel* fortschritt_ = nullptr;
    QPushButton* sichern_ = nullptr;
};

}  // namespace gatterbau
