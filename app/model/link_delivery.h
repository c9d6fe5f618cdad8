#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Where deep links arrive while the program runs. A link goes straight to the home screen
// when one is there to take it, and waits in pendingLinks otherwise.
class LinkDelivery {
public:
    using Receiver = std::function<void(const QString&)>;

    // The start link: the first argument whose lower-cased text begins with "dovedur:",
    // unchanged (not trimmed, case kept); the empty text when none does.
    static QString pickStartLink(const QStringList& arguments);

    // Hands a link to the home screen, or parks it; never waits for the import.
    void deliverLink(const QString& link);

    // The home screen's link callback, set while a home screen exists.
    void setHomeLinkReceiver(Receiver receiver) { m_homeLinkReceiver = std::move(receiver); }
    void clearHomeLinkReceiver() { m_homeLinkReceiver = nullptr; }
    bool hasHomeLinkReceiver() const { return bool(m_homeLinkReceiver); }

    void appendPending(const QString& link) { m_pendingLinks.append(link); }
    const QStringList& pendingLinks() const { return m_pendingLinks; }
    // Only the home screen empties the queue, taking everything in arrival order.
    QStringList takePendingLinks();

private:
    QStringList m_pendingLinks;
    Receiver m_homeLinkReceiver;
};
