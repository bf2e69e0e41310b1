/*
 * Adapts copied template figures to the diagram: moves their texts, bends wires to the routed path
 * and hangs comments beside blocks. Sub-figures are found by the ending of their class name. Wires
 * and comments are copied with a keep function that swaps the template's neighbours for the real
 * ones, so a copy is attached to its block as soon as it exists. connect takes the wire's ends
 * from the connector figures' points, and commentFigure takes its place from the block's label, so
 * both need block figures that already stand in their final position.
 */
#include "transfer/lsc_figuren.hpp"

#include <algorithm>
#include <string>

#include "model/catalog.hpp"
#include "transfer/lsc_felder.hpp"
#include "util/numeric.hpp"

namespace gatterbau::lsc {

namespace {

Instance* firstEndingWith(const std::vector<Instance*>& figures, std::string_view suffix) {
    const auto it = std::find_if(figures.begin(), figures.end(),
                                 [suffix](const Instance* f) { return f->className().ends_with(suffix); });
    return it == figures.end() ? nullptr : *it;
}

// Gives a text figure a font object of its own in the given size: fonts may be shared with the
// template or with other figures, and resizing a shared one would resize them all.
void resizeOwnFont(Graph& graph, Instance& figure, std::int32_t size) {
    const Instance* font = objectField(figure, "fFont");
    if (!font) return;
    Instance* own = graph.instance(font->desc);
    // The values are copied, but objects they refer to stay common to both fonts; that is enough,
    // as only the two size fields are changed.
    own->data = font->data;
    own->set("size", Value::ofInt(size));
    // java.awt.Font serialises its size twice, as an int and as a float, and the two have to
    // agree.
    own->set("pointSize", Value::ofFloat(static_cast<float>(size)));
    figure.set("fFont", Value(own));
}

std::optional<IntPoint> pointOf(const Instance& point) {
    const auto x = intField(point, "x");
    const auto y = intField(point, "y");
    if (!x || !y) return std::nullopt;
    return IntPoint{*x, *y};
}

// Middle points on a straight line with both neighbours say nothing.
void dropStraightMiddles(std::vector<IntPoint>& p) {
    std::size_t i = 1;
    while (i + 1 < p.size()) {
        const bool sameX = p[i - 1].x == p[i].x && p[i].x == p[i + 1].x;
        const bool sameY = p[i - 1].y == p[i].y && p[i].y == p[i + 1].y;
        if (sameX || sameY) {
            // The index stays put after an erase, because the next point has moved into the gap
            // and needs the same test. (0,0) (5,0) (9,0) (9,4) loses (5,0) and keeps the corner
            // (9,0).
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The keep function of a template copy: each mapped object is replaced by its partner, shared
// objects are referred to, and the template itself is always copied.
Keep keepFor(const Instance* root, std::initializer_list<std::pair<const Instance*, Instance*>> mapped,
             const SharedTest& shared) {
    // The pairs are moved into the closure because an initializer_list does not own its elements
    // beyond the call. `shared` is held by reference only, so the keep function must not outlive
    // the caller's test.
    std::vector<std::pair<const Instance*, Instance*>> map(mapped);
    return [root, map = std::move(map), &shared](Instance* o) -> Instance* {
        // Tested first, so the root is copied even if it counts as shared. The mapped pairs come
        // before the shared test for the same reason: a partner wins over a reference to the
        // template.
        if (o == root) return nullptr;
        for (const auto& [from, to] : map) {
            if (o == from) return to;
        }
        return shared && shared(o) ? o : nullptr;
    };
}

// The point objects of a wire copy, as many as the path has points: its own, then fresh copies
// of the first. A point it shares with the template is replaced by a fresh one, so writing the
// points changes nothing shared.
std::vector<Instance*> wirePointObjects(Graph& graph, const Instance& wire, std::size_t count, const SharedTest& shared) {
    std::vector<Instance*> objects = points(wire);
    if (objects.empty()) return objects;
    // Without a first point there is no pattern to copy from, hence the early return above.
    Instance* first = objects.front();
    while (objects.size() < count) objects.push_back(copy(graph, Value(first), {}).instance());
    // With the growth above, this leaves exactly `count` objects, whether the template had fewer
    // or more. connect relies on it when it uses one index for both points and path.
    objects.resize(std::min(objects.size(), count));
    for (Instance*& o : objects) {
        if (shared && shared(o)) o = copy(graph, Value(o), {}).instance();
    }
    return objects;
}

}  // namespace

std::vector<Instance*> subFigures(const Instance& figure, std::string_view suffix) {
    std::vector<Instance*> result = vectorObjects(figure.get("fFigures"));
    std::erase_if(result, [suffix](const Instance* f) { return !f->className().ends_with(suffix); });
    return result;
}

std::pair<std::vector<Instance*>, std::vector<Instance*>> connectorFigures(const Instance& figure) {
    return {subFigures(figure, "InputIfcFigure"), subFigures(figure, "OutputIfcFigure")};
}

std::vector<Instance*> points(const Instance& figure) { return vectorObjects(figure.get("fPoints")); }

void place(Instance& figure, std::int64_t x, std::int64_t y) {
    const auto oldX = intField(figure, "fOriginX");
    const auto oldY = intField(figure, "fOriginY");
    // Both targets are checked before the first write, so x never moves without y.
    if (!oldX || !oldY || !fitsInt(x) || !fitsInt(y)) return;
    // The second origin moves only if both of its fields are integers; with just one of them
    // neither is touched.
    const auto x100 = intField(figure, "fOriginX100");
    const auto y100 = intField(figure, "fOriginY100");
    std::optional<std::int64_t> newX100, newY100;
    if (x100 && y100) {
        // All or nothing: a half-written pair would leave the two origins apart.
        std::int64_t a = 0, b = 0;
        // Each offset is taken from the old origin and added to the new one: origin 120 with 123
        // beside it, moved to 200, gives 203.
        if (__builtin_sub_overflow(*x100, *oldX, &a) || __builtin_add_overflow(x, a, &a) || !fitsInt(a) ||
            __builtin_sub_overflow(*y100, *oldY, &b) || __builtin_add_overflow(y, b, &b) || !fitsInt(b)) {
            return;
        }
        newX100 = a;
        newY100 = b;
    }
    figure.set("fOriginX", intValue(x));
    figure.set("fOriginY", intValue(y));
    if (newX100) {
        figure.set("fOriginX100", intValue(*newX100));
        figure.set("fOriginY100", intValue(*newY100));
    }
}

void placeTexts(Graph& graph, Instance& figure, const Block& block, double skala) {
    const std::vector<Instance*> figures = vectorObjects(figure.get("fFigures"));
    // The picture's display box is the anchor for the texts. It has to be in its new place
    // already, since it is read here in project coordinates and not scaled again.
    const Instance* picture = firstEndingWith(figures, "PrintImageFigure");
    const Instance* box = objectField(picture, "fDisplayBox");
    if (!box) return;
    const auto boxX = intField(*box, "x");
    const auto boxY = intField(*box, "y");
    const auto boxWidth = intField(*box, "width");
    const auto boxHeight = intField(*box, "height");
    if (!boxX || !boxY || !boxWidth || !boxHeight) return;
    // A position that no integer holds leaves the texts that depend on it where they are.
    const auto left = roundToInt64(block.x * skala);
    // On other blocks only the parameter text is moved; label and connector name are arranged for
    // terminals alone.
    const bool terminal = info(block.kind).isConnector();

    for (Instance* f : figures) {
        const std::string name = f->className();
        if (name.ends_with("ParameterTextFigure")) {
            // The parameter text starts at the block's left edge, 2 below the picture: a box at y
            // 100 with height 40 puts it at 142.
            if (left) place(*f, *left, addSaturating(addSaturating(*boxY, *boxHeight), 2));
        } else if (terminal && name.ends_with("BlockTextFigure")) {
            place(*f, addSaturating(addSaturating(*boxX, *boxWidth), 3), addSaturating(*boxY, -2));
        } else if (terminal && name.ends_with("ConnectorNameTextFigure")) {
            // The connector name keeps its height and moves only sideways, so without a y there is
            // nothing to place it by, and it keeps its font size as well.
            const auto y = intField(*f, "fOriginY");
            if (!y) continue;
            if (left) place(*f, addSaturating(*left, -5), *y);
            resizeOwnFont(graph, *f, 9);
        }
    }
}

std::optional<std::vector<IntPoint>> fitRoute(std::span<const Point> route, IntPoint from, IntPoint to) {
    // Within the int range the sums below cannot overflow; the result is checked once more.
    if (!fitsInt(from.x) || !fitsInt(from.y) || !fitsInt(to.x) || !fitsInt(to.y)) return std::nullopt;
    std::vector<IntPoint> p;
    p.reserve(route.size());
    // The points are rounded but not scaled, so the route has to arrive in project coordinates.
    for (const Point& q : route) {
        const auto x = roundToInt64(q.x);
        const auto y = roundToInt64(q.y);
        if (!x || !y || !fitsInt(*x) || !fitsInt(*y)) return std::nullopt;
        p.push_back({*x, *y});
    }
    // Has to happen before the bends are counted: below, p[1] and p[n - 2] are taken for the first
    // and last corner.
    if (p.size() >= 3) dropStraightMiddles(p);

    const std::size_t n = p.size();
    // The router's shape is used only if it leaves and arrives horizontally with at least two
    // corners between; otherwise moving the ends would slant a segment.
    if (n >= 4 && p[0].y == p[1].y && p[n - 2].y == p[n - 1].y) {
        p[0] = from;
        p[n - 1] = to;
        p[1].y = from.y;
        p[n - 2].y = to.y;
        // The wire runs at least 4 units out of the output and 4 into the input before it turns.
        p[1].x = std::max(p[1].x, from.x + 4);
        p[n - 2].x = std::min(p[n - 2].x, to.x - 4);
        // The neighbouring corners follow, which keeps both vertical segments vertical. With four
        // points they are one segment and the distance from the output wins: (9,20) (12,20)
        // (12,61) (50,61) between (10,20) and (50,60) becomes (10,20) (14,20) (14,60) (50,60).
        p[2].x = p[1].x;
        p[n - 3].x = p[n - 2].x;
    } else {
        // The substitute has one vertical segment, 8 before the input: from x 10 to x 50 it stands
        // at 42. If the output lies at or beyond that, it goes halfway, so 46 to 50 gives 48. An
        // empty route ends up here too.
        std::int64_t mid = to.x - 8;
        if (from.x >= mid) mid = (from.x + to.x) / 2;
        p = {from, {mid, from.y}, {mid, to.y}, to};
    }
    // The distances above can push a corner past the int range even when both ends lie within it.
    const bool fits = std::all_of(p.begin(), p.end(), [](const IntPoint& q) { return fitsInt(q.x) && fitsInt(q.y); });
    if (!fits) return std::nullopt;
    return p;
}

Instance* connect(Graph& graph, Instance* wire, Instance* from, Instance* to, std::span<const Point> route,
                  const SharedTest& shared) {
    if (!wire || !from || !to) return nullptr;
    // The template's two owners are needed as keys: in the copy, references to them become `from`
    // and `to`.
    const Instance* start = objectField(*wire, "fStart");
    const Instance* end = objectField(*wire, "fEnd");
    const Instance* startOwner = objectField(start, "fOwner");
    const Instance* endOwner = objectField(end, "fOwner");
    if (!startOwner || !endOwner) return nullptr;
    Instance* output = objectField(*from, "fBlockConnector");
    Instance* input = objectField(*to, "fBlockConnector");
    if (!output || !input) return nullptr;
    const std::vector<Instance*> fromPoints = points(*from);
    const std::vector<Instance*> toPoints = points(*to);
    if (fromPoints.empty() || toPoints.empty()) return nullptr;
    // A wire begins at the last point of the output connector figure and ends at the first point
    // of the input one.
    const auto startPoint = pointOf(*fromPoints.back());
    const auto endPoint = pointOf(*toPoints.front());
    if (!startPoint || !endPoint) return nullptr;
    // Everything that can fail is settled before the connectors are linked, so no connection
    // is left without its wire figure.
    const auto path = fitRoute(route, *startPoint, *endPoint);
    if (!path || points(*wire).empty()) return nullptr;

    Instance* made = copy(graph, Value(wire), keepFor(wire, {{startOwner, from}, {endOwner, to}}, shared)).instance();
    if (!made) return nullptr;
    const std::vector<Instance*> objects = wirePointObjects(graph, *made, path->size(), shared);
    if (objects.empty()) return nullptr;
    std::vector<Value> items;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        objects[i]->set("x", intValue((*path)[i].x));
        objects[i]->set("y", intValue((*path)[i].y));
        items.emplace_back(objects[i]);
    }
    // A missing connector list is shaped like the template's point vector, as it stood.
    const auto next = output->get("fNextConnectors");
    const auto pointVector = made->get("fPoints");
    if (!(next && next->instance()) && pointVector) output->set("fNextConnectors", emptyVector(graph, *pointVector));
    setElements(pointVector, items);
    made->set("fUpdatePoints", Value::ofBool(route.empty()));

    // The link is kept on both sides. An input has one predecessor, which is replaced, while an
    // output may feed several inputs, so its list is read, extended by one and written back.
    input->set("fPreviousConnector", Value(output));
    std::vector<Value> feeds = elements(output->get("fNextConnectors"));
    feeds.emplace_back(input);
    setElements(output->get("fNextConnectors"), feeds);
    return made;
}

Instance* commentFigure(Graph& graph, Instance* commentTemplate, Instance* blockFigure, Instance* commentParameter,
                        std::string_view text, const SharedTest& shared) {
    if (!commentTemplate || !blockFigure || !commentParameter) return nullptr;
    const Instance* observed = objectField(*commentTemplate, "fObservedFigure");
    const Instance* parameter = objectField(*commentTemplate, "fCommentParameter");
    if (!observed || !parameter) return nullptr;
    const Instance* label = firstEndingWith(vectorObjects(blockFigure->get("fFigures")), "BlockTextFigure");
    if (!label) return nullptr;
    const auto labelX = intField(*label, "fOriginX");
    const auto labelY = intField(*label, "fOriginY");
    if (!labelX || !labelY) return nullptr;
    // The comment begins 29 to the right of the label's origin, so placeTexts has to come first
    // for a terminal, whose label it moves.
    const std::int64_t x = addSaturating(*labelX, 29);
    if (!fitsInt(x) || !fitsInt(*labelY)) return nullptr;

    Instance* made = copy(graph, Value(commentTemplate),
                          keepFor(commentTemplate, {{observed, blockFigure}, {parameter, commentParameter}}, shared))
                         .instance();
    if (!made) return nullptr;
    // "fLineText" takes only what follows the last line break: "eins\nzwei" gives "zwei". Without
    // a break both fields hold the whole text.
    const std::size_t lastBreak = text.rfind('\n');
    made->set("fWholeText", Value(graph.string(text)));
    made->set("fLineText", Value(graph.string(lastBreak == std::string_view::npos ? text : text.substr(lastBreak + 1))));
    made->set("fOriginX", intValue(x));
    made->set("fOriginY", intValue(*labelY));
    resizeOwnFont(graph, *made, 10);
    blockFigure->set("fCommentFigure", Value(made));
    return made;
}

}  // namespace gatterbau::lsc
