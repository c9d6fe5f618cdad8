#pragma once

#include <QCoroTask>
#include <QString>

// The sending side of the hand-off: connects to the running instance's listener, writes the
// message as UTF-8 and closes. True only when all of that succeeded within the limits; a
// refused port answers false at once.
QCoro::Task<bool> handOff(quint16 port, QString message);

// The same, waited for in a local event loop of its own: for a start that has not built its
// application yet (a QCoreApplication must exist).
bool handOffAndWait(quint16 port, const QString& message);
