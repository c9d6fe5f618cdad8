#pragma once

#include <QCoroTask>
#include <QString>

// The sending side of the hand-off: connects to the running instance's listener, writes the
// message as UTF-8 and closes. True only when all of that succeeded within the limits; a
// refused port answers false at once.
QCoro::Task<bool> handOff(quint16 port, QString message);
