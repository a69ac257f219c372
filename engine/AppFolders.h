#pragma once

#include <QString>

// Where the programs keep their files. Run from a folder that holds a
// writable "config" (the build's bin folder, each test's sandbox, a portable
// copy), everything stays there as it always did. Installed, the programs are
// started from the menu in the user's home, so the settings, the saved list
// and the one-copy lock go to the user's configuration folder and the
// read-only files come from the installed data folder, both found from the
// program's own location: nothing of the build machine is compiled in.
namespace AppFolders {

// "./config" when it is a writable folder, else the user's configuration
// folder for the programs ($XDG_CONFIG_HOME/BrindlexVideo; the updater shares it).
QString SettingsFolder();

// The settings file in SettingsFolder(). In the user's folder a missing file
// starts as a copy of the installed default settings.
QString SettingsFile();

// A read-only file shipped with the programs, by its path under config/
// ("platform.json", "brindlex/video/3.json"): the settings folder's copy when it
// has one, else the installed data folder's, else the one beside the program.
QString ShippedFile(const QString &relative);

// Another program of this package: beside this one (the build, or an
// installed program in bin), else in the installed helper folder.
QString SiblingProgram(const QString &name);

// A helper program of this package: SiblingProgram(), or for the test
// programs (in the build's tests-bin) the one in the build's bin.
QString HelperProgram(const QString &name);

// The installed data folder seen from a program in <prefix>/bin.
QString InstalledDataFolder();

}
