#pragma once

#include "platform/audio/Audio.h"
#include "platform/scene/Scene.h"

namespace game {

/// Holds the game's shared sound cues. Anything that wants a cue goes through
/// `singletone` and plays or stops the source directly; the operations below
/// are for buttons and animation events.
class AudioController : public engine::Component {
public:
    static AudioController* singletone;

    /// The siren of the ultimate bomb's drop.
    engine::Ref<engine::AudioSource> sirenSound;
    /// The player being hit.
    engine::Ref<engine::AudioSource> getDamageSound;
    /// A button click.
    engine::Ref<engine::AudioSource> clickSound;
    /// A shot of the player's gun.
    engine::Ref<engine::AudioSource> shootSound;
    /// The battle music.
    engine::Ref<engine::AudioSource> battleSound1;

    ~AudioController() override;

    void Click();
    void ShootPlay();
    void BattlePlay();
    void BattleStop();

    /// Restarts a cue from its beginning; a cue that is not set or gone is skipped.
    static void Play(const engine::Ref<engine::AudioSource>& cue);
    /// Silences a cue; a cue that is not set or gone is skipped.
    static void Stop(const engine::Ref<engine::AudioSource>& cue);

    static void Describe(engine::TypeBuilder<AudioController>& t);

protected:
    void Created() override;
};

} // namespace game
