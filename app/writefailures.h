// Failed saves of the client's own files, told in a warning box on the GUI thread.
#pragma once

class QObject;

namespace writefailures {

// From now on every failure that writereport tells (from any thread) opens a warning box on the thread
// of context, the GUI thread, with its text made there: in the language loaded by then. nullptr: none.
// The caller sets nullptr before context goes.
void showOn(QObject *context);

} // namespace writefailures
