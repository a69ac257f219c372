/*
 * Builds one row of the finished list and keeps its look in step with the file on disk. The
 * constructor lays out the labels and sets default pictures, then the owner fills in the texts and
 * paths through the setters. The disk is checked when a path is set and again on a click on the
 * button; both checks end in the same one-way "file gone" state.
 */
#include "VideoEndItem.h"

#include "FormBuilder.h"
#include "MyLabel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::Named;

VideoEndItem::VideoEndItem(QWidget *parent)
    : QWidget(parent)
{
    // Must come first: the label pointers are null until the form is built, and the next calls use
    // them.
    BuildForm();
    SetIcon(QStringLiteral(":/images/xiazai.png"));
    SetImage(QStringLiteral(":/images/images.jpeg"));
    connect(m_videoDown, &MyLabel::clicked, this, &VideoEndItem::OpenVideoCodeDir);
}

void VideoEndItem::BuildForm()
{
    setObjectName(QStringLiteral("VideoEndItem"));
    resize(400, 100);
    setStyleSheet(QStringLiteral("#widget{background-color:#FFFFFF;}\n"
                                 "#widget:hover{background-color:#EDF8FF;}\n"
                                 "QMenu{background-color:#FFFFFF;border:1px solid #D4EDFF;}\n"
                                 "QMenu::item:selected{background-color:#2dabf9;}\n"));
    auto *outer = Named(new QGridLayout(this), "gridLayout");
    // The style sheet above finds this panel by its object name, so renaming it loses the
    // background and hover colours.
    auto *panel = Named(new QWidget, "widget");
    panel->setCursor(Qt::PointingHandCursor);
    outer->addWidget(panel);
    auto *columns = Named(new QHBoxLayout(panel), "horizontalLayout");

    m_videoImg = Label("videoImg", QString());
    m_videoImg->setFixedSize(65, 60);
    m_videoImg->setAlignment(Qt::AlignCenter);

    auto *rows = Named(new QVBoxLayout, "verticalLayout");
    auto *titleLine = Named(new QHBoxLayout, "horizontalLayout_2");
    m_videoTitle = Label("videoTitle", QString(), 8);
    m_videoTitle->setFont(QFont(QStringLiteral("黑体"), 8));
    m_videoTitle->setStyleSheet(QStringLiteral("margin-left:3px;"));
    m_videoDown = Named(new MyLabel(this), "videoDown");
    m_videoDown->setFixedSize(35, 35);
    titleLine->addWidget(m_videoTitle);
    titleLine->addWidget(m_videoDown);

    auto *infoLine = Named(new QHBoxLayout, "horizontalLayout_3");
    m_fileSize = Label("FileSize", QString(), 7);
    m_downTime = Label("DownTime", QString(), 7);
    infoLine->addWidget(m_fileSize);
    infoLine->addStretch();
    infoLine->addWidget(m_downTime);

    rows->addLayout(titleLine, 8);
    rows->addLayout(infoLine, 3);
    columns->addWidget(m_videoImg, 2);
    // Labels inside the nested rows get the panel as parent, and so as owner, only when this
    // layout joins the panel's.
    columns->addLayout(rows, 10);
}

void VideoEndItem::SetTitle(const QString &title)
{
    m_videoTitle->setText(title);
}

void VideoEndItem::SetSizeText(const QString &size)
{
    m_fileSize->setText(size);
}

void VideoEndItem::SetImage(const QString &picture)
{
    // 65 x 60 repeats the label's fixed size in BuildForm; change both together.
    m_comm.SetRoundImage(m_videoImg, picture, 65, 60, 25);
}

void VideoEndItem::SetTime(const QString &time)
{
    m_downTime->setText(time);
}

void VideoEndItem::SetIcon(const QString &picture)
{
    m_comm.SetLabelIcon(m_videoDown, picture, QStringLiteral("DEDBFA"), QString());
}

// Call after SetSizeText, which would overwrite the notice. An empty path means there is no file
// to miss, so the button stays.
void VideoEndItem::SetFilePath(const QString &path)
{
    m_filePath = path;
    if (!path.isEmpty() && !QFileInfo::exists(path))
        ShowFileGone();
}

// Nothing here undoes this: a later path that exists leaves the button hidden and the flag set.
void VideoEndItem::ShowFileGone()
{
    m_fileGone = true;
    m_fileSize->setText(QStringLiteral("文件已删除"));
    m_fileSize->setStyleSheet(QStringLiteral("color:red;"));
    m_videoDown->hide();
}

void VideoEndItem::OpenVideoCodeDir()
{
    // Deleted since the list last looked: say so rather than open a folder
    // that no longer holds it.
    if (!m_filePath.isEmpty() && !QFileInfo::exists(m_filePath)) {
        ShowFileGone();
        return;
    }
    // fromLocalFile keeps a drive letter, as in "C:/Videos", from being read as a URL scheme.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder));
}
