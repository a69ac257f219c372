#pragma once

#include <QString>

// Names of downloaded files. Titles come from outside (the analysis reply),
// so they are reduced to a plain name that always stays in the chosen folder.
namespace VideoFileName {

constexpr int MaxBaseLength = 120;
// Longest name a folder entry may have: 255 bytes of UTF-8 on Linux and
// macOS, 255 UTF-16 units on Windows.
constexpr int MaxNameUnits = 255;
// Kept free in every name for the extension, a " (n)" number and the
// partial file's ".part.json" record name, so a title at the limit still
// fits once all of them are added.
constexpr int ReservedUnits = 26;

// Length of a name as the local file system counts it.
int NameUnits(const QString &name);
// The title as a single safe file name without extension; never empty, never
// cut inside a character.
QString FromTitle(const QString &title);
// ".xls" for the import template the service hands out, else ".mp4".
QString Extension(const QString &mediaUrl);
// folder + "/" + safe title + extension.
QString TargetPath(const QString &folder, const QString &title, const QString &mediaUrl);
// The name to try when `path` is taken: "a.mp4" becomes "a (2).mp4" for 2;
// 1 or less gives `path` itself. The result still fits the name limit.
QString NumberedPath(const QString &path, int number);

}
