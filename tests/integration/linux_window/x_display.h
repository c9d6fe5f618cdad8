#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

// A virtual X display of this test's own (Xvfb picks a free number and tells it through
// -displayfd, so parallel runs never meet), with what a user does on it: find a program's
// window, click into it with real input (XTest, through xdotool) and look at it.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool up() const { return !m_name.isEmpty(); }
    // ":N", for DISPLAY.
    QString name() const { return m_name; }

    // The id of the shown window of the process, waiting for it up to the limit; empty if none.
    QString windowOf(qint64 pid, int limitMs) const;
    // The window's place and size on the screen.
    QRect geometry(const QString& window) const;
    // Moves the pointer to the point of the window and presses and releases the left button.
    bool click(const QString& window, QPoint point) const;
    // The screen as it is now, cut to the window; null if it could not be taken.
    QImage picture(const QString& window) const;

private:
    QString xdotool(const QStringList& arguments) const;

    QProcess m_server;
    QString m_name;
};

// The mean colour of the square of side 2·half+1 around the point.
QColor meanColor(const QImage& image, QPoint centre, int half);
