/*
 * Looks through the arguments after the program's name for an exact "--version" and prints one
 * line at the first match.
 */
#include "VersionOption.h"

#include "Version.h"

#include <cstdio>
#include <cstring>

namespace VersionOption {

bool Handle(int argc, char *argv[], const char *program)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, CurrentVersion.toUtf8().constData());
            return true;
        }
    }
    return false;
}

}
