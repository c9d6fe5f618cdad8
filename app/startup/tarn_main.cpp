#include "startup/tarn_main.h"

#include "core/app_paths.h"
#include "startup/app_context.h"
#include "ui/ui_root.h"

#include <QApplication>

int tarnMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    setApplicationIdentity();

    auto context = AppContext::createDefault();

    const QString startLink = LinkDelivery::pickStartLink(app.arguments().mid(1));
    if (!startLink.isEmpty())
        context->links.appendPending(startLink);

    UiRoot ui(*context);
    if (!ui.show())
        return 1;
    return app.exec();
}
