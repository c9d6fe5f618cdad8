#pragma once

#include "screen_states.h"

#include <QList>
#include <QObject>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Collects every warning, critical message and QML error while it lives.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    QStringList take();
};

// Lets events (layouts, animations, network replies) run until the condition holds or a
// generous limit has passed; the limit only ends a failing test, it measures nothing.
bool settleUntil(const std::function<bool()>& condition);

// The real screen over fakes in a shown offscreen window, with what the tests look at.
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture();
    ~ScreenFixture() override;

    QQuickWindow& window() { return *m_screens.ui().window(); }
    ScreenStates& screens() { return m_screens; }
    const ScreenStates::State& state(const QString& name) const;

    // Every object of the scene with that name; none when its part is not built.
    QList<QObject*> named(const QString& name);
    QObject* one(const QString& name);
    // Built, visible with all its ancestors, and not faded out.
    static bool shown(QObject* object);
    // Every text item of the scene.
    QList<QObject*> texts();
    // Every item of the scene of that C++ class (or derived from it).
    QList<QObject*> itemsOfType(const char* className);

    MessageRecorder m_messages; // first: sees the load
    ScreenStates m_screens;
};
