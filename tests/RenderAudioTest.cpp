/*
 * Checks how sounds are made from clip descriptions and how they are mixed. Synthesize turns a
 * clip into one channel of samples, and a Mixer plays clips as voices, one for each source, into
 * interleaved stereo. The tests judge the result by two measures: peak level for loudness and zero
 * crossings for pitch. A mixer carries playing positions and volume changes over from one Mix call
 * to the next, so the order of calls within a test matters.
 */
#include "platform/render/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using engine::AudioClip;
using engine::Waveform;
using engine::render::kSampleRate;
using engine::render::Mixer;
using engine::render::Synthesize;

// Largest absolute sample from `from` up to, but not including, `to`. The end is cut to the
// vector's size, so the default means everything, and an empty span gives 0.
float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, s.size()); ++i) {
        peak = std::max(peak, std::abs(s[i]));
    }
    return peak;
}

// Counts sign changes between neighbouring samples, about twice the frequency for each second of a
// tone. Zero counts as positive, so exact silence adds nothing.
int Crossings(const std::vector<float>& s, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from + 1; i < std::min(to, s.size()); ++i) {
        n += (s[i - 1] < 0.0f) != (s[i] < 0.0f) ? 1 : 0;
    }
    return n;
}

// Fields not set here, such as notes, loop and frequencyEnd, keep the clip's defaults; tests that
// need them set them afterwards.
AudioClip Tone(Waveform w, float frequency, float duration, float volume = 1.0f)
{
    AudioClip c;
    c.waveform = w;
    c.frequency = frequency;
    c.duration = duration;
    c.volume = volume;
    return c;
}

TEST(RenderSynth, NoteNamesGiveTheirPitch)
{
    struct Case {
        const char* note;
        float hz;
    };
    // Pitches follow equal temperament from A4: C4 lies nine semitones below, 440 * 2^(-9/12) =
    // 261.63. A rest and malformed names, such as one without an octave or with a trailing
    // character, must give 0, not a partly parsed pitch.
    const Case cases[] = {{"A4", 440.0f},    {"A3", 220.0f}, {"C4", 261.63f}, {"C#4", 277.18f}, {"Bb3", 233.08f},
                          {"E5", 659.26f},   {"-", 0.0f},    {"H2", 0.0f},    {"A", 0.0f},      {"C#", 0.0f},
                          {"A4x", 0.0f},     {"", 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(engine::render::NoteFrequency(c.note), c.hz, 0.01f) << c.note;
    }
}

TEST(RenderSynth, ATonePlaysItsPitchForItsLengthWithinItsVolume)
{
    const std::vector<float> s = Synthesize(Tone(Waveform::Sine, 440.0f, 0.5f, 0.6f));
    // Half a second at 48000 samples a second is 24000 samples.
    ASSERT_EQ(s.size(), static_cast<size_t>(0.5f * kSampleRate));
    EXPECT_LE(Peak(s), 0.6f + 1e-5f);
    EXPECT_GT(Peak(s), 0.3f);
    // Two zero crossings a period.
    EXPECT_NEAR(Crossings(s, 0, s.size()), 2 * 440 * 0.5, 8);
    // Starts and ends at silence: no clicks.
    EXPECT_LT(std::abs(s.front()), 0.01f);
    EXPECT_LT(std::abs(s.back()), 0.01f);
}

TEST(RenderSynth, ShortSoundsDieAwayAndSweepsSlide)
{
    AudioClip shot = Tone(Waveform::Square, 800.0f, 0.2f);
    shot.frequencyEnd = 200.0f;
    const std::vector<float> s = Synthesize(shot);
    const size_t quarter = s.size() / 4;
    EXPECT_GT(Peak(s, 0, quarter), 2.0f * Peak(s, 3 * quarter, s.size()));
    // Sliding evenly from 800 to 200 Hz averages 725 Hz over the first quarter and 275 Hz over the
    // last, a ratio of about 2.6, so a factor of 2 leaves some room.
    EXPECT_GT(Crossings(s, 0, quarter), 2 * Crossings(s, 3 * quarter, s.size()));
}

TEST(RenderSynth, EveryWaveformSoundsAndRepeatsExactly)
{
    for (Waveform w : {Waveform::Sine, Waveform::Square, Waveform::Saw, Waveform::Triangle, Waveform::Noise}) {
        const AudioClip c = Tone(w, 600.0f, 0.3f, 0.8f);
        const std::vector<float> s = Synthesize(c);
        EXPECT_GT(Peak(s), 0.1f) << static_cast<int>(w);
        EXPECT_LE(Peak(s), 0.8f + 1e-5f) << static_cast<int>(w);
        // Compared sample by sample, noise included, so the noise may not depend on state left
        // from an earlier call.
        EXPECT_EQ(s, Synthesize(c)) << "deterministic";
    }
}

TEST(RenderSynth, MelodiesPlayABeatPerNoteAndRestInSilence)
{
    AudioClip tune;
    tune.notes = "C4 E4 - G4";
    tune.tempo = 120.0f;
    tune.waveform = Waveform::Triangle;
    const std::vector<float> s = Synthesize(tune);
    // 120 beats a minute is half a second for each beat. The rest takes a beat too, which makes
    // four in all.
    const size_t beat = kSampleRate / 2;
    ASSERT_EQ(s.size(), 4 * beat);
    EXPECT_GT(Peak(s, 0, beat), 0.1f);
    // Exactly zero: the note before may not ring on into the rest.
    EXPECT_EQ(Peak(s, 2 * beat, 3 * beat), 0.0f);
    // E4 is higher than C4.
    EXPECT_GT(Crossings(s, beat, 2 * beat), Crossings(s, 0, beat));

    // Music keeps its beat going under the rests.
    tune.loop = true;
    // The loop flag changes what is synthesized but not its length, so the repeat stays on the
    // beat.
    const std::vector<float> music = Synthesize(tune);
    ASSERT_EQ(music.size(), 4 * beat);
    EXPECT_GT(Peak(music, 2 * beat, 3 * beat), 0.05f);
}

TEST(RenderMixer, PlaysReplacesAndStopsPerSource)
{
    Mixer mixer;
    mixer.SetVolume(1.0f);
    const engine::ComponentId a{1, 1}, b{2, 1};
    const AudioClip hum = Tone(Waveform::Sine, 220.0f, 1.0f, 0.2f);
    // Mix counts in frames of two samples, so 512 frames need 1024 floats.
    std::vector<float> out(2 * 512);
    mixer.Play(a, hum);
    mixer.Play(a, hum);
    EXPECT_EQ(mixer.VoiceCount(), 1u) << "a source plays one clip at a time";
    mixer.Play(b, hum);
    EXPECT_EQ(mixer.VoiceCount(), 2u);
    mixer.Mix(out.data(), 512);
    const float both = Peak(out);
    mixer.Stop(b);
    // Restarting makes this mix cover the same opening 512 frames as the one before, so the two
    // peaks can be compared. The identical voices were in phase and added up; one alone gives
    // half.
    mixer.Play(a, hum); // back to the start, alone
    mixer.Mix(out.data(), 512);
    EXPECT_NEAR(Peak(out), both * 0.5f, both * 0.02f);
    for (size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i], out[i + 1]) << "both channels";
    }
    mixer.StopAll();
    // The buffer still holds the last sound, so Mix has to overwrite it with silence even when no
    // voice is left.
    mixer.Mix(out.data(), 512);
    EXPECT_EQ(Peak(out), 0.0f);
}

