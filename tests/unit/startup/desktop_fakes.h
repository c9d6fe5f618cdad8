/*
 * Stands in for the desktop in startup tests: calls become text lines in a QStringList the test
 * owns. The fakes also keep the latest values handed to them, so a test can read the menu or
 * invoke a stored listener as the desktop would. Registering a listener leaves no line in the log.
 * The tray fake can be made to throw at a chosen step.
 */
#pragma once

#include "startup/tray_icon_service.h"
#include "startup/window_service.h"

#include <QStringList>

// Window and tray services that write every call into one shared log, so a test can check
// the order of steps across both.
class FakeWindowService final : public WindowService {
public:
    explicit FakeWindowService(QStringList& log)
        : m_log(log)
    {
    }

    void setPreventClose(bool prevent) override
    {
        // The bool is formatted as a number, so true is logged as window.preventClose=1.
        m_log << QStringLiteral("window.preventClose=%1").arg(prevent);
        preventClose = prevent;
    }
    bool isPreventClose() const override { return preventClose; }
    void setCloseListener(std::function<void()> listener) override { requestClose = std::move(listener); }
    void show() override { m_log << "window.show"; }
    void focus() override { m_log << "window.focus"; }
    void hide() override { m_log << "window.hide"; }
    void minimize() override { m_log << "window.minimize"; }
    void destroy() override { m_log << "window.destroy"; }

    bool preventClose = false;
    std::function<void()> requestClose;

private:
    QStringList& m_log;
};

class FakeTrayIconService final : public TrayIconService {
public:
    explicit FakeTrayIconService(QStringList& log)
        : m_log(log)
    {
    }

    void setListener(Listener l) override { listener = std::move(l); }
    void setIcon(const QString& path, TrayLook look) override
    {
        // Indexed by the integer value of the look, which must stay within 0 to 2 in this order: 0
        // gives "off".
        const char* names[] = { "off", "connecting", "on" };
        step("tray.icon " + path + " " + names[int(look)]);
    }
    void setToolTip(const QString& text) override
    {
        // Logged before storing: if step() throws, toolTip keeps its old value.
        step("tray.toolTip " + text);
        toolTip = text;
    }
    void showMessage(const QString& title, const QString& text) override
    {
        step("tray.message " + title);
        messages << text;
    }
    void setContextMenu(const QList<TrayMenuEntry>& entries) override
    {
        step(QStringLiteral("tray.menu %1").arg(entries.size()));
        menu = entries;
    }
    void popUpContextMenu() override { step("tray.popUp"); }
    void remove() override { step("tray.remove"); }

    Listener listener;
    QList<TrayMenuEntry> menu;
    QString toolTip;
    QStringList messages;
    QString failOn; // a call starting with this text throws TrayError

private:
    void step(const QString& call)
    {
        m_log << call;
        // The call is already logged here, so a failing step still shows. Every string starts with
        // an empty one, hence the isEmpty() check.
        if (!failOn.isEmpty() && call.startsWith(failOn))
            throw TrayError(call.toStdString());
    }
    QStringList& m_log;
};
