#include "startup/app_context.h"

std::unique_ptr<AppContext> AppContext::createDefault()
{
    auto context = std::make_unique<AppContext>();
    context->clock = std::make_unique<SystemClock>();
    context->preferences = openSystemPreferences();
    context->http = std::make_unique<QtHttpClient>();
    context->subStore = std::make_unique<SubStore>(*context->preferences, *context->http, *context->clock);
    return context;
}
