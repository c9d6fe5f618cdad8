#pragma once

#include <QtGlobal>

// The bounds on what the program takes from outside (the service, the stored preferences, the
// core, other processes), each with the reason for its size. Past a bound the value is refused
// or cut as the comment says; none of these is reached by a real service or a real user.
namespace limits {

// JSON nested deeper than this is malformed. Parsing recurses per level, and Windows gives the
// main thread 1 MiB of stack; the deepest JSON the program itself writes (the core
// configuration) is 7 levels.
inline constexpr int kJsonDepth = 128;

// Servers kept from one subscription: the first ones, in list order; the rest is dropped with
// a warning line. A service's list holds tens, rarely hundreds. At this many, the import and
// the start-up each keep the main thread under 100 ms (parse, store, read back; see
// bench/subscription_bench), where a million links froze the window for seconds and held a
// gigabyte.
inline constexpr qsizetype kServersPerSubscription = 5000;

// A previous core configuration larger than this is not used as the fallback: it is read whole
// on the main thread. One built from a full subscription is about 5 MB.
inline constexpr qint64 kFallbackConfigBytes = 16 * 1024 * 1024;

// Hand-off connections open at once; at the limit the one silent the longest is dropped for a
// new one. A second start sends one short link and closes, but a few hundred may queue up while
// the window is busy, and each must get through. Without a limit, held connections took every
// descriptor of the process (1,024 is common) and stalled every hand-off; this keeps half of
// those for the rest of the program.
inline constexpr int kHandoffConnections = 512;

// UTF-16 units of a server's name as stored (and of the name in its stored link): a longer one
// is cut at a character boundary on import, with one warning per import. Real names run to a
// few dozen characters. A link with a name of 33 MB (under the download cap) made every start
// take 7 s and 1.15 GB, and the preferences file 66 MB, long after the screen had cut its row.
inline constexpr qsizetype kStoredNameChars = 256;

// Characters of an outside name shown in a row or on a card, and of the service's
// announcement on the balance card (with at most kAnnouncementLines lines). Only the display
// cuts an announcement, so one of a million characters no longer lays out for seconds.
inline constexpr qsizetype kDisplayedNameChars = 80;
inline constexpr qsizetype kDisplayedAnnouncementChars = 400;
inline constexpr int kAnnouncementLines = 6;

} // namespace limits
