/*
 * Runs a virtual X server as a child process and works on it through short-lived command-line
 * tools. The constructor keeps the display name the server reports, and each later tool process
 * gets it as DISPLAY in its own copy of the environment. A window id is the text xdotool printed:
 * windowOf finds it, and geometry, click and picture take it back. Failures come back as empty
 * values, so up() has to hold before the rest means anything.
 */
#include "x_display.h"

#include "private_namespaces.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

XDisplay::XDisplay()
{
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    QElapsedTimer spent;
    spent.start();
    // Waiting for a whole line keeps a half-arrived number, 1 of 12, from ending the wait; a
    // server that exits ends it early and leaves the name empty.
    while (!m_server.canReadLine() && spent.elapsed() < 10000 && m_server.state() != QProcess::NotRunning)
        m_server.waitForReadyRead(100);
    const QString number = QString::fromUtf8(m_server.readLine()).trimmed();
    if (!number.isEmpty())
        m_name = u':' + number;
}

XDisplay::~XDisplay()
{
    // SIGTERM first lets Xvfb remove its lock file and socket; SIGKILL would leave them behind.
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QString XDisplay::xdotool(const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return tool.exitCode() == 0 ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QString();
}

QString XDisplay::windowOf(qint64 pid, int limitMs) const
{
    QElapsedTimer spent;
    spent.start();
    // Searches at least once, even with a limit of 0.
    do {
        const QString found = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--pid"), QString::number(pid) });
        if (!found.isEmpty())
            return found.split(u'\n').first();
        QThread::msleep(100);
    } while (spent.elapsed() < limitMs);
    return {};
}

QRect XDisplay::geometry(const QString& window) const
{
    const QString shell = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window });
    auto value = [&shell](const char* name) {
        // A line WIDTH=420 gives 420; a missing line captures nothing and gives 0.
        return QRegularExpression(
            QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(name)), QRegularExpression::MultilineOption)
            .match(shell)
            .captured(1)
            .toInt();
    };
    return { value("X"), value("Y"), value("WIDTH"), value("HEIGHT") };
}

bool XDisplay::click(const QString& window, QPoint point) const
{
    const QRect place = geometry(window);
    // The first three commands print nothing, so getmouselocation ends the chain to give a success
    // some output to tell it from a failure. With the window at 100,50, the point 210,201 becomes
    // 310,251 on the screen.
    return !xdotool(
        { QStringLiteral("mousemove"), QString::number(place.x() + point.x()),
            QString::number(place.y() + point.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
            QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("getmouselocation") })
                .isEmpty();
}

QImage XDisplay::picture(const QString& window) const
{
    QProcess import;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    import.setProcessEnvironment(environment);
    import.start(QStringLiteral("import"),
        { QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"),
            QStringLiteral("png:-") });
    if (!import.waitForFinished(10000)) {
        import.kill();
        import.waitForFinished();
        return {};
    }
    return QImage::fromData(import.readAllStandardOutput(), "PNG").copy(geometry(window));
}

QColor meanColor(const QImage& image, QPoint centre, int half)
{
    long red = 0;
    long green = 0;
    long blue = 0;
    long count = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y) {
        for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
            // Pixels off the image are left out of the count too: with half 3, the corner 0,0
            // averages 16 pixels, not 49.
            if (!image.valid(x, y))
                continue;
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red();
            green += pixel.green();
            blue += pixel.blue();
            ++count;
        }
    }
    // A null image or a square wholly outside gives an invalid colour instead of a division by
    // zero.
    return count == 0 ? QColor() : QColor(int(red / count), int(green / count), int(blue / count));
}
