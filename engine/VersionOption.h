#pragma once

// "--version": prints the program's name and version and says to exit, before
// any window or display is needed (a package check runs it without a desktop).
// The programs read no other argument.
namespace VersionOption {

// True when argv asks for the version; the line is then written to stdout.
bool Handle(int argc, char *argv[], const char *program);

}
