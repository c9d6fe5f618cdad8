#pragma once

#include <functional>

// What the desktop code needs of the main window. The service is ready once constructed.
// A close request by the user goes to the close listener while prevent-close is set, and
// the window then stays as it is; without the flag the window closes normally.
class WindowService {
public:
    virtual ~WindowService() = default;

    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    virtual void setCloseListener(std::function<void()> onCloseRequested) = 0;

    // Shows the window, restoring it first when it is minimised.
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    // Destroying the window ends the program.
    virtual void destroy() = 0;
};
