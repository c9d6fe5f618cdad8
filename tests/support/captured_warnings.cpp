/*
 * Swaps in a static message handler that reaches the living object through file-level pointers,
 * since a plain function pointer cannot carry one.
 */
#include "captured_warnings.h"

namespace {
CapturedWarnings* g_current = nullptr;
QtMessageHandler g_previous = nullptr;
} // namespace

CapturedWarnings::CapturedWarnings()
    : m_previous(qInstallMessageHandler(&CapturedWarnings::handle))
{
    Q_ASSERT(!g_current);
    g_current = this;
    g_previous = m_previous;
}

CapturedWarnings::~CapturedWarnings()
{
    // The handler is put back before the pointers are cleared, so no message meets them empty.
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
    g_previous = nullptr;
}

QStringList CapturedWarnings::in(const QString& category) const
{
    // With the separator included, "tarn.engine" does not match "tarn.engine.core: x".
    const QString prefix = category + QStringLiteral(": ");
    QStringList found;
    for (const QString& line : m_lines) {
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()));
    }
    return found;
}

void CapturedWarnings::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && g_current) {
        g_current->m_lines.append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}
