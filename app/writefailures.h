// Failed saves of the client's own files, told in a warning box on the GUI thread.
#pragma once

class QObject;

namespace writefailures {

// From now on every failure that writereport tells (from any thread) opens a warning box on the thread
// of context, the GUI thread, with its text made there: in the language loaded by then. nullptr: none.
// The caller sets nullptr before context goes.
void showOn(QObject *context);
// The same for the log's folder: a folder that stops taking lines (a full disk) is told once, until a
// line is written there again. Set once the log is open and the translation loaded.
void showLogFailuresOn(QObject *context);

} // namespace writefailures
