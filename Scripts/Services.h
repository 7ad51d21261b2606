#pragma once

#include "platform/calendar/Calendar.h"
#include "platform/random/Random.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"

/// How game components reach the engine services that every scene carries.
/// The app and the test contexts provide them with Scene::ProvideService.
/// A scene without one is a broken set-up: the assert handler hears of it,
/// and if it returns, the scene gets a stand-in of its own (an empty memory
/// store, a stream seeded with 0, a calendar on the system clock) that later
/// calls find without asserting again.
namespace game {

namespace detail {

/// A service a scene was missing, owned by that scene.
template <class T>
struct StandIn final : engine::SceneService {
    T value;
};

template <class Service, class Made = Service>
Service& ServiceOf(const engine::Component& self, const char* missing)
{
    engine::Scene& scene = self.GetScene();
    Service* service = scene.Service<Service>();
    ENGINE_ASSERT(service != nullptr, missing);
    if (service == nullptr) {
        auto& standIn = scene.AddService<StandIn<Made>>();
        service = &standIn.value;
        scene.ProvideService<Service>(service);
    }
    return *service;
}

} // namespace detail

/// The persistent key-value store.
inline engine::KeyValueStore& Store(const engine::Component& self)
{
    return detail::ServiceOf<engine::KeyValueStore, engine::MemoryStore>(self, "the scene has no key-value store");
}

/// The game's one random stream.
inline engine::Random& Rand(const engine::Component& self)
{
    return detail::ServiceOf<engine::Random>(self, "the scene has no random stream");
}

/// Today's date and the day texts.
inline const engine::Calendar& Days(const engine::Component& self)
{
    return detail::ServiceOf<engine::Calendar>(self, "the scene has no calendar");
}

/// Clears a manager's static `singletone` when the manager it points at goes away.
template <class T>
void ForgetSingletone(T*& singletone, const T* self)
{
    if (singletone == self) {
        singletone = nullptr;
    }
}

} // namespace game
