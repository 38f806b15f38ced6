// Failed writes of the client's own files, told to the operator once per file until a write succeeds.
#pragma once

#include <QString>

#include <functional>

// A save that fails (a full disk, a folder the account may no longer write) is logged every time, but
// the operator hears of it once per file: a second box for each status pass would bury the window. A
// write that succeeds again ends that; the next failure is told again.
namespace writereport {

// The file at path could not be written: true when the operator is to be told now (the first failure
// since the last success), false when that was told already.
bool firstFailure(const QString &path);
// A write of the file at path succeeded.
void succeeded(const QString &path);
// The operator already knows that nothing at path is saved (told at start): later failures are not told.
void markTold(const QString &path);

// The text of a failure, made where it is told (on the GUI thread, once the translation is loaded): a
// save on another thread, or before the translation, would otherwise be told in the wrong language.
using Text = std::function<QString()>;
// Where failed writes go (main: a message on the GUI thread). Called on the writing thread.
using Teller = std::function<void(const Text &text)>;
void setTeller(Teller teller);
// firstFailure(path), and the text to the teller when it is true.
void failed(const QString &path, const Text &text);

} // namespace writereport
