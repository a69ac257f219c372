#pragma once

#include <QStringList>

class QCoreApplication;

// Qt's own words (the OK of every message box, the file and folder choosers)
// in Chinese, as the rest of the programs speak. The catalogue is Qt's
// "qtbase_zh_CN", which Debian ships in qttranslations5-l10n.
namespace QtTranslations {

// Qt's translations folder, then "translations" beside the program.
QStringList DefaultFolders();

// Loads the catalogue from the first folder that has it into `app`; false,
// and Qt's English left as it is, when none has.
bool InstallChinese(QCoreApplication &app, const QStringList &folders = DefaultFolders());

}
