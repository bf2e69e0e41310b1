#pragma once
// The truth table of a plan: every combination of its digital inputs runs in a simulator of its
// own, and the digital outputs and flags are recorded as they evolve, at instants rounded to a
// tenth of a second. A plan of plain gates gives one entry per row.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "model/document.hpp"

namespace gatterbau {

struct Wahrheitstabelle {
    struct Spalte {
        std::string name;       // the block's label: I1, NI3, C▲, Q2, M5
        std::string kommentar;  // the block's comment, may be empty

        bool operator==(const Spalte&) const = default;
    };

    struct Eintrag {
        double t = 0;  // seconds after the start, warm-up included
        std::vector<bool> aus;

        bool operator==(const Eintrag&) const = default;
    };

    struct Zeile {
        std::vector<bool> ein;         // one per input column: the combination
        std::vector<Eintrag> verlauf;  // ascending in time, the first at 0

        // The outputs at `bei` seconds: those of the last entry not later than that; empty for
        // an instant before the first entry.
        const std::vector<bool>& aus(double bei) const;

        bool operator==(const Zeile&) const = default;
    };

    // A plan that gives no truth table.
    struct Fehler : std::exception {
        enum class Fall : std::uint8_t { zuVieleEingaenge, keineEingaenge, keineAusgaenge };

        Fall fall;
        std::int64_t eingaenge = 0;  // zuVieleEingaenge: the number of input columns
        std::string description;     // German

        static Fehler zuVieleEingaenge(std::int64_t eingaenge);
        static Fehler keineEingaenge();
        static Fehler keineAusgaenge();
        const char* what() const noexcept override { return description.c_str(); }

    private:
        Fehler(Fall fall, std::int64_t eingaenge, std::string description);
    };

    static constexpr std::int64_t maxEingaenge = 10;

    // The kinds whose blocks give input columns (I, NI, C, F) and output columns (Q, NQ, M).
    static bool istEingang(BlockKind kind);
    static bool istAusgang(BlockKind kind);

    std::vector<Spalte> eingaenge;  // I, NI, C, F in column order
    std::vector<Spalte> ausgaenge;  // Q, NQ, M in column order
    // Row r is the combination whose bits, the first column most significant, make r.
    std::vector<Zeile> zeilen;
    std::vector<double> zeitpunkte;  // every instant of any row's history, ascending, from 0
    double dauer = 0;                // simulated seconds per row at most

    // Simulates every combination, rows in parallel on at most `threads` threads (0: one per
    // core). `fortschritt` gets the fraction of rows done after each row, from the worker that
    // finished it, so calls may overlap and come out of order. Throws Fehler before simulating
    // anything; an exception from `fortschritt` reaches the caller once every worker has ended.
    static Wahrheitstabelle berechnen(const Diagram& diagram, std::function<void(double)> fortschritt = {},
                                      unsigned threads = 0);

    // The outputs of row `row` at `bei` seconds; empty for a row outside the table.
    const std::vector<bool>& aus(std::int64_t row, double bei) const;

    // The whole table over all instants, semicolon-separated, one line per row.
    std::string csv() const;
    // The table at one instant, in columns padded to the names' widths.
    std::string text(double bei) const;

    bool operator==(const Wahrheitstabelle&) const = default;
};

}  // namespace gatterbau
