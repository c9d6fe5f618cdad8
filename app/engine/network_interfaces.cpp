/*
 * Asks Qt for the interfaces on each call and flattens their addresses into one list, without
 * checking whether an interface is up.
 */
#include "engine/network_interfaces.h"

#include <QNetworkInterface>

QStringList systemInterfaceAddresses()
{
    QStringList addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            addresses << entry.ip().toString();
    }
    return addresses;
}
