#include "Scripts/AudioController.h"

#include "Scripts/Services.h"

namespace game {

AudioController* AudioController::singletone = nullptr;

AudioController::~AudioController()
{
    ForgetSingletone(singletone, this);
}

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
}

void AudioController::Created()
{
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
