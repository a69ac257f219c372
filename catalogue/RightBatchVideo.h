/*
 * Declares a page that turns its form fields into a catalogue query, collects the crawled rows in
 * a table and gives access to the batch that downloads them. The crawl's controls sit in a
 * separate dialog, while CrawlControl holds the running state that CrawlRunning reports. Rows come
 * in as one JSON object per AddTableVideo call, and three signals carry a bool each out of the
 * page.
 */
#pragma once

#include "BatchDownload.h"
#include "CatalogueQuery.h"
#include "Comm.h"
#include "CrawlControl.h"

#include <QJsonObject>
#include <QWidget>
#include <memory>

class AddVideoTableThread;
class BatchPagePiece;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ShowVideoNum;
class VideoLineEditWidget;

// The "视频批量下载" tab: searches the service's video catalogue page by page
// into a table (with the crawl progress dialog) and downloads the table in
// parallel through the batch download, automatically after the crawl when
// the dialog asks for it.
class RightBatchVideo : public QWidget
{
    Q_OBJECT
public:
    explicit RightBatchVideo(QWidget *parent = nullptr);
    // Defined out of line because ShowVideoNum is only forward declared here: the unique_ptr needs
    // the complete type to delete the dialog.
    ~RightBatchVideo() override;

    // The query the form describes now, as a crawl would send it.
    CatalogueQuery::Form CurrentQuery() const;
    // Lends the dialog: the page keeps ownership, so the pointer is dead once the page is
    // destroyed.
    ShowVideoNum *CrawlDialog() const { return m_dialog.get(); }
    BatchDownload *Batch() const;
    BatchPagePiece *Piece() const { return m_piece; }
    bool CrawlRunning() const { return m_crawl.Running(); }
    int PlatformId() const { return platformId; }

signals:
    void Send2AuthDown(bool fileCode);
    void Send2StopVideoDown(bool isLock);
    void Send2CloseVideoDown(bool isLock);

public slots:
    void update_checkbox_text();
    void send_crawle();
    void OpenFileDir();
    void StatrDownVideo();
    void AutoDownVideo();
    void ClearVideoAll();
    void StopDownVideo();
    void on_ClearChoice();
    void OpenFileCatalog();
    void click_platform1();
    void click_platform2();
    void click_platform3();
    void click_platform4();
    void click_platform5();
    void click_platform6();
    void StatrCrawleVideo();
    void StopCrawleVideo();
    void ResetVideoCrawle();
    void SaveCrawleError(QString text);
    void CrawleWan();
    void AddTableVideo(QJsonObject row);
    void ClickWebUrl(int row, int column);

private:
    void BuildForm();
    QWidget *BuildPlatformRow();
    QGroupBox *BuildQueryBox();
    QGroupBox *BuildDownloadBox();
    void ConfigureTable();
    void FillSortAndCount();
    void ResetDates();
    void LoadFieldList();
    void ChoosePlatform(int id);

    const Comm m_comm{};
    // Starts at 1, so PlatformId has a platform to report before any choice is made.
    int platformId = 1;
    int m_wanted = 0;
    // Must stay above m_crawl: members are built in declaration order and destroyed in reverse, so
    // the dialog exists before the crawl control and outlives it.
    std::unique_ptr<ShowVideoNum> m_dialog;
    CrawlControl m_crawl;
    BatchPagePiece *m_piece = nullptr;

    // These raw pointers delete nothing themselves; a widget stored here relies on a Qt parent to
    // free it.
    QGroupBox *m_groupBox = nullptr;
    QComboBox *m_videoTag = nullptr;
    QLineEdit *m_plays = nullptr;
    QLineEdit *m_comments = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QComboBox *m_sort = nullptr;
    QButtonGroup *m_duration = nullptr;
    QButtonGroup *m_originality = nullptr;
    QComboBox *m_count = nullptr;
    VideoLineEditWidget *m_words = nullptr;
    QCheckBox *m_inTags = nullptr;
    QLabel *m_inTagsLabel = nullptr;
    QLineEdit *m_fileCode = nullptr;
    QLineEdit *m_sizeLimit = nullptr;
    QCheckBox *m_filterRepeat = nullptr;
    QCheckBox *m_filterOriginal = nullptr;
    QCheckBox *m_cover = nullptr;
    QComboBox *m_threads = nullptr;
    QPushButton *m_stopDown = nullptr;
    QPushButton *m_startDown = nullptr;
    QTableWidget *m_table = nullptr;
};
