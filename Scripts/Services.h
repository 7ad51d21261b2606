#pragma once

#include "platform/calendar/Calendar.h"
#include "platform/random/Random.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"

/// How game components reach the engine services that every scene carries.
/// The app and the test contexts provide them with Scene::ProvideService.
namespace game {

/// The persistent key-value store.
inline engine::KeyValueStore& Store(const engine::Component& self)
{
    auto* store = self.GetScene().Service<engine::KeyValueStore>();
    ENGINE_ASSERT(store != nullptr, "the scene has no key-value store");
    return *store;
}

/// The game's one random stream.
inline engine::Random& Rand(const engine::Component& self)
{
    auto* random = self.GetScene().Service<engine::Random>();
    ENGINE_ASSERT(random != nullptr, "the scene has no random stream");
    return *random;
}

/// Today's date and the day texts.
inline const engine::Calendar& Days(const engine::Component& self)
{
    auto* calendar = self.GetScene().Service<engine::Calendar>();
    ENGINE_ASSERT(calendar != nullptr, "the scene has no calendar");
    return *calendar;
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
