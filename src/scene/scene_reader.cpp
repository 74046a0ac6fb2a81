// The typed reading of the scene description. Every record reads from a JSON object (unknown keys
// dropped, repeated keys refused) or from an array holding its fields in declared order. Errors
// name what was found and what was expected, and end with one position rule: the line and column
// of the last byte read when the problem showed.
#include "scene/data.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include <korvanta/diag.h>
#include <korvanta/format.h>

#include "scene/json_dom.h"
#include "scene/records.h"

namespace scene {

namespace {

using json::Kind;
using json::NO_NODE;
using json::Node;

// A trait read by `required`: a member whose type is std::optional may be left out of an object
// without an error.
template <class T>
inline constexpr bool IS_OPTIONAL = false;
template <class T>
inline constexpr bool IS_OPTIONAL<std::optional<T>> = true;

// A double as the shortest text that reads back: fixed notation with a decimal point for
// moderate exponents ("2.0", "0.001"), otherwise "1.5e20".
std::string float_text(double v) {
    // With no precision given, to_chars writes the shortest digits that read back, e.g. 123.45 as
    // "1.2345e+02".
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::string sign;
    if (!sci.empty() && sci.front() == '-') {
        sign = "-";
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    // atoi accepts the sign that to_chars writes after the e, so "+02" gives 2 and "-03" gives -3.
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    auto length = static_cast<int>(digits.size());
    // For "1.2345e+02" the digits are "12345" and point is 3, so the second branch gives "123.45".
    // For "2e+00", point 1 ≥ length 1 and the first branch gives "2.0".
    int point = exponent + 1;  // digits before the decimal point
    std::string out = sign;
    if (point >= length && point <= 16) {
        out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
               digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) {
            out += "." + digits.substr(1);
        }
        out += korvanta::format("e{}", exponent);
    }
    return out;
}

// A string as a quoted literal with escapes, as the error texts show it.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", u);
                    out += hex;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}

// The wording found after "invalid type:" or "invalid value:", e.g. "integer `5`" or "string
// \"x\"".
std::string unexpected(const Node& n) {
    switch (n.kind) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return korvanta::format("boolean `{}`", n.boolean);
        case Kind::Unsigned:
            return korvanta::format("integer `{}`", n.unsigned_value);
        case Kind::Signed:
            return korvanta::format("integer `{}`", n.signed_value);
        case Kind::Float:
            return "floating point `" + float_text(n.float_value) + "`";
        case Kind::String:
            return "string " + quoted(n.text);
        case Kind::Array:
            return "sequence";
        case Kind::Object:
            return "map";
    }
    return "value";
}

bool is_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Each read stops at its first problem and returns false, and every caller returns at once, so
// error_ holds the first problem met in document order. The Document must outlive the Reader,
// which keeps only a reference.
class Reader {
public:
    explicit Reader(const json::Document& doc) : doc_(doc) {}

    const std::string& error() const { return error_; }

    bool read(std::uint32_t id, double& out) { return read_float(id, out, "f64"); }
    bool read(std::uint32_t id, float& out) { return read_float(id, out, "f32"); }
    bool read(std::uint32_t id, std::uint64_t& out) { return read_unsigned(id, out, "u64"); }
    bool read(std::uint32_t id, std::uint32_t& out) { return read_unsigned(id, out, "u32"); }

    bool read(std::uint32_t id, bool& out) {
        // NO_NODE marks a member whose value was never read because the document broke off, so the
        // syntax error is reported instead of a type error.
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        if (n.kind != Kind::Bool) {
            return invalid_type(n, "a boolean");
        }
        out = n.boolean;
        return true;
    }

    bool read(std::uint32_t id, std::string& out) {
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        if (n.kind != Kind::String) {
            return invalid_type(n, "a string");
        }
        out = n.text;
        return true;
    }

    bool read(std::uint32_t id, std::optional<std::string>& out) {
        // A null clears the optional. A missing value or any non-string still goes through the
        // string reader, which reports it as "expected a string".
        if (id != NO_NODE && node(id).kind == Kind::Null) {
            out.reset();
            return true;
        }
        std::string text;
        if (!read(id, text)) {
            return false;
        }
        out = std::move(text);
        return true;
    }

    template <class T, std::size_t N>
    bool read(std::uint32_t id, std::array<T, N>& out) {
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        std::string expected = korvanta::format("an array of length {}", N);
        if (n.kind != Kind::Array) {
            return invalid_type(n, expected);
        }
        for (std::size_t k = 0; k < N; ++k) {
            // A short array is checked item by item. [1, 2] for length 3 fails with "invalid
            // length 2" after both items are read, unless the array broke off, in which case the
            // syntax error wins.
            if (k >= n.items.size()) {
                return too_short(n, k, expected);
            }
            if (!read(n.items[k], out[k])) {
                return false;
            }
        }
        return end_of_sequence(n, N);
    }

