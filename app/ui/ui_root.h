#pragma once

#include <QQmlApplicationEngine>

#include <functional>
#include <memory>

struct AppContext;
class ConnectionValuesModel;
class QQuickWindow;

// Loads TarnApp and shows the window once its content exists, so nothing flashes.
class UiRoot {
public:
    explicit UiRoot(AppContext& context);
    ~UiRoot();

    // False when the QML could not be loaded. prepare sees the window after its content
    // exists and before it shows.
    bool show(const std::function<void(QQuickWindow&)>& prepare = {});

private:
    // Declared before the engine: QML bindings must let go of the models first.
    std::unique_ptr<ConnectionValuesModel> m_connection;
    QQmlApplicationEngine m_engine;
};
