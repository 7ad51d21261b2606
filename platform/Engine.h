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

/// Adds the engine services a playable scene needs and that it does not have
/// yet: the physics world, the user interface and input, the silent audio
/// backend (the app provides a real one first when it has a device), and the
/// local test providers of adverts and purchases, and the player's preferences
/// at their defaults. The store, random stream and
/// calendar are provided by the caller, who owns them.
void AddEngineServices(Scene& scene);

} // namespace engine
