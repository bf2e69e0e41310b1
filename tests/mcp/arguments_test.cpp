#include "arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "model/document_json.hpp"
#include "plan_folder.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "util/file_io.hpp"

namespace gatterbau::mcp {
namespace {

namespace fs = std::filesystem;

using testing::errorOf;

class McpPlanFile : public testing::PlanFolder {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
};

TEST(McpArguments, ReadValuesLeniently) {
    const Json args = Json::parse(R"({"a":1,"b":1.5,"c":"1,5","d":"1.5","e":"abc","f":null,"g":[1],
        "h":"1,5,0","i":"","j":5,"k":"1e3","l":"-2","m":true})");
    const struct {
        const char* key;
        std::optional<double> number;
    } numbers[] = {{"a", 1}, {"b", 1.5}, {"c", 1.5}, {"d", 1.5}, {"e", {}}, {"f", {}}, {"g", {}},
                   {"h", {}}, {"i", {}}, {"k", 1000}, {"l", -2}, {"m", {}}, {"fehlt", {}}};
    for (const auto& c : numbers) EXPECT_EQ(num(args, c.key), c.number) << c.key;
    EXPECT_TRUE(std::isinf(*num(Json{{"x", "inf"}}, "x")));
    EXPECT_TRUE(std::isnan(*num(Json{{"x", "nan"}}, "x")));
    // Beyond the range of a double: infinities and zeros, as the system's parser reads them.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> number;
    } extremes[] = {{"1e400", inf}, {"-1,5e400", -inf}, {"+1E999", inf}, {"1e-400", 0.0}, {"-1e-400", -0.0},
                    {"1e400x", {}}, {"+-1e400", {}}};
    for (const auto& c : extremes) EXPECT_EQ(num(Json{{"x", c.text}}, "x"), c.number) << c.text;
    // Out of range without an exponent, or against the exponent's sign: the size of the whole
    // number decides, not the sign of its exponent.
    const std::string zeros(400, '0');
    const struct {
        std::string text;
        double number;
    } longDecimals[] = {{"0." + zeros + "1", 0.0},       {"-0," + zeros + "1", -0.0},
                        {"1" + zeros + "e-50", inf},      {"0." + zeros + "1e500", 1e99},
                        {"1e99999999999999999999", inf}, {"1e-99999999999999999999", 0.0}};
    for (const auto& c : longDecimals) {
        const std::optional<double> value = num(Json{{"x", c.text}}, "x");
        ASSERT_TRUE(value) << c.text.substr(0, 8);
        EXPECT_EQ(*value, c.number) << c.text.substr(0, 8);
        EXPECT_EQ(std::signbit(*value), std::signbit(c.number)) << c.text.substr(0, 8);
    }

    EXPECT_EQ(str(args, "i"), "");
    EXPECT_EQ(str(args, "j"), std::nullopt);
    EXPECT_EQ(str(Json::array(), "i"), std::nullopt);
    EXPECT_EQ(need(args, "e"), "abc");
    for (const char* key : {"i", "j", "fehlt"})
        EXPECT_EQ(errorOf<Fehler>([&] { need(args, key); }), std::string("Parameter „") + key + "“ fehlt.");
}

TEST(McpArguments, PlanFileNames) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const fs::path cwd = fs::current_path();
    const struct {
        const char* datei;
        fs::path file;
    } cases[] = {
        {"~/plaene/ampel", fs::path(home) / "plaene/ampel.gatterbau"},
        {"~", fs::path(home + ".gatterbau")},
        {"x.json", cwd / "x.json"},
        {"x.JSON", cwd / "x.JSON.gatterbau"},
        {"x.gatterbau", cwd / "x.gatterbau"},
        {"/tmp/a/b", "/tmp/a/b.gatterbau"},
        {"~keinnutzerdaheim/x", cwd / "~keinnutzerdaheim/x.gatterbau"},
        {"~root/x", "/root/x.gatterbau"},
    };
    for (const auto& c : cases) EXPECT_EQ(path(Json{{"datei", c.datei}}), c.file) << c.datei;
    for (const Json& args : {Json::object(), Json{{"datei", ""}}, Json{{"datei", 3}}})
        EXPECT_EQ(errorOf<Fehler>([&] { path(args); }), "Parameter „datei“ fehlt.");
    // The system would cut the name at the NUL and write "x" instead of "x.json".
    EXPECT_EQ(errorOf<Fehler>([&] { path(Json{{"datei", std::string("x\0.json", 7)}}); }),
              "Der Pfad in „datei“ enthält ein Nullzeichen.");
}

TEST(McpArguments, NumberTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{2.5, "2,5"},    {3, "3"},       {0.1236, "0,124"}, {1200, "1200"},       {-0.0004, "-0"},
                 {0, "0"},        {10, "10"},     {0.0005, "0,001"}, {2.3456, "2,346"},    {-1.5, "-1,5"},
                 {1e20, "100000000000000000000"}, {INFINITY, "inf"},  {-INFINITY, "-inf"}, {NAN, "nan"}};
    for (const auto& c : cases) EXPECT_EQ(fmt(c.value), c.text) << c.value;
}

TEST_F(McpPlanFile, LoadNamesTheFileItCannotUse) {
    const fs::path missing = folder / "fehlt.gatterbau";
    EXPECT_EQ(errorOf<Fehler>([&] { load(missing); }), "Datei " + missing.string() + " gibt es nicht (erst plan_neu).");
    EXPECT_EQ(errorOf<Fehler>([&] { load(folder); }), "Datei " + folder.string() + " gibt es nicht (erst plan_neu).");

    for (const std::string& bytes : {std::string(R"({"blocks":[]})"), std::string("\xFF\xFE{}"), std::string("[1,2"),
                                    std::string()}) {
        const fs::path file = write("kaputt.gatterbau", bytes);
        const std::string text = errorOf<Fehler>([&] { load(file); });
        EXPECT_EQ(text.rfind("Datei " + file.string() + " ist kein Gatterbau-Plan: ", 0), 0u) << text;
        EXPECT_GT(text.size(), ("Datei " + file.string() + " ist kein Gatterbau-Plan: ").size()) << text;
    }
}

TEST_F(McpPlanFile, SaveCreatesFoldersAndWritesTheDocumentForm) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::input, 1, 16, 24);
    builder.title("Ampel");
    const fs::path file = folder / "neu/tief/plan.gatterbau";
    save(builder.diagram(), file);
    EXPECT_EQ(readFile(file), encodeDiagram(builder.diagram()));
    EXPECT_EQ(load(file), builder.diagram());

    // A value no document holds is refused before anything is written: the old bytes stay.
    const std::string before = readFile(file);
    Diagram broken = builder.diagram();
    broken.blocks[0].params["freq"] = std::numeric_limits<double>::infinity();
    EXPECT_NE(errorOf<Fehler>([&] { save(broken, file); }), "(kein Fehler)");
    EXPECT_EQ(readFile(file), before);

    // A file in the way of the folder: the old state stays and the error is German.
    write("block", "x");
    const std::string text = errorOf<Fehler>([&] { save(builder.diagram(), folder / "block/plan.gatterbau"); });
    EXPECT_NE(text.find("kann nicht angelegt werden"), std::string::npos) << text;
    EXPECT_EQ(readFile(folder / "block"), "x");
}

}  // namespace
}  // namespace gatterbau::mcp
