#include "platform/shared/CallbackQueue.h"

namespace engine {

void CallbackQueue::Post(std::function<void()> call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

size_t CallbackQueue::Run()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        due.swap(calls_);
    }
    // Run outside the lock: a call may post the next one.
    for (auto& call : due) {
        if (call) {
            call();
        }
    }
    return due.size();
}

size_t CallbackQueue::Pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
}

} // namespace engine
