#pragma once

#include "startup/tray_icon_service.h"

#include <QIcon>
#include <QImage>

// The program's icon in each of the tray's looks, drawn while running from the one shipped
// file (which is the look for on), so that no second set of pictures can drift from it.
QImage imageInLook(const QImage& image, TrayLook look);
// Every size the icon holds, each drawn in the look.
QIcon iconInLook(const QIcon& icon, TrayLook look);
