/*
 * Gives the shared sound cues one point of access. Created registers the component in
 * `singletone`, the destructor hands that pointer to ForgetSingletone, and the named operations
 * pass their cue to the static Play or Stop. The scene contract reports cues left unset, while at
 * run time such a cue is just silent.
 */
#include "Scripts/AudioController.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/Services.h"

#include "platform/audio/Audio.h"

namespace game {

// Null until a controller has been created, so callers test it first, as BombAttack::Activated
// does.
AudioController* AudioController::singletone = nullptr;

AudioController::~AudioController()
{
    ForgetSingletone(singletone, this);
}

namespace {

void SceneContract(const AudioController& audio, engine::ContentCheck& check)
{
    const std::pair<const engine::AudioSource*, const char*> cues[] = {
        {audio.sirenSound.Get(), "sirenSound"},
        {audio.getDamageSound.Get(), "getDamageSound"},
        {audio.clickSound.Get(), "clickSound"},
        {audio.shootSound.Get(), "shootSound"},
        {audio.battleSound1.Get(), "battleSound1"},
    };
    // Each empty cue gets its own error, so one check lists them all.
    for (const auto& [cue, field] : cues) {
        if (cue == nullptr) {
            check.Error(audio, std::string("AudioController.") + field + ": set it to an AudioSource");
        }
    }
}

} // namespace

void AudioController::Describe(engine::TypeBuilder<AudioController>& t)
{
    t.Field("sirenSound", &AudioController::sirenSound)
        .Field("getDamageSound", &AudioController::getDamageSound)
        .Field("clickSound", &AudioController::clickSound)
        .Field("shootSound", &AudioController::shootSound)
        .Field("battleSound1", &AudioController::battleSound1)
        .Operation("Click", &AudioController::Click)
        .Operation("ShootPlay", &AudioController::ShootPlay)
        .Operation("BattlePlay", &AudioController::BattlePlay)
        .Operation("BattleStop", &AudioController::BattleStop);
    t.Check(SceneContract);
}

void AudioController::Created()
{
    // Taken without looking at the old value: with two controllers, the one created last is used.
    singletone = this;
}

void AudioController::Play(const engine::Ref<engine::AudioSource>& cue)
{
    if (engine::AudioSource* source = cue.Get()) {
        source->Play();
    }
}

void AudioController::Stop(const engine::Ref<engine::AudioSource>& cue)
{
    if (engine::AudioSource* source = cue.Get()) {
        source->Stop();
    }
}

void AudioController::Click()
{
    Play(clickSound);
}

void AudioController::ShootPlay()
{
    Play(shootSound);
}

void AudioController::BattlePlay()
{
    Play(battleSound1);
}

void AudioController::BattleStop()
{
    Stop(battleSound1);
}

} // namespace game
