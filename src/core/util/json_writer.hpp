#pragma once
// A streaming JSON writer, much faster than building a DOM first. Pretty mode matches the
// usual two-space layout ("key": value, one member per line, empty containers as {} and []).
// Numbers go through std::to_chars; invalid UTF-8 in strings becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gatterbau {

class JsonWriter {
public:
    explicit JsonWriter(bool pretty = true) : pretty_(pretty) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);  // inside an object, before each value

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(double number);  // finite only; whole numbers without a fraction
    void value(bool flag);
    void null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    bool pretty_;
    bool afterKey_ = false;
    std::string out_;
    std::vector<bool> levels_;  // one per open container: true while it is still empty

    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newline();
};

// Appends `text` as a JSON string literal (with quotes).
void appendJsonString(std::string& out, std::string_view text);

}  // namespace gatterbau
