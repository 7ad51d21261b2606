/*
 * Checks AudioSource playback state and the SilentAudioBackend event log without real sound.
 * Sources change their own state on Play, Stop, deactivation or the passing of frames, and the
 * backend installed in the scene notes the plays and stops. Most tests share a fixture that owns
 * the registry and scene and steps time in sixtieths of a second. The last test leaves the backend
 * out to show that the playing state lives in the source.
 */
#include "platform/Engine.h"
#include "platform/audio/Audio.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

// All timings below are frame counts times this step: 12 frames are 0.2 seconds and 120 frames are
// 2 seconds.
constexpr float kFrame = 1.0f / 60.0f;
using Kind = SilentAudioBackend::EventKind;

// The scene is declared after the registry it is built on, so it is destroyed first. The backend
// pointer is borrowed from Install and is not deleted here.
struct AudioFixture : ::testing::Test {
    Registry registry;
    std::unique_ptr<Scene> scene;
    SilentAudioBackend* backend = nullptr;

    AudioFixture()
    {
        RegisterPresentationTypes(registry);
        scene = std::make_unique<Scene>(registry);
        backend = &SilentAudioBackend::Install(*scene);
    }
    // Puts one source on a new object. The scene owns it, so the returned reference is good only
    // while that object lives.
    AudioSource& Source(const char* name, const char* clip, float duration, bool loop = false)
    {
        AudioSource& s = scene->CreateObject(name).AddComponent<AudioSource>();
        s.clip = clip;
        s.duration = duration;
        s.loop = loop;
        return s;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            scene->Frame(kFrame);
        }
    }
};

TEST_F(AudioFixture, PlayRestartsFromTheBeginningAndEndsOnRealTime)
{
    AudioSource& shot = Source("Shot", "shot", 0.5f);
    shot.Play();
    Frames(12);
    EXPECT_TRUE(shot.IsPlaying());
    EXPECT_NEAR(shot.Elapsed(), 0.2f, 1e-4f);

    // Play on a source that is still sounding rewinds it and logs a second Play with no Stop
    // between them.
    shot.Play();
    EXPECT_FLOAT_EQ(shot.Elapsed(), 0.0f);
    // Sound does not stop for a paused game.
    scene->SetTimeScale(0.0f);
    // 27 frames are 0.45 seconds, still under the 0.5 second length; 4 more make about 0.517 and
    // end it. Without the rewind, the earlier 0.2 seconds would have ended the sound before the
    // first check.
    Frames(27);
    EXPECT_TRUE(shot.IsPlaying());
    Frames(4);
    EXPECT_FALSE(shot.IsPlaying());

    // Running out by itself logs nothing, so only the two Play calls are there.
    ASSERT_EQ(backend->Events().size(), 2u);
    EXPECT_EQ(backend->Events()[0].kind, Kind::Play);
    EXPECT_EQ(backend->Events()[1].kind, Kind::Play);
    EXPECT_EQ(backend->Events()[1].source, shot.Id());
    EXPECT_EQ(backend->PlayCount("shot"), 2u);
}

TEST_F(AudioFixture, RecordingStaysBoundedOverALongRunAndCountsStayExact)
{
    AudioSource& shot = Source("Shot", "shot", 0.05f);
    AudioSource& step = Source("Step", "step", 0.05f);
    // Several times the capacity, so the log must discard old events repeatedly while the counts
    // go on.
    const size_t plays = 3 * SilentAudioBackend::kEventCapacity + 17;
    for (size_t i = 0; i < plays; ++i) {
        shot.Play();
        if (i % 2 == 0) {
            step.Play();
        }
    }
    EXPECT_LE(backend->Events().size(), SilentAudioBackend::kEventCapacity);
    // The log may drop a batch of old events at once, but at least half the capacity has to
    // remain.
    EXPECT_GE(backend->Events().size(), SilentAudioBackend::kEventCapacity / 2);
    EXPECT_EQ(backend->PlayCount("shot"), plays);
    // The step plays on even rounds starting with 0, so an odd total rounds up: 5 rounds would
    // give plays at 0, 2 and 4, which is (5 + 1) / 2 = 3.
    EXPECT_EQ(backend->PlayCount("step"), (plays + 1) / 2);
    // The newest calls are the ones kept, in order: the last round played
    // the shot, then (an even round) the step.
    ASSERT_EQ((plays - 1) % 2, 0u);
    EXPECT_EQ(backend->Events().back().source, step.Id());
    // Read backwards, the tail is the step and shot of the last round, then the shot of the odd
    // round before it, which had no step.
    EXPECT_EQ(backend->Events()[backend->Events().size() - 2].source, shot.Id());
    EXPECT_EQ(backend->Events()[backend->Events().size() - 3].source, shot.Id());
    backend->ClearEvents();
    EXPECT_TRUE(backend->Events().empty());
    // ClearEvents resets the per-clip counts as well as the list.
    EXPECT_EQ(backend->PlayCount("shot"), 0u);
}

