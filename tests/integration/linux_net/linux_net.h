#pragma once

#include "private_namespaces.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <ostream>

// Rule lists print as the lines they hold when an expectation on them fails.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// What the Linux network tests share: a namespace's network as a machine has it, the kernel's
// policy rules as "ip rule" prints them, and programs run as the unprivileged uid 65534 from
// copies that carry cap_net_admin or not.
namespace linuxnet {

inline constexpr unsigned kNobody = 65534;

// Loopback up with an IPv4 and an IPv6 default route over it, so that "ip route get" answers
// for any address until a rule blackholes it. False (with the tool's words printed) on failure.
bool setUpNetwork();
// The rules of one family ("-4", "-6"), a line each, as "ip rule" prints them.
QStringList rules(const QString& family);
// Whether the kernel finds a route to an IPv6 address outside every local network.
bool ipv6Answers();
// Whether a link of that name exists, and waiting (up to the limit) until it does or does not.
bool linkExists(const QString& name);
bool waitForLink(const QString& name, bool present, int limitMs = 10000);

// A copy of the program in folder (made traversable for uid 65534), with the file capability
// cap_net_admin=ep when capable; its path, or the empty text with the failure printed.
QString installCopy(const QString& program, const QString& folder, const QString& name, bool capable);
// The command line that runs program as uid 65534 with no groups and no capabilities of its own.
QStringList asNobody(const QString& program, const QStringList& arguments = {});

// The program's own configuration for one node, as Linux writes it.
QByteArray programConfig();

} // namespace linuxnet
