#pragma once

#include <QString>

// Where Russian typography keeps words on one line: a no-break space after a short preposition,
// conjunction or particle and after a leading pictograph (a flag, "⛔"), before a dash, between
// a number and what it counts, before the bot's handle and inside the product's name. The
// program's own texts are written that way; texts from outside are set so when shown.
namespace typography {

inline constexpr QChar kNoBreakSpace = QChar(0x00A0);

QString bindWords(const QString& text);

// A name's leading flag (one or more, as regional indicator pairs) and the rest after the
// space that follows it, for a layout that sets the flag beside the name's lines; an empty
// flag when the name begins otherwise.
struct FlaggedName {
    QString flag;
    QString rest;
};
FlaggedName splitFlag(const QString& name);

} // namespace typography
