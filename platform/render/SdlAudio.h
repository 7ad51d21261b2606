#pragma once

#include "platform/audio/Audio.h"
#include "platform/render/Synth.h"

#include <memory>
#include <string>

/// The audio device: an AudioBackend that synthesizes every clip (Synth.h)
/// and plays the mix through SDL. Give it to GameInstance::Create; it must
/// outlive the game's scene.

namespace engine::render {

class SdlAudioBackend : public AudioBackend {
public:
    /// Opens the default output device; nullptr (and why, in `error`) when
    /// there is none. The caller then runs with the silent backend.
    static std::unique_ptr<SdlAudioBackend> Open(std::string& error);
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    void Play(ComponentId source, const AudioClip& clip) override;
    void Stop(ComponentId source) override;

    Mixer& GetMixer() { return mixer_; }
    /// The driver in use ("pulseaudio", "alsa", "dummy", ...).
    const std::string& Driver() const { return driver_; }

private:
    SdlAudioBackend() = default;
    static void Callback(void* user, unsigned char* stream, int bytes);

    Mixer mixer_;
    unsigned int device_ = 0;
    std::string driver_;
};

} // namespace engine::render
