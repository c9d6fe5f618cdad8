/*
 * Lists the machine's addresses as text and looks for the core's adapter address in such a list,
 * asked for afresh at each check.
 */
#include "engine/network_interfaces.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "engine/engine_constants.h"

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

bool tunAddressPresent(const std::function<QStringList()>& interfaceAddresses)
{
    try {
        // The whole text must match, so kTunAddress has to be spelled exactly as the supplied list
        // writes it.
        return interfaceAddresses().contains(engine::kTunAddress);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "listing the network interfaces failed:" << failureText();
        return false;
    }
}
