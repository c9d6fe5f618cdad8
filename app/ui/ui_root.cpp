/*
 * Exposes the connection model to QML, then loads the root window and shows it.
 */
#include "ui/ui_root.h"

#include "startup/app_context.h"
#include "ui/connection_values_model.h"

#include <QQmlContext>
#include <QQuickWindow>

UiRoot::UiRoot(AppContext& context)
    : m_connection(std::make_unique<ConnectionValuesModel>(context.connection))
{
    // Set before show() loads the QML, so bindings find the model when first evaluated.
    m_engine.rootContext()->setContextProperty(QStringLiteral("connection"), m_connection.get());
}

// Defined here, where ConnectionValuesModel is a complete type that unique_ptr can delete.
UiRoot::~UiRoot() = default;

bool UiRoot::show(const std::function<void(QQuickWindow&)>& prepare)
{
    m_engine.load(QUrl(QStringLiteral("qrc:/Tarn/ui/qml/TarnApp.qml")));
    const auto roots = m_engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window)
        return false;
    if (prepare)
        prepare(*window);
    window->show();
    return true;
}
