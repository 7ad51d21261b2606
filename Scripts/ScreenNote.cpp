/*
 * Shows a line of text and counts down its time, hiding its own object when the time is up.
 */
#include "Scripts/ScreenNote.h"

namespace game {

void ScreenNote::Show(const std::string& line)
{
    if (engine::Text* t = text.Get()) {
        t->SetText(line);
    }
    // A new note during an old one starts the full time again.
    remaining = seconds;
    Object().SetActive(true);
}

void ScreenNote::Tick(float)
{
    // Uses the scene's frame time, not the tick's scaled parameter.
    remaining -= GetScene().GetTime().frameTime;
    if (remaining <= 0.0f) {
        remaining = 0.0f;
        Object().SetActive(false);
    }
}

void ScreenNote::Describe(engine::TypeBuilder<ScreenNote>& t)
{
    t.Field("text", &ScreenNote::text)
        .Field("seconds", &ScreenNote::seconds)
        .Field("remaining", &ScreenNote::remaining)
        .Operation("Show", &ScreenNote::Show);
}

} // namespace game
