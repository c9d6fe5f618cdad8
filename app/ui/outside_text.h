#pragma once

#include <QString>

// Texts that come from outside (server names, the service's announcement) as the screen shows
// them: control characters gone, embedded direction controls gone and right-to-left text
// isolated, so that a right-to-left override cannot reverse the rest of its row and a line break
// cannot split it; cut to a length the layout handles at once. The stored values are not touched.
namespace outsidetext {

// One line, at most limits::kDisplayedNameChars characters.
QString name(const QString& raw);

// At most limits::kAnnouncementLines lines and limits::kDisplayedAnnouncementChars characters.
QString announcement(const QString& raw);

} // namespace outsidetext
