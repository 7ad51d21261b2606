#pragma once

namespace engine {

/// Implemented by components that want to hear about pointer clicks on their
/// user-interface element (a click sound, a purchase button). UiService calls
/// PointerClick on every live component of the clicked object that implements
/// it, in component order. A click on an element whose object has no handler
/// goes to the nearest ancestor that has one (an icon inside a button clicks
/// the button).
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    /// Runs on the game thread, in step 1 of a frame (or from automation).
    virtual void PointerClick() = 0;
};

} // namespace engine
