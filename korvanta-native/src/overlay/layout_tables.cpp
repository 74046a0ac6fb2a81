/*
 * Reads GSUB single substitutions and GPOS pair kerning straight from the table bytes, adding the
 * XAdvance variation deltas of a GDEF item variation store. for_each_subtable resolves a lookup
 * index to its subtables, following extension subtables, and hands each one of the wanted type to
 * a visitor until one yields a value. single_substitution and pair_adjustment are such visitors,
 * built on coverage_index, class_of and x_advance. Variations computes every region scalar once
 * from the font's normalized coordinates, and item_delta combines those scalars with one delta set
 * row. Every read goes through font_bytes, so damaged data ends a lookup with none or a zero delta
 * instead of reading past the table.
 */
#include "layout_tables.h"

#include <bit>
#include <cmath>
#include <limits>

#include "font_bytes.h"

namespace korvanta::layout_tables {

namespace {

using font_bytes::from;
using font_bytes::i16;
using font_bytes::u16;
using font_bytes::u32;

// Lookup types for GSUB single substitution and extension, and for GPOS pair adjustment and
// extension.
constexpr std::uint16_t GSUB_SINGLE = 1;
constexpr std::uint16_t GSUB_EXTENSION = 7;
constexpr std::uint16_t GPOS_PAIR = 2;
constexpr std::uint16_t GPOS_EXTENSION = 9;
// Value format bits for XAdvance and its device table. VARIATION_INDEX is the delta format that
// marks a device table as a variation index.
constexpr std::uint16_t X_ADVANCE = 0x0004;
constexpr std::uint16_t X_ADVANCE_DEVICE = 0x0040;
constexpr std::uint16_t VARIATION_INDEX = 0x8000;

// The coverage index of `glyph`, or none.
std::optional<std::uint16_t> coverage_index(Bytes coverage, std::uint16_t glyph) {
    // Both formats keep the count at offset 2: of glyph ids in format 1, of range records in
    // format 2.
    const auto format = u16(coverage, 0);
    const auto count = u16(coverage, 2);
    if (!format || !count) {
        return std::nullopt;
    }
    if (*format == 1) {
        // Glyphs sorted ascending.
        std::size_t lo = 0, hi = *count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            // A damaged entry ends the search as absent, rather than picking a side.
            const auto g = u16(coverage, 4 + 2 * mid);
            if (!g) {
                return std::nullopt;
            }
            if (*g == glyph) {
                return static_cast<std::uint16_t>(mid);
            }
            if (*g < glyph) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return std::nullopt;
    }
    if (*format == 2) {
        // Ranges sorted by start glyph, not overlapping.
        std::size_t lo = 0, hi = *count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            // Range records are 6 bytes each: start, end, and the coverage index of start.
            const std::size_t record = 4 + 6 * mid;
            const auto start = u16(coverage, record);
            const auto end = u16(coverage, record + 2);
            const auto index = u16(coverage, record + 4);
            if (!start || !end || !index) {
                return std::nullopt;
            }
            if (glyph < *start) {
                hi = mid;
            } else if (glyph > *end) {
                lo = mid + 1;
            } else {
                // The index grows with the distance from start; for example, the range 10 to 20
                // starting at index 5 gives glyph 13 index 8.
                return static_cast<std::uint16_t>(*index + (glyph - *start));
            }
        }
    }
    return std::nullopt;
}

// The class of `glyph`: 0 when the table does not list it, none when the table is damaged.
std::optional<std::uint16_t> class_of(Bytes class_def, std::uint16_t glyph) {
    const auto format = u16(class_def, 0);
    // Format 1 holds a run of classes for count glyphs from start; for example, with start 100 and
    // count 3, glyph 102 reads offset 10 and glyph 103 gets class 0.
    if (format == 1) {
        const auto start = u16(class_def, 2);
        const auto count = u16(class_def, 4);
        if (!start || !count) {
            return std::nullopt;
        }
        // The first test keeps glyph - start from going negative.
        if (glyph < *start || glyph - *start >= *count) {
            return 0;
        }
        return u16(class_def, 6 + 2 * static_cast<std::size_t>(glyph - *start));
    }
    if (format == 2) {
        const auto count = u16(class_def, 2);
        if (!count) {
            return std::nullopt;
        }
        // Format 2 uses the same 6-byte range records as coverage, holding a class instead of an
        // index. A glyph in no range is class 0.
        std::size_t lo = 0, hi = *count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::size_t record = 4 + 6 * mid;
            const auto start = u16(class_def, record);
            const auto end = u16(class_def, record + 2);
            if (!start || !end) {
                return std::nullopt;
            }
            if (glyph < *start) {
                hi = mid;
            } else if (glyph > *end) {
                lo = mid + 1;
            } else {
                return u16(class_def, record + 4);
            }
        }
        return 0;
    }
    return std::nullopt;
}

