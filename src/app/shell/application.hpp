#pragma once
// The desktop program without export arguments.

#include <QStringList>

// Hands the files of the command line to a running program of the user's, or opens them (or one
// untitled window) and runs the event loop.
int runEditor(int argc, char* argv[]);

// The documents among the program's arguments (Qt's own options already taken out), as absolute
// paths: no option, and not what follows the first "--export", which names no document even when
// too few paths for an export follow it.
QStringList documentArguments(const QStringList& arguments);
