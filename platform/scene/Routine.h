#pragma once

#include "platform/scene/Handle.h"

#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

/// A stepwise routine: a coroutine owned by a component. It starts with
/// Component::StartRoutine, runs at once up to its first `co_await Wait{s}`,
/// and resumes after s seconds of scaled time (in step 5 of a frame). It ends
/// when it returns, or when its owner's object is deactivated or destroyed;
/// its frame is freed then.
class Routine {
public:
    struct promise_type {
        Scene* scene = nullptr;
        uint64_t id = 0;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept
    {
        if (this != &other) {
            if (handle_) {
                handle_.destroy();
            }
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine()
    {
        if (handle_) {
            handle_.destroy();
        }
    }

    /// Hands the coroutine over to the scene.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

/// Waits `seconds` of scaled time inside a Routine. Wait{0} waits for the next frame.
struct Wait {
    float seconds = 0.0f;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

} // namespace engine
