#pragma once
// The sheet that computes the truth table of a window's plan in the background and shows it by
// instant and row filter, or the reason there is none; the table can be saved as CSV.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <QDialog>

#include "model/document.hpp"
#include "sim/wahrheitstabelle.hpp"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace gatterbau {

class Dialogs;
class LeerAnsicht;
class MomentLeiste;
class ProgressLine;
class TabellenAnsicht;
class TruthTableJob;

class WahrheitstabelleSheet final : public QDialog {
    Q_OBJECT

public:
    // Which rows the table shows.
    enum class Filter : std::uint8_t { alle, an, geaendert };
    static constexpr std::array<Filter, 3> filterFaelle{Filter::alle, Filter::an, Filter::geaendert};
    // "Alle", "Ausgang an", "Geändert".
    static std::string_view rawValue(Filter filter);
    static std::optional<Filter> filterAus(std::string_view raw);

    // Starts computing the table of `diagram` when first shown. Closing does not wait for the
    // computation; its late progress and result are dropped.
    WahrheitstabelleSheet(Diagram diagram, std::string name, Dialogs& dialogs, QWidget* parent = nullptr);
    ~WahrheitstabelleSheet() override;

    // The window's plan or name changed while the sheet is open: width, subtitle and the
    // suggested file name follow; the table is not computed again.
    void setDiagram(Diagram diagram);
    void setName(std::string name);

    // The sheet's width for a plan: 64 points per distinct digital terminal address plus 109,
    // held in 760...1400.
    static int breite(const Diagram& diagram);

    // Worker threads of the computation (0: one per core); takes effect when first shown.
    void setWorkerThreads(unsigned threads) { threads_ = threads; }

    // The share of combinations done, as last reported.
    double fortschritt() const { return fortschritt_; }
    // The table once computed, else none.
    const Wahrheitstabelle* tabelle() const { return tabelle_.get(); }
    // Why there is no table, once known.
    const std::optional<Wahrheitstabelle::Fehler>& fehler() const { return fehler_; }

    std::int64_t moment() const { return moment_; }
    // Held within the table's instants.
    void setMoment(std::int64_t moment);
    Filter filter() const { return filter_; }
    void setFilter(Filter filter);

    // "sofort" for the first instant, else "nach 1,50 s".
    static QString momentText(const Wahrheitstabelle& tabelle, std::size_t index);
    // The sheet's subtitle for the state it is in.
    QString untertitel() const;
    // Saves the whole table as CSV through the dialogs.
    void sichern();

signals:
    // The table or the reason for none has arrived.
    void berechnet();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void starten();
    void setFortschritt(double anteil);
    void setErgebnis(std::variant<Wahrheitstabelle, Wahrheitstabelle::Fehler> ergebnis);
    void zeigeZustand();
    void zeigeMoment();

    Diagram diagram_;
    std::string name_;
    Dialogs& dialogs_;
    unsigned threads_ = 0;
    std::unique_ptr<TruthTableJob> job_;
    double fortschritt_ = 0;
    std::shared_ptr<const Wahrheitstabelle> tabelle_;
    std::optional<Wahrheitstabelle::Fehler> fehler_;
    std::int64_t moment_ = 0;
    Filter filter_ = Filter::alle;

    QLabel* untertitel_ = nullptr;
    QStackedWidget* inhalt_ = nullptr;
    ProgressLine* balken_ = nullptr;
    LeerAnsicht* fehlerAnsicht_ = nullptr;
    QToolButton* zurueck_ = nullptr;
    QToolButton* weiter_ = nullptr;
    MomentLeiste* momente_ = nullptr;
    QLabel* immerHinweis_ = nullptr;
    TabellenAnsicht* ansicht_ = nullptr;
    QWidget* filterGruppe_ = nullptr;
    std::array<QToolButton*, 3> filterKnoepfe_{};
    QPushButton* sichern_ = nullptr;
    QPushButton* fertig_ = nullptr;
};

}  // namespace gatterbau
