#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "util/json_writer.hpp"

namespace gatterbau {
namespace {

TEST(JsonWriter, StringsAreEscapedAndInvalidUtf8Replaced) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Tür \"A\"", R"("Tür \"A\"")"},
        {"a\\b\n\t\r", R"("a\\b\n\t\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"\xC3", "\"\xEF\xBF\xBD\""},              // cut sequence
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
        {"≥1 \u2212 \U0001F600", "\"≥1 \u2212 \U0001F600\""},
    };
    for (const auto& [input, expected] : cases) {
        std::string out;
        appendJsonString(out, input);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(nlohmann::json::parse(out).get<std::string>().empty(), out.size() == 2);
    }
}

TEST(JsonWriter, LayoutAndNumbers) {
    JsonWriter pretty;
    pretty.beginObject();
    pretty.key("a");
    pretty.beginArray();
    pretty.value(0.5);
    pretty.value(3.0);
    pretty.value(std::int64_t{-2});
    pretty.endArray();
    pretty.key("b");
    pretty.beginObject();
    pretty.endObject();
    pretty.key("c");
    pretty.value(std::numeric_limits<double>::quiet_NaN());
    pretty.endObject();
    EXPECT_EQ(pretty.text(), "{\n  \"a\": [\n    0.5,\n    3,\n    -2\n  ],\n  \"b\": {},\n  \"c\": null\n}");

    JsonWriter compact(false);
    compact.beginArray();
    compact.value(1e300);
    compact.value(true);
    compact.value("x");
    compact.endArray();
    EXPECT_EQ(compact.text(), R"([1e+300,true,"x"])");
}

}  // namespace
}  // namespace gatterbau
