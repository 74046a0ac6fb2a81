/*
 * Turns numbers and mixed arguments into text. Floats print with the fewest digits that read back
 * exactly, laid out in plain positional notation, while format_fixed prints a set count of
 * decimals. format_args fills each {} or {:.N} in a pattern with the next FormatArg, and that
 * argument's append_to picks the shortest or the fixed form by the precision it is given.
 */
#include <korvanta/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvanta {
namespace {

// The shortest digits that read back as the same value, written out in fixed notation: 3.4028235e38f
// prints as 340282350000000000000000000000000000000, not as its exact value.
template <class F>
std::string shortest(F v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (ec != std::errc()) {
        return "?";
    }
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e_at = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_at);
    int exponent = 0;
    // Parses the exponent after 'e' and skips a leading '+', which from_chars does not accept for
    // integers.
    std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exponent);

    std::string out;
    if (!mantissa.empty() && mantissa[0] == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    // digits d0 d1 d2 ... stand for d0.d1d2... x 10^exponent.
    const int point = exponent + 1;  // digits before the decimal point
    const int n = static_cast<int>(digits.size());
    // 1.5e-3 gives digits 15 and point -2, so the result is 0.0015; 1.25e1 gives point 2, which
    // takes the last branch and prints 12.5.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    return out;
}

}  // namespace

std::string format_f32(float v) { return shortest(v); }
std::string format_f64(double v) { return shortest(v); }

std::string format_fixed(double v, int decimals) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n < 0) {
        return "?";
    }
    // A result that fits is returned as it is; a longer one is printed again into a string sized
    // from the first call's count.
    if (static_cast<std::size_t>(n) < sizeof buf) {
        return std::string(buf, static_cast<std::size_t>(n));
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", decimals, v);
    // Drops the terminator that snprintf needed room for.
    big.pop_back();
    return big;
}

void FormatArg::append_to(std::string& out, int precision) const {
    switch (kind_) {
    case Kind::Str:
        out += str_;
        return;
    case Kind::Bool:
        out += u64_ ? "true" : "false";
        return;
    case Kind::Char:
        // Char keeps only the low byte of the stored value.
        out += static_cast<char>(u64_);
        return;
    case Kind::I64:
    case Kind::U64: {
        char buf[24];
        auto [end, ec] = kind_ == Kind::I64 ? std::to_chars(buf, buf + sizeof buf, i64_)
                                            : std::to_chars(buf, buf + sizeof buf, u64_);
        out.append(buf, end);
        return;
    }
    case Kind::F32:
        // A precision of 0 or more selects fixed decimals, and -1 selects the shortest form.
        out += precision >= 0 ? format_fixed(f64_, precision)
                              : format_f32(static_cast<float>(f64_));
        return;
    case Kind::F64:
        out += precision >= 0 ? format_fixed(f64_, precision) : format_f64(f64_);
        return;
    }
}

// A doubled brace emits one brace, a lone '}' is copied, and an unclosed '{' copies the rest of
// the pattern verbatim. Each placeholder takes the next argument in order. Placeholders beyond the
// arguments print nothing, and extra arguments are ignored.
std::string format_args(std::string_view pattern, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16 * args.size());
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        if (close == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        const std::string_view spec = pattern.substr(i + 1, close - i - 1);
        int precision = -1;
        // Only ':.' followed by nothing but digits sets a precision: {:.2} gives 2, while {:.x}
        // and {:.} print the shortest form.
        if (spec.size() > 2 && spec.substr(0, 2) == ":.") {
            int p = 0;
            auto [ptr, ec] = std::from_chars(spec.data() + 2, spec.data() + spec.size(), p);
            if (ec == std::errc() && ptr == spec.data() + spec.size()) {
                precision = p;
            }
        }
        if (next != args.end()) {
            next->append_to(out, precision);
            ++next;
        }
        // Resumes after the closing brace, so any other text inside the braces is ignored.
        i = close;
    }
    return out;
}

}  // namespace korvanta
