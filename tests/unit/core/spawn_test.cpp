/*
 * Checks where spawn() delivers an exception thrown inside a detached coroutine.
 */
#include "captured_warnings.h"
#include "core/spawn.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
QCoro::Task<> failing()
{
    throw std::runtime_error("boom");
    // Never reached, but it makes this function a coroutine; without it the exception would leave
    // the call itself before spawn() had a task.
    co_return;
}
QCoro::Task<> succeeding()
{
    co_return;
}
} // namespace

// A detached task's failure is either handed to the caller or written once as a warning,
// never both and never lost.
TEST(Spawn, AFailureGoesToItsHandlerOrToOneWarning)
{
    const struct {
        const char* name;
        bool fails;
        bool handled;
        QStringList warnings;
        int handlerCalls;
    } cases[] = {
        { "failure, nobody asks", true, false, { QStringLiteral("a detached task failed: boom") }, 0 },
        { "failure, handled", true, true, {}, 1 },
        { "success", false, false, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedWarnings warnings;
        int handlerCalls = 0;
        std::function<void(std::exception_ptr)> onError;
        // Otherwise onError stays an empty function, which stands for a caller that does not ask.
        if (c.handled)
            onError = [&](const std::exception_ptr&) { ++handlerCalls; };
        spawn(c.fails ? failing() : succeeding(), onError);
        // Neither coroutine suspends, so the outcome is checked right after spawn() without
        // running an event loop.
        EXPECT_EQ(warnings.in(QStringLiteral("tarn.core")), c.warnings);
        EXPECT_EQ(handlerCalls, c.handlerCalls);
    }
}
