#pragma once

#include <QStringList>

#include <functional>

// Every address of every non-loopback network interface, written as text.
QStringList systemInterfaceAddresses();

// Whether one of the listed addresses is the core's adapter address; false, with one warning,
// when the interfaces cannot be listed. How every system tells that the core's adapter is up.
bool tunAddressPresent(const std::function<QStringList()>& interfaceAddresses);
