/*
 * Shows the update window and takes the user from a found release to an opened installer. The
 * constructor builds the form, connects the signals and asks for the release, so the answer is in
 * before the window is shown. A click on the button hands the address to InstallerDownload, whose
 * signals drive the progress bar and then end in either on_finished or on_failed. An installer is
 * opened only after its signature has passed, and both endings emit Send2Quit, so one run makes at
 * most one full attempt.
 */
#include "UpdateBrindlexVideo.h"

#include "InstallerDownload.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "PublisherSignature.h"
#include "ReleaseInfo.h"
#include "WindowDrag.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

namespace {

// The object name is what a style sheet selector such as "#widget" matches; the parent owns the
// widget.
QWidget *namedWidget(const char *name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

#ifndef Q_OS_WIN
// xdg-open says within moments when nothing handles the file (exit code 3) or
// the handler failed; a desktop that hands it to a package installer either
// returns 0 at once (gio, kde-open) or waits for the installer to close.
constexpr int XdgOpenAnswerMs = 5000;

bool OpenWithDesktopHandler(const QString &path)
{
    // Not deleted: a handler still running when the updater quits keeps
    // running, where destroying the QProcess would kill it.
    auto *xdgOpen = new QProcess();
    // The arguments go as a list with no shell between, so spaces in the path need no quoting. An
    // absolute path starts with "/" and so cannot be read as an option.
    xdgOpen->start(QStringLiteral("xdg-open"), {QFileInfo(path).absoluteFilePath()});
    // False when the program could not be started, for example because xdg-open is not installed.
    // No process is running then, so the object can be deleted.
    if (!xdgOpen->waitForStarted()) {
        delete xdgOpen;
        return false;
    }
    // Blocks the calling thread for up to five seconds. Running out of time counts as success: a
    // handler that is still busy has taken the file.
    if (!xdgOpen->waitForFinished(XdgOpenAnswerMs))
        return true;
    // Both tests are needed, because the exit code means nothing after a crash. Exit code 3 gives
    // false here, and on_finished then shows the command to type.
    const bool answered = xdgOpen->exitStatus() == QProcess::NormalExit && xdgOpen->exitCode() == 0;
    delete xdgOpen;
    return answered;
}
#endif

}

// The order matters: BuildForm creates the widgets that the connections and settings below use,
// and CheckVersion comes last because it may show the button that is hidden just before it.
UpdateBrindlexVideo::UpdateBrindlexVideo(QWidget *parent)
    : QWidget(parent)
    , download(new InstallerDownload(this))
#ifdef Q_OS_WIN
    // The shell resolves no relative file address ("file:./…"), so it gets the full path.
    , opener([](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    })
#else
    , opener(OpenWithDesktopHandler)
#endif
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    BuildForm();
    new WindowDrag(this);
    connect(closeLabel, &MyLabel::clicked, this, &UpdateBrindlexVideo::closeVidoe);
    connect(updateButton, &QPushButton::clicked, this, &UpdateBrindlexVideo::SendDownUpdate);
    connect(download, &InstallerDownload::Send2Progress, this, &UpdateBrindlexVideo::on_downloadProgress);
    connect(download, &InstallerDownload::Send2Finished, this, &UpdateBrindlexVideo::on_finished);
    // Send2Failed carries a reason that on_failed does not take. Qt allows a slot with fewer
    // parameters, so the user sees one general message and the reason goes only to the debug
    // output.
    connect(download, &InstallerDownload::Send2Failed, this, &UpdateBrindlexVideo::on_failed);
    comm.SetLabelIcon(closeLabel, QStringLiteral(":/images/close.png"), QStringLiteral("DEDBFA"), QString());
    label_3->setPixmap(QPixmap(QStringLiteral(":/images/updateLogo.png"))
                           .scaled(300, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    label_3->setAlignment(Qt::AlignCenter);
    label_3->setCursor(Qt::PointingHandCursor);

    // A starting range only; the first progress report with a known length replaces it.
    progressBar->setMaximum(100);
    progressBar->setValue(0);
    progressBar->hide();
    updateButton->hide();
    CheckVersion();
}

// Creates the widgets and stores pointers to those used later. Each has a parent, so the window
// deletes them all and the pointers own nothing.
void UpdateBrindlexVideo::BuildForm()
{
    setObjectName(QStringLiteral("UpdateBrindlexVideoClass"));
    resize(700, 400);
    setWindowTitle(QStringLiteral("UpdateBrindlexVideo"));
    setWindowIcon(QIcon(QStringLiteral(":/images/update.png")));

    auto *root = new QGridLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    QWidget *frame = namedWidget("widget", this);
    frame->setCursor(Qt::OpenHandCursor);
    // The "#widget" selector limits the gradient and border to this frame; without it the widgets
    // inside would inherit them.
    frame->setStyleSheet(QStringLiteral(
        "#widget{background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:1, "
        "stop:0 rgba(220, 241, 255, 255), stop:1 rgba(248, 252, 255, 255));"
        "border-width: 4px; border-style: solid; "
        "border-top-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ececef, stop:1 white);"
        "border-bottom-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ececef, stop:1 white);"
        "border-left-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ececef, stop:1 white);"
        "border-right-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ececef, stop:1 white);}"));
    root->addWidget(frame);
    auto *column = new QVBoxLayout(frame);

    QWidget *titleRow = namedWidget("widget_2", frame);
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->addStretch();
    closeLabel = new MyLabel(titleRow);
    closeLabel->setObjectName(QStringLiteral("close"));
    closeLabel->setFixedSize(30, 30);
    titleLayout->addWidget(closeLabel);
    column->addWidget(titleRow, 1);

    QWidget *body = namedWidget("widget_3", frame);
    auto *bodyLayout = new QHBoxLayout(body);
    auto *textColumn = new QVBoxLayout();
    // Stretch 7 here against 3 for the logo gives the text about 70% of the width.
    bodyLayout->addLayout(textColumn, 7);
    column->addWidget(body, 9);

    QWidget *headline = namedWidget("widget_4", body);
    auto *headlineLayout = new QHBoxLayout(headline);
    // This text, "no new version found", stays unless CheckVersion finds a newer release.
    label = new QLabel(QStringLiteral("未发现新版本"), headline);
    label->setObjectName(QStringLiteral("label"));
    label->setFont(QFont(QStringLiteral("黑体"), 19));
    label->setCursor(Qt::ArrowCursor);
    headlineLayout->addWidget(label);
    headlineLayout->addStretch();
    textColumn->addWidget(headline, 2);

    QWidget *notes = namedWidget("widget_6", body);
    auto *notesLayout = new QHBoxLayout(notes);
    label_2 = new QLabel(notes);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setFont(QFont(QStringLiteral("黑体"), 9));
    label_2->setStyleSheet(QStringLiteral("color: #979797;"));
    label_2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_2->setWordWrap(true);
    notesLayout->addWidget(label_2);
    textColumn->addWidget(notes, 3);

    QWidget *actions = namedWidget("widget_7", body);
    auto *actionsLayout = new QVBoxLayout(actions);
    QWidget *buttonRow = namedWidget("widget_8", actions);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->addStretch();
    updateButton = new QPushButton(QStringLiteral("一键更新"), buttonRow);
    updateButton->setObjectName(QStringLiteral("updateButton"));
    updateButton->setFixedSize(100, 30);
    updateButton->setCursor(Qt::PointingHandCursor);
    updateButton->setStyleSheet(QStringLiteral(
        "QPushButton{color: white; background-color: #6699FF; border-radius: 5px;}"
        "QPushButton:hover{background-color: #445E97;}"
        "QPushButton:pressed{background-color: #5576BD; padding-left: 3px; padding-top: 3px;}"));
    buttonLayout->addWidget(updateButton);
    actionsLayout->addWidget(buttonRow);
    QWidget *barRow = namedWidget("widget_9", actions);
    auto *barLayout = new QHBoxLayout(barRow);
    progressBar = new QProgressBar(barRow);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setMaximumHeight(15);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar{border: none; background-color: #CAD9E5; text-align: center;}"
        "QProgressBar::chunk{background-color: #6699FF;}"));
    barLayout->addWidget(progressBar);
    actionsLayout->addWidget(barRow);
    textColumn->addWidget(actions, 2);

    QWidget *logo = namedWidget("widget_5", body);
    auto *logoLayout = new QHBoxLayout(logo);
    label_3 = new QLabel(logo);
    label_3->setObjectName(QStringLiteral("label_3"));
    logoLayout->addWidget(label_3);
    bodyLayout->addWidget(logo, 3);
}

// Without a newer release the form stays as built, with the button hidden. The button is shown
// only here, after downloadUri is set, so a click always follows a release check.
void UpdateBrindlexVideo::CheckVersion()
{
    const ReleaseInfo release = ReleaseInfo::Fetch();
    if (!release.IsNewerThanThisProgram())
        return;
    downloadUri = release.downloadUri;
    label_2->setText(release.updateContent);
    label->setText(QStringLiteral("发现新版Brindlex"));
    updateButton->show();
}

// Takes effect for a download that has not finished yet. The function must not be empty:
// on_finished calls it untested, and an empty std::function throws.
void UpdateBrindlexVideo::SetInstallerOpener(InstallerOpener installerOpener)
{
    opener = std::move(installerOpener);
}

// The result can depend on the working directory at the moment of the call. SendDownUpdate asks
// once, and the path then travels with Send2Finished instead of being worked out again.
QString UpdateBrindlexVideo::InstallerPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".") + QStringLiteral("/%1%2").arg(QStringLiteral("BrindlexVideo_32"), QStringLiteral(".msi"));
#else
    // This platform's installer is the Debian package. Started from a folder
    // the user cannot write (a menu launcher may start programs in "/"), it
    // goes to the user's download folder instead.
    const QString name = QStringLiteral("/%1%2").arg(QStringLiteral("BrindlexVideo_32"), QStringLiteral(".deb"));
    if (QFileInfo(QStringLiteral(".")).isWritable())
        return QStringLiteral(".") + name;
    // The folder may not exist yet, and opening a file for writing does not create its folder;
    // mkpath also succeeds when it is already there.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(downloads);
    return downloads + name;