    template <class T>
    bool read(std::uint32_t id, std::vector<T>& out) {
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        if (n.kind != Kind::Array) {
            return invalid_type(n, "a sequence");
        }
        out.clear();
        // Each item is default-constructed in place, so on failure `out` keeps the items read so
        // far.
        out.reserve(n.items.size());
        for (std::uint32_t item : n.items) {
            if (!read(item, out.emplace_back())) {
                return false;
            }
        }
        // Completeness is checked after the items, so a type error in an early item is reported
        // before the syntax error that cut the array short.
        return n.complete || broken();
    }

    // A repeated name replaces the earlier entry.
    template <class T>
    bool read(std::uint32_t id, std::unordered_map<std::string, T>& out) {
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        if (n.kind != Kind::Object) {
            return invalid_type(n, "a map");
        }
        out.clear();
        for (const json::Member& m : n.members) {
            T value{};
            if (!read(m.value, value)) {
                return false;
            }
            out.insert_or_assign(m.key, std::move(value));
        }
        return n.complete || broken();
    }

    template <class T>
    requires requires { Record<T>::NAME; }
    bool read(std::uint32_t id, T& out) {
        using R = Record<T>;
        constexpr std::size_t N = R::KEYS.size();
        static_assert(N == std::tuple_size_v<decltype(R::MEMBERS)>, "a key per member");
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        if (n.kind == Kind::Array) {
            std::string expected =
                korvanta::format("struct {} with {} element{}", R::NAME, N, N == 1 ? "" : "s");
            // The array form is positional and takes exactly N elements, checked as for
            // std::array.
            for (std::size_t k = 0; k < N; ++k) {
                if (k >= n.items.size()) {
                    return too_short(n, k, expected);
                }
                if (!read_field(out, k, n.items[k])) {
                    return false;
                }
            }
            return end_of_sequence(n, N);
        }
        if (n.kind != Kind::Object) {
            return invalid_type(n, korvanta::format("struct {}", R::NAME));
        }
        std::array<bool, N> seen{};
        for (const json::Member& m : n.members) {
            std::size_t k = 0;
            // A linear search of KEYS. An index of N means the key is unknown, and its value only
            // has to be complete.
            while (k < N && R::KEYS[k] != m.key) {
                ++k;
            }
            if (k == N) {
                if (!skip(m.value)) {
                    return false;
                }
                continue;
            }
            if (seen[k]) {
                // The position counts the key and the white space after it, so the column falls on
                // the last of those bytes, just before the colon.
                std::size_t at = m.key_end;
                while (at < doc_.bytes.size() && is_space(doc_.bytes[at])) {
                    ++at;
                }
                return fail(korvanta::format("duplicate field `{}`", R::KEYS[k]), at);
            }
            seen[k] = true;
            if (!read_field(out, k, m.value)) {
                return false;
            }
        }
        // Missing fields are judged only once the closing brace was read. In a broken object the
        // syntax error comes first, as a streaming reader would meet it.
        if (!n.complete) {
            return broken();
        }
        for (std::size_t k = 0; k < N; ++k) {
            if (!seen[k] && required<T>(k)) {
                // Reported at n.end, after the closing brace is consumed.
                return fail(korvanta::format("missing field `{}`", R::KEYS[k]), n.end);
            }
        }
        return true;
    }

    // After the document's value only white space may follow.
    bool end_of_document(std::uint32_t root) {
        std::size_t at = node(root).end;
        while (at < doc_.bytes.size() && is_space(doc_.bytes[at])) {
            ++at;
        }
        return at == doc_.bytes.size() || fail("trailing characters", at + 1);
    }

private:
    const Node& node(std::uint32_t id) const { return doc_.nodes[id]; }

