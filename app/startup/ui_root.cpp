#include "startup/ui_root.h"

#include "startup/app_context.h"

#include <QQuickWindow>

UiRoot::UiRoot(AppContext& context, SystemDesktopAccess::Quit quit)
    : m_subscriptions(*context.subStore)
    , m_vpn(*context.vpn)
    , m_desktop(std::move(quit))
    , m_home(HomeUiPorts { m_subscriptions, m_vpn, m_desktop, context.connection, *context.preferences,
          context.links, context.channels, *context.clock })
{
}

UiRoot::~UiRoot() = default;

bool UiRoot::show(const std::function<void(QQuickWindow&)>& prepare)
{
    if (!m_home.load())
        return false;
    m_home.controller().initState();
    if (prepare)
        prepare(*m_home.window());
    m_home.window()->show();
    return true;
}