#endif
}

QString UpdateBrindlexVideo::InstallCommand(const QString &path)
{
    // Quoted for a POSIX shell: the path may hold spaces or quotes.
    QString quoted = QFileInfo(path).absoluteFilePath();
    // Closes the quoted text, adds an escaped quote and opens it again: /tmp/it's/a.deb becomes
    // '/tmp/it'\''s/a.deb' once the outer quotes are added.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("sudo apt install '%1'").arg(quoted);
}

// Only asks for the end; main connects the signal to the application's exit. A reply still running
// is aborted when the window destroys its InstallerDownload.
void UpdateBrindlexVideo::closeVidoe()
{
    Q_EMIT Send2Quit();
}

void UpdateBrindlexVideo::SendDownUpdate()
{
    // Disabled from the first click to the end: a second click while the
    // signature is fetched would delete the installer and start over.
    if (!updateButton->isEnabled() || download->IsRunning())
        return;
    // Without a key no installer can be trusted: say so instead of
    // downloading one only to delete it.
    if (PublisherSignature::Key().isEmpty()) {
        // Returns with the button still enabled, so another click looks for the key again.
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("未配置安装包签名公钥，无法校验安装包，请联系客服"));
        return;
    }
    updateButton->setEnabled(false);
    progressBar->show();
    download->Start(downloadUri, PublisherSignature::SignatureUrl(downloadUri), InstallerPath());
}

