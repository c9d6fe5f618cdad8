#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

// One start attempt's view of singbox.log: the core's standard output and error appended
// raw, interleaved as they arrive, written through at once. Failures are silent.
class CoreLogSink {
public:
    explicit CoreLogSink(const QString& path);
    void write(QByteArrayView bytes);
    void close() { m_file.close(); }

private:
    QFile m_file;
};
