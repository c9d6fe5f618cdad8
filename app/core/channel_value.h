#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// One value that crosses a channel between the application and native code: nothing, a
// flag, a signed 64-bit integer, a double, UTF-8 text, a list, or a map from value to value.
// Maps keep the order in which their entries were written.
class ChannelValue {
public:
    using List = std::vector<ChannelValue>;
    using Map = std::vector<std::pair<ChannelValue, ChannelValue>>;

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) { }
    ChannelValue(bool value)
        : m_value(value)
    {
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) ChannelValue(I value)
        : m_value(static_cast<qint64>(value))
    {
    }
    ChannelValue(double value)
        : m_value(value)
    {
    }
    ChannelValue(QString value)
        : m_value(std::move(value))
    {
    }
    ChannelValue(const char* utf8)
        : m_value(QString::fromUtf8(utf8))
    {
    }
    ChannelValue(List value)
        : m_value(std::move(value))
    {
    }
    ChannelValue(Map value)
        : m_value(std::move(value))
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isInt() const { return std::holds_alternative<qint64>(m_value); }
    bool isDouble() const { return std::holds_alternative<double>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isList() const { return std::holds_alternative<List>(m_value); }
    bool isMap() const { return std::holds_alternative<Map>(m_value); }

    // Each accessor requires the matching kind (std::bad_variant_access otherwise).
    bool toBool() const { return std::get<bool>(m_value); }
    qint64 toInt() const { return std::get<qint64>(m_value); }
    double toDouble() const { return std::get<double>(m_value); }
    const QString& toText() const { return std::get<QString>(m_value); }
    const List& toList() const { return std::get<List>(m_value); }
    const Map& toMap() const { return std::get<Map>(m_value); }

    // The display form: "null", "true", 42, 2.5, text as it is, [a, b], {key: value}.
    QString toString() const;

    // Same kind and same content; an integer never equals a double.
    bool operator==(const ChannelValue& other) const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, List, Map> m_value;
};

// The entry under key, or nullptr when the map has no such key.
const ChannelValue* findEntry(const ChannelValue::Map& map, const ChannelValue& key);
