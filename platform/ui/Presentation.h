#pragma once

namespace engine {

class Registry;
class Scene;

/// Registers every component of the user interface, input, animation, audio,
/// effects and purchase services under the names content uses: Canvas,
/// RectLayout, Image, Text, Button, Joystick, Animator, AudioSource,
/// ParticleEffect, ShapeRenderer, PurchaseButton.
void RegisterPresentationTypes(Registry& registry);

/// Adds the services every scene with a user interface needs, unless the
/// scene has them: UiService, InputService and, as its AudioBackend, a
/// SilentAudioBackend (the app may provide a real backend first). InputService
/// is added after UiService, and both should come before the game's own
/// services so that input is latched first in every frame.
void AddPresentationServices(Scene& scene);

} // namespace engine
