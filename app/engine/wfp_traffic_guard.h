#pragma once

#ifdef _WIN32

#include "engine/traffic_guard.h"
#include "engine/wfp_block.h"

#include <QString>

// The Windows guard: engine/wfp_block's filters, the core at coreFile allowed.
class WfpTrafficGuard final : public TrafficGuard {
public:
    explicit WfpTrafficGuard(QString coreFile)
        : m_coreFile(std::move(coreFile))
    {
    }

    QCoro::Task<> hold() override;
    void lift() override { m_block.close(); }

private:
    QString m_coreFile;
    WfpBlock m_block;
};

#endif
