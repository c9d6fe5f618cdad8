#include "startup/protocol_registration.h"

#include "core/bounded_tool.h"
#include "core/failure_text.h"
#include "core/log_categories.h"

namespace {
const QString kSchemeKey = QStringLiteral("HKCU\\Software\\Classes\\dovedur");
}

QList<QStringList> protocolRegistrationCommands(const QString& executablePath)
{
    // The quotes keep a path with spaces in one piece: the open command becomes "C:\My Apps\a.exe"
    // "%1", and Windows puts the link in place of %1.
    const QString quoted = u'"' + executablePath + u'"';
    // /f overwrites without asking; a prompt would leave the command waiting for an answer.
    return {
        { "add", kSchemeKey, "/ve", "/d", "URL:TARN VPN", "/f" },
        { "add", kSchemeKey, "/v", "URL Protocol", "/d", "", "/f" },
        { "add", kSchemeKey + "\\DefaultIcon", "/ve", "/d", quoted + ",0", "/f" },
        { "add", kSchemeKey + "\\shell\\open\\command", "/ve", "/d", quoted + " \"%1\"", "/f" },
    };
}

QCoro::Task<> registerWindowsProtocol(ProcessRunner& runner, QString executablePath)
{
    try {
        // A hung "reg" is killed at its limit and the next command still runs: the start-up
        // goes on meanwhile, but the scheme is written by nothing else.
        for (const QStringList& arguments : protocolRegistrationCommands(executablePath))
            co_await runTool(runner, QStringLiteral("reg"), arguments, lcStartup());
    } catch (...) {
        // Without "reg" (or without rights) the scheme simply stays unregistered.
        qCWarning(lcStartup).noquote() << "registering the link scheme failed:" << failureText();
    }
}
