#include <korvanta/audio/sdl_device.h>

#include <SDL.h>

#include <optional>
#include <string>

#include <korvanta/format.h>

namespace korvanta::audio {

namespace {

SampleFormat sample_format(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_F32SYS:
            return SampleFormat::F32;
        case AUDIO_S32SYS:
            return SampleFormat::I32;
        case AUDIO_S16SYS:
            return SampleFormat::I16;
        case AUDIO_U16SYS:
            return SampleFormat::U16;
        default:
            return SampleFormat::Unsupported;
    }
}

SDL_AudioFormat sdl_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::I32:
            return AUDIO_S32SYS;
        case SampleFormat::I16:
            return AUDIO_S16SYS;
        case SampleFormat::U16:
            return AUDIO_U16SYS;
        case SampleFormat::F32:
        case SampleFormat::Unsupported:
            break;
    }
    return AUDIO_F32SYS;
}

// "f32", "s16", "u8", with "be" or "le" when the byte order isn't this machine's.
std::string format_name(SDL_AudioFormat f) {
    std::string name = SDL_AUDIO_ISFLOAT(f) ? "f" : SDL_AUDIO_ISSIGNED(f) ? "s" : "u";
    name += format("{}", static_cast<int>(SDL_AUDIO_BITSIZE(f)));
    const bool big = SDL_AUDIO_ISBIGENDIAN(f) != 0;
    if (SDL_AUDIO_BITSIZE(f) > 8 && big != (SDL_BYTEORDER == SDL_BIG_ENDIAN)) {
        name += big ? "be" : "le";
    }
    return name;
}

void SDLCALL fill_buffer(void* userdata, Uint8* stream, int len) {
    (*static_cast<OutputCallback*>(userdata))(stream, static_cast<std::size_t>(len));
}

class SdlStream final : public AudioStream {
public:
    SdlStream(SDL_AudioDeviceID id, std::unique_ptr<OutputCallback> callback)
        : id_(id), callback_(std::move(callback)) {}

    // Closing joins SDL's callback thread, so the callback state outlives every call into it.
    ~SdlStream() override { SDL_CloseAudioDevice(id_); }

    std::optional<Error> play() override {
        SDL_PauseAudioDevice(id_, 0);
        return std::nullopt;
    }

    std::optional<Error> pause() override {
        SDL_PauseAudioDevice(id_, 1);
        return std::nullopt;
    }

    std::optional<Error> poll_error() override {
        // SDL disables a device that was unplugged or whose backend failed; it reports that only
        // through its status (and an event the window loop doesn't forward).
        if (reported_ || SDL_GetAudioDeviceStatus(id_) != SDL_AUDIO_STOPPED) {
            return std::nullopt;
        }
        reported_ = true;
        return Error{"the audio device stopped or was removed"};
    }

private:
    SDL_AudioDeviceID id_;
    std::unique_ptr<OutputCallback> callback_;
    bool reported_ = false;
};

class SdlAudioDevice final : public AudioDevice {
public:
    ~SdlAudioDevice() override {
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    Result<DeviceConfig> default_config() override {
        if (std::optional<Error> error = initialise()) {
            return *error;
        }
        SDL_AudioSpec spec{};
        char* name = nullptr;
        if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
            SDL_free(name);
            return DeviceConfig{
                .channels = spec.channels,
                .sample_rate = spec.freq > 0 ? static_cast<std::uint32_t>(spec.freq) : 48000u,
                .format = sample_format(spec.format),
                .format_name = format_name(spec.format),
            };
        }
        // Drivers without a default-device query (ALSA, dummy, disk) still take any stream and
        // convert it to the device: stereo f32 at 48000 Hz is then what the program asks for.
        return DeviceConfig{
            .channels = 2, .sample_rate = 48000, .format = SampleFormat::F32, .format_name = "f32"};
    }

    Result<std::unique_ptr<AudioStream>> build_stream(
        const StreamConfig& config, std::unique_ptr<OutputCallback> callback) override {
        if (std::optional<Error> error = initialise()) {
            return *error;
        }
        if (config.channels == 0 || config.channels > 255 || config.sample_rate == 0 ||
            config.sample_rate > 0x7fffffffu) {
            return Error{
                format("no stream of {} channels at {} Hz", config.channels, config.sample_rate)};
        }
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(config.sample_rate);
        want.format = sdl_format(config.format);
        want.channels = static_cast<Uint8>(config.channels);
        want.samples = 0;  // SDL's default buffer, about 46 ms
        want.callback = fill_buffer;
        want.userdata = callback.get();
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware needs, so the callback
        // always writes the format, rate and channel count asked for.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            return Error{format("the default audio device doesn't open: {}", SDL_GetError())};
        }
        return std::unique_ptr<AudioStream>(std::make_unique<SdlStream>(id, std::move(callback)));
    }

private:
    // On first use, so that a device that is never asked (a headless run) costs nothing. A
    // failure is retried on the next call: nothing here is final, the engine decides that.
    std::optional<Error> initialise() {
        if (initialised_) {
            return std::nullopt;
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return Error{format("SDL audio doesn't start: {}", SDL_GetError())};
        }
        initialised_ = true;
        return std::nullopt;
    }

    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> make_sdl_audio_device() {
    return std::make_unique<SdlAudioDevice>();
}

}  // namespace korvanta::audio
