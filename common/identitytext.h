// The text told where another device (another MAC) answers at a switch's address.
#pragma once

#include <QString>

// Another device may use the switch's address: nothing was sent to it and nothing stored.
QString otherDeviceAtAddressText();
