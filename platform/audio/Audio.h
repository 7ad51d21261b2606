#pragma once

#include "platform/scene/Scene.h"

#include <map>
#include <string>
#include <vector>

/// Audio: sources play clips that the backend synthesizes from parameters in
/// content. The backend is a scene service found as Service<AudioBackend>();
/// the headless one is silent and records what played.

namespace engine {

class Registry;

/// The waveform of a synthesized clip.
enum class Waveform : uint8_t { Sine, Square, Saw, Triangle, Noise };

/// Parses "sine", "square", "saw", "triangle", "noise"; anything else is sine.
Waveform ParseWaveform(std::string_view text);

/// What a backend needs to synthesize and play a clip.
struct AudioClip {
    /// The clip's name in content (what the recorder logs).
    std::string name;
    Waveform waveform = Waveform::Sine;
    /// Start pitch, Hz.
    float frequency = 440.0f;
    /// End pitch for a sweep, Hz (0: no sweep).
    float frequencyEnd = 0.0f;
    /// Seconds of one play of a tone (ignored when `notes` is set).
    float duration = 0.25f;
    /// 0..1.
    float volume = 1.0f;
    /// Plays again from the start when it ends, until stopped.
    bool loop = false;
    /// A melody instead of a tone: note names ("C4 E4 G4 - A#3"; "-" is a rest),
    /// one beat each at `tempo` beats per minute.
    std::string notes;
    float tempo = 120.0f;

    /// Seconds of one play: the note count × 60 / tempo, or `duration`.
    float Length() const;
};

/// Plays and stops clips for sources. Implementations run on the game thread.
class AudioBackend : public SceneService {
public:
    /// Starts `clip` for `source` from its beginning, replacing whatever that
    /// source was playing.
    virtual void Play(ComponentId source, const AudioClip& clip) = 0;
    /// Silences `source` (nothing happens when it is silent).
    virtual void Stop(ComponentId source) = 0;
};

/// The headless backend: plays nothing and records every call.
class SilentAudioBackend : public AudioBackend {
public:
    enum class EventKind : uint8_t { Play, Stop };
    /// One call the backend received.
    struct Event {
        EventKind kind = EventKind::Play;
        ComponentId source;
        /// The clip's name (empty for Stop).
        std::string clip;
        /// Frame count of the scene when it happened (0 without a scene).
        uint64_t frame = 0;
        friend bool operator==(const Event&, const Event&) = default;
    };

    explicit SilentAudioBackend(Scene* scene = nullptr) : scene_(scene) {}

    void Play(ComponentId source, const AudioClip& clip) override;
    void Stop(ComponentId source) override;

    /// The recent calls, oldest first: at most kEventCapacity, so that a long
    /// headless run does not grow without end (older ones are dropped in bulk).
    const std::vector<Event>& Events() const { return events_; }
    void ClearEvents();
    /// How many Play events named that clip since the start or ClearEvents,
    /// dropped ones included.
    size_t PlayCount(std::string_view clip) const;
    /// Every clip's PlayCount, by name.
    const std::map<std::string, size_t, std::less<>>& PlayCounts() const { return playCounts_; }

    static constexpr size_t kEventCapacity = 4096;

    /// Adds a silent backend to the scene as its AudioBackend and returns it.
    static SilentAudioBackend& Install(Scene& scene);

private:
    void Record(Event event);

    Scene* scene_;
    std::vector<Event> events_;
    std::map<std::string, size_t, std::less<>> playCounts_;
};

/// A sound source. Play restarts its clip from the beginning; Stop silences
/// it; deactivating its object stops it too. It counts as playing from Play
/// until Stop or, for a clip that does not loop, until the clip's length of
/// real time has passed (sound is not slowed by the time scale).
class AudioSource : public Component {
public:
    /// The clip's parameters, as in AudioClip.
    std::string clip;
    /// "sine", "square", "saw", "triangle" or "noise".
    std::string waveform = "sine";
    float frequency = 440.0f;
    float frequencyEnd = 0.0f;
    float duration = 0.25f;
    float volume = 1.0f;
    bool loop = false;
    std::string notes;
    float tempo = 120.0f;
    /// Plays each time the object becomes active (music that starts by itself).
    bool playOnActivate = false;

    /// Starts the clip from its beginning (again, if it was playing).
    void Play();
    /// Silences the source.
    void Stop();
    bool IsPlaying() const;
    /// Real seconds since the last Play.
    float Elapsed() const { return elapsed_; }
    /// The clip the fields describe.
    AudioClip Clip() const;

    static void Describe(TypeBuilder<AudioSource>& t);

protected:
    void Activated() override;
    void Deactivated() override;
    void Tick(float deltaTime) override;

private:
    bool playing_ = false;
    float elapsed_ = 0.0f;
};

/// Registers AudioSource under that name.
void RegisterAudioTypes(Registry& registry);

} // namespace engine
