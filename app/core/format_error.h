#pragma once

#include <QString>

#include <stdexcept>

// A format error: input the program cannot use. Its message is Russian text meant for the
// user (the screen shows it unchanged) or a fixed engine text such as "bad vless key".
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    const QString& message() const { return m_message; }

private:
    QString m_message;
};
