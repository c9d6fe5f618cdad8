#pragma once

#include <QCoroTask>
#include <QHostAddress>

#include <chrono>

class QTcpSocket;

// Connects the socket and resumes as soon as the outcome is known: connected, failed
// (a refused port fails at once), or the time limit passed. True when connected; after a
// failure or the time limit the socket is aborted.
//
// QCoro's own connectToHost(…, timeout) listens only for success, so a refused port would
// hold the caller for the whole limit.
QCoro::Task<bool> connectWithin(
    QTcpSocket& socket, QHostAddress host, quint16 port, std::chrono::milliseconds limit);
