/*
 * Checks the code that finds, positions and connects figures in an object graph. Figures supplies
 * the classes and builders for a small block figure; Wiring and Commenting extend it with a wire
 * or comment template and the objects that template refers to. connect and commentFigure copy
 * their template, and the shared predicate tells them which objects a copy should refer to instead
 * of duplicating. A Snapshot taken before a call shows afterwards whether the listed objects kept
 * their data, which matters for templates and for refused calls alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/transfer/lsc_object_fixtures.hpp"
#include "core/transfer/stream_fixtures.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_figuren.hpp"

namespace gatterbau::lsc {
namespace {

using java_serial::ClassData;
using java_serial::ClassDesc;
using java_serial::JArray;
using testing::makeClass;
using testing::makeInstance;

std::string figureClass(std::string_view name) { return testing::kFigurePackage + std::string(name); }
std::string connectorClass(std::string_view name) { return testing::kConnectorPackage + std::string(name); }

// The classes of a tiny project, with the template's names, field types and field order.
struct Figures {
    // Must stay the first member: the initialisers below run in declaration order and create their
    // classes in this graph. For the same reason a superclass such as connectorBase or textClass
    // has to stand before the classes that name it.
    Graph g;
    ClassDesc* objects = makeClass(g, "[Ljava.lang.Object;");
    ClassDesc* vectorClass = makeClass(g, "java.util.Vector",
                                       {{'I', "capacityIncrement"}, {'I', "elementCount"},
                                        {'[', "elementData", "[Ljava/lang/Object;"}},
                                       nullptr, 0x03);
    // The field order matters to tests that write by position: data[0].values[0] is x in a point
    // and height in a rectangle.
    ClassDesc* pointClass = makeClass(g, "java.awt.Point", {{'I', "x"}, {'I', "y"}});
    ClassDesc* rectangleClass =
        makeClass(g, "java.awt.Rectangle", {{'I', "height"}, {'I', "width"}, {'I', "x"}, {'I', "y"}});
    ClassDesc* fontClass = makeClass(g, "java.awt.Font",
                                     {{'I', "fontSerializedDataVersion"}, {'F', "pointSize"}, {'I', "size"},
                                      {'I', "style"}, {'L', "fRequestedAttributes", "Ljava/util/Hashtable;"},
                                      {'L', "name", "Ljava/lang/String;"}},
                                     nullptr, 0x03);
    ClassDesc* connectorBase = makeClass(g, connectorClass("Connector"), {{'L', "fName", "Ljava/lang/String;"}});
    ClassDesc* inConnectorClass =
        makeClass(g, connectorClass("InConnector"),
                  {{'Z', "fNegated"}, {'L', "fPreviousConnector", "Lde/gatterbau/lsc/model/connector/Connector;"}},
                  connectorBase);
    ClassDesc* outConnectorClass =
        makeClass(g, connectorClass("OutConnector"), {{'L', "fNextConnectors", "Ljava/util/Vector;"}}, connectorBase);
    ClassDesc* commentParameterClass =
        makeClass(g, "de.gatterbau.lsc.model.comment.CommentParameter", {{'L', "fText", "Ljava/lang/String;"}});
    ClassDesc* hardwareClass = makeClass(g, "de.gatterbau.lsc.hardware.Hardware", {{'L', "fDeviceName", "Ljava/lang/String;"}});
    ClassDesc* textClass = makeClass(g, figureClass("TextFigure"),
                                     {{'I', "fOriginX"}, {'I', "fOriginX100"}, {'I', "fOriginY"}, {'I', "fOriginY100"},
                                      {'L', "fFont", "Ljava/awt/Font;"}, {'L', "fLineText", "Ljava/lang/String;"},
                                      {'L', "fWholeText", "Ljava/lang/String;"}});
    // This class and the next two add no fields to textClass, so code that treats the three kinds
    // of text differently has only the class to go by.
    ClassDesc* parameterTextClass = makeClass(g, figureClass("ParameterTextFigure"), {}, textClass);
    ClassDesc* blockTextClass = makeClass(g, figureClass("BlockTextFigure"), {}, textClass);
    ClassDesc* connectorNameClass = makeClass(g, figureClass("ConnectorNameTextFigure"), {}, textClass);
    ClassDesc* commentClass =
        makeClass(g, figureClass("CommentTextFigure"),
                  {{'L', "fCommentParameter", "Lde/gatterbau/lsc/model/comment/CommentParameter;"},
                   {'L', "fObservedFigure", "Lde/gatterbau/lsc/pdraw/figures/BlockFigure;"}},
                  textClass);
    ClassDesc* pictureClass =
        makeClass(g, figureClass("PrintImageFigure"), {{'L', "fDisplayBox", "Ljava/awt/Rectangle;"}});
    ClassDesc* inputClass = makeClass(g, figureClass("InputIfcFigure"),
                                      {{'L', "fBlockConnector", "Ljava/lang/Object;"}, {'L', "fPoints", "Ljava/util/Vector;"}});
    ClassDesc* outputClass = makeClass(g, figureClass("OutputIfcFigure"),
                                       {{'L', "fBlockConnector", "Ljava/lang/Object;"}, {'L', "fPoints", "Ljava/util/Vector;"}});
    ClassDesc* blockFigureClass =
        makeClass(g, figureClass("BlockFigure"),
                  {{'L', "fBlock", "Lde/gatterbau/lsc/model/block/Block;"}, {'L', "fCommentFigure", "Ljava/lang/Object;"},
                   {'L', "fCommentParameter", "Lde/gatterbau/lsc/model/comment/CommentParameter;"},
                   {'L', "fDisplayBox", "Ljava/awt/Rectangle;"}, {'L', "fFigures", "Ljava/util/Vector;"}});
    ClassDesc* endClass = makeClass(g, figureClass("ConnectionEnd"), {{'L', "fOwner", "Ljava/lang/Object;"}});
    // The reference to a hardware object is the tests' own: it shows that a copy keeps shared objects.
    ClassDesc* wireClass = makeClass(g, figureClass("FixedElbowConnection"),
                                     {{'Z', "fUpdatePoints"}, {'L', "fEnd", "Ljava/lang/Object;"},
                                      {'L', "fHardware", "Ljava/lang/Object;"}, {'L', "fPoints", "Ljava/util/Vector;"},
                                      {'L', "fStart", "Ljava/lang/Object;"}});

    // Objects the keep test shares; copies refer to them and nothing may change them.
    std::unordered_set<const Instance*> sharedObjects;
    // The predicate captures this and looks into sharedObjects when it is called, so a test may
    // add objects after construction. A copy of the struct would carry a predicate that still asks
    // the original's set.
    SharedTest shared = [this](Instance* o) { return sharedObjects.contains(o); };

    Instance* make(ClassDesc* desc) { return makeInstance(g, desc); }

    // Imitates a java.util.Vector: the array has at least 10 slots and elementCount says how many
    // are in use. Two items give 10 slots, 8 of them null, with a count of 2, so a reader that
    // went by the array's length would see too many.
    Instance* vector(std::vector<Value> items) {
        Instance* v = make(vectorClass);
        JArray* data = g.array(objects);
        const auto count = static_cast<std::int32_t>(items.size());
        data->elements = std::move(items);
        data->elements.resize(std::max<std::size_t>(10, data->elements.size()));
        v->set("elementData", Value(data));
        v->set("elementCount", Value::ofInt(count));
        return v;
    }
    Instance* point(std::int32_t x, std::int32_t y) {
        Instance* p = make(pointClass);
        p->set("x", Value::ofInt(x));
        p->set("y", Value::ofInt(y));
        return p;
    }
    Instance* font(std::int32_t size) {
        Instance* f = make(fontClass);
        f->set("fontSerializedDataVersion", Value::ofInt(1));
        f->set("size", Value::ofInt(size));
        f->set("pointSize", Value::ofFloat(static_cast<float>(size)));
        f->set("name", Value(g.string("Dialog")));
        return f;
    }
    // Every text in size 10, so that resizing a connector name to 9 shows.
    Instance* text(ClassDesc* desc, std::int32_t x, std::int32_t y) {
        Instance* t = make(desc);
        for (const char* field : {"fOriginX", "fOriginX100"}) t->set(field, Value::ofInt(x));
        for (const char* field : {"fOriginY", "fOriginY100"}) t->set(field, Value::ofInt(y));
        t->set("fFont", Value(font(10)));
        return t;
    }
    Instance* connectorFigure(ClassDesc* desc, std::vector<Value> pointObjects) {
        Instance* f = make(desc);
        // Outputs need another connector class than inputs: an output keeps a vector of next
        // connectors, which starts empty, while an input keeps one previous connector, left unset
        // here.
        Instance* connector = make(desc == outputClass ? outConnectorClass : inConnectorClass);
        if (desc == outputClass) connector->set("fNextConnectors", Value(vector({})));
        f->set("fBlockConnector", Value(connector));
        f->set("fPoints", Value(vector(std::move(pointObjects))));
        return f;
    }
    Instance* rectangle(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        Instance* r = make(rectangleClass);
        r->set("x", Value::ofInt(x));
        r->set("y", Value::ofInt(y));
        r->set("width", Value::ofInt(width));
        r->set("height", Value::ofInt(height));
        return r;
    }
    // A block figure with the box (8, 0, 32, 32): inputs at y 8 and 24 from x 0 to 8, the output
    // at y 16 from x 40 to 48, a parameter text, a block text and a connector name text.
    struct BlockFigure {
        Instance* figure;
        Instance* in1;
        Instance* in2;
        Instance* out;
        Instance* parameterText;
        Instance* blockText;
        Instance* connectorName;
    };
    BlockFigure blockFigure() {
        BlockFigure b{};
        b.figure = make(blockFigureClass);
        // The points run from left to right. An input's outer end is therefore its first point, at
        // x 0, and its last point touches the box at x 8. For the output the first point lies on
        // the box edge, 8 + 32 = 40, and the last one is the outer end at 48.
        b.in1 = connectorFigure(inputClass, {Value(point(0, 8)), Value(point(8, 8))});
        b.in2 = connectorFigure(inputClass, {Value(point(0, 24)), Value(point(8, 24))});
        b.out = connectorFigure(outputClass, {Value(point(40, 16)), Value(point(48, 16))});
        Instance* picture = make(pictureClass);
        // The picture and the block figure get separate rectangles with equal values, so a test
        // can damage the picture's box without touching the other.
        picture->set("fDisplayBox", Value(rectangle(8, 0, 32, 32)));
        b.figure->set("fDisplayBox", Value(rectangle(8, 0, 32, 32)));
        b.parameterText = text(parameterTextClass, 1, 1);
        b.blockText = text(blockTextClass, 2, 2);
        b.connectorName = text(connectorNameClass, 3, 30);
        // The picture must stay at index 0, where a test looks it up. The two inputs are separated
        // by the output, an int that is no figure and a text, so a search has to sort out the
        // elements one by one.
        b.figure->set("fFigures", Value(vector({Value(picture), Value(b.in1), Value(b.out), Value::ofInt(7),
                                                Value(b.parameterText), Value(b.in2), Value(b.blockText),
                                                Value(b.connectorName)})));
        b.figure->set("fCommentParameter", Value(make(commentParameterClass)));
        return b;
    }
};

// A field that gives no integer reads as -999999, so no test may use that number as a real
// coordinate.
std::int64_t intAt(const Instance& o, std::string_view field) { return intField(o, field).value_or(-999999); }

std::vector<IntPoint> pointsOf(const Instance& figure) {
    std::vector<IntPoint> result;
    for (const Instance* p : points(figure)) result.push_back({intAt(*p, "x"), intAt(*p, "y")});
    return result;
}

// Field values compared by kind, bits and object identity.
bool sameData(const std::vector<ClassData>& a, const std::vector<ClassData>& b) {
    // Sizes are checked first so that the loops can index both sides together. References are
    // compared by identity: a change inside a referenced object goes unnoticed unless that object
    // is compared itself.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto &x = a[i].values, &y = b[i].values;
        if (x.size() != y.size()) return false;
        for (std::size_t j = 0; j < x.size(); ++j) {
            if (x[j].kind() != y[j].kind() || x[j].bits() != y[j].bits() || x[j].object() != y[j].object()) return false;
        }
    }
    return true;
}

// The data of some objects and of the element arrays of vectors among them, to check later
// that none of them changed.
struct Snapshot {
    std::vector<std::pair<const Instance*, std::vector<ClassData>>> data;
    std::vector<std::pair<const JArray*, std::vector<Value>>> arrays;

    explicit Snapshot(std::initializer_list<const Instance*> objects) {
        for (const Instance* o : objects) {
            data.emplace_back(o, o->data);
            // A vector's elements live in a separate array object. The vector's own fields stay
            // the same when an element is replaced, so the array's contents are copied as well.
            if (const auto v = o->get("elementData"); v && v->array()) arrays.emplace_back(v->array(), v->array()->elements);
        }
    }
    bool unchanged() const {
        for (const auto& [o, before] : data) {
            if (!sameData(o->data, before)) return false;
        }
        for (const auto& [a, before] : arrays) {
            if (a->elements.size() != before.size()) return false;
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (a->elements[i].object() != before[i].object()) return false;
            }
        }
        return true;
    }
};

TEST(LscFiguren, ConnectorFiguresAreFoundInVectorOrder) {
    Figures f;
    const Figures::BlockFigure b = f.blockFigure();
    const auto [ins, outs] = connectorFigures(*b.figure);
    // Inputs and outputs come back in separate lists, each in the order of fFigures: in1 before
    // in2, although the output and a text lie between them.
    EXPECT_EQ(ins, (std::vector<Instance*>{b.in1, b.in2}));
    EXPECT_EQ(outs, (std::vector<Instance*>{b.out}));
    EXPECT_TRUE(connectorFigures(*f.make(f.pictureClass)).first.empty());

    // Points skip elements that are no objects; a figure without a point vector has none.
    Instance* p = f.point(1, 2);
    Instance* withGap = f.connectorFigure(f.inputClass, {Value(), Value(p), Value::ofInt(3)});
    EXPECT_EQ(points(*withGap), std::vector<Instance*>{p});
    EXPECT_TRUE(points(*b.figure).empty());
}

std::vector<std::int64_t> origin(const Instance& t) { return {intAt(t, "fOriginX"), intAt(t, "fOriginY")}; }

// place sets the first origin pair to the given position and moves the second pair by the same
// distance. From 10 to 50 is +40, so fOriginX100 goes from 1000 to 1040; from 10 to 60 is +50,
// which gives 1050 for fOriginY100.
TEST(LscFiguren, PlaceMovesBothOriginPairsTogether) {
    constexpr std::int64_t kHuge = std::int64_t{1} << 40;
    // The last two cases must change nothing at all. 2^40 does not fit an int, and although y = 60
    // would, y stays 10 too. The largest int fits fOriginX, but fOriginX100 would have to become
    // 2147483647 + 990, so the first pair must not move either.
    const struct {
        const char* name;
        std::int64_t x, y;
        bool with100;
        std::vector<std::int64_t> expected;  // fOriginX, fOriginY, fOriginX100, fOriginY100
    } cases[] = {
        {"offset pair follows", 50, 60, true, {50, 60, 1040, 1050}},
        {"without the second pair", 50, 60, false, {50, 60, -999999, -999999}},
        {"x beyond int", kHuge, 60, true, {10, 10, 1000, 1000}},
        {"second pair would leave int", std::numeric_limits<std::int32_t>::max(), 10, true, {10, 10, 1000, 1000}},
    };
    Figures f;
    ClassDesc* bare = makeClass(f.g, figureClass("BareText"), {{'I', "fOriginX"}, {'I', "fOriginY"}});
    for (const auto& c : cases) {
        Instance* t = f.make(c.with100 ? f.textClass : bare);
        for (const char* field : {"fOriginX", "fOriginY"}) t->set(field, Value::ofInt(10));
        for (const char* field : {"fOriginX100", "fOriginY100"}) t->set(field, Value::ofInt(1000));
        place(*t, c.x, c.y);
        EXPECT_EQ((std::vector<std::int64_t>{intAt(*t, "fOriginX"), intAt(*t, "fOriginY"), intAt(*t, "fOriginX100"),
                                             intAt(*t, "fOriginY100")}),
                  c.expected)
            << c.name;
    }

    // An origin that is no integer leaves the figure alone.
    ClassDesc* odd = makeClass(f.g, figureClass("OddText"),
                               {{'D', "fOriginX"}, {'I', "fOriginX100"}, {'I', "fOriginY"}, {'I', "fOriginY100"}});
    // fOriginX is a double here. y has a usable integer, but both coordinates move or neither
    // does, so it must stay 5.
    Instance* t = f.make(odd);
    t->set("fOriginX", Value::ofDouble(3.5));
    t->set("fOriginY", Value::ofInt(5));
    t->set("fOriginX100", Value::ofInt(77));
    place(*t, 50, 60);
    EXPECT_EQ(intAt(*t, "fOriginY"), 5);
    EXPECT_EQ(intAt(*t, "fOriginX100"), 77);
}

TEST(LscFiguren, PlaceTextsPositionsEachTextFigureKind) {
    using O = std::vector<std::int64_t>;
    // 34 is 2 below the picture box's lower edge at 0 + 32, 43 is 3 to the right of its right edge
    // at 8 + 32, and -2 is 2 above its top. A terminal's name ends up 5 to the left of the rounded
    // block position, 21 - 5 = 16 or -1 - 5 = -6, and keeps its y of 30.
    const struct {
        const char* name;
        BlockKind kind;
        // x times skala is rounded with halves away from zero, so -0.5 becomes -1. A product that
        // is not finite or does not fit an int leaves the parameter text and the name where they
        // were; a terminal's label depends on the picture box alone and is placed regardless.
        double x;
        double skala;
        O parameterText, blockText, connectorName;
        bool fontResized;
    } cases[] = {
        // left = 10.25 * 2 = 20.5 -> 21; picture box (8, 0, 32, 32)
        {"function block: only the parameter text", BlockKind::and_, 10.25, 2.0, {21, 34}, {2, 2}, {3, 30}, false},
        {"terminal: label beside the picture, name left of it", BlockKind::input, 10.25, 2.0, {21, 34}, {43, -2},
         {16, 30}, true},
        {"halves away from zero", BlockKind::input, -0.5, 1.0, {-1, 34}, {43, -2}, {-6, 30}, true},
        {"position not finite", BlockKind::input, std::nan(""), 1.0, {1, 1}, {43, -2}, {3, 30}, true},
        {"position beyond every integer", BlockKind::input, 1e300, 1.0, {1, 1}, {43, -2}, {3, 30}, true},
        {"position beyond int", BlockKind::input, 1e10, 1.0, {1, 1}, {43, -2}, {3, 30}, true},
    };
    for (const auto& c : cases) {
        Figures f;
        const Figures::BlockFigure b = f.blockFigure();
        Instance* templateFont = objectField(*b.connectorName, "fFont");
        // With one font object behind both texts, resizing it in place for the connector name
        // would shrink the block text's font too, so a copy is needed.
        b.blockText->set("fFont", Value(templateFont));  // one font for two figures
        const Snapshot fontBefore{templateFont};
        placeTexts(f.g, *b.figure, Block(c.kind, c.x, 0, 1), c.skala);
        EXPECT_EQ(origin(*b.parameterText), c.parameterText) << c.name;
        EXPECT_EQ(origin(*b.blockText), c.blockText) << c.name;
        EXPECT_EQ(origin(*b.connectorName), c.connectorName) << c.name;
        const Instance* font = objectField(*b.connectorName, "fFont");
        EXPECT_EQ(font != templateFont, c.fontResized) << c.name;
        EXPECT_EQ(intAt(*font, "size"), c.fontResized ? 9 : 10) << c.name;
        EXPECT_EQ(font->get("pointSize")->bits(), std::bit_cast<std::uint32_t>(c.fontResized ? 9.0f : 10.0f)) << c.name;
        EXPECT_EQ(font->get("name")->string(), "Dialog") << c.name;
        EXPECT_TRUE(fontBefore.unchanged()) << c.name;
    }
}

// Without a complete picture box no text moves. That includes the parameter text, whose x could be
// computed from the block's position of 100 without any box.
TEST(LscFiguren, PlaceTextsNeedsAWholePictureBox) {
    for (const std::string_view missing : {"picture", "box", "height"}) {
        Figures f;
        const Figures::BlockFigure b = f.blockFigure();
        Instance* picture = elements(b.figure->get("fFigures"))[0].instance();
        if (missing == "picture") setElements(b.figure->get("fFigures"), {Value(b.parameterText), Value(b.blockText)});
        if (missing == "box") picture->set("fDisplayBox", Value());
        if (missing == "height") objectField(*picture, "fDisplayBox")->data[0].values[0] = Value();
        placeTexts(f.g, *b.figure, Block(BlockKind::input, 100, 0, 1), 1.0);
        EXPECT_EQ(origin(*b.parameterText), (std::vector<std::int64_t>{1, 1})) << missing;
        EXPECT_EQ(origin(*b.blockText), (std::vector<std::int64_t>{2, 2})) << missing;
    }
}

// The result runs exactly from one connector end to the other in alternating horizontal and
// vertical legs. Points in the middle of a straight run are dropped: of the six points in
// "straight middles dropped", (10, 0) and (20, 5) disappear.
TEST(LscFiguren, FitRouteTurnsTheRouteIntoWirePoints) {
    using P = std::vector<Point>;
    using I = std::vector<IntPoint>;
    // kMax + 1 cannot be a connector position. kMax - 2 can, but the first bend would have to lie
    // 4 to its right and so leave the int range, which makes the whole route fail.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const double nan = std::nan("");
    // An empty route gives a default path that bends 8 before the target: 300 - 8 = 292. When that
    // would fall to the left of the start, as with 204 - 8 = 196 and a start at 200, the bend goes
    // to the middle, 202, and a middle of -1.5 is cut to -1. A route of two points or with a
    // vertical first leg ends up with the same kind of path.
    const struct {
        const char* name;
        // A usable route keeps its corners while its ends move onto the connectors. In "two
        // corners" the start moves from (0, 0) to (2, 1), so the corner (10, 0) becomes (10, 1) to
        // keep the first leg horizontal. A first bend too close to the output is pushed away: with
        // the start at x 5, the bend at 1 moves to 5 + 4 = 9.
        P route;
        IntPoint from, to;
        std::optional<I> expected;
    } cases[] = {
        {"empty route", {}, {100, 50}, {300, 80}, I{{100, 50}, {292, 50}, {292, 80}, {300, 80}}},
        {"empty route, close ends", {}, {200, 10}, {204, 30}, I{{200, 10}, {202, 10}, {202, 30}, {204, 30}}},
        {"mid cut toward zero", {}, {-3, 0}, {0, 5}, I{{-3, 0}, {-1, 0}, {-1, 5}, {0, 5}}},
        {"ends snapped", {{96.4, 50}, {150, 50}, {150.5, 80}, {304, 80}}, {100, 50}, {300, 80},
         I{{100, 50}, {150, 50}, {150, 80}, {300, 80}}},
        {"straight middles dropped", {{0, 0}, {10, 0}, {20, 0}, {20, 5}, {20, 9}, {30, 9}}, {0, 0}, {30, 9},
         I{{0, 0}, {20, 0}, {20, 9}, {30, 9}}},
        {"two corners", {{0, 0}, {10, 0}, {10, 20}, {40, 20}, {40, 30}, {60, 30}}, {2, 1}, {58, 31},
         I{{2, 1}, {10, 1}, {10, 20}, {40, 20}, {40, 31}, {58, 31}}},
        {"first leg kept off the output", {{0, 0}, {1, 0}, {1, 10}, {50, 10}}, {5, 0}, {50, 10},
         I{{5, 0}, {9, 0}, {9, 10}, {50, 10}}},
        {"two points", {{0, 0}, {50, 0}}, {0, 0}, {50, 0}, I{{0, 0}, {42, 0}, {42, 0}, {50, 0}}},
        {"vertical first leg", {{0, 0}, {0, 10}, {50, 10}, {60, 10}}, {0, 0}, {60, 10},
         I{{0, 0}, {52, 0}, {52, 10}, {60, 10}}},
        {"all points on one spot", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, {5, 5}, {5, 5},
         I{{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
        {"not finite", {{0, 0}, {nan, 0}, {10, 10}, {20, 10}}, {0, 0}, {20, 10}, std::nullopt},
        {"beyond every integer", {{0, 0}, {1e300, 0}, {1e300, 10}, {20, 10}}, {0, 0}, {20, 10}, std::nullopt},
        {"connector beyond int", {}, {kMax + 1, 0}, {0, 0}, std::nullopt},
        {"snapping beyond int", {{0, 0}, {1, 0}, {1, 10}, {50, 10}}, {kMax - 2, 0}, {50, 10}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fitRoute(c.route, c.from, c.to), c.expected) << c.name;
}

// A source block figure, a target block figure and a wire template with two points that refers
// to a shared hardware object.
struct Wiring : Figures {
    BlockFigure source = blockFigure();
    BlockFigure target = blockFigure();
    Instance* output = objectField(*source.out, "fBlockConnector");
    Instance* input = objectField(*target.in1, "fBlockConnector");
    // The two owners play the figures the template wire is attached to; connect has to replace
    // both in its copy.
    Instance* startOwner = make(outputClass);
    Instance* endOwner = make(inputClass);
    Instance* hardware = make(hardwareClass);
    Instance* wire = make(wireClass);

    Wiring() {
        Instance* start = make(endClass);
        Instance* end = make(endClass);
        start->set("fOwner", Value(startOwner));
        end->set("fOwner", Value(endOwner));
        wire->set("fStart", Value(start));
        wire->set("fEnd", Value(end));
        wire->set("fHardware", Value(hardware));
        setPoints(2);
        sharedObjects.insert(hardware);
    }
    void setPoints(int n) {
        std::vector<Value> items;
        for (int i = 0; i < n; ++i) items.emplace_back(point(i, i));
        wire->set("fPoints", Value(vector(std::move(items))));
    }
    Instance* connectUnrouted() { return connect(g, wire, source.out, target.in1, {}, shared); }
};

bool holds(const std::vector<Instance*>& list, const Instance* o) { return std::find(list.begin(), list.end(), o) != list.end(); }

TEST(LscFiguren, ConnectLinksConnectorsAndAttachesTheEnds) {
    Wiring w;
    const std::vector<Instance*> templatePoints = points(*w.wire);
    const Snapshot templateBefore{w.wire,           objectField(*w.wire, "fStart"), objectField(*w.wire, "fEnd"),
                                  objectField(*w.wire, "fPoints"), templatePoints[0], templatePoints[1], w.hardware};
    Instance* made = w.connectUnrouted();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, w.wire);
    // The link is stored on both sides: the input's previous connector is the output, and the
    // output's vector holds the input with a matching count.
    EXPECT_EQ(objectField(*w.input, "fPreviousConnector"), w.output);
    EXPECT_EQ(elements(w.output->get("fNextConnectors")).front().instance(), w.input);
    EXPECT_EQ(intAt(*objectField(*w.output, "fNextConnectors"), "elementCount"), 1);
    EXPECT_EQ(objectField(*objectField(*made, "fStart"), "fOwner"), w.source.out);
    EXPECT_EQ(objectField(*objectField(*made, "fEnd"), "fOwner"), w.target.in1);
    EXPECT_EQ(objectField(*made, "fHardware"), w.hardware);
    // From the output's outer end (48, 16) to the input's outer end (0, 8).
    EXPECT_EQ(pointsOf(*made), (std::vector<IntPoint>{{48, 16}, {24, 16}, {24, 8}, {0, 8}}));
    // fUpdatePoints is true after a default path and false after a given route, as the routed wire
    // below shows.
    EXPECT_EQ(made->get("fUpdatePoints")->asBool(), true);
    EXPECT_TRUE(templateBefore.unchanged());
    // Two template points became four objects of the wire's own.
    const std::vector<Instance*> madePoints = points(*made);
    // Four different pointers rule out that one point object was used twice, in which case moving
    // one bend would move another.
    EXPECT_EQ(std::unordered_set<Instance*>(madePoints.begin(), madePoints.end()).size(), 4u);
    for (const Instance* p : madePoints) EXPECT_FALSE(holds(templatePoints, p));

    // A routed wire takes the route's points and needs no update.
    Instance* routed = connect(w.g, w.wire, w.source.out, w.target.in2,
                               std::vector<Point>{{48, 16}, {56, 16}, {56, 24}, {0, 24}}, w.shared);
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->get("fUpdatePoints")->asBool(), false);
    EXPECT_EQ(pointsOf(*routed), (std::vector<IntPoint>{{48, 16}, {56, 16}, {56, 24}, {0, 24}}));
    // The second input joins the output's list behind the first.
    const auto feeds = elements(w.output->get("fNextConnectors"));
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feeds[0].instance(), w.input);
    EXPECT_EQ(feeds[1].instance(), objectField(*w.target.in2, "fBlockConnector"));
}

TEST(LscFiguren, ConnectGivesAnOutputWithoutListAFreshOne) {
    Wiring w;
    w.output->set("fNextConnectors", Value());
    ASSERT_NE(w.connectUnrouted(), nullptr);
    const auto feeds = elements(w.output->get("fNextConnectors"));
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0].instance(), w.input);
    // The new list uses the class description already in the graph, not a second one of the same
    // name.
    EXPECT_EQ(objectField(*w.output, "fNextConnectors")->desc, w.vectorClass);
}

TEST(LscFiguren, ConnectUsesAsManyPointObjectsAsThePathHas) {
    Wiring w;
    // Six template points for a path of four: the surplus ones are left out and elementCount has
    // to shrink from 6 to 4.
    w.setPoints(6);
    Instance* made = w.connectUnrouted();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pointsOf(*made), (std::vector<IntPoint>{{48, 16}, {24, 16}, {24, 8}, {0, 8}}));
    EXPECT_EQ(intAt(*objectField(*made, "fPoints"), "elementCount"), 4);
}

TEST(LscFiguren, ConnectNeverWritesASharedPoint) {
    Wiring w;
    Instance* first = points(*w.wire)[0];
    // A shared point would otherwise be referred to by the copy. Its coordinates have to be
    // written, however, so connect must put another object in its place.
    w.sharedObjects.insert(first);
    const Snapshot before{first};
    Instance* made = w.connectUnrouted();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(holds(points(*made), first));
    EXPECT_EQ(pointsOf(*made).size(), 4u);
    EXPECT_TRUE(before.unchanged());
}

TEST(LscFiguren, ConnectCopiesTheFirstPointForMissingOnes) {
    Wiring w;
    // The second template point is of another class, so a copy of any point but the first shows.
    ClassDesc* otherPoint = makeClass(w.g, "java.awt.OtherPoint", {{'I', "x"}, {'I', "y"}});
    Instance* second = w.make(otherPoint);
    w.wire->set("fPoints", Value(w.vector({Value(w.point(0, 0)), Value(second)})));
    Instance* made = w.connectUnrouted();
    ASSERT_NE(made, nullptr);
    std::vector<const ClassDesc*> classes;
    for (const Instance* p : points(*made)) classes.push_back(p->desc);
    // The path needs four points and the template has two. The first two places keep the
    // template's classes in order, and both missing points are copies of the first one, hence
    // pointClass in the last two places.
    EXPECT_EQ(classes, (std::vector<const ClassDesc*>{w.pointClass, otherPoint, w.pointClass, w.pointClass}));
}

// connect must finish its checks before it writes or creates anything, since a refusal returns
// null and has to leave both connectors as they were.
TEST(LscFiguren, ConnectRefusesWithoutChangingAnything) {
    const struct {
        const char* name;
        std::function<void(Wiring&)> spoil;
        std::vector<Point> route = {};
    } cases[] = {
        {"end without owner", [](Wiring& w) { objectField(*w.wire, "fEnd")->set("fOwner", Value()); }},
        {"no start", [](Wiring& w) { w.wire->set("fStart", Value()); }},
        {"output figure without connector", [](Wiring& w) { w.source.out->set("fBlockConnector", Value()); }},
        {"input figure without points", [](Wiring& w) { w.target.in1->set("fPoints", Value(w.vector({}))); }},
        {"point without integer x",
         [](Wiring& w) { points(*w.source.out).back()->data[0].values[0] = Value::ofDouble(48); }},
        {"wire template without points", [](Wiring& w) { w.wire->set("fPoints", Value(w.vector({}))); }},
        {"route not finite", [](Wiring&) {}, {{48, 16}, {std::nan(""), 16}, {56, 8}, {0, 8}}},
        {"route beyond int", [](Wiring&) {}, {{48, 16}, {1e12, 16}, {1e12, 8}, {0, 8}}},
    };
    for (const auto& c : cases) {
        Wiring w;
        // The list starts with one foreign connector, so an entry that was added or replaced
        // before the refusal would show.
        w.output->set("fNextConnectors", Value(w.vector({Value(w.make(w.inConnectorClass))})));
        c.spoil(w);
        // Taken after spoil, so the damage done by the case itself does not count as a change. The
        // object count below waits for the same reason, as some cases create vectors.
        const Snapshot before{w.input, w.output, objectField(*w.output, "fNextConnectors"), w.wire, w.source.out,
                              w.target.in1};
        const std::size_t objectsBefore = w.g.objectCount();
        EXPECT_EQ(connect(w.g, w.wire, w.source.out, w.target.in1, c.route, w.shared), nullptr) << c.name;
        EXPECT_TRUE(before.unchanged()) << c.name;
        EXPECT_EQ(w.g.objectCount(), objectsBefore) << c.name;
    }
}

// A block figure and a comment template whose font is shared with the template project.
struct Commenting : Figures {
    BlockFigure block = blockFigure();
    Instance* parameter = objectField(*block.figure, "fCommentParameter");
    // The template comment observes this figure and uses the parameter below; a copy has to refer
    // to the real block's figure and parameter instead.
    Instance* templateFigure = make(blockFigureClass);
    Instance* templateParameter = make(commentParameterClass);
    Instance* comment = make(commentClass);
    Instance* sharedFont = font(12);

    Commenting() {
        comment->set("fObservedFigure", Value(templateFigure));
        comment->set("fCommentParameter", Value(templateParameter));
        comment->set("fOriginX", Value::ofInt(500));
        comment->set("fOriginY", Value::ofInt(500));
        comment->set("fFont", Value(sharedFont));
        sharedObjects.insert(sharedFont);
        block.blockText->set("fOriginX", Value::ofInt(120));
        block.blockText->set("fOriginY", Value::ofInt(-7));
    }
};

TEST(LscFiguren, CommentFigureShowsTheTextBesideTheLabel) {
    // The line text is what follows the line break, so "Pumpe\nKeller" gives "Keller", a text
    // without a break gives itself and one that ends in a break gives an empty line.
    const struct {
        const char* text;
        const char* line;
    } cases[] = {{"Pumpe\nKeller", "Keller"}, {"Pumpe", "Pumpe"}, {"Pumpe\n", ""}};
    Commenting w;
    for (const auto& c : cases) {
        // The block figure is not listed, because its fCommentFigure is meant to change with each
        // call.
        const Snapshot before{w.comment, w.sharedFont, w.templateFigure, w.templateParameter, w.parameter};
        Instance* made = commentFigure(w.g, w.comment, w.block.figure, w.parameter, c.text, w.shared);
        ASSERT_NE(made, nullptr) << c.text;
        EXPECT_NE(made, w.comment);
        EXPECT_EQ(made->get("fWholeText")->string(), c.text);
        EXPECT_EQ(made->get("fLineText")->string(), c.line);
        // 149 is the label's x of 120 plus 29; y is taken from the label unchanged.
        EXPECT_EQ(origin(*made), (std::vector<std::int64_t>{149, -7}));
        EXPECT_EQ(objectField(*made, "fObservedFigure"), w.block.figure);
        EXPECT_EQ(objectField(*made, "fCommentParameter"), w.parameter);
        EXPECT_EQ(objectField(*w.block.figure, "fCommentFigure"), made);
        const Instance* font = objectField(*made, "fFont");
        // The shared font has size 12 and the comment needs 10, so the font is copied although
        // shared objects are otherwise kept.
        EXPECT_NE(font, w.sharedFont);
        EXPECT_EQ(intAt(*font, "size"), 10);
        EXPECT_EQ(font->get("pointSize")->bits(), std::bit_cast<std::uint32_t>(10.0f));
        EXPECT_EQ(font->get("name")->string(), "Dialog");
        EXPECT_TRUE(before.unchanged()) << c.text;
    }
}

TEST(LscFiguren, CommentFigureRefusesWithoutChangingAnything) {
    const struct {
        const char* name;
        std::function<void(Commenting&)> spoil;
        bool noTemplate = false;
    } cases[] = {
        {"no template", [](Commenting&) {}, true},
        {"template without observed figure", [](Commenting& c) { c.comment->set("fObservedFigure", Value()); }},
        {"template without comment parameter", [](Commenting& c) { c.comment->set("fCommentParameter", Value()); }},
        {"block figure without label",
         [](Commenting& c) { c.block.figure->set("fFigures", Value(c.vector({Value(c.block.parameterText)}))); }},
        {"label beyond int",
         [](Commenting& c) { c.block.blockText->set("fOriginX", Value::ofInt(std::numeric_limits<std::int32_t>::max() - 10)); }},
    };
    for (const auto& c : cases) {
        Commenting w;
        c.spoil(w);
        // The block figure is listed, so an fCommentFigure set before the refusal would be
        // noticed. In the last case the label starts 10 below the largest int, and adding 29 would
        // leave the range.
        const Snapshot before{w.block.figure, w.comment, w.parameter};
        const std::size_t objectsBefore = w.g.objectCount();
        EXPECT_EQ(commentFigure(w.g, c.noTemplate ? nullptr : w.comment, w.block.figure, w.parameter, "Text", w.shared),
                  nullptr)
            << c.name;
        EXPECT_TRUE(before.unchanged()) << c.name;
        EXPECT_EQ(w.g.objectCount(), objectsBefore) << c.name;
    }
}

// Owners, observed figure and comment parameter are replaced even when the predicate marks the
// template's ones as shared. A copy step that simply kept shared objects would leave the new wire
// or comment attached to the template's partners.
TEST(LscFiguren, TemplateCopiesTakeTheirPartnersEvenForKeptObjects) {
    Wiring w;
    w.sharedObjects.insert({w.startOwner, w.endOwner});
    Instance* wire = w.connectUnrouted();
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(objectField(*objectField(*wire, "fStart"), "fOwner"), w.source.out);
    EXPECT_EQ(objectField(*objectField(*wire, "fEnd"), "fOwner"), w.target.in1);

    Commenting c;
    c.sharedObjects.insert({c.templateFigure, c.templateParameter});
    Instance* comment = commentFigure(c.g, c.comment, c.block.figure, c.parameter, "Text", c.shared);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(objectField(*comment, "fObservedFigure"), c.block.figure);
    EXPECT_EQ(objectField(*comment, "fCommentParameter"), c.parameter);
}

}  // namespace
}  // namespace gatterbau::lsc
