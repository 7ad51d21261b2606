#pragma once

/// Contract checks of the engine. A broken contract (a dead handle dereferenced,
/// a structural change where none is allowed) calls the assert handler; the
/// default handler prints the message and aborts. Tests replace it.

namespace engine {

/// Called with the failed expression, a message, and the source location.
using AssertHandler = void (*)(const char* expression, const char* message, const char* file, int line);

/// Replaces the handler; returns the previous one. Passing nullptr restores the default.
AssertHandler SetAssertHandler(AssertHandler handler);

/// Calls the current handler. Used by ENGINE_ASSERT.
void AssertFailed(const char* expression, const char* message, const char* file, int line);

} // namespace engine

#define ENGINE_ASSERT(condition, message)                                                                              \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::engine::AssertFailed(#condition, message, __FILE__, __LINE__);                                           \
        }                                                                                                              \
    } while (false)
