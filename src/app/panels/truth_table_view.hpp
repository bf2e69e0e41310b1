#pragma once
// The table of the truth-table sheet: input values, a separator, and the outputs at the chosen
// instant, rows filtered and changed cells marked, the header pinned while the rows scroll.

#include <cstdint>
#include <memory>
#include <vector>

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>

#include "panels/truth_table_sheet.hpp"
#include "sim/wahrheitstabelle.hpp"

class QLabel;

namespace gatterbau {

// The rows shown at instant `moment` under `filter`, in ascending order: all of them; those with
// an output on; or those whose outputs differ from the instant before (none at the first).
std::vector<std::int64_t> gezeigteZeilen(const Wahrheitstabelle& tabelle, std::int64_t moment,
                                         WahrheitstabelleSheet::Filter filter);
// `moment` held within the table's instants.
std::int64_t gehaltenerMoment(const Wahrheitstabelle& tabelle, std::int64_t moment);
// Whether output `k` of row `row` differs between the instant before `moment` and `moment`.
bool markiert(const Wahrheitstabelle& tabelle, std::int64_t row, std::int64_t moment, std::size_t k);

// An empty state: a grey symbol, a title and a description under it, centred in the widget.
class LeerAnsicht final : public QWidget {
    Q_OBJECT

public:
    LeerAnsicht(const QString& iconName, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& description);
    QString title() const;
    QString description() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();

    QString iconName_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
};

class TabellenAnsicht final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int nrBreite = 44;
    static constexpr int nrAbstand = 8;
    static constexpr int kopfHoehe = 46;
    static constexpr int zeilenHoehe = 22;
    // Width of every value and header cell.
    static constexpr int zellenBreite = 64;

    explicit TabellenAnsicht(QWidget* parent = nullptr);

    // `moment` is held within the table's instants.
    void setTabelle(std::shared_ptr<const Wahrheitstabelle> tabelle, std::int64_t moment,
                    WahrheitstabelleSheet::Filter filter);
    void setMoment(std::int64_t moment);
    void setFilter(WahrheitstabelleSheet::Filter filter);

    const std::vector<std::int64_t>& zeilen() const { return zeilen_; }
    // The notice over an empty table, or nothing while rows show.
    QString hinweis() const;
    // The width of a whole row: numbers, inputs, separator, outputs.
    int inhaltsBreite() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void neuFiltern();
    void bereichAnpassen();
    void kopfTexteSetzen();
    // The column under `x` of the viewport, inputs first; -1 for none.
    int spalteBei(int x) const;

    std::shared_ptr<const Wahrheitstabelle> tabelle_;
    std::int64_t moment_ = 0;
    WahrheitstabelleSheet::Filter filter_ = WahrheitstabelleSheet::Filter::alle;
    std::vector<std::int64_t> zeilen_;
    std::vector<QStringList> kommentarZeilen_;  // per column, inputs first: at most two lines
    LeerAnsicht* hinweis_ = nullptr;
};

}  // namespace gatterbau
