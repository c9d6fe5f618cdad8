#pragma once

#include "engine/core_processes.h"
#include "fake_process_runner.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <memory>

// Starts the core through a system's pieces over the fake runner, as a connect does; the fake
// child it started.
inline std::shared_ptr<FakeChildProcess> startCoreThrough(CoreProcesses& cores, FakeProcessRunner& runner)
{
    TaskProbe<std::shared_ptr<ChildProcess>> started(
        cores.start(QStringLiteral("/data/tarn_singbox.json"), ChildOutput {}));
    EXPECT_TRUE(started.done() && !started.failed());
    return runner.lastChild();
}
