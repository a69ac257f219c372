#pragma once

#include "Comm.h"

#include <QWidget>
#include <functional>

class InstallerDownload;
class MyLabel;
class QLabel;
class QProgressBar;
class QPushButton;

// The updater's only window: release notes of a newer version, one button,
// a progress bar; a verified installer is opened and the program ends.
class UpdateBrindlexVideo : public QWidget
{
    Q_OBJECT
public:
    // True when the desktop took the file.
    using InstallerOpener = std::function<bool(const QString &path)>;

    explicit UpdateBrindlexVideo(QWidget *parent = nullptr);

    // The shell open of a verified installer; tests observe it instead.
    void SetInstallerOpener(InstallerOpener opener);
    static QString InstallerPath();
    // What the user types to install a package the desktop could not open.
    static QString InstallCommand(const QString &path);

Q_SIGNALS:
    void Send2Quit();

public Q_SLOTS:
    void closeVidoe();
    void SendDownUpdate();
    void on_downloadProgress(qlonglong bytesRead, qlonglong totalBytes);
    void on_finished(const QString &path, const QByteArray &signature);
    void on_failed();

private:
    void BuildForm();
    void CheckVersion();

    Comm comm;
    InstallerDownload *download = nullptr;
    InstallerOpener opener;
    QString downloadUri;

    MyLabel *closeLabel = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *updateButton = nullptr;
    QProgressBar *progressBar = nullptr;
};
