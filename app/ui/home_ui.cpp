/*
 * Assembles the home screen and shows it through QML. The constructor passes the outside ports to
 * the models and the controller, adds this object's own sheets, phone helper and toaster for the
 * controller, and readies the engine. load() then hands four of these objects to the QML root and
 * keeps its window.
 */
#include "ui/home_ui.h"

#include "ui/icon_provider.h"
#include "ui/tarn_fonts.h"

#include <QQuickWindow>

HomeUi::HomeUi(HomeUiPorts ports)
    : m_oem(ports.channels)
    , m_toaster(ports.clock)
    , m_screen(ports.subscriptions, ports.connection, ports.clock)
    , m_controller(
          HomeServices { ports.subscriptions, ports.vpn, ports.connection, ports.preferences, ports.links,
              m_sheets, ports.desktop, m_oem, ports.clock, m_toaster, ports.supportLogs, ports.signIn })
{
    installTarnFonts();
    // Where the "Tarn" module's qmldir lives, so its QML types and the theme resolve by import.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    // The engine takes ownership of the provider.
    m_engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
}

HomeUi::~HomeUi() = default;

bool HomeUi::load()
{
    // Must come before load(), since initial properties are applied while the root object is
    // created.
    m_engine.setInitialProperties({
        { QStringLiteral("controller"), QVariant::fromValue(&m_controller) },
        { QStringLiteral("screen"), QVariant::fromValue(&m_screen) },
        { QStringLiteral("sheets"), QVariant::fromValue(&m_sheets) },
        { QStringLiteral("toaster"), QVariant::fromValue(&m_toaster) },
    });
    m_engine.load(QUrl(QStringLiteral("qrc:/Tarn/ui/qml/TarnApp.qml")));
    const auto roots = m_engine.rootObjects();
    // A root that isn't a window counts as a failure too.
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    return m_window != nullptr;
}
