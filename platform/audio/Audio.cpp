/*
 * Turns a source's content fields into a clip and hands it to whichever audio backend the scene
 * offers, while the source itself keeps track of how long it has been playing. Play and Stop go
 * through the scene's service, and the source's own state changes even when there is none. The
 * silent backend here makes no sound: it keeps a bounded list of recent calls and separate play
 * counts per clip name, which survive the trimming of that list.
 */
#include "platform/audio/Audio.h"

#include <sstream>

namespace engine {

Waveform ParseWaveform(std::string_view text)
{
    if (text == "square") {
        return Waveform::Square;
    }
    if (text == "saw") {
        return Waveform::Saw;
    }
    if (text == "triangle") {
        return Waveform::Triangle;
    }
    if (text == "noise") {
        return Waveform::Noise;
    }
    return Waveform::Sine;
}

float AudioClip::Length() const
{
    if (notes.empty()) {
        return duration;
    }
    std::istringstream in(notes);
    std::string note;
    int count = 0;
    while (in >> note) {
        // Rests count as beats too: "C4 E4 G4 -" at tempo 120 lasts 4 * 60 / 120 = 2 seconds.
        ++count;
    }
    // A tempo of zero or less gives length 0 instead of a division by zero, so a clip with notes
    // that does not loop counts as finished at once.
    return tempo > 0.0f ? static_cast<float>(count) * 60.0f / tempo : 0.0f;
}

// ---- SilentAudioBackend -----------------------------------------------------------------

void SilentAudioBackend::Play(ComponentId source, const AudioClip& clip)
{
    auto count = playCounts_.find(clip.name);
    if (count == playCounts_.end()) {
        count = playCounts_.emplace(clip.name, 0).first;
    }
    ++count->second;
    Record(Event{EventKind::Play, source, clip.name, scene_ != nullptr ? scene_->GetTime().frameCount : 0});
}

void SilentAudioBackend::Stop(ComponentId source)
{
    Record(Event{EventKind::Stop, source, {}, scene_ != nullptr ? scene_->GetTime().frameCount : 0});
}

void SilentAudioBackend::Record(Event event)
{
    // At 4096 events the oldest 2048 are erased, and the new one becomes number 2049. The order of
    // the rest is kept.
    if (events_.size() >= kEventCapacity) {
        // The older half goes at once: one move per kept event every
        // kEventCapacity / 2 calls.
        events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(kEventCapacity / 2));
    }
    events_.push_back(std::move(event));
}

void SilentAudioBackend::ClearEvents()
{
    events_.clear();
    playCounts_.clear();
}

size_t SilentAudioBackend::PlayCount(std::string_view clip) const
{
    // The map's transparent comparison finds a string_view without building a string.
    const auto it = playCounts_.find(clip);
    return it == playCounts_.end() ? 0 : it->second;
}

SilentAudioBackend& SilentAudioBackend::Install(Scene& scene)
{
    auto owned = std::make_unique<SilentAudioBackend>(&scene);
    // Taken before ownership moves to the scene. The object stays where it is on the heap, so the
    // reference is good for as long as the scene keeps the service.
    SilentAudioBackend& ref = *owned;
    std::unique_ptr<AudioBackend> backend = std::move(owned);
    // Registered under the base type, because sources ask for Service<AudioBackend>.
    scene.AddService<AudioBackend>(std::move(backend));
    return ref;
}

// ---- AudioSource ---------------------------------------------------------------------------

AudioClip AudioSource::Clip() const
{
    // Built anew from the fields on each call, so an edited field reaches the backend at the next
    // Play, while IsPlaying sees a new duration or tempo at once.
    AudioClip c;
    c.name = clip;
    c.waveform = ParseWaveform(waveform);
    c.frequency = frequency;
    c.frequencyEnd = frequencyEnd;
    c.duration = duration;
    c.volume = volume;
    c.loop = loop;
    c.notes = notes;
    c.tempo = tempo;
    return c;
}

void AudioSource::Play()
{
    playing_ = true;
    elapsed_ = 0.0f;
    if (AudioBackend* backend = GetScene().Service<AudioBackend>()) {
        backend->Play(Id(), Clip());
    }
}

void AudioSource::Stop()
{
    // playing_ stays true after a clip has run out by itself, so the first Stop after that still
    // reaches the backend; a second one does not.
    if (!playing_) {
        return;
    }
    playing_ = false;
    if (AudioBackend* backend = GetScene().Service<AudioBackend>()) {
        backend->Stop(Id());
    }
}

bool AudioSource::IsPlaying() const
{
    // A looping clip ends only through Stop, and testing `loop` first avoids building a clip.
    // Otherwise a 0.25 s tone stops counting as playing once elapsed_ reaches 0.25.
    return playing_ && (loop || elapsed_ < Clip().Length());
}

void AudioSource::Activated()
{
    if (playOnActivate) {
        Play();
    }
}

void AudioSource::Deactivated()
{
    Stop();
}

void AudioSource::Tick(float)
{
    // Sound runs on real time: a paused game still hears its music.
    if (playing_) {
        // Uses the scene's frameTime and not the tick's own argument, which is left unnamed.
        elapsed_ += GetScene().GetTime().frameTime;
    }
}

void AudioSource::Describe(TypeBuilder<AudioSource>& t)
{
    t.Field("clip", &AudioSource::clip)
        .Field("waveform", &AudioSource::waveform)
        .Field("frequency", &AudioSource::frequency)
        .Field("frequencyEnd", &AudioSource::frequencyEnd)
        .Field("duration", &AudioSource::duration)
        .Field("volume", &AudioSource::volume)
        .Field("loop", &AudioSource::loop)
        .Field("notes", &AudioSource::notes)
        .Field("tempo", &AudioSource::tempo)
        .Field("playOnActivate", &AudioSource::playOnActivate);
    t.Operation("Play", &AudioSource::Play).Operation("Stop", &AudioSource::Stop);
}

void RegisterAudioTypes(Registry& registry)
{
    registry.Add<AudioSource>("AudioSource");
}

} // namespace engine
