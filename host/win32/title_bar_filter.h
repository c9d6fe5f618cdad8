#pragma once

#ifdef _WIN32

#include <QAbstractNativeEventFilter>
#include <QByteArray>

namespace win32host {

// Gives every top-level window the title bar of the user's app theme when it first shows,
// and again whenever the system's colourisation changes.
class TitleBarFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

} // namespace win32host

#endif
