/*
 * Turns a detached task's exception into text and logs it unquoted.
 */
#include "core/spawn.h"

#include "core/failure_text.h"
#include "core/log_categories.h"

void detail::warnDetachedFailure(const std::exception_ptr& failure)
{
    qCWarning(lcCore).noquote() << "a detached task failed:" << failureText(failure);
}
