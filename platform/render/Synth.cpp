/*
 * Turns clip parameters into sample buffers and mixes the playing ones for the audio device.
 * Synthesize picks Melody for a clip with notes and Tone otherwise; both run oscillators under an
 * envelope, and Normalise then holds the peak to the clip's volume. Mixer::Play looks the buffer
 * up in the cache, or makes it, and registers a voice; Mix, called from the device's thread,
 * advances the voices and sums them under the gain and the limiter. Voices, cache and volumes are
 * shared between the threads and are touched under the mutex.
 */
#include "platform/render/Synth.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace engine::render {

namespace {

constexpr float kTau = glm::two_pi<float>();

/// A small deterministic noise source (xorshift), so a clip sounds the same every time.
class Noise {
public:
    float Next()
    {
        // Xorshift needs a state other than 0, which would stay 0 forever. The low 24 bits, 0 to
        // 16777215, are then scaled to -1 to about 1.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ & 0xffffffU) / static_cast<float>(0x7fffff) - 1.0f;
    }

private:
    uint32_t state_ = 0x12345678U;
};

/// One oscillator: keeps its phase (and, for noise, its filter) across samples.
class Oscillator {
public:
    explicit Oscillator(Waveform waveform) : waveform_(waveform) {}

    // Returns the value at the current phase, then advances. The phase counts cycles from 0 to 1;
    // at 440 Hz and 48000 samples a second a step is about 0.0092.
    float Next(float frequency, int sampleRate)
    {
        const float step = frequency / static_cast<float>(sampleRate);
        float v = 0.0f;
        switch (waveform_) {
        case Waveform::Sine:
            v = std::sin(kTau * phase_);
            break;
        case Waveform::Square:
            v = phase_ < 0.5f ? 0.6f : -0.6f;
            break;
        case Waveform::Saw:
            v = 0.7f * (2.0f * phase_ - 1.0f);
            break;
        case Waveform::Triangle:
            // Gives -1 at phase 0, 0 at 0.25, 1 at 0.5, and falls back the same way.
            v = 1.0f - 4.0f * std::abs(phase_ - 0.5f);
            break;
        case Waveform::Noise: {
            // One-pole low-pass with the cutoff at the pitch.
            const float a = 1.0f - std::exp(-kTau * std::min(frequency, 0.45f * static_cast<float>(sampleRate)) /
                                            static_cast<float>(sampleRate));
            low_ += a * (noise_.Next() - low_);
            // A low cutoff leaves little of the noise, so the result is raised, by up to nearly
            // three times, and clamped.
            v = std::clamp(low_ * (1.0f + 2.0f * (1.0f - a)), -1.0f, 1.0f);
            break;
        }
        }
        phase_ += step;
        // Wrapping keeps the fraction, so the wave runs on without a jump when the pitch changes.
        phase_ -= std::floor(phase_);
        return v;
    }

private:
    Waveform waveform_;
    float phase_ = 0.0f;
    float low_ = 0.0f;
    Noise noise_;
};

float Sweep(float from, float to, float t)
{
    // A ratio needs two positive pitches; otherwise the pitch holds at `from`.
    if (to <= 0.0f || from <= 0.0f) {
        return from;
    }
    // Slides by ratio, which the ear hears as even: 880 to 220 passes 440 halfway.
    return from * std::pow(to / from, std::clamp(t, 0.0f, 1.0f));
}

/// Attack, body and release of a tone of `length` seconds at time `t`.
float ToneEnvelope(float t, float length)
{
    // A quarter of the length caps both ramps, so on short tones they do not overlap: 0.01 s gives
    // 2.5 ms each.
    const float attack = std::min(0.005f, length * 0.25f);
    const float release = std::min(0.02f, length * 0.25f);
    // The decay ends at exp(-4), about 0.02 of the start.
    float env = length < 0.4f ? std::exp(-4.0f * t / std::max(length, 1e-3f)) : 1.0f;
    if (t < attack) {
        env *= t / attack;
    }
    if (t > length - release) {
        env *= std::max(0.0f, (length - t) / release);
    }
    return env;
}

/// A plucked note of `length` seconds at time `t`.
float NoteEnvelope(float t, float length)
{
    const float attack = 0.004f;
    const float release = std::min(0.025f, length * 0.3f);
    float env = 0.55f + 0.45f * std::exp(-t / 0.15f);
    if (t < attack) {
        env *= t / attack;
    }
    if (t > length - release) {
        env *= std::max(0.0f, (length - t) / release);
    }
    return env;
}

std::vector<std::string> SplitNotes(std::string_view notes)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(notes)};
    std::string token;
    while (in >> token) {
        out.push_back(token);
    }
    return out;
}

