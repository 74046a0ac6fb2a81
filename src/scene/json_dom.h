// A JSON document kept as a flat list of nodes with their byte positions, so that a typed reader
// can report errors where they are found and see every repeated key. A syntax error does not
// discard what was read before it: the containers that were open stay marked incomplete and the
// typed reader meets the error exactly where a streaming reader would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scene::json {

enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

inline constexpr std::uint32_t NO_NODE = 0xffffffff;

struct Member {
    std::string key;
    std::size_t key_end = 0;        // just past the key's closing quote
    std::uint32_t value = NO_NODE;  // none when the document broke off before the value
};

struct Node {
    Kind kind = Kind::Null;
    bool complete = true;  // containers: their closing bracket was read
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
    std::string text{};                  // String; Float: the number as written
    std::size_t begin = 0;               // containers: offset of the opening bracket
    std::size_t end = 0;                 // offset just past the value
    std::vector<Member> members{};       // Object
    std::vector<std::uint32_t> items{};  // Array
};

struct Document {
    std::span<const std::uint8_t> bytes;
    std::vector<Node> nodes;  // nodes[0] is the root when any value started
    bool failed = false;      // a syntax error stopped the reading
    std::string error;        // the syntax error's text with its line and column
};

// Reads `bytes` as far as they are valid JSON. Text after the first value is not looked at.
Document read_document(std::span<const std::uint8_t> bytes);

// "at line L column C" for a position given as the number of bytes consumed; the column counts
// bytes from the start of the line, so it is the column of the last byte consumed.
std::string position_text(std::span<const std::uint8_t> bytes, std::size_t consumed);

}  // namespace scene::json
