#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a received hand-off asks for: the link it carries, trimmed and in the case it was
// sent in, when it is a "dovedur:" link (prefix in any letter case); nothing otherwise, and
// then it only brings the window up ("show" included). Malformed UTF-8 is replaced, not
// refused.
std::optional<QString> linkFromHandoff(const QByteArray& message);
