#include "ui/start_failure_text.h"

#include "ui/home_texts.h"

QString startFailureText(const StartFailure& failure)
{
    using Cause = StartFailure::Cause;
    switch (failure.cause) {
    case Cause::CoreMissing:
        return hometext::kCoreMissing.arg(failure.detail);
    case Cause::CoreNotStartable:
        return hometext::kCoreNotStartable.arg(failure.detail);
    case Cause::CoreStopped:
        return failure.detail.isEmpty() ? hometext::kCoreStoppedSilently
                                        : hometext::kCoreStopped.arg(failure.detail);
    case Cause::PortTaken:
        return failure.holder.isEmpty() ? hometext::kPortTaken.arg(failure.detail)
                                        : hometext::kPortTakenBy.arg(failure.detail, failure.holder);
    case Cause::FileNotWritable:
        return hometext::kFileNotWritable.arg(failure.detail);
    }
    return hometext::kConnectFailed;
}