// Calls `visit(subtable)` for each subtable of lookup `index` of `type` (extension subtables
// resolved) until it returns a value.
template <class Visit>
auto for_each_subtable(Bytes table, std::uint16_t index, std::uint16_t type,
                       std::uint16_t extension, Visit visit) -> decltype(visit(Bytes{})) {
    // The lookup list offset sits at 8 in both the GSUB and GPOS headers.
    const auto lookup_list_offset = u16(table, 8);
    if (!lookup_list_offset) {
        return std::nullopt;
    }
    const Bytes lookup_list = from(table, *lookup_list_offset);
    const auto lookup_count = u16(lookup_list, 0);
    if (!lookup_count || index >= *lookup_count) {
        return std::nullopt;
    }
    // A lookup has its type at 0, flags at 2, the subtable count at 4, then 16-bit subtable
    // offsets from 6, each counted from the lookup.
    const auto lookup_offset = u16(lookup_list, 2 + 2 * std::size_t{index});
    if (!lookup_offset) {
        return std::nullopt;
    }
    const Bytes lookup = from(lookup_list, *lookup_offset);
    const auto lookup_type = u16(lookup, 0);
    const auto subtable_count = u16(lookup, 4);
    if (!lookup_type || !subtable_count) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < *subtable_count; ++i) {
        // An unreadable offset ends the whole lookup, while a damaged extension skips only its own
        // subtable.
        const auto offset = u16(lookup, 6 + 2 * i);
        if (!offset) {
            return std::nullopt;
        }
        Bytes subtable = from(lookup, *offset);
        std::uint16_t subtable_type = *lookup_type;
        if (subtable_type == extension) {
            // An extension subtable holds format 1, the real lookup type, and a 32-bit offset
            // counted from the extension subtable itself.
            const auto real_type = u16(subtable, 2);
            const auto real_offset = u32(subtable, 4);
            if (u16(subtable, 0) != 1 || !real_type || !real_offset) {
                continue;
            }
            subtable_type = *real_type;
            subtable = from(subtable, *real_offset);
        }
        // Subtables of other types, including extensions that point at one, are passed over.
        if (subtable_type != type) {
            continue;
        }
        // The first subtable whose visitor gives a value decides; the lookup's later subtables
        // aren't read.
        if (auto found = visit(subtable)) {
            return found;
        }
    }
    return std::nullopt;
}

// Size of a value record of `format`: two bytes per field bit.
std::size_t value_record_size(std::uint16_t format) {
    // Only the low eight bits are value fields; for example, format 0x0005 (XPlacement, XAdvance)
    // gives 4 bytes.
    return 2 * static_cast<std::size_t>(std::popcount(static_cast<unsigned>(format & 0xFF)));
}

