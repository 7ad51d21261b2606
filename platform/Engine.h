#pragma once

/// One place that knows every engine service: the registration of all engine
/// component types and the services a playable scene carries. The app and the
/// test contexts start from here.

namespace engine {

class Registry;
class Scene;

/// Registers every engine component type (physics, user interface, input,
/// animation, audio, effects, purchases) under the names content uses.
void RegisterEngineTypes(Registry& registry);

/// Registers every component of the user interface, input, animation, audio,
/// effects and purchase services under the names content uses: Canvas,
/// RectLayout, Image, Text, Button, Joystick, Animator, AudioSource,
/// ParticleEffect, ShapeRenderer, PurchaseButton.
void RegisterPresentationTypes(Registry& registry);

/// Adds the services every scene with a user interface needs, unless the
/// scene has them: the TweenRunner, UiService, InputService and, as its
/// AudioBackend, a SilentAudioBackend (the app may provide a real backend
/// first). They come in that order, before the game's own services, so that
/// tweens advance first in step 6 and input is latched first in every frame.
void AddPresentationServices(Scene& scene);

/// Adds the engine services a playable scene needs and that it does not have
/// yet: the presentation services above (tweens, the user interface and input),
/// the physics world, the silent audio
/// backend (the app provides a real one first when it has a device), and the
/// local test providers of adverts and purchases, and the player's preferences
/// at their defaults. The store, random stream and
/// calendar are provided by the caller, who owns them.
void AddEngineServices(Scene& scene);

} // namespace engine
