/*
 * Holds the values in a map of variants. Reads pass checkRead() and writes and removals pass
 * checkWrite() before the map is touched, so an injected failure leaves the stored values as they
 * were.
 */
#include "memory_preferences.h"

void MemoryPreferences::checkRead() const
{
    // Counted before the throw, so failed reads count too.
    ++reads;
    if (failReads)
        throw PreferencesError("injected read failure");
}

void MemoryPreferences::checkWrite(const QString& key) const
{
    if (failWrites || failWritesTo.contains(key))
        throw PreferencesError("injected write failure");
}

std::optional<QString> MemoryPreferences::text(const QString& key) const
{
    checkRead();
    if (!values.contains(key))
        return std::nullopt;
    return values.value(key).toString();
}

void MemoryPreferences::setText(const QString& key, const QString& value)
{
    checkWrite(key);
    values.insert(key, value);
}

std::optional<qint64> MemoryPreferences::integer(const QString& key) const
{
    checkRead();
    bool ok = false;
    const qint64 number = values.value(key).toLongLong(&ok);
    // A stored text such as "abc" gives nothing, just as a missing key does.
    if (!values.contains(key) || !ok)
        return std::nullopt;
    return number;
}

void MemoryPreferences::setInteger(const QString& key, qint64 value)
{
    checkWrite(key);
    values.insert(key, value);
}

void MemoryPreferences::remove(const QString& key)
{
    checkWrite(key);
    values.remove(key);
}
