#pragma once

#include <QCoroTask>
#include <QString>

enum class Handoff {
    Delivered, // the running instance has the message
    Failed, // refused, timed out, or a write error
    // The port's listener is not this program running as this user: the message (the user's
    // subscription address) was not sent.
    ForeignListener,
};

// The sending side of the hand-off: connects to the running instance's listener, makes sure
// it is ours, writes the message as UTF-8 and closes, within the limits; a refused port fails
// at once.
QCoro::Task<Handoff> handOff(quint16 port, QString message);

// The same, waited for in a local event loop of its own: for a start that has not built its
// application yet (a QCoreApplication must exist).
Handoff handOffAndWait(quint16 port, const QString& message);
