// Texts the windows share for an operation on a switch while the switch list cannot be saved.
#pragma once

#include "core/localconfig.h"

#include <QString>

// What the switch list stores about a switch that an operation changes at the switch, or (Pair) the user
// name and password an add logged a listed switch in with, which replace the stored ones.
enum class StoredChange { Password, Address, Name, Pair };

// Nothing was sent: the list could not be saved as it stood, and a switch changed now would no longer
// match it. cause: why the write failed.
QString switchNotChangedText(const CLocalConfig::WriteCause &cause);
// The switch took the change, but the list could not be saved with it: the status pass writes it once
// it can; what a start before that does with the old entry, and what the operator does about it.
QString changedNotSavedText(StoredChange what, const CLocalConfig::WriteCause &cause);
// The switch at ip was listed by an add, but the list could not be saved with it: kept only if the
// list is written before the client ends, or, where nothing is written in this run (cause.wholeRun),
// listed until the client ends.
QString addedNotSavedText(const QString &ip, const CLocalConfig::WriteCause &cause);