// The XAdvance of the value record at `at` of `values`, 0 when the format has none, with its
// variation delta; device offsets count from `base`: the pair set in format 1, the subtable in
// format 2.
std::optional<std::int32_t> x_advance(Bytes values, std::size_t at, std::uint16_t format,
                                      Bytes base, const Variations& variations) {
    // A format without XAdvance adds nothing, which counts as a found value of 0, not a miss.
    if ((format & X_ADVANCE) == 0) {
        return 0;
    }
    // A field's offset is two bytes for each set bit below its own; for example, in format 0x0045
    // XAdvance sits at at + 2 and its device offset at at + 4.
    const auto field = [&](std::uint16_t bit) {
        return at + 2 * static_cast<std::size_t>(
                            std::popcount(static_cast<unsigned>(format & (bit - 1))));
    };
    const auto v = i16(values, field(X_ADVANCE));
    if (!v) {
        return std::nullopt;
    }
    std::int32_t advance = *v;
    // Device offsets are followed only when the face has a variation store.
    if ((format & X_ADVANCE_DEVICE) != 0 && !variations.store().empty()) {
        const auto device_offset = u16(values, field(X_ADVANCE_DEVICE));
        if (device_offset && *device_offset != 0) {
            const Bytes device = from(base, *device_offset);
            const auto outer = u16(device, 0);
            const auto inner = u16(device, 2);
            // Hinting devices (formats 1 to 3) have no meaning for an unhinted layout.
            if (outer && inner && u16(device, 4) == VARIATION_INDEX) {
                // Rounds halves up to whole font units: 2.5 becomes 3 and -2.5 becomes -2.
                advance += static_cast<std::int32_t>(
                    std::floor(item_delta(variations, *outer, *inner) + 0.5f));
            }
        }
    }
    return advance;
}

std::optional<std::int32_t> pair_format1(Bytes sub, std::uint16_t first_index, std::uint16_t right,
                                         std::uint16_t format1, std::uint16_t format2,
                                         const Variations& variations) {
    // The pair set count sits at 8, with 16-bit set offsets from 10, one for each coverage index
    // of the first glyph.
    const auto set_count = u16(sub, 8);
    if (!set_count || first_index >= *set_count) {
        return std::nullopt;
    }
    const auto set_offset = u16(sub, 10 + 2 * std::size_t{first_index});
    if (!set_offset) {
        return std::nullopt;
    }
    const Bytes set = from(sub, *set_offset);
    const auto pair_count = u16(set, 0);
    if (!pair_count) {
        return std::nullopt;
    }
    // Each pair record is the second glyph followed by two value records. Only the first record's
    // XAdvance, the adjustment to the left glyph, is read.
    const std::size_t record_size = 2 + value_record_size(format1) + value_record_size(format2);
    // Records sorted by the second glyph.
    std::size_t lo = 0, hi = *pair_count;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::size_t record = 2 + record_size * mid;
        const auto second = u16(set, record);
        if (!second) {
            return std::nullopt;
        }
        if (*second == right) {
            // Device offsets in format 1 count from the pair set.
            return x_advance(set, record + 2, format1, set, variations);
        }
        if (*second < right) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> pair_format2(Bytes sub, std::uint16_t left, std::uint16_t right,
                                         std::uint16_t format1, std::uint16_t format2,
                                         const Variations& variations) {
    // Class definitions sit at 8 and 10, the class counts at 12 and 14, then a grid of records,
    // class1 by class2, from 16.
    const auto class_def1 = u16(sub, 8);
    const auto class_def2 = u16(sub, 10);
    const auto class1_count = u16(sub, 12);
    const auto class2_count = u16(sub, 14);
    if (!class_def1 || !class_def2 || !class1_count || !class2_count) {
        return std::nullopt;
    }
    const auto class1 = class_of(from(sub, *class_def1), left);
    const auto class2 = class_of(from(sub, *class_def2), right);
    // A class at or beyond its count is treated as damage and gives none.
    if (!class1 || !class2 || *class1 >= *class1_count || *class2 >= *class2_count) {
        return std::nullopt;
    }
    const std::size_t record_size = value_record_size(format1) + value_record_size(format2);
    // The grid is row-major; for example, class1 2 and class2 1, with 4 classes per row and 2-byte
    // records, give offset 16 + 9 * 2 = 34.
    const std::size_t record = 16 + (std::size_t{*class1} * *class2_count + *class2) * record_size;
    // A record past the end of the subtable fails its read in x_advance and gives none.
    return x_advance(sub, record, format1, sub, variations);
}

}  // namespace

