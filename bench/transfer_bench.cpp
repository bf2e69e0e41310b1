// Serialisation stream: read and write of a 10 MB stream of about 300,000 objects.

#include <benchmark/benchmark.h>

#include "transfer/java_stream.hpp"
#include "util/number_text.hpp"

namespace {

using namespace gatterbau::java_serial;

// An array of 100,000 figures, each with its own name string and rectangle and a reference
// to the figure before it: 300,000 objects.
Bytes largeStream() {
    Graph graph;
    // Only object fields pass a class name, which becomes a string object of the graph itself;
    // primitive fields leave it null.
    auto field = [&](char type, const char* name, const char* className = nullptr) {
        return Field{static_cast<std::uint8_t>(type), name, className ? graph.string(className) : nullptr};
    };
    ClassDesc* rectangle = graph.classDesc(graph.string("java.awt.Rectangle"), -4345857070255674764);
    rectangle->flags = 0x02;
    rectangle->fields = {field('I', "height"), field('I', "width"), field('I', "x"), field('I', "y")};
    ClassDesc* figure = graph.classDesc(graph.string("de.example.pdraw.figures.BlockFigure"), 42);
    figure->flags = 0x02;
    figure->fields = {field('D', "fScale"), field('I', "fId"), field('J', "fStamp"),
                      field('L', "fDisplayBox", "Ljava/awt/Rectangle;"), field('L', "fName", "Ljava/lang/String;"),
                      field('L', "fPrevious", "Ljava/lang/Object;")};
    ClassDesc* arrayClass = graph.classDesc(graph.string("[Ljava.lang.Object;"), 1);
    arrayClass->flags = 0x02;
    JArray* all = graph.array(arrayClass);
    // Still a default Value when the first figure is built, so the chain of references starts
    // there.
    Value previous;
    for (int i = 0; i < 100'000; ++i) {
        Instance* box = graph.instance(rectangle);
        // Values match the class's fields by position, not by name: height 40, width 64, then x
        // and y. Figure 12,345 gets x 345 and y 12.
        box->data = {{{Value::ofInt(40), Value::ofInt(64), Value::ofInt(i % 1000), Value::ofInt(i / 1000)}, {}}};
        Instance* f = graph.instance(figure);
        JString* name = graph.string("Block " + gatterbau::numberText(std::int64_t{i}) + " mit einem Namen von etwa vierzig Zeichen");
        f->data = {{{Value::ofDouble(1.5), Value::ofInt(i), Value::ofLong(i * 1000LL), Value(box), Value(name), previous},
                    {}}};
        // Array order is creation order, so fPrevious points to a figure that already stands
        // earlier in the array, and the chain need not be followed 100,000 levels deep from its
        // end.
        all->elements.push_back(Value(f));
        previous = Value(f);
    }
    return write(std::vector<Content>{Value(all)});
}

const Bytes& stream() {
    // Built on the first call and kept, so both benchmarks work on the same bytes.
    static const Bytes bytes = largeStream();
    return bytes;
}

void BM_StreamRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read(stream()));
    state.counters["bytes"] = static_cast<double>(stream().size());
    // Parses once more after the timed loop, because the loop throws its results away.
    state.counters["objects"] = static_cast<double>(read(stream()).graph->objectCount());
}
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond);

void BM_StreamWrite(benchmark::State& state) {
    // Parsed ahead of the loop, so that the loop times writing alone.
    const Stream parsed = read(stream());
    for (auto _ : state) benchmark::DoNotOptimize(write(parsed.items));
    state.counters["bytes"] = static_cast<double>(stream().size());
}
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
