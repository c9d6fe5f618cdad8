#pragma once

#include <QStringList>

// Every address of every non-loopback network interface, written as text.
QStringList systemInterfaceAddresses();
