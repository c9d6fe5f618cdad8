/*
 * Gives channel values their display text, equality and map lookup. The text form tests the kind
 * before each access and recurses into lists and maps, while lookup rests on the same equality as
 * comparison.
 */
#include "core/channel_value.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // The shortest text that reads back as the same double: 2.5 gives "2.5", while 3.0 gives "3"
    // and gets its ".0" below.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number still reads as a double.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString ChannelValue::toString() const
{
    if (isNull())
        return QStringLiteral("null");
    if (isBool())
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isInt())
        return QString::number(toInt());
    if (isDouble())
        return doubleText(toDouble());
    if (isText())
        return toText();
    QStringList parts;
    if (isList()) {
        for (const auto& item : toList())
            parts << item.toString();
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    // Only a map can be left here, since the other kinds have returned.
    for (const auto& [key, value] : toMap())
        parts << key.toString() + QStringLiteral(": ") + value.toString();
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

bool ChannelValue::operator==(const ChannelValue& other) const
{
    // The variant compares the active kind before the content; a NaN differs even from itself.
    return m_value == other.m_value;
}

const ChannelValue* findEntry(const ChannelValue::Map& map, const ChannelValue& key)
{
    // A linear scan, so the first of duplicate keys wins. The returned pointer aims into the map
    // and is good only while that map lives unchanged.
    for (const auto& [k, v] : map) {
        if (k == key)
            return &v;
    }
    return nullptr;
}
