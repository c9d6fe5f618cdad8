#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Picks out of one start attempt's core output the line that says why the core stopped: the
// first at the fatal level, else the first at the error level (the core reports passing
// trouble as errors before the fatal one), without the terminal colours and the level tag.
class CoreErrorLine {
public:
    void feed(QByteArrayView bytes);
    // Empty when the output held no such line.
    QString line() const;

private:
    void takeLine(QByteArrayView line);

    QByteArray m_pending; // the last line, not yet ended
    qsizetype m_seen = 0;
    QString m_fatal;
    QString m_error;
};