    template <class T, class F>
    static bool with_member(T& record, std::size_t k, F&& f) {
        // The fold's || stops at the index equal to k, so exactly one member is passed to f. For k
        // ≥ N nothing matches and the result is false.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            bool result = false;
            ((k == I ? (result = f(record.*std::get<I>(Record<T>::MEMBERS)), true) : false) || ...);
            return result;
        }
        (std::make_index_sequence<Record<T>::KEYS.size()>());
    }

    template <class T>
    bool read_field(T& record, std::size_t k, std::uint32_t id) {
        return with_member(record, k, [&](auto& member) { return read(id, member); });
    }

    template <class T>
    static bool required(std::size_t k) {
        // A default-constructed T is built only so the member's type can be named; T must
        // therefore be default-constructible.
        T probe{};
        return with_member(probe, k, [](auto& member) {
            return !IS_OPTIONAL<std::remove_cvref_t<decltype(member)>>;
        });
    }

    template <class T>
    bool read_float(std::uint32_t id, T& out, std::string_view expected) {
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        switch (n.kind) {
            case Kind::Unsigned:
                // Integers convert with static_cast, so an integer beyond 2^53 can round in a
                // double, and more so in a float.
                out = static_cast<T>(n.unsigned_value);
                return true;
            case Kind::Signed:
                out = static_cast<T>(n.signed_value);
                return true;
            case Kind::Float:
                if constexpr (std::is_same_v<T, float>) {
                    return read_f32(n, out);
                } else {
                    out = n.float_value;
                    return true;
                }
            default:
                return invalid_type(n, expected);
        }
    }

    // Rounded once, from the text: through the double, a number just above a halfway point
    // between two floats can land on the halfway point and round down.
    bool read_f32(const Node& n, float& out) {
        if (n.text.empty()) {
            out = static_cast<float>(n.float_value);
            return true;
        }
        float value = 0;
        const char* first = n.text.data();
        const char* last = first + n.text.size();
        const auto [end, ec] = std::from_chars(first, last, value);
        // from_chars reports out of range for both underflow and overflow. A double below 1 in
        // magnitude means underflow, which gives zero with the number's sign, while a large one is
        // an error placed after the number.
        if (ec == std::errc::result_out_of_range && std::fabs(n.float_value) < 1) {
            value = std::copysign(0.0f, static_cast<float>(n.float_value));  // below every float
        } else if (ec == std::errc::result_out_of_range) {
            return fail("number out of range", n.end);
        } else if (ec != std::errc() || end != last) {
            value = static_cast<float>(n.float_value);
        }
        out = value;
        return true;
    }

    template <class T>
    bool read_unsigned(std::uint32_t id, T& out, std::string_view expected) {
        if (id == NO_NODE) {
            return broken();
        }
        const Node& n = node(id);
        // A u64 takes any Unsigned. A u32 refuses 4294967296 with "invalid value: integer
        // `4294967296`, expected u32", and a negative integer is an invalid value rather than an
        // invalid type.
        if (n.kind == Kind::Unsigned && n.unsigned_value <= std::numeric_limits<T>::max()) {
            out = static_cast<T>(n.unsigned_value);
            return true;
        }
        if (n.kind == Kind::Unsigned || n.kind == Kind::Signed) {
            return fail(korvanta::format("invalid value: {}, expected {}", unexpected(n), expected),
                        n.end);
        }
        return invalid_type(n, expected);
    }

    // A value of another kind. A container is refused on sight, before its opening bracket is
    // consumed; a scalar after it was read.
    bool invalid_type(const Node& n, std::string_view expected) {
        bool container = n.kind == Kind::Array || n.kind == Kind::Object;
        // A container's begin counts the bytes before its bracket as consumed, so the column is
        // that of the byte before the bracket.
        return fail(korvanta::format("invalid type: {}, expected {}", unexpected(n), expected),
                    container ? n.begin : n.end);
    }

    bool too_short(const Node& n, std::size_t count, std::string_view expected) {
        if (!n.complete) {
            return broken();
        }
        return fail(korvanta::format("invalid length {}, expected {}", count, expected), n.end);
    }

    // After `used` values a sequence must close; an extra value is reported where it starts.
    bool end_of_sequence(const Node& n, std::size_t used) {
        if (n.items.size() > used) {
            // For [1,2,3] read as two elements: item 2 ends at 4, the comma is skipped to 5, and 6
            // bytes consumed give column 6, the 3.
            std::size_t at = node(n.items[used - 1]).end;
            while (at < doc_.bytes.size() && (is_space(doc_.bytes[at]) || doc_.bytes[at] == ',')) {
                ++at;
            }
            return fail("trailing characters", at + 1);
        }
        return n.complete || broken();
    }

    // A value no record declares: read and dropped, so only its syntax matters.
    bool skip(std::uint32_t id) {
        // The value was already parsed into the DOM, so only whether it was cut off matters.
        if (id == NO_NODE || !node(id).complete) {
            return broken();
        }
        return true;
    }

    // The syntax error that ended the document here.
    bool broken() {
        // An incomplete node or a NO_NODE value can come only from a document that failed, so the
        // document's own error text is reported unchanged.
        KORVANTA_CHECK(doc_.failed, "an incomplete JSON document without a syntax error");
        error_ = doc_.error;
        return false;
    }

    bool fail(std::string problem, std::size_t consumed) {
        error_ = problem + " " + json::position_text(doc_.bytes, consumed);
        return false;
    }

    const json::Document& doc_;
    std::string error_;
};

}  // namespace

korvanta::Result<Scene> Scene::parse(std::span<const std::uint8_t> bytes) {
    json::Document doc = json::read_document(bytes);
    // No node means no value ever started, so the syntax error alone is returned. A failed
    // document with nodes is handed to the reader, which meets the error in place.
    if (doc.nodes.empty()) {
        return korvanta::Error{doc.error};
    }
    Reader reader(doc);
    Scene scene;
    // end_of_document runs only after the whole Scene has been read, so trailing bytes are
    // reported only when everything before them was valid.
    if (!reader.read(0, scene) || !reader.end_of_document(0)) {
        return korvanta::Error{reader.error()};
    }
    return scene;
}

Scene Scene::load(std::span<const std::uint8_t> bytes) {
    korvanta::Result<Scene> scene = parse(bytes);
    if (!scene.ok()) {
        korvanta::fatal(korvanta::format("the baked scene doesn't parse: {}", scene.error()));
    }
    return std::move(scene).value();
}

const Part& Scene::part(std::string_view name) const {
    // The key is copied into a std::string because the map's lookup takes its own key type.
    auto it = parts.find(std::string(name));
    if (it == parts.end()) {
        korvanta::fatal(korvanta::format("the baked scene has no {}", name));
    }
    return it->second;
}

}  // namespace scene