void Normalise(std::vector<float>& samples, float volume)
{
    float peak = 0.0f;
    for (float s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    const float limit = std::clamp(volume, 0.0f, 1.0f);
    // Scales down but not up: the volume is already in the samples, so a quieter clip stays as it
    // is.
    if (peak > limit && peak > 0.0f) {
        const float k = limit / peak;
        for (float& s : samples) {
            s *= k;
        }
    }
}

std::vector<float> Melody(const AudioClip& clip, int sampleRate)
{
    const std::vector<std::string> notes = SplitNotes(clip.notes);
    // A tempo of 120 gives 0.5 s, 24000 samples at 48000 a second; the floor of 1 keeps a zero
    // tempo from dividing by zero.
    const float beat = 60.0f / std::max(clip.tempo, 1.0f);
    const size_t beatSamples = static_cast<size_t>(beat * static_cast<float>(sampleRate));
    std::vector<float> out(beatSamples * notes.size(), 0.0f);
    const bool music = clip.loop;
    // Made outside the loop, so the phase carries over from note to note.
    Oscillator lead(clip.waveform);
    Oscillator bass(Waveform::Triangle);
    Noise hat;
    float hatLow = 0.0f;
    const float sr = static_cast<float>(sampleRate);
    float lastRoot = 0.0f;
    for (size_t n = 0; n < notes.size(); ++n) {
        const float f = NoteFrequency(notes[n]);
        // A rest leaves lastRoot as it was: the bass goes on under it, and is silent until the
        // first real note.
        if (f > 0.0f) {
            lastRoot = f;
        }
        for (size_t i = 0; i < beatSamples; ++i) {
            const float t = static_cast<float>(i) / sr;
            float v = 0.0f;
            if (f > 0.0f) {
                v += 0.45f * lead.Next(f, sampleRate) * NoteEnvelope(t, beat);
            }
            if (music) {
                if (lastRoot > 0.0f) {
                    v += 0.35f * bass.Next(lastRoot * 0.25f, sampleRate) * NoteEnvelope(t, beat);
                }
                if (n % 2 == 0 && t < 0.15f) {
                    // Kick: a falling sine thump on every other beat.
                    const float kf = 45.0f + 75.0f * std::exp(-t / 0.03f);
                    v += 0.5f * std::sin(kTau * kf * t) * std::exp(-t / 0.05f);
                }
                const float offbeat = t - beat * 0.5f;
                if (offbeat >= 0.0f && offbeat < 0.05f) {
                    const float white = hat.Next();
                    // Subtracting the low-passed noise leaves the highs, for the hat's hiss
                    // halfway through the beat.
                    hatLow += 0.3f * (white - hatLow);
                    v += 0.12f * (white - hatLow) * std::exp(-offbeat / 0.012f);
                }
            }
            out[n * beatSamples + i] = v * clip.volume;
        }
    }
    return out;
}

std::vector<float> Tone(const AudioClip& clip, int sampleRate)
{
    // A negative duration becomes 0 and gives no samples, for which Play adds no voice.
    const float length = std::max(clip.duration, 0.0f);
    const size_t count = static_cast<size_t>(length * static_cast<float>(sampleRate));
    std::vector<float> out(count, 0.0f);
    Oscillator osc(clip.waveform);
    const float sr = static_cast<float>(sampleRate);
    for (size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / sr;
        const float f = Sweep(clip.frequency, clip.frequencyEnd, length > 0.0f ? t / length : 0.0f);
        out[i] = osc.Next(std::max(f, 1.0f), sampleRate) * ToneEnvelope(t, length) * clip.volume;
    }
    return out;
}

float Limit(float x)
{
    const float a = std::abs(x);
    if (a <= 0.9f) {
        return x;
    }
    // Squeezes what is above 0.9 into the last tenth: 1.0 becomes about 0.976, and loud sums
    // approach 1 without a hard clip. The slope at 0.9 is 1, so the curve has no kink there.
    return std::copysign(0.9f + 0.1f * std::tanh((a - 0.9f) / 0.1f), x);
}

} // namespace

