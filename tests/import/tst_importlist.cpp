/*
 * Joins an import dialog to a real list panel and checks what arrives on the panel's side. init
 * attaches the dialog to a new panel for each test row; the tests then import a file or click a
 * button and look at the list entries, the dialog's visibility or the link dialog. Rows arrive
 * through the event loop, so the list is polled until it is full.
 */
#include "AddVideoUrl.h"
#include "ExcelImportWdiegt.h"
#include "ImportFixtures.h"
#include "LeftWidget.h"
#include "MyLabel.h"
#include "Prompt.h"
#include "SandboxDir.h"
#include "Timing.h"
#include "VideoItem.h"

#include <QListWidget>
#include <QTextEdit>
#include <QtTest>

// The import dialog attached to the real download list, as the main window
// wires them: files from common spreadsheet programs end up as entries.
class TestImportList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void importButtonShowsTheDialog();
    void everyLinkBecomesAnEntry_data();
    void everyLinkBecomesAnEntry();
    void templateOpensTheLinkDialog();

private:
    SandboxDir *m_sandbox = nullptr;
    LeftWidget *m_panel = nullptr;
    ExcelImportWdiegt *m_dialog = nullptr;
    QListWidget *m_list = nullptr;
};

void TestImportList::initTestCase()
{
    Timing::set(Timing::scaled(50));
    Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Ok; });
}

void TestImportList::init()
{
    m_sandbox = new SandboxDir;
    m_panel = new LeftWidget;
    m_dialog = new ExcelImportWdiegt;
    m_panel->AttachImportDialog(m_dialog);
    m_list = m_panel->findChild<QListWidget *>("VideoList");
}

void TestImportList::cleanup()
{
    // The link dialog is reached through the panel, so it has to be deleted while the panel still
    // exists.
    delete m_panel->LinkDialog();
    delete m_dialog;
    delete m_panel;
    delete m_sandbox;
}

void TestImportList::importButtonShowsTheDialog()
{
    QVERIFY(!m_dialog->isVisible());
    QTest::mouseClick(m_panel->findChild<MyLabel *>("button1"), Qt::LeftButton);
    QVERIFY(m_dialog->isVisible());
}

void TestImportList::everyLinkBecomesAnEntry_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx from LibreOffice") << "links5-libreoffice.xlsx";
    QTest::newRow("xls from LibreOffice") << "links5-libreoffice.xls";
    QTest::newRow("csv from LibreOffice") << "links5-utf8.csv";
}

void TestImportList::everyLinkBecomesAnEntry()
{
    QFETCH(QString, file);
    m_dialog->ImportFile(ImportFixtures::Path(file));
    QTRY_COMPARE_WITH_TIMEOUT(m_list->count(), 5, 30000);
    // Newest on top: the last row of the sheet is the first entry.
    for (int i = 0; i < 5; ++i) {
        // Entries stand in reverse order: link 0 is at position 4 and link 4 at position 0. The
        // folder check below also covers the link without a folder, Links5[2], whose entry must
        // hold just "/".
        auto *entry = qobject_cast<VideoItem *>(m_list->itemWidget(m_list->item(4 - i)));
        QVERIFY(entry);
        QCOMPARE(entry->GetVideoUrl(), QString::fromUtf8(ImportFixtures::Links5[i].link));
        // The entry keeps its folder with a closing "/".
        QCOMPARE(entry->GetSaveDir(), QString::fromUtf8(ImportFixtures::Links5[i].folder) + '/');
    }
    QVERIFY(!m_panel->IsRunning()); // no option asked for a start
}

// The click in one dialog must open the other through the panel, with the address already filled
// in, ready for the user to confirm.
void TestImportList::templateOpensTheLinkDialog()
{
    m_sandbox->useService("http://127.0.0.1:8620");
    QTest::mouseClick(m_dialog->findChild<MyLabel *>("DownImport"), Qt::LeftButton);
    QVERIFY(m_panel->LinkDialog());
    QCOMPARE(m_panel->LinkDialog()->findChild<QTextEdit *>("videoFileUrl")->toPlainText(),
             QString("http://127.0.0.1:8620?brindlexExcel=1"));
}

QTEST_MAIN(TestImportList)
#include "tst_importlist.moc"
