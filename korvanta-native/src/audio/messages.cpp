/*
 * Builds the messages that cross to the audio thread and pushes them onto its rings. A full ring
 * prints a line and drops the item, and the caller learns of this from the false return.
 */
#include <korvanta/audio/messages.h>

#include <algorithm>

#include <korvanta/diag.h>

namespace korvanta::audio {

AudioCommand AudioCommand::set_synth(std::unique_ptr<Synth> synth) {
    KORVANTA_CHECK(synth != nullptr, "SetSynth needs a synth");
    return {Kind::SetSynth, std::move(synth)};
}

SynthMessage SynthMessage::of(std::span<const float> values) {
    KORVANTA_CHECK(values.size() <= MAX_VALUES, "a synth message holds at most 64 values");
    SynthMessage message;
    // Only the given values are copied, and count records how many there are; the rest of values
    // keeps its defaults.
    std::copy(values.begin(), values.end(), message.values.begin());
    message.count = static_cast<std::uint8_t>(values.size());
    return message;
}

SynthMessage SynthMessage::of(std::initializer_list<float> values) {
    return of(std::span<const float>(values.begin(), values.size()));
}

bool push_command(RingProducer<AudioCommand>& ring, AudioCommand command) {
    if (ring.push(std::move(command))) {
        return true;
    }
    print_err("[korvanta-native] the audio command queue is full");
    return false;  // `command` and its synth are freed here, on the main thread
}

bool push_synth_message(RingProducer<SynthMessage>& ring, const SynthMessage& message) {
    if (ring.push(message)) {
        return true;
    }
    print_err("[korvanta-native] the synth message queue is full");
    return false;
}

}  // namespace korvanta::audio
