#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Captures the warnings the program writes while it lives, as "<category>: <message>", and
// lets everything else through to the previous handler. One at a time.
class CapturedWarnings {
public:
    CapturedWarnings();
    ~CapturedWarnings();
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    const QStringList& lines() const { return m_lines; }
    // The captured lines of one category ("tarn.engine"), without the category.
    QStringList in(const QString& category) const;
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList m_lines;
    QtMessageHandler m_previous;
};
