/*
 * Builds a complete template project in memory, with one block figure per kind, one wire and one
 * comment figure, and serializes it to bytes. Bauer turns lists of named fields into Java class
 * descriptions and objects. Parameter sits on top of it and fills parameter objects with the
 * values of a block that has nothing but its kind set. blockFigur joins connectors, parameter
 * object, block object and figure, and vorlagenProjekt calls it for each kind before it adds the
 * wire, the hardware, the wiring diagram and the drawing. All objects live in the graph of the one
 * Datei, and the resources are updated last, before saving.
 */
#include "transfer/vorlagen/vorlagen_erzeugen.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/catalog.hpp"
#include "model/document.hpp"
#include "model/geo.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_graph.hpp"
#include "transfer/lsc_parameter.hpp"
#include "transfer/lsc_vorlagen.hpp"
#include "util/numeric.hpp"

namespace gatterbau::lsc {

namespace {

using java_serial::ClassData;
using java_serial::ClassDesc;
using java_serial::Content;
using java_serial::JArray;
using java_serial::JString;

// Adds the package root, so "model.block.Block" becomes "de.gatterbau.lsc.model.block.Block". The
// sharing rules search for the package parts in these names, so moving a class to another package
// changes what gets shared.
std::string voll(std::string_view rest) { return "de.gatterbau.lsc." + std::string(rest); }

// Java's type name of a field: "Lde/gatterbau/...;" for a class, "[I" or "[Lde/...;" for an array.
std::string typName(std::string_view klasse) {
    // Class names arrive with dots and leave with slashes: "java.awt.Point" becomes
    // "Ljava/awt/Point;". An array name already has its bracket and, for object elements, its
    // semicolon, so only the separators change.
    std::string name = klasse.starts_with('[') ? "" : "L";
    for (char c : klasse) name += c == '.' ? '/' : c;
    if (!klasse.starts_with('[')) name += ';';
    return name;
}

// The array class of a class: "[Lde.gatterbau...;".
std::string reihe(std::string_view klasse) { return "[L" + std::string(klasse) + ";"; }

const std::string kString = "java.lang.String";
const std::string kObject = "java.lang.Object";
const std::string kVector = "java.util.Vector";

// One field of a class level with the value this object holds in it.
struct Feld {
    // The type letter of Java serialization, written as it is into the class description: I, J, Z,
    // F, D and C for primitives, L for objects and [ for arrays.
    char type;
    std::string name;
    std::string typeName;  // for 'L' and '['
    Value value;
};

Feld intFeld(std::string name, std::int32_t v) { return {'I', std::move(name), {}, Value::ofInt(v)}; }
Feld longFeld(std::string name, std::int64_t v) { return {'J', std::move(name), {}, Value::ofLong(v)}; }
Feld boolFeld(std::string name, bool v) { return {'Z', std::move(name), {}, Value::ofBool(v)}; }
Feld floatFeld(std::string name, float v) { return {'F', std::move(name), {}, Value::ofFloat(v)}; }
Feld doubleFeld(std::string name, double v) { return {'D', std::move(name), {}, Value::ofDouble(v)}; }
Feld charFeld(std::string name, char v) {
    return {'C', std::move(name), {}, Value::ofChar(static_cast<std::uint16_t>(v))};
}
// The class given here is the declared type of the field, not that of the value. A field declared
// as java.lang.Object may therefore hold a timer unit or an array, and an empty Value stands for
// null.
Feld objFeld(std::string name, std::string_view klasse, Value v) {
    return {'L', std::move(name), typName(klasse), v};
}
Feld arrayFeld(std::string name, std::string_view arrayKlasse, Value v) {
    return {'[', std::move(name), typName(arrayKlasse), v};
}

// One class of an object's inheritance chain with the fields declared in it. Lists of levels run
// from the base class to the object's own class.
struct Ebene {
    std::string klasse;
    std::vector<Feld> felder;
};

// Serial version UIDs and flags of the Java platform classes; our own classes take 1 and 0x02.
struct JavaKlasse {
    std::string_view name;
    std::int64_t suid;
    std::uint8_t flags;
};
// Java refuses to read a class whose serial version UID differs from its own, so these numbers
// must match the platform's exactly. Flags 0x03 mark a class with its own writeObject method, and
// objekt gives objects of such classes an annotation.
constexpr JavaKlasse kJavaKlassen[] = {
    {"java.util.Vector", -2767605614048989439, 0x03},
    {"[Ljava.lang.Object;", -8012369246846506644, 0x02},
    {"java.util.Hashtable", 1421746759512286392, 0x03},
    {"java.awt.Rectangle", -4345857070255674764, 0x02},
    {"java.awt.Point", -5276940640259749850, 0x02},
    {"java.awt.Font", -4206021311591459213, 0x03},
    {"[I", 5600894804908749477, 0x02},
    {"[B", -5984413125824719648, 0x02},
};

// Rounds and limits before the cast, because converting a double outside the 32-bit range would be
// undefined. Too large a value becomes the largest int and does not wrap around.
std::int32_t ganz(double v) {
    return static_cast<std::int32_t>(
        roundClamped(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Makes classes on first use and objects of them; a class used twice must have the same fields.
class Bauer {
public:
    explicit Bauer(Graph& graph) : g_(graph) {}

    // Works from the base class down: each pass makes or finds the description of one level and
    // hands it to the next as its super class. After the loop, desc is the object's own class, and
    // data holds one entry per level in the same order.
    Instance* objekt(std::vector<Ebene> ebenen) {
        ClassDesc* desc = nullptr;
        std::vector<ClassData> data;
        for (auto& ebene : ebenen) {
            // Java's field order: primitives first, then objects, each sorted by name.
            std::stable_sort(ebene.felder.begin(), ebene.felder.end(), [](const Feld& a, const Feld& b) {
                // Sorting here frees callers from listing fields in any order. It must happen
                // before the class is made and the values are collected, since both take their
                // order from this list and a value is matched to its field by position alone. The
                // fields second, dir, degree and minute, for example, end up as degree, dir,
                // minute, second.
                const bool objA = a.type == 'L' || a.type == '[';
                const bool objB = b.type == 'L' || b.type == '[';
                return objA != objB ? objB : a.name < b.name;
            });
            desc = klasse(ebene.klasse, ebene.felder, desc);
            ClassData level;
            for (const Feld& f : ebene.felder) level.values.push_back(f.value);
            // A class with a write method has extra data after its field values, even when there
            // is none to write. The empty annotation stands for that part; tabelle replaces it
            // with real content.
            if (desc->hasWriteMethod()) level.annotation.emplace();
            data.push_back(std::move(level));
        }
        Instance* o = g_.instance(desc);
        o->data = std::move(data);
        return o;
    }
    Instance* objekt(std::string klasse, std::vector<Feld> felder) {
        return objekt({{std::move(klasse), std::move(felder)}});
    }

    // An array class has neither fields nor a super class here. The elements are not checked
    // against the class name, so the caller must pass values of the matching type. The parameter
    // hides the method of the same name, hence the this->.
    JArray* feld(const std::string& klasse, std::vector<Value> elemente) {
        JArray* a = g_.array(this->klasse(klasse, {}, nullptr));
        a->elements = std::move(elemente);
        return a;
    }

    Instance* vektor(std::vector<Value> elemente) {
        // The count is taken before the padding, because elementCount must give the real number of
        // entries while elementData may be longer. Two points give an array of 10 with 8 nulls and
        // a count of 2; 24 entries give an array of exactly 24.
        const std::size_t anzahl = elemente.size();
        elemente.resize(std::max<std::size_t>(10, anzahl));
        JArray* data = feld("[Ljava.lang.Object;", std::move(elemente));
        return objekt(kVector, {intFeld("capacityIncrement", 0), intFeld("elementCount", static_cast<std::int32_t>(anzahl)),
                                arrayFeld("elementData", "[Ljava.lang.Object;", Value(data))});
    }

    // An empty java.util.Hashtable of the platform's default capacity 11.
    Instance* tabelle() {
        // The threshold is capacity times load factor, cut to a whole number: 11 × 0.75 = 8.25, so
        // 8. The annotation holds what Hashtable itself writes after its fields, two big-endian
        // ints: the capacity 11 and the entry count 0. It replaces the empty annotation made by
        // objekt.
        Instance* t = objekt("java.util.Hashtable", {floatFeld("loadFactor", 0.75F), intFeld("threshold", 8)});
        t->data.back().annotation = std::vector<Content>{java_serial::Block{{0, 0, 0, 11, 0, 0, 0, 0}}};
        return t;
    }

    Instance* rechteck(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        return objekt("java.awt.Rectangle", {intFeld("height", h), intFeld("width", w), intFeld("x", x), intFeld("y", y)});
    }
    Instance* punkt(std::int32_t x, std::int32_t y) { return objekt("java.awt.Point", {intFeld("x", x), intFeld("y", y)}); }
    // The size is stored twice, as an int and as a float, and both come from the one argument so
    // that they agree. Style 0 is Java's plain style.
    Instance* schrift(std::int32_t groesse) {
        return objekt("java.awt.Font",
                      {intFeld("fontSerializedDataVersion", 1), floatFeld("pointSize", static_cast<float>(groesse)),
                       intFeld("size", groesse), intFeld("style", 0),
                       objFeld("fRequestedAttributes", "java.util.Hashtable", Value()),
                       objFeld("name", kString, Value(text("Dialog")))});
    }

    JString* text(std::string_view t) { return g_.string(t); }
    Feld textFeld(std::string name, std::string_view t) { return objFeld(std::move(name), kString, Value(text(t))); }

private:
    // Looks a class up by name alone and creates it on the first request. On later requests the
    // super class, the number of fields and each field's type and name must agree, otherwise it
    // throws. Without that check, an object's values would be laid out differently from the
    // description it refers to.
    ClassDesc* klasse(const std::string& name, const std::vector<Feld>& felder, ClassDesc* superDesc) {
        if (const auto it = klassen_.find(name); it != klassen_.end()) {
            ClassDesc* d = it->second;
            const bool gleich = d->superDesc == superDesc && d->fields.size() == felder.size() &&
                                std::equal(felder.begin(), felder.end(), d->fields.begin(), [](const Feld& f, const auto& g) {
                                    return g.type == static_cast<std::uint8_t>(f.type) && g.name == f.name;
                                });
            if (!gleich) throw std::logic_error("Klasse " + name + " mit anderen Feldern");
            return d;
        }
        // These defaults serve the project's own classes. A name found in the platform table
        // overrides both.
        std::int64_t suid = 1;
        std::uint8_t flags = ClassDesc::serializable;
        for (const auto& java : kJavaKlassen) {
            if (java.name == name) {
                suid = java.suid;
                flags = java.flags;
            }
        }
        ClassDesc* d = g_.classDesc(g_.string(name), suid);
        d->flags = flags;
        d->superDesc = superDesc;
        for (const Feld& f : felder) {
            // Only object and array fields carry a type name; primitives have an empty one and get
            // null.
            d->fields.push_back({static_cast<std::uint8_t>(f.type), f.name, f.typeName.empty() ? nullptr : typ(f.typeName)});
        }
        klassen_.emplace(name, d);
        return d;
    }

    // Field type names are shared, as Java writes them: the second use is a back-reference.
    JString* typ(const std::string& name) {
        // Inserts a null placeholder and fills it only when the name is new, so each type name has
        // exactly one string object in the graph.
        auto [it, neu] = typen_.try_emplace(name, nullptr);
        if (neu) it->second = g_.string(name);
        return it->second;
    }

    Graph& g_;
    // One description per class name, shared by all objects of that class and by its subclasses,
    // whose superDesc points to it.
    std::map<std::string, ClassDesc*> klassen_;
    std::map<std::string, JString*> typen_;
};

// ---- parameter objects ----

class Parameter {
public:
    // The block gets nothing but its kind, so p returns what an untouched block of that kind
    // reports for a key.
    Parameter(Bauer& b, BlockKind kind) : b_(b) { block_.kind = kind; }

    double p(std::string_view key) const { return block_.param(key); }

    // A timer holding the parameter's duration; `lang` gives units with a long "fTime".
    Feld timer(std::string name, std::string_view key, double faktor = 1, bool lang = false) {
        // The limit follows the width of the time field, so the later cast to 32 bits cannot
        // overflow. Milliseconds in an int end at 2147483647, a little under 597 hours; longer
        // spans need the long variant.
        const std::int64_t grenze =
            lang ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int32_t>::max();
        // The parameter times the factor is taken as seconds and stored as milliseconds: 2.5 with
        // factor 1 gives 2500, and 1 with factor 3600 gives 3600000. Negative values become 0.
        const auto ms = roundClamped(p(key) * faktor * 1000, 0, grenze);
        const std::string basis = lang ? "model.parameter.longtime." : "model.parameter.time.";
        const std::string wurzel = voll(basis + (lang ? "LongTimeUnit" : "TimeUnit"));
        // A unit is an object of two levels: the base class holds the time, and the named subclass
        // adds no fields. The int and long variants need base classes of different names, since
        // klasse rejects one class with two field types.
        const auto einheit = [&](std::string_view name, std::int64_t zeit) {
            Feld f = lang ? longFeld("fTime", zeit) : intFeld("fTime", static_cast<std::int32_t>(zeit));
            return Value(b_.objekt({{wurzel, {f}}, {voll(basis + std::string(name)), {}}}));
        };
        std::vector<Value> einheiten;
        // The list of available units holds one zero object of each unit. The parameter's time and
        // the passed time are separate objects, so changing one of them does not touch this list.
        for (std::string_view name : {"HighResolutionSeconds", "Seconds", "Minutes", "Hours"})
            einheiten.push_back(einheit(name, 0));
        const std::string arrayKlasse = reihe(wurzel);
        Instance* t = b_.objekt(voll("model.parameter.Timer"),
                                {intFeld("fState", 0),
                                 objFeld("fAvailableTimeUnits", kObject, Value(b_.feld(arrayKlasse, std::move(einheiten)))),
                                 objFeld("fParamTime", kObject, einheit("HighResolutionSeconds", ms)),
                                 objFeld("fPassedTime", kObject, einheit("HighResolutionSeconds", 0))});
        return objFeld(std::move(name), voll("model.parameter.Timer"), Value(t));
    }

    Feld rem() {
        return objFeld("fRem", voll("model.parameter.Remanence"),
                       Value(b_.objekt(voll("model.parameter.Remanence"), {boolFeld("fRemanence", p("rem") != 0)})));
    }

    Feld zahl(std::string name, std::string_view key) { return intFeld(std::move(name), ganz(p(key))); }

    Feld eigenschaft(std::string name, std::string_view key) {
        return objFeld(std::move(name), voll("model.parameter.IntProperty"), Value(intEigenschaft(ganz(p(key)))));
    }

    // Returns the bare object, not a field, because the counter's limits wrap it once more in an
    // IntValue.
    Instance* intEigenschaft(std::int32_t v) {
        return b_.objekt(voll("model.parameter.IntProperty"), {intFeld("currentValue", v)});
    }

    Feld messung() {
        // The sensor range is the line through the gain and offset: the minimum is the offset, the
        // maximum the gain times 1000 plus the offset. Gain 2.5 and offset -50 give 250 for the
        // gain, -50 for the minimum and 2450 for the maximum.
        const double a = p("A"), o = p("B");
        Instance* sensor = b_.objekt(voll("model.parameter.Sensor"),
                                     {intFeld("fGain", ganz(a * 100)), intFeld("fMaxMeasuredValue", ganz(a * 1000 + o)),
                                      intFeld("fMinMeasuredValue", ganz(o)), intFeld("fOffset", ganz(o))});
        return objFeld("fMeasurement", voll("model.parameter.Measurement"),
                       Value(b_.objekt(voll("model.parameter.Measurement"),
                                       {objFeld("fSensor", voll("model.parameter.Sensor"), Value(sensor))})));
    }

    // Gain, offset and decimal places, shared by most analog kinds.
    std::vector<Feld> mit(std::vector<Feld> felder) {
        // Appending at the end is fine because Bauer sorts the fields when it builds the object.
        felder.push_back(zahl("fDecimalPlace", "p"));
        felder.push_back(messung());
        return felder;
    }

    // Takes the class name without the package root and adds it both for the declared type and for
    // the object, so the two cannot differ.
    Feld objekt(std::string name, std::string_view klasse, std::vector<Feld> felder) {
        return objFeld(std::move(name), voll(klasse), Value(b_.objekt(voll(klasse), std::move(felder))));
    }

    Bauer& b() { return b_; }

private:
    Bauer& b_;
    Block block_;
};

// Builds an empty message: one list of plain text lines and, for each of two character sets, a
// grid of character cells. Line counts and widths come from the constants that messageLines uses
// too, so a text cut by it fits these arrays.
std::vector<Feld> meldetext(Parameter& par) {
    Bauer& b = par.b();
    std::vector<Value> zeilen;
    for (int n = 0; n < meldezeilen; ++n)
        zeilen.push_back(b.objekt(voll("model.parameter.MessageLine"), {intFeld("fLineNumber", n), b.textFeld("fText", "")}));
    std::vector<Value> formate;
    for (int zeichensatz = 0; zeichensatz < 2; ++zeichensatz) {
        std::vector<Value> zeilenFormate;
        for (int n = 0; n < meldezeilen; ++n) {
            // A blank cell holds the code of a space as an int, not 0, and each line gets an array
            // of its own. With a shared array, writing into one line would change the others.
            std::vector<Value> leer(zeilenzeichen, Value::ofInt(' '));
            zeilenFormate.push_back(b.objekt(voll("model.parameter.MessageLineRTF"),
                                             {intFeld("fLineNumber", n), boolFeld("fTickerFlag", false),
                                              arrayFeld("fContents", "[I", Value(b.feld("[I", std::move(leer))))}));
        }
        const std::string art = reihe(voll("model.parameter.MessageLineRTF"));
        formate.push_back(b.objekt(voll("model.parameter.MessageRTF"),
                                   {intFeld("fTickerType", 0),
                                    arrayFeld("fMessageLineRTF", art, Value(b.feld(art, std::move(zeilenFormate))))}));
    }
    const std::string zeilenArt = reihe(voll("model.parameter.MessageLine"));
    const std::string formatArt = reihe(voll("model.parameter.MessageRTF"));
    return {boolFeld("fReceipt", par.p("ackReq") != 0),
            arrayFeld("fMessage", zeilenArt, Value(b.feld(zeilenArt, std::move(zeilen)))),
            arrayFeld("fMessageRTFs", formatArt, Value(b.feld(formatArt, std::move(formate)))),
            par.objekt("fPriority", "model.parameter.Priority", {par.zahl("value", "prio")})};
}

// A catalogue date YYYYMMDD, held within the years 0 to 9999.
ProjektDatum datumVon(double wert) { return projektDatum(truncClamped(wert, 0, 99991231)); }

// Limits each value to the range of a signed byte before the cast. The order of the keys is the
// order of the array elements.
std::vector<Value> bytes(Parameter& par, std::initializer_list<std::string_view> keys) {
    std::vector<Value> out;
    for (auto key : keys) out.push_back(Value::ofByte(static_cast<std::int8_t>(roundClamped(par.p(key), -128, 127))));
    return out;
}

// The fields of a kind's parameter object; empty for kinds without one.
std::vector<Feld> parameterFelder(Bauer& b, BlockKind kind) {
    // This helper lives only during the call. The returned fields hold values and graph objects
    // and do not refer back to it.
    Parameter par(b, kind);
    const auto p = [&](std::string_view key) { return par.p(key); };
    switch (kind) {
        case BlockKind::onDelay:
        case BlockKind::offDelay:
        case BlockKind::retentiveOnDelay:
        case BlockKind::intervalRelay:
            return {par.rem(), par.timer("fTimer", "T")};
        case BlockKind::onOffDelay:
        case BlockKind::asyncPulse:
            return {par.timer("fHTimer", "TH"), par.timer("fLTimer", "TL"), par.rem()};
        case BlockKind::randomGenerator:
            return {par.timer("fHTimer", "TH"), par.timer("fLTimer", "TL")};
        case BlockKind::edgeIntervalRelay:
            // The times swap places compared with the plain on and off pair: TH goes into fTimer
            // and TL into fBreakTimer.
            return {par.zahl("fCycles", "N"), par.timer("fBreakTimer", "TL"), par.rem(), par.timer("fTimer", "TH")};
        case BlockKind::stairwell:
            return {par.rem(), par.timer("fTimer", "T"), par.timer("fTimerToWarning", "Tw"),
                    par.timer("fWarningTimer", "TwL")};
        case BlockKind::multiSwitch:
            return {par.timer("fHTimer", "T"), par.timer("fLTimer", "TL"), par.rem(),
                    par.timer("fTimerToWarning", "Tw"), par.timer("fWarningTimer", "TwL")};
        case BlockKind::weeklyTimer:
            return {boolFeld("fPulse", p("pulse") != 0)};
        case BlockKind::yearlyTimer: {
            // The day goes into the date object and the year into a field of its own beside it.
            // 20241231 gives 12 × 256 + 31 = 3103 for fTime and 2024 for the year. The on date
            // supplies the start year, the off date the end year.
            const auto datum = [&](std::string name, std::string_view key) {
                return par.objekt(std::move(name), "model.parameter.YearDate",
                                  {boolFeld("fEveryMonth", p("monthly") != 0),
                                   intFeld("fTime", static_cast<std::int32_t>(datumVon(p(key)).monatTag))});
            };
            return {intFeld("fEndYear", static_cast<std::int32_t>(datumVon(p("offD")).jahr)),
                    boolFeld("fPulse", p("pulse") != 0),
                    intFeld("fStartYear", static_cast<std::int32_t>(datumVon(p("onD")).jahr)),
                    boolFeld("fYearly", p("yearly") != 0), datum("fOffTime", "offD"), datum("fOnTime", "onD")};
        }
        case BlockKind::astroClock: {
            // The catalogue's place: 52.52° N, 13.4° E.
            const auto ort = [&](std::string name, std::int32_t grad, std::int32_t minute, std::int32_t sekunde) {
                // The decimal degrees are written as degrees, minutes and seconds: 52 + 31/60 +
                // 12/3600 = 52.52 and 13 + 24/60 = 13.4. These are fixed numbers here, so a change
                // of the catalogue's place has to be repeated by hand.
                return par.objekt(std::move(name), "model.parameter.GeoCoordinate",
                                  {intFeld("degree", grad), intFeld("dir", 0), intFeld("minute", minute),
                                   intFeld("second", sekunde)});
            };
            return {ort("fLatitude", 52, 31, 12), ort("fLongitude", 13, 24, 0), par.eigenschaft("fTimeZone", "tz"),
                    par.eigenschaft("sunriseOffset", "offR"), par.eigenschaft("sunsetOffset", "offS")};
        }
        case BlockKind::stopwatch:
            return {par.objekt("fOutputTimeBase", "model.parameter.TimeBase", {par.zahl("fTimeBaseKey", "tb")})};
        case BlockKind::upDownCounter: {
            const auto wert = [&](std::string name, std::string_view key) {
                return par.objekt(std::move(name), "model.parameter.IntValue",
                                  {objFeld("fIntValueProperties", voll("model.parameter.IntProperty"),
                                           Value(par.intEigenschaft(ganz(p(key)))))});
            };
            return {par.zahl("fStartValue", "Start"), wert("fOff", "Off"), wert("fOn", "On"), par.rem()};
        }
        case BlockKind::hoursCounter:
            // The interval MI is stored twice, as a plain number and as a timer. The timer takes
            // it as hours, hence the factor 3600, and uses the long variant because 597 hours
            // would already exceed an int of milliseconds. OT is multiplied by 60, and the flag is
            // the reverse of q0: it is true when q0 is 0.
            return {par.zahl("fMaintenanceInterval", "MI"), intFeld("fOperatingTime", ganz(p("OT") * 60)),
                    boolFeld("fOutputIndependentOfEn", p("q0") == 0), par.timer("fMI_Timer", "MI", 3600, true)};
        case BlockKind::frequencyTrigger:
            return {par.zahl("fOffThreshold", "Off"), par.zahl("fOnThreshold", "On"), par.timer("fTimeInterval", "G_T")};
        case BlockKind::analogThreshold:
        case BlockKind::analogComparator:
            return par.mit({par.zahl("fOffTrigger", "Off"), par.zahl("fOnTrigger", "On")});
        case BlockKind::analogDiffTrigger:
            return par.mit({par.zahl("fDelta", "dOff"), par.zahl("fOnTrigger", "On")});
        case BlockKind::analogWatchdog:
            return par.mit({par.zahl("fDelta01Refer", "d1"), par.zahl("fDelta02Refer", "d2")});
        case BlockKind::analogAmplifier:
            return par.mit({});
        case BlockKind::pwm:
            // The period is not a direct field as in the other timed kinds; its timer sits inside
            // a PeriodTime object.
            return par.mit({par.zahl("fRangeMax", "Max"), par.zahl("fRangeMin", "Min"),
                            par.objekt("fPeriodTimeParameter", "model.parameter.PeriodTime", {par.timer("fTimer", "T")})});
        case BlockKind::analogMath:
            return {par.zahl("enOutputOptionID", "qen"), par.zahl("fDecimalPlace", "p"), par.zahl("fP1", "V1"),
                    par.zahl("fP2", "V2"), par.zahl("fP3", "V3"), par.zahl("fP4", "V4"),
                    arrayFeld("opPRI", "[B", Value(b.feld("[B", bytes(par, {"pr1", "pr2", "pr3"})))),
                    arrayFeld("operator", "[B", Value(b.feld("[B", bytes(par, {"op1", "op2", "op3"}))))};
        case BlockKind::mathError: {
            // One number is split into two flags: 0 sets only zero division, 1 only overflow and 2
            // both. Limiting it to 0 to 2 makes larger values count as both.
            const auto fehler = truncClamped(p("err"), 0, 2);
            return {boolFeld("fAutoResetMode", p("autoRst") != 0), boolFeld("fDetectOverflow", fehler != 0),
                    boolFeld("fDetectZeroDivision", fehler != 1), par.zahl("fReferencedBlockNumber", "ref")};
        }
        case BlockKind::analogMux:
            return {par.zahl("fDecimalPlace", "p"), par.zahl("fP1", "V1"), par.zahl("fP2", "V2"), par.zahl("fP3", "V3"),
                    par.zahl("fP4", "V4")};
        case BlockKind::analogRamp:
            return par.mit({par.zahl("fRamp1", "L1"), par.zahl("fRamp2", "L2"), par.eigenschaft("fMaxOutput", "MaxL"),
                            par.eigenschaft("fRate", "Rate"), par.eigenschaft("fStartStopOffset", "StSp")});
        case BlockKind::piController:
            // A number becomes a sign character here: 0 gives plus, anything else minus.
            return par.mit({charFeld("fDirection", p("Dir") == 0 ? '+' : '-'), par.zahl("fManualOutput", "Mq"),
                            par.zahl("fSetpoint", "SP"), par.timer("fIntegralTimer", "TI"),
                            par.objekt("fLoopGain", "model.parameter.DoubleProperty",
                                       {doubleFeld("currentValue", p("KC"))})});
        case BlockKind::analogFilter:
            // The parameter is an exponent: 0 gives 8 samples, 3 gives 64 and 5 gives 256. The
            // limit also keeps the shift count valid for negative or large values.
            return {intFeld("fSampleNumber", static_cast<std::int32_t>(8 << truncClamped(p("Sn"), 0, 5)))};
        case BlockKind::maxMin:
            return {par.zahl("fDecimalPlace", "p"), par.zahl("fMode", "Mode"), boolFeld("fResetMaxMin", p("ERst") != 0),
                    par.rem()};
        case BlockKind::average:
            return {par.zahl("fDecimalPlace", "p"), par.rem(), par.eigenschaft("sampleNumber", "Num")};
        case BlockKind::latchingRelay:
            return {par.rem()};
        case BlockKind::pulseRelay:
            return {b.textFeld("fPreference", p("prio") == 0 ? "RS" : "SR"), par.rem()};
        case BlockKind::messageText:
            return meldetext(par);
        case BlockKind::softkey:
            // The type is stored reversed, so 0 becomes true, while the state keeps its sense.
            return {boolFeld("fMode", p("type") == 0), par.rem(), boolFeld("fSwitchState", p("state") != 0)};
        case BlockKind::shiftRegister:
            // The parameters count from 1 and the stored fields from 0, so register 1 and output 1
            // are both written as 0.
            return {intFeld("fIndex", ganz(p("reg") - 1)), intFeld("fOutputBit", ganz(p("out") - 1)), par.rem()};
        // These kinds are spelled out and there is no default, so a compiler that warns about
        // unhandled enum values points here when a kind is added. An empty list makes blockFigur
        // leave out the parameter object, its connector and its text figure.
        case BlockKind::input:
        case BlockKind::analogInput:
        case BlockKind::output:
        case BlockKind::analogOutput:
        case BlockKind::flag:
        case BlockKind::analogFlag:
        case BlockKind::cursorKey:
        case BlockKind::functionKey:
        case BlockKind::shiftBit:
        case BlockKind::high:
        case BlockKind::low:
        case BlockKind::open:
        case BlockKind::netInput:
        case BlockKind::netAnalogInput:
        case BlockKind::netOutput:
        case BlockKind::netAnalogOutput:
        case BlockKind::and_:
        case BlockKind::andEdge:
        case BlockKind::nand:
        case BlockKind::nandEdge:
        case BlockKind::or_:
        case BlockKind::nor:
        case BlockKind::xor_:
        case BlockKind::not_:
            return {};
    }
    return {};
}

// ---- block figures ----

// The number prefix of a terminal's block object; the resource table's letters where it has them.
const char* terminalPraefix(BlockKind kind) {
    // Null means the block object gets a null prefix. It is meant for the two constant levels,
    // whose label blockText chooses without using a prefix.
    switch (kind) {
        case BlockKind::input: return "I";
        case BlockKind::analogInput: return "AI";
        case BlockKind::output: return "Q";
        case BlockKind::analogOutput: return "AQ";
        case BlockKind::flag: return "M";
        case BlockKind::analogFlag: return "AM";
        case BlockKind::cursorKey: return "K";
        case BlockKind::functionKey: return "F";
        case BlockKind::shiftBit: return "S";
        case BlockKind::open: return "X";
        case BlockKind::netInput: return "N";
        case BlockKind::netAnalogInput: return "AN";
        case BlockKind::netOutput: return "NQ";
        case BlockKind::netAnalogOutput: return "NAQ";
        default: return nullptr;  // high, low: no number
    }
}

// What later steps need from a finished block, so they don't have to search the graph again: the
// wire uses the connector figures, the comment uses the label's position and the comment object.
// The pointers refer to objects of the graph.
struct BlockVorlage {
    Instance* figur = nullptr;
    Instance* kommentar = nullptr;  // the figure's CommentParameter
    std::vector<Instance*> eingaenge, ausgaenge;  // connector figures
    Instance* beschriftung = nullptr;             // the BlockTextFigure
};

constexpr std::int32_t kSchrift = 10;
constexpr std::int32_t kKlemmenSchrift = 9;

// Builds two levels, the common text figure and the named subclass with its own extra fields. Both
// pairs of origin fields get the same coordinates, and the project's zoom is set to 100. The text
// goes into both text fields unchanged, which fits texts of at most one line.
Instance* textFigur(Bauer& b, std::string_view klasse, std::int32_t x, std::int32_t y, std::string_view text,
                    std::int32_t schrift, std::vector<Feld> eigene = {}) {
    return b.objekt({{voll("pdraw.figures.TextFigure"),
                      {intFeld("fOriginX", x), intFeld("fOriginX100", x), intFeld("fOriginY", y), intFeld("fOriginY100", y),
                       objFeld("fFont", "java.awt.Font", Value(b.schrift(schrift))), b.textFeld("fLineText", text),
                       b.textFeld("fWholeText", text)}},
                     {voll("pdraw.figures." + std::string(klasse)), std::move(eigene)}});
}

// The stub is a horizontal line of two points, the left one first. leitung relies on that order:
// it takes the last point of an output and the first point of an input as the outer ends.
Instance* anschlussFigur(Bauer& b, std::string_view klasse, Instance* anschluss, std::int32_t x0, std::int32_t x1,
                         std::int32_t y) {
    return b.objekt(voll("pdraw.figures." + std::string(klasse)),
                    {objFeld("fBlockConnector", voll("model.connector.Connector"), Value(anschluss)),
                     objFeld("fPoints", kVector, Value(b.vektor({Value(b.punkt(x0, y)), Value(b.punkt(x1, y))})))});
}

// Works from the inside out: position, connectors, parameter object, block object, then the figure
// with its parts. The block object is also appended to bloecke, which becomes the wiring diagram's
// block list, so the order of the calls is the order in that list.
BlockVorlage blockFigur(Bauer& b, BlockKind kind, std::size_t platz, std::int32_t nummer, Instance* modul,
                        std::vector<Value>& bloecke) {
    const KindInfo& row = info(kind);
    const bool klemme = row.isConnector();
    Block lage;
    lage.kind = kind;
    // Places the blocks on a grid of six per row, 160 apart across and 128 down. Place 8 is column
    // 2 of row 1 and so lies at x = 384, y = 192.
    lage.x = 64 + static_cast<double>(platz % 6) * 160;
    lage.y = 64 + static_cast<double>(platz / 6) * 128;
    const Rect rahmen = Geo::frame(lage);
    const std::int32_t x = ganz(rahmen.x), y = ganz(rahmen.y);
    const std::int32_t w = ganz(rahmen.width), h = ganz(rahmen.height);

    const std::string anschlussArt = reihe(voll("model.connector.Connector"));
    const auto anschluss = [&](std::string_view klasse, std::string_view name, std::vector<Feld> eigene) {
        return b.objekt({{voll("model.connector.Connector"), {b.textFeld("fName", name)}},
                         {voll("model.connector." + std::string(klasse)), std::move(eigene)}});
    };
    BlockVorlage v;
    std::vector<Instance*> bilder;
    std::vector<Value> eingaenge, ausgaenge;
    for (std::size_t i = 0; i < row.inputs.size(); ++i) {
        // The connector starts without a predecessor, and leitung sets one for the wired pair. The
        // connector's drawn stub reaches 8 units to the left of the frame, at the height Geo gives
        // for this input.
        Instance* a = anschluss("InConnector", row.inputs[i].name,
                                {boolFeld("fNegated", false),
                                 objFeld("fPreviousConnector", voll("model.connector.Connector"), Value())});
        eingaenge.emplace_back(a);
        const auto py = ganz(Geo::inputPoint(lage, static_cast<std::int64_t>(i)).y);
        v.eingaenge.push_back(anschlussFigur(b, "InputIfcFigure", a, x - 8, x, py));
    }
    for (std::size_t i = 0; i < row.outputs.size(); ++i) {
        Instance* a = anschluss("OutConnector", row.outputs[i].name, {objFeld("fNextConnectors", kVector, Value(b.vektor({})))});
        ausgaenge.emplace_back(a);
        const auto py = ganz(Geo::outputPoint(lage, static_cast<std::int64_t>(i)).y);
        v.ausgaenge.push_back(anschlussFigur(b, "OutputIfcFigure", a, x + w, x + w + 8, py));
    }
    std::vector<Feld> parameter = klemme ? std::vector<Feld>{} : parameterFelder(b, kind);
    const bool mitParameter = !parameter.empty();
    if (mitParameter) {
        // Derives the parameter class from the block class by cutting its ending: "OnDelayBlock"
        // leads to "OnDelayParameter". This needs every class name in the table of a kind with
        // parameters to end in "Block".
        const std::string stamm(klasse(kind).substr(0, klasse(kind).size() - std::string_view("Block").size()));
        Instance* objekt = b.objekt(voll("model.parameter." + stamm + "Parameter"), std::move(parameter));
        // Appended after the real inputs, so their positions in the connector array still match
        // the catalogue's. It gets no figure of its own and is therefore absent from v.eingaenge.
        eingaenge.emplace_back(anschluss("ParameterInBlockConnector", "Par", {objFeld("fParameter", kObject, Value(objekt))}));
    }

    const char* praefix = klemme ? terminalPraefix(kind) : "B";
    std::vector<Feld> eigene;
    // Terminals alone refer to the hardware module, and all of them to the same object. The
    // sharing rules keep it by its package name, so a copied terminal still points to it.
    if (klemme) eigene.push_back(objFeld("fModule", voll("hardware.BaseModule"), Value(modul)));
    Instance* block = b.objekt(
        {{voll("model.block.Block"),
          {intFeld("fBlockNumber", nummer),
           objFeld("fBlockNumberPrefix", kString, praefix ? Value(b.text(praefix)) : Value()),
           arrayFeld("fInConnectors", anschlussArt, Value(b.feld(anschlussArt, std::move(eingaenge)))),
           arrayFeld("fOutConnectors", anschlussArt, Value(b.feld(anschlussArt, std::move(ausgaenge))))}},
         {voll("model.block." + std::string(klasse(kind))), std::move(eigene)}});
    bloecke.emplace_back(block);

    const std::string beschriftung = blockText(kind, praefix ? praefix : "", nummer);

    // The parts go into the figure in a fixed order: image, input stubs, output stubs, label, then
    // the optional texts.
    std::vector<Value> teile{Value(b.objekt(voll("pdraw.figures.PrintImageFigure"),
                                            {objFeld("fDisplayBox", "java.awt.Rectangle", Value(b.rechteck(x, y, w, h)))}))};
    for (Instance* f : v.eingaenge) teile.emplace_back(f);
    for (Instance* f : v.ausgaenge) teile.emplace_back(f);
    // A terminal's label stands to the right of the frame, the label of a function block above it.
    v.beschriftung = klemme ? textFigur(b, "BlockTextFigure", x + w + 3, y - 2, beschriftung, kSchrift)
                            : textFigur(b, "BlockTextFigure", x, y - 3, beschriftung, kSchrift);
    teile.emplace_back(v.beschriftung);
    // The text starts empty. The figure is present only for kinds with a parameter object, and
    // updateParameterText finds it by this class name.
    if (mitParameter) teile.emplace_back(textFigur(b, "ParameterTextFigure", x, y + h + 2, "", kSchrift));
    if (klemme) teile.emplace_back(textFigur(b, "ConnectorNameTextFigure", x - 5, y + h + 10, "", kKlemmenSchrift));

    v.kommentar = b.objekt(voll("model.comment.CommentParameter"), {b.textFeld("fText", "")});
    v.figur = b.objekt(voll("pdraw.figures.BlockFigure"),
                       {objFeld("fBlock", voll("model.block.Block"), Value(block)),
                        objFeld("fCommentFigure", voll("pdraw.figures.CommentTextFigure"), Value()),
                        objFeld("fCommentParameter", voll("model.comment.CommentParameter"), Value(v.kommentar)),
                        objFeld("fDisplayBox", "java.awt.Rectangle", Value(b.rechteck(x, y, w, h))),
                        objFeld("fFigures", kVector, Value(b.vektor(std::move(teile))))});
    return v;
}

// A field that is missing or holds no integer counts as 0.
std::int32_t intWert(const Instance& o, std::string_view feld) {
    return static_cast<std::int32_t>(intField(o, feld).value_or(0));
}

// The wire from the input terminal's output to the output terminal's input; the model
// connectors are linked as in a real project, copies cut the links.
Instance* leitung(Bauer& b, const BlockVorlage& von, const BlockVorlage& nach) {
    // Both lists must have an entry, as front() on an empty one would be undefined. The start
    // therefore has to be a kind with an output and the end a kind with an input.
    Instance* start = von.ausgaenge.front();
    Instance* ende = nach.eingaenge.front();
    Instance* ausgang = objectField(*start, "fBlockConnector");
    Instance* eingang = objectField(*ende, "fBlockConnector");
    // The link is set in both directions, so the two connectors agree whichever side is read
    // first.
    eingang->set("fPreviousConnector", Value(ausgang));
    setElements(ausgang->get("fNextConnectors"), {Value(eingang)});

    const Instance& a = *vectorObjects(start->get("fPoints")).back();
    const Instance& z = *vectorObjects(ende->get("fPoints")).front();
    // The bend lies 8 units before the input's outer end. From (120, 80) to (300, 200) the wire
    // runs through (292, 80) and (292, 200), so it consists of horizontal, vertical and horizontal
    // pieces only.
    const std::int32_t mitte = intWert(z, "x") - 8;
    std::vector<Value> punkte{Value(b.punkt(intWert(a, "x"), intWert(a, "y"))), Value(b.punkt(mitte, intWert(a, "y"))),
                              Value(b.punkt(mitte, intWert(z, "y"))), Value(b.punkt(intWert(z, "x"), intWert(z, "y")))};
    // Each end is an object of its own that names the connector figure it sits on.
    const auto endstueck = [&](Instance* besitzer) {
        return Value(b.objekt(voll("pdraw.figures.ConnectionEnd"), {objFeld("fOwner", kObject, Value(besitzer))}));
    };
    const std::string endKlasse = voll("pdraw.figures.ConnectionEnd");
    return b.objekt(voll("pdraw.figures.FixedElbowConnection"),
                    {boolFeld("fUpdatePoints", false), objFeld("fEnd", endKlasse, endstueck(ende)),
                     objFeld("fPoints", kVector, Value(b.vektor(std::move(punkte)))),
                     objFeld("fStart", endKlasse, endstueck(start))});
}

// Sits 29 units to the right of the block's label, at the same height. It holds the same comment
// object as the block figure, not a second one, so a text set there applies to both.
Instance* kommentarFigur(Bauer& b, const BlockVorlage& block) {
    return textFigur(b, "CommentTextFigure", intWert(*block.beschriftung, "fOriginX") + 29,
                     intWert(*block.beschriftung, "fOriginY"), "", kSchrift,
                     {objFeld("fCommentParameter", voll("model.comment.CommentParameter"), Value(block.kommentar)),
                      objFeld("fObservedFigure", voll("pdraw.figures.BlockFigure"), Value(block.figur))});
}

Instance* betriebsmittel(Bauer& b) {
    // Slots that the table does not name stay null. Each named slot gets an int array of its own
    // size, filled with zeros. The slot numbers index this list directly and must stay below 24.
    std::vector<Value> plaetze(24);
    for (const ResourceSlot& slot : resourceSlots) {
        plaetze[slot.slot] = Value(b.feld("[I", std::vector<Value>(slot.size, Value::ofInt(0))));
    }
    return b.vektor(std::move(plaetze));
}

}  // namespace

Datei vorlagenProjekt() {
    Datei datei;
    datei.version = {8, 2};
    datei.zoom = 100;
    // The builder keeps a reference to the project's graph, so everything made below belongs to
    // datei and is returned with it.
    Bauer b(*datei.graph);

    Instance* modul = b.objekt(voll("hardware.BaseModule"), {b.textFeld("fName", "LOGO! 8 Basismodul")});
    std::vector<BlockVorlage> vorlagen;
    std::vector<Value> bloecke;
    std::int32_t funktion = 1;
    for (BlockKind kind : allBlockKinds()) {
        std::int32_t nummer = 1;
        // The constant levels get 0 and each other terminal kind gets 1, since each kind occurs
        // once and has its own prefix. The function blocks share the prefix B and are therefore
        // numbered through from 1 without gaps.
        if (kind == BlockKind::high || kind == BlockKind::low) nummer = 0;
        else if (!info(kind).isConnector()) nummer = funktion++;
        // The current size of the list is the block's place on the grid. The wire and the comment
        // below look blocks up by kind index, so allBlockKinds must return the kinds in index
        // order.
        vorlagen.push_back(blockFigur(b, kind, vorlagen.size(), nummer, modul, bloecke));
    }
    for (const auto& v : vorlagen) datei.figuren.push_back(v.figur);
    datei.figuren.push_back(leitung(b, vorlagen[index(BlockKind::input)], vorlagen[index(BlockKind::output)]));
    datei.figuren.push_back(kommentarFigur(b, vorlagen[index(BlockKind::and_)]));

    Instance* eigenschaften = b.objekt(voll("model.DrawingProperties"),
                                       {b.textFeld("fCreator", "Gatterbau"), b.textFeld("fProgramName", "")});
    Instance* hardware = b.objekt(voll("hardware.Hardware"), {b.textFeld("fDeviceName", "LOGO! 8")});
    Instance* schaltprogramm = b.objekt(
        voll("model.WiringDiagram"),
        {objFeld("fBlockResource", kVector, Value(betriebsmittel(b))),
         objFeld("fBlockVector", kVector, Value(b.vektor(std::move(bloecke)))),
         objFeld("fDrawingProperties", voll("model.DrawingProperties"), Value(eigenschaften)),
         objFeld("fHardware", voll("hardware.Hardware"), Value(hardware))});
    // Each manager gets an empty table of its own; with a shared one, an entry made in one manager
    // would appear in the other.
    const auto verwalter = [&](std::string_view klasse) {
        return Value(b.objekt(voll(klasse), {objFeld("fHashtable", "java.util.Hashtable", Value(b.tabelle()))}));
    };
    // Taken after the wire and the comment were added, so the drawing lists the same figure
    // objects in the same order as datei.figuren. A figure added to only one of the two lists
    // would be missing from the other.
    const std::vector<Value> figuren(datei.figuren.begin(), datei.figuren.end());
    datei.zeichnung = b.objekt(voll("pdraw.LogoDrawing"),
                               {objFeld("fCommentManager", voll("pdraw.CommentManager"), verwalter("pdraw.CommentManager")),
                                objFeld("fFigures", kVector, Value(b.vektor(figuren))),
                                objFeld("fInputNamesManager", voll("pdraw.InputNamesManager"),
                                        verwalter("pdraw.InputNamesManager")),
                                objFeld("fWiringDiagram", voll("model.WiringDiagram"), Value(schaltprogramm))});
    // Comes last, when the drawing, the wiring diagram and its block list are in place; until then
    // the resource arrays hold only zeros.
    updateResources(datei);
    return datei;
}

Bytes vorlagenErzeugen() {
    Datei datei = vorlagenProjekt();
    return speichern(datei);
}

}  // namespace gatterbau::lsc