TEST_F(AudioFixture, StopSilencesAndDeactivationStops)
{
    AudioSource& music = Source("Music", "battle", 1.0f, true);
    music.Play();
    // Two seconds of a one second clip.
    Frames(120);
    EXPECT_TRUE(music.IsPlaying()); // a loop outlasts its length

    music.Stop();
    EXPECT_FALSE(music.IsPlaying());
    music.Stop(); // already silent: nothing to tell the backend
    // One Play and one Stop; the second Stop added nothing.
    EXPECT_EQ(backend->Events().size(), 2u);

    music.Play();
    // Deactivation must reach the backend as a Stop too, or a real device would keep sounding
    // while the source reports silence.
    music.Object().SetActive(false);
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_EQ(backend->Events().back().kind, Kind::Stop);

    // Music that starts by itself plays again on each activation.
    music.playOnActivate = true;
    music.Object().SetActive(true);
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(backend->Events().back().kind, Kind::Play);
}

TEST_F(AudioFixture, BackendLogRecordsEverySourceInOrder)
{
    AudioSource& click = Source("Click", "click", 0.1f);
    AudioSource& siren = Source("Siren", "siren", 3.0f);
    scene->Frame(kFrame);
    click.Play();
    scene->Frame(kFrame);
    siren.Play();
    click.Play();
    scene->Frame(kFrame);
    siren.Stop();

    using Event = SilentAudioBackend::Event;
    // The last value is the number of frames run before the call: the first click comes after one
    // frame, the siren and second click after two, the stop after three. Calls within the same
    // frame keep their call order.
    const std::vector<Event> expected{
        {Kind::Play, click.Id(), "click", 1},
        {Kind::Play, siren.Id(), "siren", 2},
        {Kind::Play, click.Id(), "click", 2},
        {Kind::Stop, siren.Id(), "", 3},
    };
    EXPECT_EQ(backend->Events(), expected);
    backend->ClearEvents();
    EXPECT_TRUE(backend->Events().empty());
}

TEST_F(AudioFixture, ClipComesFromContentFields)
{
    AudioSource& s = scene->CreateObject("Tune").AddComponent<AudioSource>();
    // Goes through the registered field names, the way content data does, rather than through the
    // members. Each set reports whether it accepted the value.
    const TypeInfo& type = *registry.Find("AudioSource");
    ASSERT_TRUE(type.Field("clip")->set(s, FieldValue(std::string("fanfare"))));
    ASSERT_TRUE(type.Field("waveform")->set(s, FieldValue(std::string("square"))));
    ASSERT_TRUE(type.Field("notes")->set(s, FieldValue(std::string("C4 E4 - G4"))));
    ASSERT_TRUE(type.Field("tempo")->set(s, FieldValue(120)));
    ASSERT_TRUE(type.Field("volume")->set(s, FieldValue(0.25f)));

    // No duration is set, so the length follows from notes and tempo. The dash takes up a beat
    // like a note, giving 4 beats of 60 / 120 = 0.5 seconds each.
    const AudioClip clip = s.Clip();
    EXPECT_EQ(clip.name, "fanfare");
    EXPECT_EQ(clip.waveform, Waveform::Square);
    EXPECT_FLOAT_EQ(clip.volume, 0.25f);
    EXPECT_FLOAT_EQ(clip.Length(), 2.0f); // four beats at 120 per minute

    type.Operation("Play")->call(s, {});
    EXPECT_EQ(backend->PlayCount("fanfare"), 1u);
    // An unknown waveform name falls back to Sine instead of failing.
    EXPECT_EQ(ParseWaveform("whistle"), Waveform::Sine);
}

TEST(AudioWithoutBackend, SourcesStillKeepTheirState)
{
    Registry registry;
    // No SilentAudioBackend is installed here, so Play and Stop have to work with nobody to tell.
    Scene scene(registry);
    AudioSource& s = scene.CreateObject("Lonely").AddComponent<AudioSource>();
    s.Play();
    EXPECT_TRUE(s.IsPlaying());
    s.Stop();
    EXPECT_FALSE(s.IsPlaying());
}

} // namespace
