/*
 * Sends failed engine checks to one replaceable handler kept in a file-level variable; if that
 * handler returns, execution carries on past the failed check.
 */
#include "platform/scene/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace engine {
namespace {

void DefaultAssertHandler(const char* expression, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: engine contract broken: %s (%s)\n", file, line, message, expression);
    std::abort();
}

AssertHandler currentHandler = &DefaultAssertHandler;

} // namespace

AssertHandler SetAssertHandler(AssertHandler handler)
{
    AssertHandler previous = currentHandler;
    // Null becomes the default here, so currentHandler is never null and AssertFailed can call it
    // without a check.
    currentHandler = handler != nullptr ? handler : &DefaultAssertHandler;
    return previous;
}

void AssertFailed(const char* expression, const char* message, const char* file, int line)
{
    currentHandler(expression, message, file, line);
}

} // namespace engine