TEST(RenderMixer, VolumeAndMuteScaleTheMix)
{
    Mixer mixer;
    mixer.SetVolume(1.0f);
    // The four mixes below use 19200 of this tone's 96000 samples, so it does not end during the
    // test.
    const AudioClip hum = Tone(Waveform::Sine, 220.0f, 2.0f, 0.3f);
    std::vector<float> out(2 * 4800);
    mixer.Play({1, 1}, hum);
    mixer.Mix(out.data(), 4800);
    const float full = Peak(out);
    mixer.SetVolume(0.5f);
    mixer.Mix(out.data(), 4800);
    // A volume change is spread over time, so only the buffer's second half is measured, from
    // frame 2400 or 50 ms on.
    EXPECT_NEAR(Peak(out, out.size() / 2), full * 0.5f, full * 0.03f) << "after the glide";
    mixer.SetMuted(true);
    mixer.Mix(out.data(), 4800);
    EXPECT_LT(Peak(out, out.size() / 2), 1e-4f);
    EXPECT_EQ(mixer.Volume(), 0.5f) << "muting keeps the volume";
    mixer.SetMuted(false);
    mixer.Mix(out.data(), 4800);
    EXPECT_NEAR(Peak(out, out.size() / 2), full * 0.5f, full * 0.03f);
    // Values above 1 are limited to 1.
    mixer.SetVolume(3.0f);
    EXPECT_EQ(mixer.Volume(), 1.0f);
}

TEST(RenderMixer, MusicAndEffectsHaveTheirOwnVolumes)
{
    Mixer mixer;
    mixer.SetVolume(1.0f);
    const AudioClip shot = Tone(Waveform::Sine, 220.0f, 2.0f, 0.3f);
    AudioClip music = shot;
    // The loop flag alone makes the mixer treat a clip as music; the two clips are otherwise
    // equal.
    music.loop = true;
    std::vector<float> out(2 * 4800);
    // Each measurement starts the clip afresh, so the peaks differ only through the volumes set in
    // between.
    auto peakOf = [&](const AudioClip& clip) {
        mixer.StopAll();
        mixer.Play({1, 1}, clip);
        mixer.Mix(out.data(), 4800);
        return Peak(out);
    };
    const float full = peakOf(shot);
    // Music volume comes first, effect volume second.
    mixer.SetKindVolumes(0.25f, 1.0f);
    EXPECT_NEAR(peakOf(shot), full, full * 0.02f) << "an effect ignores the music volume";
    EXPECT_NEAR(peakOf(music), full * 0.25f, full * 0.02f);
    mixer.SetKindVolumes(1.0f, 0.0f);
    EXPECT_EQ(peakOf(shot), 0.0f);
    EXPECT_NEAR(peakOf(music), full, full * 0.02f);
}

TEST(RenderMixer, OneShotsEndAndLoopsWrap)
{
    Mixer mixer;
    mixer.SetVolume(1.0f);
    const AudioClip click = Tone(Waveform::Square, 1000.0f, 0.01f, 0.5f); // 480 samples
    AudioClip siren = Tone(Waveform::Saw, 500.0f, 0.01f, 0.5f);
    siren.loop = true;
    // 2000 frames are just over four times the length of either clip, enough for the click to end
    // and the siren to wrap several times.
    std::vector<float> out(2 * 2000);
    mixer.Play({1, 1}, click);
    mixer.Play({2, 1}, siren);
    mixer.Mix(out.data(), 2000);
    // A finished voice leaves the count during Mix, without a call to Stop.
    EXPECT_EQ(mixer.VoiceCount(), 1u) << "the click has ended";
    mixer.Mix(out.data(), 2000);
    EXPECT_GT(Peak(out), 0.05f) << "the loop goes on";
}

} // namespace
