/*
 * Appends raw output to a log file for as long as that file is open.
 */
#include "engine/core_log_sink.h"

CoreLogSink::CoreLogSink(const QString& path)
    : m_file(path)
{
    m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void CoreLogSink::write(QByteArrayView bytes)
{
    // Output that arrives after close() is dropped here too.
    if (m_file.isOpen())
        m_file.write(bytes.data(), bytes.size());
}
