#pragma once

#include <QString>

// Names of downloaded files. Titles come from outside (the analysis reply),
// so they are reduced to a plain name that always stays in the chosen folder.
namespace VideoFileName {

constexpr int MaxBaseLength = 120;

// The title as a single safe file name without extension; never empty.
QString FromTitle(const QString &title);
// ".xls" for the import template the service hands out, else ".mp4".
QString Extension(const QString &mediaUrl);
// folder + "/" + safe title + extension.
QString TargetPath(const QString &folder, const QString &title, const QString &mediaUrl);

}
