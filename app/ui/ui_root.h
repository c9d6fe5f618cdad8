#pragma once

#include <QQmlApplicationEngine>

#include <memory>

struct AppContext;
class ConnectionValuesModel;

// Loads TarnApp and shows the window once its content exists, so nothing flashes.
class UiRoot {
public:
    explicit UiRoot(AppContext& context);
    ~UiRoot();

    // False when the QML could not be loaded.
    bool show();

private:
    // Declared before the engine: QML bindings must let go of the models first.
    std::unique_ptr<ConnectionValuesModel> m_connection;
    QQmlApplicationEngine m_engine;
};
