/*
 * Opens an SDL output device and feeds it from the mixer. Play and Stop change the mixer's voices
 * on the caller's thread, while SDL calls Callback on its own thread to pull the next block; the
 * mixer's mutex lets the two meet.
 */
#include "platform/render/SdlAudio.h"

#include <SDL.h>

namespace engine::render {

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::Open(std::string& error)
{
    if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("audio: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlAudioBackend> backend(new SdlAudioBackend());
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioBackend::Callback;
    // The callback keeps this raw pointer; handing the unique_ptr to the caller does not move the
    // object.
    want.userdata = backend.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    backend->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (backend->device_ == 0) {
        error = std::string("audio: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    if (const char* driver = SDL_GetCurrentAudioDriver()) {
        backend->driver_ = driver;
    }
    // SDL opens devices paused; the callback runs from here on.
    SDL_PauseAudioDevice(backend->device_, 0);
    return backend;
}

SdlAudioBackend::~SdlAudioBackend()
{
    if (device_ != 0) {
        // Closing stops the callback before mixer_ is destroyed, which happens after this body.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioBackend::Callback(void* user, unsigned char* stream, int bytes)
{
    auto* self = static_cast<SdlAudioBackend*>(user);
    // A stereo float frame is 8 bytes, so 8192 bytes are 1024 frames.
    self->mixer_.Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

void SdlAudioBackend::Play(ComponentId source, const AudioClip& clip)
{
    mixer_.Play(source, clip);
}

void SdlAudioBackend::Stop(ComponentId source)
{
    mixer_.Stop(source);
}

} // namespace engine::render
