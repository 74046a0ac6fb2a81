#include "scene/json_dom.h"

#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include <korvanta/format.h>

namespace scene::json {

namespace {

// Containers nested deeper than this are refused, so that hostile input cannot exhaust memory or
// the stack of a reader.
constexpr std::size_t MAX_DEPTH = 128;

// How far the JSON lexer has read, seen through the iterator it reads with.
struct Progress {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::size_t consumed = 0;
    bool hit_end = false;  // the lexer looked past the last byte
};

class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, Progress* progress) : at_(at), progress_(progress) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        progress_->consumed = static_cast<std::size_t>(at_ - progress_->begin);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
        if (a.at_ == b.at_ && a.at_ == a.progress_->end) {
            a.progress_->hit_end = true;
        }
        return a.at_ == b.at_;
    }
    friend bool operator!=(const CountingIterator& a, const CountingIterator& b) {
        return !(a == b);
    }

private:
    const char* at_;
    Progress* progress_;
};

// Builds the flat node list from the parser's events.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    Builder(Document& doc, Progress& progress) : doc_(doc), progress_(progress) {}

    bool null() override { return scalar(Node{.kind = Kind::Null}); }
    bool boolean(bool value) override { return scalar(Node{.kind = Kind::Bool, .boolean = value}); }
    bool number_integer(number_integer_t value) override {
        // The lexer hands "-0" over as the integer 0; like any negative zero it is a float.
        if (value == 0) {
            return scalar(Node{.kind = Kind::Float, .float_value = -0.0}, true);
        }
        return scalar(Node{.kind = Kind::Signed, .signed_value = value}, true);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar(Node{.kind = Kind::Unsigned, .unsigned_value = value}, true);
    }
    // The text is kept so that a 32-bit field rounds it once, not through the double.
    bool number_float(number_float_t value, const string_t& text) override {
        if (!std::isfinite(value)) {
            return fail("number out of range", number_end());
        }
        return scalar(Node{.kind = Kind::Float, .float_value = value, .text = text}, true);
    }
    bool string(string_t& value) override {
        return scalar(Node{.kind = Kind::String, .text = std::move(value)});
    }
    bool binary(binary_t&) override { return fail("binary data", progress_.consumed); }

    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool key(string_t& value) override {
        doc_.nodes[open_.back()].members.push_back(
            Member{.key = std::move(value), .key_end = progress_.consumed});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Kind::Array); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // The library's texts read "[json.exception.KIND.N] parse error at line L, column C:
        // what happened" or "[json.exception.KIND.N] what happened"; keep what happened, in
        // our own position format.
        std::string_view what = ex.what();
        if (std::size_t tag = what.find("] ");
            !what.empty() && what[0] == '[' && tag != std::string_view::npos) {
            what.remove_prefix(tag + 2);
        }
        if (what.starts_with("parse error")) {
            if (std::size_t colon = what.find(": "); colon != std::string_view::npos) {
                what.remove_prefix(colon + 2);
            }
        }
        return fail(std::string(what), position);
    }

private:
    // A number is seen only after the lexer has read the byte that ends it.
    std::size_t number_end() const {
        return progress_.hit_end ? progress_.consumed : progress_.consumed - 1;
    }

    std::uint32_t add(Node node) {
        auto id = static_cast<std::uint32_t>(doc_.nodes.size());
        if (!open_.empty()) {
            Node& parent = doc_.nodes[open_.back()];
            if (parent.kind == Kind::Object) {
                parent.members.back().value = id;
            } else {
                parent.items.push_back(id);
            }
        }
        doc_.nodes.push_back(std::move(node));
        return id;
    }

    bool scalar(Node node, bool number = false) {
        node.end = number ? number_end() : progress_.consumed;
        add(std::move(node));
        return true;
    }

    bool open(Kind kind) {
        if (open_.size() + 1 >= MAX_DEPTH) {
            return fail("recursion limit exceeded", progress_.consumed);
        }
        Node node{.kind = kind, .complete = false};
        node.begin = progress_.consumed - 1;
        open_.push_back(add(std::move(node)));
        return true;
    }

    bool close() {
        Node& node = doc_.nodes[open_.back()];
        node.complete = true;
        node.end = progress_.consumed;
        open_.pop_back();
        return true;
    }

    bool fail(std::string problem, std::size_t position) {
        doc_.failed = true;
        doc_.error = korvanta::format("{} {}", problem, position_text(doc_.bytes, position));
        return false;
    }

    Document& doc_;
    Progress& progress_;
    std::vector<std::uint32_t> open_;
};

}  // namespace

std::string position_text(std::span<const std::uint8_t> bytes, std::size_t consumed) {
    consumed = std::min(consumed, bytes.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return korvanta::format("at line {} column {}", line, consumed - line_start);
}

Document read_document(std::span<const std::uint8_t> bytes) {
    Document doc;
    doc.bytes = bytes;
    const char* begin = reinterpret_cast<const char*>(bytes.data());
    Progress progress{.begin = begin, .end = begin + bytes.size()};
    // The lexer would skip a byte-order mark; it is no white space of this format.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        doc.failed = true;
        doc.error = korvanta::format("expected value, found a byte-order mark {}",
                                     position_text(bytes, 1));
        return doc;
    }
    Builder builder(doc, progress);
    // Not strict: whatever follows the first value is the typed reader's to judge.
    nlohmann::json::sax_parse(CountingIterator(begin, &progress),
                              CountingIterator(begin + bytes.size(), &progress), &builder,
                              nlohmann::json::input_format_t::json, false);
    return doc;
}

}  // namespace scene::json
