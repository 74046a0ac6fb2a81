// Text formatting for diagnostics: "{}" prints a value in its plain form, "{:.N}" in fixed notation
// with N decimals. Floats print as the shortest decimal that reads back as the same value, without
// exponent and without a fraction when whole; an f32 prints as an f32 (1.1f is "1.1").
// Any thread may call these.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvanta {

std::string format_f32(float v);
std::string format_f64(double v);
std::string format_fixed(double v, int decimals);

// One argument of `format`, borrowed for the duration of the call.
class FormatArg {
public:
    enum class Kind : std::uint8_t { Str, I64, U64, F32, F64, Bool, Char };

    FormatArg(std::string_view s) : kind_(Kind::Str), str_(s) {}
    FormatArg(const char* s) : kind_(Kind::Str), str_(s) {}
    FormatArg(const std::string& s) : kind_(Kind::Str), str_(s) {}
    FormatArg(bool b) : kind_(Kind::Bool), u64_(b) {}
    FormatArg(char c) : kind_(Kind::Char), u64_(static_cast<unsigned char>(c)) {}
    FormatArg(float f) : kind_(Kind::F32), f64_(f) {}
    FormatArg(double d) : kind_(Kind::F64), f64_(d) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    FormatArg(I i) {
        if constexpr (std::is_signed_v<I>) {
            kind_ = Kind::I64;
            i64_ = i;
        } else {
            kind_ = Kind::U64;
            u64_ = i;
        }
    }

    void append_to(std::string& out, int precision) const;  // precision < 0: plain

private:
    Kind kind_;
    std::string_view str_;
    union {
        std::int64_t i64_;
        std::uint64_t u64_;
        double f64_ = 0;
    };
};

std::string format_args(std::string_view pattern, std::initializer_list<FormatArg> args);

template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
    return format_args(pattern, {FormatArg(args)...});
}

}  // namespace korvanta
