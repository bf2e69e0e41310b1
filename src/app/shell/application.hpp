#pragma once
// The desktop program without export arguments.

// Hands the files of the command line to a running program of the user's, or opens them (or one
// untitled window) and runs the event loop.
int runEditor(int argc, char* argv[]);
