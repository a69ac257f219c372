/*
 * Builds a table cell with a title line above a progress strip and redraws that strip from byte
 * counts. The constructor leaves both the icon and the strip hidden, and they appear on request.
 * SetProgressValue and SetFailedBar both go through ShowStrip first, so either a progress report
 * or a failure is enough to bring up the bar.
 */
#include "TableProgressTitle.h"

#include "FormBuilder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <climits>

using FormBuilder::Named;

TableProgressTitle::TableProgressTitle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TableProgressTitle"));
    resize(536, 151);

    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = Named(new QWidget, "widget");
    panel->setStyleSheet(QStringLiteral("#widget{background-color:#ffffff;}"));
    outer->addWidget(panel);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(2);

    auto *titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    m_origiLabel = Named(new QLabel, "origiLabel");
    m_origiLabel->setFixedSize(20, 20);
    m_comm.SetLabelIcon(m_origiLabel, QStringLiteral(":/images/original_icon.png"), QStringLiteral("DEDBFA"), QString());
    m_origiLabel->hide();
    m_tableTitle = Named(new QLabel, "TableTitle");
    m_tableTitle->setStyleSheet(QStringLiteral("margin-left:7px;"));
    titleLine->addWidget(m_origiLabel);
    // The stretch of 1 gives the title all the spare width, while the icon keeps its fixed 20
    // pixels.
    titleLine->addWidget(m_tableTitle, 1);

    m_strip = Named(new QWidget, "widget_2");
    auto *stripLine = new QHBoxLayout(m_strip);
    stripLine->setContentsMargins(7, 0, 7, 0);
    m_progressBar = Named(new QProgressBar, "progressBar");
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setMaximumHeight(13);
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar{background-color:#ffffff;}"));
    stripLine->addWidget(m_progressBar);
    m_strip->hide();

    rows->addLayout(titleLine);
    rows->addWidget(m_strip);
}

void TableProgressTitle::ShowOriginalIcon()
{
    m_origiLabel->show();
}

// Maximum and value are both set, because the last report may have left the maximum at the file's
// byte count, where a value of 100 would hardly show.
void TableProgressTitle::SetFailedBar()
{
    ShowStrip();
    m_progressBar->setMaximum(100);
    m_progressBar->setValue(100);
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar{background-color:#ffffff;}\n"
                                                "QProgressBar::chunk {border: none;background:red;}"));
}

void TableProgressTitle::SetTitleText(const QString &text)
{
    m_tableTitle->setText(text);
}

QString TableProgressTitle::TitleText() const
{
    return m_tableTitle->text();
}

void TableProgressTitle::SetProgressValue(qlonglong my_downRead, qlonglong my_totalBytes)
{
    // The bar counts in int: files past 2 GiB are shown in coarser units
    // rather than wrapping round to negative values.
    while (my_totalBytes > INT_MAX) {
        // Both counts lose the same ten bits, so their ratio holds. With 1 GiB read of 3 GiB,
        // 3221225472 exceeds INT_MAX and one pass leaves 1048576 of 3145728, still a third.
        my_totalBytes >>= 10;
        my_downRead >>= 10;
    }
    ShowStrip();
    // The maximum goes first because QProgressBar ignores a value outside its range. A negative
    // total becomes 0, and the read count is clamped between 0 and the total.
    m_progressBar->setMaximum(int(qMax<qlonglong>(my_totalBytes, 0)));
    m_progressBar->setValue(int(qBound<qlonglong>(0, my_downRead, qMax<qlonglong>(my_totalBytes, 0))));
}

void TableProgressTitle::ShowStrip()
{
    // The strip appears with the row's first download report, so rows that
    // never download keep the plain title.
    if (m_strip->isHidden())
        m_strip->show();
}