void UpdateBrindlexVideo::on_downloadProgress(qlonglong bytesRead, qlonglong totalBytes)
{
    // The total is -1 when the server gives no length. A maximum of 0 would turn the bar into a
    // busy indicator, so the old range is kept.
    if (totalBytes <= 0)
        return;
    // The bar counts in int; installers past 2 GiB are shown in coarser steps.
    const qlonglong step = totalBytes / std::numeric_limits<int>::max() + 1;
    // For 3 GiB, 3221225472 / 2147483647 + 1 gives a step of 2 and a maximum of 1610612736, which
    // fits an int. The maximum is set first because QProgressBar ignores a value outside its
    // range.
    progressBar->setMaximum(int(totalBytes / step));
    progressBar->setValue(int(bytesRead / step));
}

// Reached once the installer and its signature have both arrived; nothing has been verified before
// this point. The key is read anew, and if it has gone missing meanwhile, Check fails and the file
// is deleted.
void UpdateBrindlexVideo::on_finished(const QString &path, const QByteArray &signature)
{
    if (!PublisherSignature::Check(path, signature, PublisherSignature::Key())) {
        // Removed so that nobody runs the rejected file by hand later.
        QFile::remove(path);
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("安装包签名校验失败，已删除，请稍后重试"));
    } else if (!opener(path)) {
        // No program here opens installers: the user can still run it by hand.
        const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
        Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("无法打开安装包，安装包已保存在：") + where);
#else
        // Both values go into one arg call, which fills the places in a single pass; with chained
        // calls, a "%2" inside the path would be replaced too.
        Prompt::Information(this, QStringLiteral("错误"),
                            QStringLiteral("无法打开安装包，请在终端中运行以下命令完成安装：\n%1\n安装包已保存在：%2")
                                .arg(InstallCommand(path), where));
#endif
    }
    // The installer file stays on disk, since the program that took it may still be reading it.
    Q_EMIT Send2Quit();
}

// Also reached when only the signature could not be fetched. InstallerDownload has removed the
// file by then, so there is nothing to clean up here.
void UpdateBrindlexVideo::on_failed()
{
    Prompt::Information(this, QStringLiteral("错误"), QStringLiteral("下载失败，请稍后重试"));
    Q_EMIT Send2Quit();
}