std::optional<std::uint16_t> single_substitution(Bytes gsub, std::uint16_t lookup,
                                                 std::uint16_t glyph) {
    return for_each_subtable(gsub, lookup, GSUB_SINGLE, GSUB_EXTENSION,
                             [glyph](Bytes sub) -> std::optional<std::uint16_t> {
                                 // The glyph must be in coverage before either format is read.
                                 const auto format = u16(sub, 0);
                                 const auto coverage = u16(sub, 2);
                                 if (!format || !coverage) {
                                     return std::nullopt;
                                 }
                                 const auto index = coverage_index(from(sub, *coverage), glyph);
                                 if (!index) {
                                     return std::nullopt;
                                 }
                                 if (*format == 1) {
                                     const auto delta = i16(sub, 4);
                                     if (!delta) {
                                         return std::nullopt;
                                     }
                                     // Format 1 adds a signed delta, and the cast wraps the sum to
                                     // 16 bits; for example, glyph 5 with delta -10 gives 65531.
                                     return static_cast<std::uint16_t>(glyph + *delta);
                                 }
                                 if (*format == 2) {
                                     const auto count = u16(sub, 4);
                                     if (!count || *index >= *count) {
                                         return std::nullopt;
                                     }
                                     // Format 2 lists one substitute for each coverage index, from
                                     // offset 6.
                                     return u16(sub, 6 + 2 * std::size_t{*index});
                                 }
                                 return std::nullopt;
                             });
}

std::optional<std::int32_t> pair_adjustment(Bytes gpos, std::uint16_t lookup, std::uint16_t left,
                                            std::uint16_t right, const Variations& variations) {
    return for_each_subtable(
        gpos, lookup, GPOS_PAIR, GPOS_EXTENSION,
        [left, right, &variations](Bytes sub) -> std::optional<std::int32_t> {
            // The subtable starts with its format, the coverage offset, and the value formats of
            // the first and second glyph.
            const auto format = u16(sub, 0);
            const auto coverage = u16(sub, 2);
            const auto format1 = u16(sub, 4);
            const auto format2 = u16(sub, 6);
            if (!format || !coverage || !format1 || !format2) {
                return std::nullopt;
            }
            // Both formats require the left glyph to be covered, even though format 2 then works
            // by class.
            const auto index = coverage_index(from(sub, *coverage), left);
            if (!index) {
                return std::nullopt;
            }
            if (*format == 1) {
                return pair_format1(sub, *index, right, *format1, *format2, variations);
            }
            if (*format == 2) {
                return pair_format2(sub, left, right, *format1, *format2, variations);
            }
            return std::nullopt;
        });
}

Bytes variation_store(Bytes gdef) {
    // The store came with version 1.3, after the mark glyph sets.
    const auto major = u16(gdef, 0);
    const auto minor = u16(gdef, 2);
    if (major != 1 || !minor || *minor < 3) {
        return {};
    }
    // The 32-bit store offset follows the five 16-bit fields from 4 to 13; 0 means there is no
    // store.
    const auto offset = u32(gdef, 14);
    return offset && *offset != 0 ? from(gdef, *offset) : Bytes{};
}

// The store has format 1 at 0 and the region list offset at 2. Any other format, or short data,
// leaves no scalars, so item_delta gives 0 for every item.
Variations::Variations(Bytes store, std::span<const int> coords) : store_(store) {
    const auto region_list_offset = u32(store, 2);
    if (u16(store, 0) != 1 || !region_list_offset) {
        return;
    }
    const Bytes regions = from(store, *region_list_offset);
    const auto axis_count = u16(regions, 0);
    const auto region_count = u16(regions, 2);
    if (!axis_count || !region_count) {
        return;
    }
    scalars_.reserve(*region_count);
    for (std::size_t r = 0; r < *region_count; ++r) {
        // The product over the region's axes of where the coordinate sits in each axis's tent
        // (start, peak, end).
        float scalar = 1;
        // The loop stops as soon as one axis makes the scalar 0.
        for (std::size_t a = 0; a < *axis_count && scalar != 0; ++a) {
            // Region axis records are 6 bytes each, grouped by region; for example, region 1 of a
            // 2-axis list starts its first axis at 4 + 6 * 2 = 16.
            const std::size_t at = 4 + 6 * (r * *axis_count + a);
            const auto start = i16(regions, at);
            const auto peak = i16(regions, at + 2);
            const auto end = i16(regions, at + 4);
            if (!start || !peak || !end) {
                // NaN marks a damaged region. region_scalar reports it as none, and item_delta
                // then drops the whole delta.
                scalar = std::numeric_limits<float>::quiet_NaN();
                break;
            }
            // An axis with no normalized coordinate from the font counts as 0, its default
            // position.
            const int c = a < coords.size() ? coords[a] : 0;
            // A malformed tent or a zero peak leaves that axis's factor at 1.
            if (*start > *peak || *peak > *end || (*start < 0 && *end > 0 && *peak != 0) ||
                *peak == 0) {
                continue;
            }
            if (c < *start || c > *end) {
                scalar = 0;
            } else if (c < *peak) {
                // For example, start 0, peak 16384 and c 8192 multiply the scalar by 0.5.
                scalar *= static_cast<float>(c - *start) / static_cast<float>(*peak - *start);
            } else if (c > *peak) {
                scalar *= static_cast<float>(*end - c) / static_cast<float>(*end - *peak);
            }
        }
        scalars_.push_back(scalar);
    }
}

