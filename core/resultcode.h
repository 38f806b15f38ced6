// The result codes every operation of the client returns: 0 for success, otherwise a code of the 60xxx
// family. Each code is named here once; code elsewhere uses the names, never the numbers.
#pragma once

#include <QString>

enum ResultCode : int {
    RC_OK = 0,
    RC_CLIENT = 60001,           // the client could not carry the operation out (or the switch refused it)
    RC_PARAM = 60002,            // a bad parameter, an unknown device, or a reply that cannot be read
    RC_NETWORK = 60005,          // no reply: the transfer failed or nothing came within the wait
    RC_NO_CAPTURE = 60006,       // layer 2: no capture program or no adapter took the command; not sent
    RC_L2_PACE = 60007,          // layer 2: held back by the pace of the capture program too long; not sent
    RC_CAPTURE_SILENT = 60008,   // layer 2: no answer by the send's deadline; not confirmed (a late "sent" is told)
    RC_CAPTURE_STALLED = 60009,  // layer 2: the capture program has said nothing for seconds; not sent
    RC_LOGIN_HELD = 60010,       // the switch's stored pair is held back (refused, a lock-out, or the list
                                 // cannot be saved): nothing was sent; the operator logs in from the row
    RC_L2_GONE = 60011,          // layer 2: the row's device (its MAC) is no longer listed at the row's
                                 // address; not sent
    RC_SEND_EXPIRED = 60012,     // layer 2: the capture program had the command only past its deadline; not sent
    RC_REFUSED = 60013,          // the switch refused the stored pair with a code the client does not know
                                 // (a refusal without a code): held as refused, as 60093 is
    RC_NOT_LOGGED_IN = 60092,    // switch: not logged in
    RC_WRONG_PASSWORD = 60093,   // switch: wrong user name or password
    RC_LOCKED = 60094,           // switch: the client's address is locked
    RC_CHALLENGE = 60097,        // switch: a new Digest challenge
    RC_STALE_NONCE = 60098,      // switch: the nonce went stale, a new Digest challenge
    RC_VLAN_EXISTS = 60105,      // switch: the VLAN exists already
    RC_FILE = 60201,             // a local file does not exist or cannot be written
    RC_SHUT_ALL_PORTS = 60202,   // switch: refuses to shut all its ports
    RC_FILE_UNREADABLE = 60203,  // a file, or the entry of an archive, cannot be read
    RC_NOT_ZIP = 60204,          // the file is no zip archive
    RC_NO_INI = 60205,           // the archive holds no entry with the suffix "ini"
    RC_FILE_REPLACE = 60206,     // the configuration file cannot be replaced
    RC_ALREADY_ADDED = 60500,    // a switch with that address is on the list already
    RC_EMPTY_LIST = 60501,       // the list is empty
    RC_OTHER_MAC = 60502,        // another device (another MAC) answers at the address
};

// Codes after which a switch request is sent once more: with a new challenge, after a login for
// RC_NOT_LOGGED_IN.
constexpr bool isRecallCode(int code)
{
    return code == RC_NOT_LOGGED_IN || code == RC_CHALLENGE || code == RC_STALE_NONCE;
}

// Codes by which a switch answers the credentials rather than the request itself.
constexpr bool isAuthCode(int code)
{
    return isRecallCode(code) || code == RC_WRONG_PASSWORD || code == RC_LOCKED;
}

// Whether a request's result says the switch refused the pair the request carried, which is held as
// refused from then on: a lock-out, a refusal at the request's re-login with a code of the switch's own,
// or a 60093 the REST layer read as a refusal of the pair itself (loginState 2). A setter's 60093 with
// the pair accepted is the setter's own answer ("current password wrong").
constexpr bool refusesPair(int code, int loginState)
{
    return code == RC_LOCKED || code == RC_REFUSED || (code == RC_WRONG_PASSWORD && loginState == 2);
}

// The translated default text for code, for a window that has no text of its own for it; a code not
// named above gives "unknown error" with the number.
QString resultCodeText(int code);
