#pragma once

#include "platform/audio/Audio.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Sound made from a clip's parameters, and the mixer the audio device plays.
///
/// A tone: the waveform at `frequency`, sliding to `frequencyEnd` (when set)
/// over the clip, under an envelope: a 5 ms attack, then for clips shorter
/// than 0.4 s an exponential decay (clicks, shots, hits), for longer ones a
/// steady level; a 20 ms release at the end. Noise is white noise through a
/// low-pass filter whose cutoff follows the pitch.
///
/// A melody (`notes`): one note per beat at `tempo`, each plucked (fast
/// attack, decay to a sustain level); "-" rests. A melody that loops is
/// music: under it a bass line plays each note's root two octaves down and
/// a kick and hi-hat keep the beat, so that one short pattern loops as a
/// tune.

namespace engine::render {

inline constexpr int kSampleRate = 48000;

/// The pitch of a note name ("A4" 440 Hz, "C#3", "Eb5"); 0 for a rest or a
/// name that does not parse.
float NoteFrequency(std::string_view note);

/// The samples (mono, -1..1 times the clip's volume) of one play of the clip.
std::vector<float> Synthesize(const AudioClip& clip, int sampleRate = kSampleRate);

/// Mixes the clips that sources play. Play and Stop come from the game
/// thread, Mix from the audio device's; a mutex keeps them apart.
class Mixer {
public:
    /// Starts the clip for the source from its beginning, replacing what that
    /// source played. Synthesized clips are cached by their parameters.
    void Play(ComponentId source, const AudioClip& clip);
    void Stop(ComponentId source);
    void StopAll();

    /// 0..1; mute silences without forgetting the volume.
    void SetVolume(float volume);
    float Volume() const;
    void SetMuted(bool muted);
    bool Muted() const;
    /// Under the master volume: looping clips (music) and all others
    /// (effects), 0..1 each.
    void SetKindVolumes(float music, float effects);

    /// Writes `frames` stereo frames (interleaved left, right) of the mix.
    /// Voices that end are dropped; looping ones wrap. The gain glides to a
    /// new volume within a few milliseconds, so muting does not click.
    void Mix(float* out, int frames);

    /// How many sources are sounding.
    size_t VoiceCount() const;

private:
    struct Voice {
        ComponentId source;
        std::shared_ptr<const std::vector<float>> samples;
        size_t position = 0;
        bool loop = false;
    };
    static std::string CacheKey(const AudioClip& clip);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<float>>> cache_;
    float volume_ = 0.8f;
    bool muted_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    float gain_ = -1.0f; // the gain the mix is at; < 0 until the first Mix
};

} // namespace engine::render
