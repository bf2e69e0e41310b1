#pragma once
// The desktop program without export arguments: its windows and event loop.

int runEditor(int argc, char* argv[]);
