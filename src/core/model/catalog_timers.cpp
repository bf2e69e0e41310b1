// Catalogue rows of the timers.

#include "model/catalog.hpp"
#include "util/number_text.hpp"

namespace gatterbau::catalog {

namespace {

// Timers draw no symbol and all but the stopwatch switch one digital Q.
KindInfo timer(std::string title, std::vector<PinSpec> inputs, std::vector<ParamSpec> params,
               std::string help, PinSpec out = digitalPin("Q")) {
    // The output comes last because it has a default: rows with a digital Q leave it off, and the
    // stopwatch alone passes its analog AQ. The list of inputs may be empty, as in the rows of the
    // weekly, yearly and astronomical clocks.
    return {std::move(title), "", Category::timers, std::move(inputs), {std::move(out)},
            std::move(params), std::nullopt, 0, std::move(help)};
}

// Key first, label second: both are strings, so a swap would compile and put the German label into
// saved plans as the key.
ParamSpec timeParam(std::string key, std::string label, double initial) {
    return {std::move(key), std::move(label), ParamType::time(), initial};
}

// Takes no initial value: a toggle made here starts at 0, that is, off.
ParamSpec toggleParam(std::string key, std::string label) {
    return {std::move(key), std::move(label), ParamType::toggle(), 0};
}

// Pulse and pause of the pulse timers, both 1 s.
std::vector<ParamSpec> pulsePause() {
    // The same keys carry other meanings in other rows: TH and TL are the switching delays of the
    // on/off delay, and TL alone is the holding time for permanent light in the comfort switch.
    return {timeParam("TH", "Impulsdauer TH", 1), timeParam("TL", "Pausendauer TL", 1)};
}

// Prewarning before the light goes out: after T!, dark for T!L.
std::vector<ParamSpec> prewarning() {
    // With the staircase light's T of 10 and these values, Q goes off at 10 − 3 = 7 for 0.5 as the
    // warning, going by that row's help text. Nothing here ties Tw to T.
    return {timeParam("Tw", "Vorwarnzeit T!", 3), timeParam("TwL", "Vorwarndauer T!L", 0.5)};
}

// Builds ten entries: days, on and off for each of the three cams, then one pulse toggle. The cam
// number goes into key and label alike, so cam 2 has d2, on2 and off2.
std::vector<ParamSpec> weeklyParams() {
    std::vector<ParamSpec> params;
    // Counts from 1 because the number is shown to the user and forms the keys; starting at 0
    // would rename the stored parameters.
    for (int n = 1; n <= 3; ++n) {
        const std::string num = numberText(std::int64_t{n});
        const std::string cam = "Nocken " + num;
        // Only cam 1 is preset; the others start empty and switched off.
        const bool first = n == 1;
        // For n = 1 the three entries start at d1 = 31, on1 = 360 and off1 = 1320; for n = 2 and n
        // = 3 the days start at 0 and both times at −1.
        params.push_back({"d" + num, cam + ": Tage", ParamType::days(), first ? 31.0 : 0.0});
        params.push_back({"on" + num, cam + ": Ein", ParamType::clock(), first ? 360.0 : -1.0});
        params.push_back(
            {"off" + num, cam + ": Aus", ParamType::clock(), first ? 1320.0 : -1.0});
    }
    // Stands outside the loop because the pulse setting belongs to the clock as a whole and not to
    // one cam.
    params.push_back(toggleParam("pulse", "Impulsausgabe"));
    return params;
}

}  // namespace

// Nine of the rows offer the retentive setting; the random generator, the weekly, yearly and
// astronomical clocks and the stopwatch do without it.
std::vector<KindInfo> timerRows() {
    const PinSpec trg = digitalPin("Trg");
    const PinSpec r = digitalPin("R");
    const PinSpec en = digitalPin("En");
    // A reference is enough: the list is a function-local static and outlives this call.
    const std::vector<ParamSpec>& rem = retentive();
    // Each concat call joins two lists, so longer parameter sets nest: the comfort switch combines
    // its own T and TL with Tw and TwL from prewarning, and that result with rem.
    return {
        timer("Einschaltverzögerung", {trg}, concat({timeParam("T", "Zeit T", 3)}, rem),
              "Q wird T nach dem Einschalten von Trg 1 und bleibt 1, solange Trg 1 ist."),
        timer("Ausschaltverzögerung", {trg, r}, concat({timeParam("T", "Zeit T", 3)}, rem),
              "Q folgt Trg sofort auf 1; nach dem Abfall von Trg bleibt Q noch die Zeit T an."),
        timer("Ein-/Ausschaltverzögerung", {trg},
              concat({timeParam("TH", "Einschaltverzögerung TH", 2),
                      timeParam("TL", "Ausschaltverzögerung TL", 3)},
                     rem),
              "Q schaltet TH nach steigender Flanke ein und TL nach fallender Flanke wieder "
              "aus."),
        timer("Speichernde Einschaltverzögerung", {trg, r},
              concat({timeParam("T", "Zeit T", 3)}, rem),
              "Ein Impuls an Trg startet T; danach bleibt Q = 1, bis R kommt."),
        timer("Wischrelais (Impulsausgabe)", {trg},
              concat({timeParam("T", "Impulsdauer T", 2)}, rem),
              "Trg↑ setzt Q = 1 für die Zeit T. Fällt Trg vorher ab, geht Q sofort auf 0."),
        timer("Flankengetriggertes Wischrelais", {trg, r},
              concat(concat(pulsePause(),
                            {{"N", "Anzahl Impulse N", ParamType::number(1, 9, 0), 1}}),
                     rem),
              "Trg↑ startet N Zyklen aus Pause TL und Impuls TH. Eine neue Flanke startet die "
              "Folge neu."),
        timer("Asynchroner Impulsgeber", {en, digitalPin("Inv")}, concat(pulsePause(), rem),
              "Taktet Q mit TH/TL, solange En = 1. Inv invertiert den Ausgang."),
        timer("Zufallsgenerator", {en},
              {timeParam("TH", "max. Einschaltverzögerung TH", 5),
               timeParam("TL", "max. Ausschaltverzögerung TL", 5)},
              "Schaltet Q nach einer Zufallszeit (0 … TH) ein und nach (0 … TL) wieder aus."),
        timer("Treppenlichtschalter", {trg},
              concat(concat({timeParam("T", "Verzögerungszeit T", 10)}, prewarning()), rem),
              "Trg↑ schaltet Q ein, Trg↓ startet T. Bei T − T! wird Q für T!L zur Vorwarnung "
              "ausgeschaltet."),
        timer("Komfortschalter", {trg, r},
              concat(concat({timeParam("T", "Ausschaltverzögerung T", 10),
                             timeParam("TL", "Dauerlicht ab TL", 2)},
                            prewarning()),
                     rem),
              "Trg↑ schaltet ein. Gehalten ≥ TL: Dauerlicht, sonst Ausschaltverzögerung T ab "
              "Loslassen. Nächster Trg↑ schaltet aus."),
        timer("Wochenschaltuhr", {}, weeklyParams(),
              "Drei Nocken mit Wochentagen, Ein- und Ausschaltzeit (--:-- = aus). "
              "Ereignisgesteuert, Nocken 3 hat Vorrang."),
        timer("Jahresschaltuhr", {},
              {{"onD", "Einschaltdatum", ParamType::date(), 20260101},
               {"offD", "Ausschaltdatum", ParamType::date(), 20991231},
               toggleParam("monthly", "Monatlich"), toggleParam("yearly", "Jährlich"),
               toggleParam("pulse", "Impulsausgabe")},
              "Schaltet um 00:00 des Einschaltdatums ein und um 00:00 des Ausschaltdatums aus "
              "(optional jährlich/monatlich)."),
        timer("Astronomische Uhr", {},
              {{"lat", "Breitengrad", ParamType::number(-90, 90, 2), 52.52},
               {"lon", "Längengrad", ParamType::number(-180, 180, 2), 13.4},
               {"tz", "Zeitzone (UTC±h)", ParamType::number(-12, 14, 0), 1},
               toggleParam("dst", "Sommerzeit"),
               {"offR", "Versatz Sonnenaufgang (min)", ParamType::number(-59, 59, 0), 0},
               {"offS", "Versatz Sonnenuntergang (min)", ParamType::number(-59, 59, 0), 0}},
              "Q = 1 zwischen Sonnenaufgang und Sonnenuntergang (plus Versatz)."),
        timer("Stoppuhr", {en, digitalPin("Lap"), r},
              {{"tb", "Zeitbasis", ParamType::choice({"10 ms", "s", "min", "h"}), 1}},
              "En↑ startet bei 0, En = 0 hält an. Lap zeigt die Zwischenzeit, R löscht. AQ in "
              "der Zeitbasis.",
              analogPin("AQ")),
    };
}

}  // namespace gatterbau::catalog
