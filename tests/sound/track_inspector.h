// A look inside a Track for the tests: the sequencer's position, the song step entry point and
// the voice pools.
#pragma once

#include <sound/track.h>

#include <cstddef>
#include <ostream>

namespace sound {

// Holds a reference, so the Track must outlive it. It reads the Track's underscore members
// directly and keeps no state of its own.
struct TrackInspector {
    Track& track;

    // The fields run noise, kick, bass, pluck, pad, buildup, boom, riser, and the brace lists in
    // the song tests and in active_voices fill them by position in that order.
    struct Counts {
        std::size_t noise = 0, kick = 0, bass = 0, pluck = 0, pad = 0, buildup = 0, boom = 0,
                    riser = 0;
        // Defaulted == compares field by field, and the << operator lets gtest print both counts
        // when an EXPECT_EQ fails.
        bool operator==(const Counts&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
            return out << "noise " << c.noise << " kick " << c.kick << " bass " << c.bass
                       << " pluck " << c.pluck << " pad " << c.pad << " buildup " << c.buildup
                       << " boom " << c.boom << " riser " << c.riser;
        }
    };

    // Counts the elements whose active flag is set; an empty pool gives 0.
    template <class Pool>
    static std::size_t active(const Pool& pool) {
        std::size_t n = 0;
        for (const auto& v : pool) {
            n += v.active ? 1 : 0;
        }
        return n;
    }

    Counts active_voices() const {
        return {active(track.noise_voices_), active(track.kick_voices_),
                active(track.bass_voices_),  active(track.pluck_voices_),
                active(track.pad_voices_),   active(track.buildup_voices_),
                active(track.boom_voices_),  active(track.riser_voices_)};
    }

    void schedule_step(std::uint64_t s, double t) { track.schedule_step(s, t); }
    // Index of the next step the sequencer will schedule: 0 on a fresh track, and 1 once step 0 is
    // scheduled.
    std::uint64_t next_step() const { return track.step_; }

    // Pools come back by reference, so a test sees the voices as they stand after each call.
    auto& noise_voices() { return track.noise_voices_; }
    auto& pluck_voices() { return track.pluck_voices_; }
    auto& pad_voices() { return track.pad_voices_; }
    auto& buildup_voices() { return track.buildup_voices_; }
    auto& riser_voices() { return track.riser_voices_; }
    Convolver& convolver() { return track.convolver_; }
    const AudioParam& output_gain() const { return track.output_gain_; }
    const AudioParam& music_level() const { return track.music_level_; }
    const AudioParam& lowpass_cutoff() const { return track.lowpass_cutoff_; }
    double level() const { return track.level_; }
    auto& kick_voices() { return track.kick_voices_; }
    auto& bass_voices() { return track.bass_voices_; }
    auto& boom_voices() { return track.boom_voices_; }
    const AudioParam& highpass_cutoff() const { return track.highpass_cutoff_; }
    const AudioParam& duck() const { return track.duck_; }
};

}  // namespace sound
