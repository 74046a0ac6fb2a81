// The outcome of an operation that can fail for reasons outside the program: a value, or an error
// text that names the operation and the input. Callers decide whether to report, retry or give up.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include <korvanta/diag.h>

namespace korvanta {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        KORVANTA_CHECK(ok(), "Result::value on an error");
        return std::get<0>(state_);
    }
    const T& value() const& {
        KORVANTA_CHECK(ok(), "Result::value on an error");
        return std::get<0>(state_);
    }
    T&& value() && {
        KORVANTA_CHECK(ok(), "Result::value on an error");
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const {
        KORVANTA_CHECK(!ok(), "Result::error on a value");
        return std::get<1>(state_).message;
    }

private:
    std::variant<T, Error> state_;
};

}  // namespace korvanta
