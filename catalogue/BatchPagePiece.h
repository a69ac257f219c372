#pragma once

#include "BatchDownload.h"
#include "BatchRowTracker.h"
#include "BatchTable.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

// The part every batch result page shares: its download box (folder, size
// limit, filters, threads), start/pause and what the two buttons show, the
// batch download itself and the painting of its rows, the link column, the
// question before a new table replaces a running batch, the retry of what
// failed or was stopped and the table's context menu. A page builds its own
// widgets, hands them over and says how a table row becomes a batch row.
class BatchPagePiece : public QObject
{
    Q_OBJECT
public:
    struct Form {
        QWidget *page = nullptr;
        QTableWidget *table = nullptr;
        QLineEdit *folder = nullptr;
        // Null where the page has no size field.
        QLineEdit *sizeLimit = nullptr;
        QCheckBox *filterRepeat = nullptr;
        QCheckBox *filterOriginal = nullptr;
        QCheckBox *cover = nullptr;
        QComboBox *threads = nullptr;
        QPushButton *start = nullptr;
        QPushButton *pause = nullptr;
        QString startStyle;
    };
    // Column numbers of the page's table; -1 where the page paints none.
    struct Columns {
        BatchTable cells;
        int view = -1;  // "查看链接"
        int link = -1;  // the hidden address
        // The title column: it takes the width the others leave and elides.
        int stretch = -1;
        // The text a column must show whole, where it is wider than its
        // heading (its width is the wider of the two); longer texts elide.
        QHash<int, QString> samples;
    };
    // The batch row of a table row (title, link, and the page's own folder
    // and name prefix parts).
    using RowOf = std::function<BatchDownload::Row(int tableRow)>;
    // Empty, or the text that refuses a start ("错误" box).
    using StartCheck = std::function<QString()>;
    // Called after the piece painted a row's cells, for a page's own cell widgets.
    using Painted = std::function<void(int tableRow, const BatchJob &job)>;

    static const QString NewCrawlQuestion;
    static const QString ClearQuestion;

    BatchPagePiece(const Form &form, const Columns &columns, RowOf rowOf, QObject *parent);
    ~BatchPagePiece() override;

    void SetStartCheck(StartCheck check) { m_check = std::move(check); }
    void SetPainted(Painted painted) { m_painted = std::move(painted); }
    // The text of "清空列表" on an empty table.
    void SetEmptyClearText(const QString &text) { m_emptyClearText = text; }

    BatchDownload *Batch() const { return m_batch; }
    bool IsPaused() const { return m_paused; }

    // "开始下载": after a batch whose rows failed or were stopped, only those
    // rows again (their partial files resume); otherwise every row.
    void Start();
    // "暂停下载" / "恢复下载".
    void TogglePause();
    // Before a new crawl replaces the table: true when nothing runs or the
    // user chose to stop the batch; false leaves batch and table as they are.
    bool ReadyForNewCrawl();
    // "清空列表": asks, stops the batch and empties the table.
    void Clear();
    // A click into the table: the "查看链接" column opens the row's address.
    void ClickLink(int row, int column);
    // "选择路径" and "打开目录".
    void ChooseFolder();
    void OpenFolder();

    // The rows of the last batch that failed or were stopped, as
    // "link<TAB>reason" lines; empty when there are none.
    QString FailedLinks() const;
    // Starts the one table row again (its context menu's "重新下载").
    void RetryRow(int tableRow);
    // The context menu of a table row (-1: outside the rows).
    QMenu *ContextMenu(int tableRow);

signals:
    // The page's own signals follow these.
    void Paused(bool isLock);
    void Stopped(bool isLock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartRows(const QList<int> &tableRows);
    QList<int> RowsToRetry() const;
    void StopBatch();
    void RestoreButtons();
    void ShowRow(int batchRow);
    // The table now holds other rows: the last batch says nothing about them.
    void ForgetRun();
    QString RowFolder(int tableRow) const;
    // Every column as wide as its heading or sample, the title the rest, so
    // the download columns show without scrolling sideways.
    void FitColumns();

    const Form m_form;
    const Columns m_columns;
    const RowOf m_rowOf;
    StartCheck m_check;
    Painted m_painted;
    QString m_emptyClearText;
    BatchDownload *m_batch = nullptr;
    BatchRowTracker m_rows;
    // The last batch ran on the rows the table still holds.
    bool m_haveRun = false;
    bool m_paused = false;
};
