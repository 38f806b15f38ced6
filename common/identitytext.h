// The texts told where another device (another MAC) answers at a switch's address.
#pragma once

#include <QString>

// Another device may use the switch's address: nothing was sent to it and nothing stored.
QString otherDeviceAtAddressText();
// The offline chip's tip of a listed switch whose address answered with mac, another device's.
QString otherDeviceAnswersText(const QString &ip, const QString &mac);
