/*
 * Shows a crawl's state, count and progress in a small window and turns its button clicks into
 * signals. It runs no crawl itself: the owner listens to the signals and reports back through the
 * setters. The checkbox decides what AutoDownVideoShow does when the owner calls it.
 */
#include "ShowVideoNum.h"

#include "FormBuilder.h"
#include "MyLabel.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using FormBuilder::Label;
using FormBuilder::Named;

namespace {

const QString Accent = QStringLiteral("color:#61BDE3;");
const QString Alarm = QStringLiteral("color:red;");

// The name must equal the button's object name, since the #%1 selectors match on it; both places
// are filled by the one arg call.
QString ButtonStyle(const char *name, const QString &hover)
{
    return QStringLiteral("#%1{border:1px solid #EFF5FF;}\n#%1:hover{background-color:%2;color:#fff;}")
        .arg(QLatin1String(name), hover);
}

}

ShowVideoNum::ShowVideoNum(QWidget *parent)
    : QWidget(parent)
{
    // Must come first: SetToolWindow is given the close button and panel created here.
    BuildForm();
    m_comm.SetToolWindow(this, m_closeButton, m_panel);
}

void ShowVideoNum::BuildForm()
{
    setObjectName(QStringLiteral("ShowVideoNum"));
    setWindowTitle(QStringLiteral("ShowVideoNum"));
    resize(400, 300);

    const FormBuilder::ToolFrame frame = FormBuilder::ToolWindowFrame(this, QStringLiteral("视频抓取进度"), 2);
    m_panel = frame.panel;
    m_closeButton = frame.closeButton;
    QVBoxLayout *const rows = frame.rows;

    m_stateLabel = Label("stateLabel", QString());
    m_stateLabel->setStyleSheet(Accent);
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_stateLabel->setWordWrap(true);
    m_videoNum = Label("videoNum", QStringLiteral("未开始"), 16);
    m_videoNum->setStyleSheet(Accent);
    m_videoNum->setAlignment(Qt::AlignCenter);

    m_progressBar = Named(new QProgressBar, "progressBar");
    m_progressBar->setOrientation(Qt::Horizontal);
    m_progressBar->setTextVisible(true);
    m_progressBar->setMinimumHeight(10);
    m_progressBar->setMaximumHeight(13);
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar{background-color:#ffffff;}"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    auto *buttonLine = new QHBoxLayout;
    m_statrCrawle = Button("statrCrawle", QStringLiteral("开始抓取"), QStringLiteral("#0E96FE"));
    m_stopCrawle = Button("stopCrawle", QStringLiteral("暂停抓取"), QStringLiteral("#0E96FE"));
    m_resetCrawle = Button("ResetCrawle", QStringLiteral("关闭抓取"), QStringLiteral("#FF735D"));
    buttonLine->addWidget(m_statrCrawle);
    buttonLine->addWidget(m_stopCrawle);
    buttonLine->addWidget(m_resetCrawle);

    m_isWanStart = Named(new QCheckBox(QStringLiteral("抓取完成之后自动下载")), "isWanStart");
    m_isWanStart->setCursor(Qt::PointingHandCursor);

    rows->addWidget(m_stateLabel, 2);
    rows->addWidget(m_videoNum, 3);
    rows->addWidget(m_progressBar, 1);
    rows->addLayout(buttonLine, 3);
    rows->addWidget(m_isWanStart, 1);

    connect(m_closeButton, &MyLabel::clicked, this, &ShowVideoNum::closeVidoe);
    connect(m_statrCrawle, &MyLabel::clicked, this, &ShowVideoNum::StatrCeawle);
    connect(m_stopCrawle, &MyLabel::clicked, this, &ShowVideoNum::StopCrawle);
    connect(m_resetCrawle, &MyLabel::clicked, this, &ShowVideoNum::CloseCrawle);
    // Connected to clicked rather than toggled, so the reminder follows a user's click but not the
    // setChecked in OfferAutoDownload.
    connect(m_isWanStart, &QCheckBox::clicked, this, &ShowVideoNum::CheckFileCode);
}

MyLabel *ShowVideoNum::Button(const char *name, const QString &text, const QString &hover)
{
    auto *button = Named(new MyLabel, name);
    button->setText(text);
    button->setAlignment(Qt::AlignCenter);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    button->setStyleSheet(ButtonStyle(name, hover));
    return button;
}

// The alarm text itself is not shown: any non-empty value, such as "1", just turns the state line
// red.
void ShowVideoNum::SetCrawlState(const QString &text, const QString &alarm)
{
    m_stateLabel->setText(text);
    m_stateLabel->setStyleSheet(alarm.isEmpty() ? Accent : Alarm);
}

void ShowVideoNum::SetPauseText(const QString &text)
{
    m_stopCrawle->setText(text);
}

void ShowVideoNum::ShowCrawlPaused(bool paused, const QString &runningText)
{
    SetCrawlState(paused ? QStringLiteral("暂停中") : runningText, QString());
    // The button names what the next press does, so a paused crawl offers to resume.
    SetPauseText(paused ? QStringLiteral("恢复抓取") : QStringLiteral("暂停抓取"));
}

// Changes only the look: mode 1 greys the button, mode 2 restores it and other values leave it
// alone. A greyed button still sends its signal, so the receiver has to guard against a second
// start.
void ShowVideoNum::SetStartButtonMode(int mode)
{
    if (mode == 1)
        m_statrCrawle->setStyleSheet(QStringLiteral("#statrCrawle{background-color:#767676;color:#fff;}"));
    else if (mode == 2)
        m_statrCrawle->setStyleSheet(ButtonStyle("statrCrawle", QStringLiteral("#0E96FE")));
}

void ShowVideoNum::SetCrawlProgress(const QString &text, int value, int maximum)
{
    // The maximum goes first because QProgressBar ignores a value outside its range: with the
    // initial range of 100, setting 600 of 600 the other way round would lose the value.
    m_progressBar->setMaximum(maximum);
    m_progressBar->setValue(value);
    m_videoNum->setText(text);
}

// Sends none of the crawl signals, so closing the window this way doesn't ask for the crawl to
// stop.
void ShowVideoNum::closeVidoe()
{
    close();
}

void ShowVideoNum::StatrCeawle()
{
    emit Send2StatrCrawle();
}

void ShowVideoNum::StopCrawle()
{
    emit Send2StopCrawle();
}

void ShowVideoNum::CloseCrawle()
{
    emit Send2CloseCrawle();
}

void ShowVideoNum::CheckFileCode()
{
    Prompt::Information(this, QStringLiteral("提醒"), QStringLiteral("如果未设置下载目录，自动暂停会失效"));
}

void ShowVideoNum::OfferAutoDownload(bool offered)
{
    m_isWanStart->setVisible(offered);
    // Unchecked as well as hidden, because AutoDownVideoShow looks at the check state and not at
    // visibility.
    if (!offered)
        m_isWanStart->setChecked(false);
}

// fileCode tells whether a download folder is set. With the box checked, true sends Send2AutoDown
// and closes the window, while false keeps it open with a red notice.
void ShowVideoNum::AutoDownVideoShow(bool fileCode)
{
    // The count stays where it is; the state line says what happens next,
    // and announces a download only when one really starts.
    if (!m_isWanStart->isChecked())
        return;
    if (fileCode) {
        SetCrawlState(QStringLiteral("抓取已完成，开始自动下载"), QString());
        emit Send2AutoDown();
        close();
        return;
    }
    SetCrawlState(QStringLiteral("下载目录未设置，自动下载已暂停"), QStringLiteral("1"));
}