std::optional<float> Variations::region_scalar(std::size_t region) const {
    // An out-of-range index and a damaged region both give none.
    if (region >= scalars_.size() || std::isnan(scalars_[region])) {
        return std::nullopt;
    }
    return scalars_[region];
}

// The store has its format at 0, the region list offset at 2, the delta set count at 6, then
// 32-bit delta set offsets from 8. outer picks the set and inner the row in it.
float item_delta(const Variations& variations, std::uint16_t outer, std::uint16_t inner) {
    const Bytes store = variations.store();
    const auto data_count = u16(store, 6);
    if (u16(store, 0) != 1 || !u32(store, 2) || !data_count || outer >= *data_count) {
        return 0;
    }
    const auto data_offset = u32(store, 8 + 4 * std::size_t{outer});
    if (!data_offset) {
        return 0;
    }
    const Bytes data = from(store, *data_offset);
    // A delta set starts with the item count, the word count with its long flag, and the region
    // index count, then one 16-bit region index per column.
    const auto item_count = u16(data, 0);
    const auto word_field = u16(data, 2);
    const auto index_count = u16(data, 4);
    if (!item_count || !word_field || !index_count || inner >= *item_count) {
        return 0;
    }
    // With the top bit set the "words" are 32-bit and the rest 16-bit.
    const bool long_words = (*word_field & 0x8000) != 0;
    // Word columns come first; a word count above the column count is clamped to it.
    const std::size_t words = std::min<std::size_t>(*word_field & 0x7FFF, *index_count);
    const std::size_t word_size = long_words ? 4 : 2;
    const std::size_t short_size = long_words ? 2 : 1;
    const std::size_t row_size = words * word_size + (*index_count - words) * short_size;
    // For example, a word count of 2, 3 columns and 16-bit words give rows of 2 * 2 + 1 = 5 bytes,
    // and row 4 starts at 6 + 6 + 20 = 32.
    const std::size_t row = 6 + 2 * std::size_t{*index_count} + row_size * inner;

    float delta = 0;
    for (std::size_t k = 0; k < *index_count; ++k) {
        const auto region = u16(data, 6 + 2 * k);
        // Any unreadable region index or damaged region makes the whole delta 0.
        const auto scalar = region ? variations.region_scalar(*region) : std::nullopt;
        if (!scalar) {
            return 0;
        }
        // A column whose region doesn't apply at these coordinates is skipped without reading its
        // delta.
        if (*scalar == 0) {
            continue;
        }
        std::optional<std::int32_t> d;
        if (k < words) {
            const std::size_t at = row + k * word_size;
            if (long_words) {
                const auto v = u32(data, at);
                d = v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
            } else {
                d = i16(data, at);
            }
        } else {
            const std::size_t at = row + words * word_size + (k - words) * short_size;
            if (long_words) {
                d = i16(data, at);
            } else if (at < data.size()) {
                // 8-bit deltas are signed bytes; a byte past the end gives none, and so a 0 delta.
                d = static_cast<std::int8_t>(data[at]);
            }
        }
        if (!d) {
            return 0;
        }
        // The delta is the sum, over the columns, of scalar times stored delta. It stays
        // fractional for the caller to round.
        delta += *scalar * static_cast<float>(*d);
    }
    return delta;
}

}  // namespace korvanta::layout_tables
