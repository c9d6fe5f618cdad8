// The one-instance half of DesktopTray: the listener, the hand-off and the take-over.
#include "startup/desktop_tray.h"

#include "core/clock.h"
#include "core/failure_text.h"
#include "core/log_categories.h"
#include "startup/handoff_client.h"
#include "startup/handoff_listener.h"
#include "startup/handoff_message.h"
#include "startup/loopback_owners.h"
#include "startup/window_service.h"

QCoro::Task<bool> DesktopTray::ensureSingleInstance(QString startLink)
{
    if (startListening()) {
        qCInfo(lcDesktop) << "listening for hand-offs";
        // Holding the port makes this the instance: whatever else runs under our name goes.
        co_await m_parts.killOtherInstances();
        co_return true;
    }

    const QString message = startLink.isEmpty() ? instance::kShowMessage : startLink;
    const Handoff handedOver = co_await handOff(m_parts.port, message);
    if (handedOver == Handoff::Delivered) {
        qCInfo(lcDesktop) << "hand-off: delivered";
        co_return false;
    }
    if (handedOver == Handoff::ForeignListener) {
        // Taking the port over is no use: what holds it is not ours to end. This process runs
        // as the only instance would, without hand-offs.
        qCWarning(lcStartup).noquote()
            << "hand-off: port" << m_parts.port << "is held by another program or user; the link stays here";
        m_portHeldByOther = true;
        co_await m_parts.killOtherInstances();
        co_return true;
    }

    // Something holds the port but does not take the message: clear the way and take it.
    qCInfo(lcDesktop) << "hand-off failed: taking the port over";
    co_await m_parts.killOtherInstances();
    for (int attempt = 0; attempt < instance::kTakeOverAttempts; ++attempt) {
        if (startListening()) {
            qCInfo(lcDesktop) << "listening for hand-offs after taking the port over";
            co_return true;
        }
        // What keeps the port may be an instance of ours after all: one too busy to take the
        // first try within its limit, or one started at the same moment, which the kill spares
        // as a start still handing over. Running beside it would make two instances.
        if (LoopbackOwners::now().listenerIsOurProgram(m_parts.port)) {
            const Handoff retried = co_await handOff(m_parts.port, message);
            if (retried == Handoff::Delivered) {
                qCInfo(lcDesktop) << "hand-off: delivered on a later try";
                co_return false;
            }
        }
        co_await m_parts.clock.sleep(instance::kTakeOverPause);
    }
    co_return true; // with or without a listener: this process runs either way
}

bool DesktopTray::startListening()
{
    if (!m_listener)
        m_listener = std::make_unique<HandoffListener>(
            m_parts.clock, [this](const QByteArray& message) { onHandoff(message); });
    return m_listener->listen(m_parts.port);
}

void DesktopTray::onHandoff(const QByteArray& message)
{
    // A hand-off never disturbs the running instance: every failure here is swallowed.
    try {
        m_parts.window.show();
        m_parts.window.focus();
        qCInfo(lcDesktop) << "hand-off: window shown";
    } catch (...) {
        qCWarning(lcStartup).noquote() << "hand-off: showing the window failed:" << failureText();
    }
    try {
        const auto link = linkFromHandoff(message);
        if (link && linkHandler) {
            // The link carries the user's personal subscription address: only its shape.
            qCInfo(lcDesktop).noquote() << "hand-off: link" << link->left(instance::kLinkPrefix.size())
                                        << link->size() << "characters";
            linkHandler(*link);
        }
    } catch (...) {
        qCWarning(lcStartup).noquote() << "hand-off: passing the link on failed:" << failureText();
    }
}
