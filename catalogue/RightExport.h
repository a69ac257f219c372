/*
 * Declares a page that copies its form into an ExportQuery when a crawl starts, fills a table from
 * the rows sent back and saves that table as a sheet. The dialog drives the crawl: its start, stop
 * and close signals reach StatrCrawleVideo, StopCrawleVideo and ResetVideoCrawle. SetZone switches
 * between articles and videos and reloads the lists.
 */
#pragma once

#include "Comm.h"
#include "CrawlControl.h"
#include "ExportQuery.h"

#include <QJsonObject>
#include <QWidget>

#include <memory>

class AddExportTableThread;
class Loading;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class ShowVideoNum;
class VideoLineEditWidget;

// The "批量导出" tab: queries catalogue articles or videos page by page into
// a table and writes the table to a spreadsheet file.
class RightExport : public QWidget
{
    Q_OBJECT
public:
    explicit RightExport(QWidget *parent = nullptr);
    ~RightExport() override;

    // The query the form describes now, as a crawl would send it.
    ExportQuery CurrentQuery() const;
    ShowVideoNum *CrawlDialog() const { return m_dialog.get(); }
    bool CrawlRunning() const { return m_crawl.Running(); }

public slots:
    void send_crawle();
    void ExportExcel();
    void SendArticleType();
    void SendVideoType();
    void on_ClearChoice();
    void GetPlatformId(int id);
    void ClearVideoAll();
    void ClickWebUrl(int row, int column);
    void StatrCrawleVideo();
    void StopCrawleVideo();
    void ResetVideoCrawle();
    void SaveCrawleError(QString text);
    void CrawleWan();
    void AddTableVideo(QJsonObject row);

private:
    void BuildForm();
    void ConfigureTable();
    void FillSortAndCount();
    void ResetDates();
    void LoadAllTags();
    void LoadPlatformList();
    void LoadExportFieldList(int platform);
    void SetZone(int zone, const QString &title);

    const Comm m_comm{};
    // 1 is articles and 2 is videos; it picks the folder of the field lists and goes into the
    // query as its zone.
    int exportZone = 1;
    // The row limit of the current crawl, taken from the query at its start.
    int m_wanted = 0;
    // Keep above m_crawl, whose constructor is given this dialog's pointer.
    std::unique_ptr<ShowVideoNum> m_dialog;
    CrawlControl m_crawl;
    Loading *m_loading = nullptr;

    QGroupBox *m_groupBox = nullptr;
    QComboBox *m_platformAll = nullptr;
    QComboBox *m_videoTag = nullptr;
    QLineEdit *m_reads = nullptr;
    QLineEdit *m_comments = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QComboBox *m_sort = nullptr;
    QButtonGroup *m_originality = nullptr;
    QComboBox *m_count = nullptr;
    VideoLineEditWidget *m_words = nullptr;
    QCheckBox *m_inTags = nullptr;
    QLabel *m_inTagsLabel = nullptr;
    QTableWidget *m_table = nullptr;
};
