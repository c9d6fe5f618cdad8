/*
 * Builds the home screen on the objects of the application context and brings its window up. The
 * constructor wraps those objects in the adapters that the screen takes as its ports; show() then
 * loads the content, starts the controller, lets the caller prepare the window, and shows it or
 * leaves it hidden.
 */
#include "startup/ui_root.h"

#include "core/app_paths.h"
#include "startup/app_context.h"
#include "startup/start_at_sign_in.h"

#include <QStandardPaths>

#include <QQuickWindow>

// m_home is declared last because it is built from the members before it, m_signIn being
// dereferenced for it; the context's pointers used here must be set.
UiRoot::UiRoot(AppContext& context, SystemDesktopAccess::Quit quit)
    : m_subscriptions(*context.subStore)
    , m_vpn(*context.vpn)
    , m_desktop(std::move(quit))
    , m_supportLogs(SupportLogsDeps {
          .dataDir = appSupportDir(),
          .outputDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
          .preferences = *context.preferences,
          .clock = *context.clock,
          .version = programVersion(),
          .system = systemDescription(),
      })
    , m_signIn(makeSystemSignInStart(*context.processes))
    , m_home(HomeUiPorts { m_subscriptions, m_vpn, m_desktop, context.connection, *context.preferences,
          context.links, context.channels, *context.clock, m_supportLogs, *m_signIn })
{
}

UiRoot::~UiRoot() = default;

bool UiRoot::show(const std::function<void(QQuickWindow&)>& prepare, bool hidden)
{
    if (!m_home.load())
        return false;
    m_home.controller().initState();
    if (prepare)
        prepare(*m_home.window());
    if (hidden)
        // The native window exists all the same: the system's power notices reach top-level
        // windows only, and the tray's first show is then immediate.
        m_home.window()->create();
    else
        m_home.window()->show();
    return true;
}
