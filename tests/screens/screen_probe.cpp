/*
 * Keeps warnings and worse from Qt in one process-wide list, and gives screen tests a loaded,
 * shown window with lookups into its scene. The recorder is in place before the QML loads, so load
 * errors land in the list too. Lookups walk the tree afresh on every call, since sheets build and
 * drop items; tests therefore repeat them inside settleUntil, which runs events between checks.
 */
#include "screen_probe.h"

#include "startup/window_placement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>

#include <mutex>

namespace {
std::mutex recordedLock;
QStringList recorded;
QtMessageHandler previousHandler = nullptr;

// Messages can come from any thread, hence the lock. It covers the append alone and is released
// before the message is passed on; debug and info messages are passed on without being kept.
void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const std::lock_guard lock(recordedLock);
        recorded.append(QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category), message));
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

void collectItems(QQuickItem* item, QList<QObject*>& into)
{
    into.append(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, into);
}
} // namespace

MessageRecorder::MessageRecorder()
{
    take(); // what an earlier test left behind is not this one's
    previousHandler = qInstallMessageHandler(record);
}

MessageRecorder::~MessageRecorder()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QStringList MessageRecorder::take()
{
    const std::lock_guard lock(recordedLock);
    // Read and emptied under one lock, so a message is handed out by a single take().
    return std::exchange(recorded, {});
}

ScreenFixture::ScreenFixture()
{
    // A throw here skips ~ScreenFixture, so dispose() is not called on a screen that did not load.
    if (!m_screens.ui().load())
        throw std::runtime_error("the screen's QML did not load");
    window().resize(kWindowFrame.size());
    m_screens.ui().controller().initState();
    window().show();
    settleUntil([this] { return window().isExposed(); });
}

ScreenFixture::~ScreenFixture()
{
    m_screens.ui().controller().dispose();
}

const ScreenStates::State& ScreenFixture::state(const QString& name) const
{
    for (const auto& candidate : m_screens.states()) {
        if (candidate.name == name)
            return candidate;
    }
    throw std::runtime_error("no screen state " + name.toStdString());
}

QList<QObject*> ScreenFixture::named(const QString& name)
{
    // Popups are found through their owners; items also through the item tree, which is
    // where the overlay keeps what the sheets show.
    QList<QObject*> all = window().findChildren<QObject*>();
    collectItems(window().contentItem(), all);
    QList<QObject*> found;
    for (QObject* object : all) {
        // The two searches overlap; without the contains check an item found by both would count
        // twice and one() would return null.
        if (object->objectName() == name && !found.contains(object))
            found.append(object);
    }
    return found;
}

QObject* ScreenFixture::one(const QString& name)
{
    const QList<QObject*> found = named(name);
    return found.size() == 1 ? found.first() : nullptr;
}

bool ScreenFixture::shown(QObject* object)
{
    // isVisible() already takes hidden ancestors into account, while opacity() is the item's own.
    // Popups are not items, so they are read through their properties.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        return item->isVisible() && item->opacity() > 0;
    return object->property("visible").toBool() && object->property("opacity").toReal() > 0;
}

QList<QObject*> ScreenFixture::texts()
{
    return itemsOfType("QQuickText");
}

QList<QObject*> ScreenFixture::itemsOfType(const char* className)
{
    QList<QObject*> all;
    collectItems(window().contentItem(), all);
    QList<QObject*> result;
    for (QObject* object : all) {
        if (object->inherits(className))
            result.append(object);
    }
    return result;
}

bool settleUntil(const std::function<bool()>& condition)
{
    QElapsedTimer limit;
    limit.start();
    // The condition comes before the limit: one that already holds returns without running an
    // event, and one met in the last round still counts.
    while (!condition()) {
        if (limit.elapsed() > 10'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