float NoteFrequency(std::string_view note)
{
    if (note.empty() || note == "-") {
        return 0.0f;
    }
    // Semitones above C, where an octave number starts.
    static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    if (letter < 'A' || letter > 'G') {
        return 0.0f;
    }
    int semitone = kSemitones[letter - 'A'];
    size_t i = 1;
    // The note letter is taken already, so a `b` here is a flat: "bb3" is B flat 3.
    if (i < note.size() && (note[i] == '#' || note[i] == 'b')) {
        semitone += note[i] == '#' ? 1 : -1;
        ++i;
    }
    if (i >= note.size()) {
        return 0.0f;
    }
    int octave = 0;
    bool negative = false;
    if (note[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= note.size()) {
        return 0.0f;
    }
    for (; i < note.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(note[i]))) {
            return 0.0f;
        }
        octave = octave * 10 + (note[i] - '0');
    }
    if (negative) {
        octave = -octave;
    }
    // A4 is 12 * 5 + 9 = 69 and gives 440 Hz; C4 is 60, nine semitones lower, about 261.6 Hz.
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f);
}

std::vector<float> Synthesize(const AudioClip& clip, int sampleRate)
{
    std::vector<float> samples = clip.notes.empty() ? Tone(clip, sampleRate) : Melody(clip, sampleRate);
    Normalise(samples, clip.volume);
    return samples;
}

std::string Mixer::CacheKey(const AudioClip& c)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%d|%g|%g|%g|%g|%d|%g|", static_cast<int>(c.waveform), c.frequency,
                  c.frequencyEnd, c.duration, c.volume, c.loop ? 1 : 0, c.tempo);
    // The notes are appended outside the fixed buffer, as their length has no limit.
    return buffer + c.notes;
}

void Mixer::Play(ComponentId source, const AudioClip& clip)
{
    const std::string key = CacheKey(clip);
    std::shared_ptr<const std::vector<float>> samples;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(key); it != cache_.end()) {
            samples = it->second;
        }
    }
    if (samples == nullptr) {
        // Synthesized outside the lock: the device keeps playing meanwhile.
        samples = std::make_shared<const std::vector<float>>(Synthesize(clip));
    }
    std::lock_guard lock(mutex_);
    cache_.emplace(key, samples);
    // The old voice goes even when the new clip is empty, so such a Play acts as a Stop.
    std::erase_if(voices_, [&](const Voice& v) { return v.source == source; });
    if (!samples->empty()) {
        voices_.push_back(Voice{source, samples, 0, clip.loop});
    }
}

void Mixer::Stop(ComponentId source)
{
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.source == source; });
}

void Mixer::StopAll()
{
    std::lock_guard lock(mutex_);
    voices_.clear();
}

void Mixer::SetVolume(float volume)
{
    std::lock_guard lock(mutex_);
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

float Mixer::Volume() const
{
    std::lock_guard lock(mutex_);
    return volume_;
}

void Mixer::SetMuted(bool muted)
{
    std::lock_guard lock(mutex_);
    muted_ = muted;
}

bool Mixer::Muted() const
{
    std::lock_guard lock(mutex_);
    return muted_;
}

void Mixer::SetKindVolumes(float music, float effects)
{
    std::lock_guard lock(mutex_);
    musicVolume_ = std::clamp(music, 0.0f, 1.0f);
    effectsVolume_ = std::clamp(effects, 0.0f, 1.0f);
}

size_t Mixer::VoiceCount() const
{
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::Mix(float* out, int frames)
{
    std::lock_guard lock(mutex_);
    // Muted voices still advance, so a tune comes back where it would have been.
    const float target = muted_ ? 0.0f : volume_;
    // The first block starts at the target instead of gliding up from the negative marker.
    if (gain_ < 0.0f) {
        gain_ = target;
    }
    // A time constant of 4 ms, 192 samples: each sample closes about 0.5% of the gap.
    const float glide = 1.0f - std::exp(-1.0f / (0.004f * static_cast<float>(kSampleRate)));
    for (int i = 0; i < frames; ++i) {
        float v = 0.0f;
        for (Voice& voice : voices_) {
            const std::vector<float>& s = *voice.samples;
            if (voice.position >= s.size()) {
                // Finished voices are skipped until the end, as erasing here would upset the loop
                // over voices_.
                if (!voice.loop) {
                    continue;
                }
                // Index 0 exists because Play adds no voice for an empty buffer.
                voice.position = 0;
            }
            v += s[voice.position++] * (voice.loop ? musicVolume_ : effectsVolume_);
        }
        gain_ += (target - gain_) * glide;
        // The glide by itself creeps ever closer to the target; this lands it there.
        if (std::abs(gain_ - target) < 1e-5f) {
            gain_ = target;
        }
        const float mixed = Limit(v * gain_);
        const size_t at = 2 * static_cast<size_t>(i);
        out[at] = mixed;
        out[at + 1] = mixed;
    }
    std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.position >= v.samples->size(); });
}

} // namespace engine::render
