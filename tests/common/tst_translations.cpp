// Qt's own words in Chinese: the buttons of every message box and the choosers.
#include "QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    // Has to stay ahead of the other test: Qt Test runs slots in declaration order, and once the
    // catalogue is installed on the application new buttons no longer read "OK".
    void missingCatalogueLeavesQtAsItIs()
    {
        const QTemporaryDir empty;
        // One folder exists but holds no catalogue, the other does not exist. Both must end in
        // false.
        QVERIFY(!QtTranslations::InstallChinese(*qApp, {empty.path(), empty.filePath("nowhere")}));
        QDialogButtonBox buttons(QDialogButtonBox::Ok);
        QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QString("OK"));
    }

    void standardButtonsReadChinese()
    {
        QVERIFY2(QtTranslations::InstallChinese(*qApp),
                 "qtbase_zh_CN.qm not found: install qttranslations5-l10n (scripts/install-deps.sh does)");
        QMessageBox box(QMessageBox::Information, "错误", "文本", QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QString("确定"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QString("确定"));
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
        // The chooser the programs use for folders and files (Qt's own, no desktop one).
        QFileDialog chooser;
        // Set before the lookups below: they need Qt's own child widgets, and with a desktop
        // chooser findChild could return null.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(chooser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->text(), QString("取消"));
        const auto *lookIn = chooser.findChild<QLabel *>("lookInLabel");
        // Compared only with the English text, so the test does not depend on the exact Chinese
        // wording.
        QVERIFY(lookIn && lookIn->text() != "Look in:");
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
