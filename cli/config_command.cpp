// tarnctl config: prints the core configuration exactly as a connect would write it, with a
// control secret of its own.
#include "command_table.h"

#include "core/format_error.h"
#include "core/text.h"
#include "engine/config_builder.h"
#include "engine/control_secret.h"
#include "engine/rule_sets.h"

#include <QFile>

#include <cstdio>
#include <optional>

namespace {

// Matches the two lower-case words exactly; "ON", "true" or an empty value gives no result, so the
// caller can refuse it instead of falling back to a default.
std::optional<bool> onOff(const QString& value)
{
    if (value == QLatin1String("on"))
        return true;
    if (value == QLatin1String("off"))
        return false;
    return std::nullopt;
}

// Checks every option before it touches standard input, so a mistyped command ends with kUsageExit
// without waiting for links.
int runConfig(CommandCall& call)
{
    bool ruDirect = true;
    bool bypass = false;
    std::int64_t nodeShift = 0;
    const QStringList& args = call.arguments;
    // Steps over name and value together: for "--bypass on --node-shift 3", i is 0, then 2. A
    // repeated option overwrites the earlier value.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& option = args[i];
        if (i + 1 >= args.size())
            return usageError(QStringLiteral("%1 needs a value").arg(option));
        const QString& value = args[i + 1];
        if (option == QLatin1String("--ru-direct") || option == QLatin1String("--bypass")) {
            const auto flag = onOff(value);
            // The conditional yields a reference, so the assignment lands in the variable it
            // picks.
            if (!flag)
                return usageError(QStringLiteral("%1 takes on or off, not '%2'").arg(option, value));
            (option == QLatin1String("--bypass") ? bypass : ruDirect) = *flag;
        } else if (option == QLatin1String("--node-shift")) {
            bool ok = false;
            nodeShift = value.toLongLong(&ok);
            // ok is false for empty text, for anything that is not a whole number and for one
            // beyond 64 bits; a negative number parses and needs its own test.
            if (!ok || nodeShift < 0)
                return usageError(
                    QStringLiteral("--node-shift takes a whole number from 0, not '%1'").arg(value));
        } else {
            return usageError(QStringLiteral("unknown option '%1'").arg(option));
        }
    }

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return usageError(QStringLiteral("cannot read standard input"));
    const QStringList links = text::splitOnSpace(text::decodeUtf8Lenient(input.readAll()));

    const RuleSetFolder folder = RuleSetFolder::installed();
    try {
        // The whole text is built before the first byte goes out, so a FormatError leaves standard
        // output empty and exits with 1.
        const std::string config = coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, folder,
            bypass, coreconfig::newControlSecret(), coreconfig::kThisSystemTunRouting);
        // Not printOut, which would turn no-break spaces into ordinary ones and append a line
        // feed.
        writeOut(QByteArrayView(config.data(), qsizetype(config.size())));
        return 0;
    } catch (const FormatError& error) {
        printErr(error.message());
        return 1;
    }
}

const CommandRegistration registration { {
    QStringLiteral("config"),
    QStringLiteral("config [--ru-direct on|off] [--bypass on|off] [--node-shift N]"),
    QStringLiteral(
        "Reads share links from standard input (separated by white space) and prints the core "
        "configuration a connect would write. Defaults: --ru-direct on --bypass off --node-shift 0."),
    runConfig,
} };

} // namespace
