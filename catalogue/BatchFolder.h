#pragma once

#include <QString>

class QWidget;

// The save folder of the batch download pages: the one remembered folder
// they share in the settings file, the check that a batch can save into a
// folder, the "选择路径" chooser and the "打开目录" button.
namespace BatchFolder {

// The folder last chosen on any batch page; empty when none was.
QString Stored();
// A folder a batch can save into: named and an existing directory.
bool Exists(const QString &path);
// Asks for a folder; an existing one is remembered and returned. Otherwise
// "错误" / "选择的目录不存在" and an empty text.
QString Choose(QWidget *parent);
// Shows the folder in the desktop's file manager.
void Open(const QString &path);

}
