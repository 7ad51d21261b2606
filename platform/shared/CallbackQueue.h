#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

/// Calls waiting to run on the game thread. Post from any thread; Run from the
/// game thread only (the advert and purchase services run it in their
/// FrameStart). A call posted while Run is running waits for the next Run.
class CallbackQueue {
public:
    /// Queues `call`. Safe from any thread.
    void Post(std::function<void()> call);
    /// Runs every call posted before this Run started, in posting order.
    /// Returns how many ran.
    size_t Run();
    /// Calls waiting.
    size_t Pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> calls_;
};

} // namespace engine
