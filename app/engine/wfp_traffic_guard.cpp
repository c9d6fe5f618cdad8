#include "engine/wfp_traffic_guard.h"

#ifdef _WIN32

#include "core/log_categories.h"

#include <QDir>

QCoro::Task<> WfpTrafficGuard::hold()
{
    // A handful of local calls to the filter engine, done within milliseconds.
    const std::string failure = m_block.open(QDir::toNativeSeparators(m_coreFile).toStdWString());
    if (!failure.empty())
        qCWarning(lcEngine).noquote()
            << "traffic guard: the block could not be put in place:" << QString::fromStdString(failure);
    co_return;
}

#endif
