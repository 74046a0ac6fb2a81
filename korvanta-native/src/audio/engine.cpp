/*
 * Owns one run's audio output: it picks the sample rate, keeps the main-thread ends of four rings
 * whose other ends go to the mixer, and starts that mixer either on a device stream or, when
 * headless, as an offline renderer that render_offline drives. When the run waits for a gesture,
 * starting is deferred, and play requests and a pending synth factory are held until the gate
 * opens. Each frame the caller can check for stream failure, free synths the mixer hands back, and
 * analyse the samples it produced.
 */
#include <korvanta/audio/engine.h>

#include <algorithm>
#include <cmath>

#include <korvanta/config.h>
#include <korvanta/diag.h>
#include <korvanta/format.h>
#include <korvanta/numeric.h>

namespace korvanta::audio {

// Each ring is made whole here and then split: the engine keeps the command and message producers
// and the return and analysis consumers, and the mixer gets the opposite ends.
struct AudioEngine::Rings {
    RingEnds<AudioCommand> commands = make_ring<AudioCommand>(COMMAND_RING_CAPACITY);
    RingEnds<SynthMessage> messages = make_ring<SynthMessage>(MESSAGE_RING_CAPACITY);
    RingEnds<RetiredSource> returns = make_ring<RetiredSource>(RETURN_RING_CAPACITY);
    RingEnds<float> analysis = make_ring<float>(ANALYSIS_RING_CAPACITY);
};

namespace {

// Headless runs and device configs that fail both fall back to FALLBACK_SAMPLE_RATE.
float choose_sample_rate(bool headless, AudioDevice* device) {
    if (headless || device == nullptr) {
        return FALLBACK_SAMPLE_RATE;
    }
    Result<DeviceConfig> config = device->default_config();
    return config.ok() ? static_cast<float>(config->sample_rate) : FALLBACK_SAMPLE_RATE;
}

}  // namespace

AudioEngine::AudioEngine(const AudioEngineDesc& desc, std::unique_ptr<AudioDevice> device)
    : AudioEngine(desc, std::move(device), Rings{}) {}

// sample_rate_ reads device_, which by then holds the device moved out of the parameter, so
// device_ must stay declared before sample_rate_.
AudioEngine::AudioEngine(const AudioEngineDesc& desc, std::unique_ptr<AudioDevice> device,
                         Rings rings)
    : device_(std::move(device)),
      shared_(std::make_shared<AudioShared>()),
      failed_(std::make_shared<FailedFlag>(0)),
      commands_(std::move(rings.commands.producer)),
      messages_(std::move(rings.messages.producer)),
      returns_(std::move(rings.returns.consumer)),
      analysis_samples_(std::move(rings.analysis.consumer)),
      callback_ends_(MixerEnds{
          .commands = std::move(rings.commands.consumer),
          .messages = std::move(rings.messages.consumer),
          .returns = std::move(rings.returns.producer),
          .analysis = std::move(rings.analysis.producer),
      }),
      sample_rate_(choose_sample_rate(desc.headless, device_.get())),
      headless_(desc.headless),
      waits_for_gesture_(!desc.headless && desc.audio_waits_for_gesture),
      gate_open_(!waits_for_gesture_),
      spectrum_(analysis_fft_size(desc.analysis_fft_size),
                analysis_smoothing(desc.analysis_smoothing)),
      analysis_(analysis_fft_size(desc.analysis_fft_size), sample_rate_) {
    // A run that is not headless must bring a device, since start opens its stream on it.
    KORVANTA_CHECK(headless_ || device_ != nullptr, "a windowed run needs an audio device");
}

AudioEngine::~AudioEngine() = default;

Result<std::unique_ptr<AudioStream>> AudioEngine::open_stream(std::unique_ptr<Mixer> mixer) {
    Result<DeviceConfig> device_config = device_->default_config();
    if (!device_config) {
        return Error{device_config.error()};
    }
    StreamConfig config{
        .channels = std::max<std::uint32_t>(device_config->channels, 1),
        .sample_rate = device_config->sample_rate,
        .format = device_config->format,
    };
    // The stream asks for the engine's rate whenever the device's default now differs by more than
    // half a hertz. For example, 48000 taken from the fallback against a device reporting 44100
    // still requests 48000, because the mixer and synth are built at the engine's rate.
    if (std::fabs(static_cast<float>(config.sample_rate) - sample_rate_) > 0.5f) {
        config.sample_rate = saturate_cast<std::uint32_t>(sample_rate_);
    }
    if (config.format == SampleFormat::Unsupported) {
        return Error{format("unsupported sample format {}", device_config->format_name)};
    }
    auto callback = std::make_unique<OutputCallback>(OutputCallback{
        .mixer = std::move(mixer),
        .channels = config.channels,
        .format = config.format,
    });
    Result<std::unique_ptr<AudioStream>> stream =
        device_->build_stream(config, std::move(callback));
    if (!stream) {
        return stream;
    }
    // A stream that fails to play is returned as the error and is dropped with the Result.
    if (std::optional<Error> error = (*stream)->play()) {
        return *error;
    }
    return stream;
}

void AudioEngine::start() {
    // Runs at most once: afterwards state_ is no longer NotStarted and the mixer's ring ends are
    // used up.
    if (state_ != AudioOutputState::NotStarted || !gate_open_) {
        return;
    }
    KORVANTA_CHECK(callback_ends_.has_value(), "the mixer's ring ends were already taken");
    auto mixer = std::make_unique<Mixer>(sample_rate_, shared_, std::move(*callback_ends_));
    callback_ends_.reset();
    if (headless_) {
        offline_ = std::move(mixer);
        state_ = AudioOutputState::Offline;
        return;
    }
    Result<std::unique_ptr<AudioStream>> stream = open_stream(std::move(mixer));
    // On failure the mixer and its ring ends have gone into open_stream, and the Failed state
    // stops start from running again.
    if (!stream) {
        print_err(format("[korvanta-native] no sound: {}", stream.error()));
        state_ = AudioOutputState::Failed;
        return;
    }
    stream_ = std::move(*stream);
    state_ = AudioOutputState::Running;
}

void AudioEngine::set_pending_synth(SynthFactory factory) {
    pending_synth_ = std::move(factory);
}

void AudioEngine::install_synth() {
    if (!gate_open_ || !pending_synth_) {
        return;
    }
    // The factory is taken before start, so a later call with nothing new pending does nothing.
    SynthFactory factory = std::move(*pending_synth_);
    pending_synth_.reset();
    start();
    // Built at the engine's rate, which the stream was asked for, whatever the device prefers.
    std::unique_ptr<Synth> synth = factory(sample_rate_);
    KORVANTA_CHECK(synth != nullptr, "the synth factory built no synth");
    push_command(commands_, AudioCommand::set_synth(std::move(synth)));
    // A play asked for earlier is repeated after SetSynth. The mixer handles commands in order and
    // Play only sets flags, so a second Play changes nothing.
    if (play_requested_) {
        push_command(commands_, AudioCommand::play());
    }
}

void AudioEngine::play() {
    play_requested_ = true;
    start();
    install_synth();
    // The command ring exists from construction, so a Play pushed before the mixer starts waits in
    // the ring until the mixer drains it.
    push_command(commands_, AudioCommand::play());
}

void AudioEngine::pause() {
    play_requested_ = false;
    push_command(commands_, AudioCommand::pause());
}

void AudioEngine::set_paused(bool paused) {
    if (paused == output_paused_) {
        return;
    }
    output_paused_ = paused;
    // Only a device stream is paused or resumed; in every other state the flag is only recorded.
    if (state_ == AudioOutputState::Running) {
        // A layer that can't pause or resume just keeps going: nothing to report.
        static_cast<void>(paused ? stream_->pause() : stream_->play());
    }
}

void AudioEngine::start_gate(bool gesture) {
    // Only a real gesture opens a gate that is waiting and still closed, so the gate opens at most
    // once.
    if (!gesture || !waits_for_gesture_ || gate_open_) {
        return;
    }
    gate_open_ = true;
    if (play_requested_ || pending_synth_) {
        start();
        install_synth();
        if (play_requested_) {
            push_command(commands_, AudioCommand::play());
        }
    }
}

void AudioEngine::free_returned() {
    // Retired synths are dropped here, so their destructors run on the main thread and not on the
    // audio callback.
    while (returns_.pop()) {
    }
}

void AudioEngine::check_failure() {
    if (state_ == AudioOutputState::Running) {
        if (std::optional<Error> error = stream_->poll_error()) {
            on_stream_error(*failed_, error->message);
        }
    }
    // The flag is cleared in every state, but only a running stream is torn down.
    if (failed_->exchange(0, std::memory_order_acq_rel) != 0 &&
        state_ == AudioOutputState::Running) {
        stream_.reset();
        // Its callback thread has stopped: nothing renders any more, whatever the last block said.
        shared_->active.store(0, std::memory_order_release);
        state_ = AudioOutputState::Failed;
    }
}

std::uint64_t AudioEngine::offline_frames(float sample_rate, float dt) {
    // Zero, negative and NaN steps render nothing, and long steps are capped at
    // MAX_OFFLINE_SECONDS: at 48 kHz a 16 ms step gives 768 frames.
    if (!(dt > 0.0f)) {
        return 0;
    }
    return round_saturate<std::uint64_t>(sample_rate * std::min(dt, MAX_OFFLINE_SECONDS));
}

void AudioEngine::render_offline(float dt) {
    if (state_ != AudioOutputState::Offline) {
        return;
    }
    std::uint64_t frames = offline_frames(sample_rate_, dt);
    offline_->drain_commands();
    // Commands are drained once per call, then frames go out in blocks of at most MAX_BLOCK_FRAMES
    // with one fade step per frame: 2500 frames in blocks of 1024 render 1024, 1024 and 452.
    while (frames > 0) {
        const std::size_t block =
            static_cast<std::size_t>(std::min<std::uint64_t>(frames, Mixer::MAX_BLOCK_FRAMES));
        offline_->render(block);
        for (std::size_t i = 0; i < block; ++i) {
            offline_->step_fade();
        }
        frames -= block;
    }
}

void AudioEngine::drain_samples(std::span<float> circular, std::size_t& write_position,
                                RingConsumer<float>& ring, std::span<float> scratch) {
    // An empty buffer returns without popping anything, leaving the samples in the ring.
    if (circular.empty()) {
        return;
    }
    for (;;) {
        const std::size_t n = ring.pop_slice(scratch);
        if (n == 0) {
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            circular[write_position] = scratch[i];
            // write_position must be below circular.size() on entry; it wraps to 0 at the end, so
            // the buffer keeps the newest samples.
            write_position = write_position + 1 == circular.size() ? 0 : write_position + 1;
        }
    }
}

void AudioEngine::analyse(float dt) {
    drain_samples(spectrum_.circular(), spectrum_.write_position(), analysis_samples_,
                  spectrum_.scratch());
    // Without active playback the analysis gets an empty spectrum, so its bands fall to zero and
    // its eased values decay, and the spectrum is cleared.
    if (shared_->active.load(std::memory_order_acquire) != 0) {
        spectrum_.transform();
        analysis_.update(spectrum_.decibels(), dt);
        analysis_.active = 1;
    } else {
        analysis_.update({}, dt);
        spectrum_.silence();
        analysis_.active = 0;
    }
    // The frame count is divided in double before narrowing: 96000 frames at 48 kHz give 2.0 s.
    analysis_.time = static_cast<float>(
        static_cast<double>(shared_->position.load(std::memory_order_acquire)) / sample_rate_);
}

}  // namespace korvanta::audio
