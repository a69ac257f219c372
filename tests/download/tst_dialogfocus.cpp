// The link dialog on a real X server without a window manager: it must take
// the keyboard itself, or typing goes to the window below it.
#include "AddVideoUrl.h"
#include "SandboxDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QtTest>

class TestDialogFocus : public QObject
{
    Q_OBJECT
private slots:
    void shownDialogTakesTheKeyboard()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (the test runs under xvfb-run)");
        const SandboxDir sandbox;
        QWidget below;
        auto *belowEdit = new QLineEdit(&below);
        below.show();
        below.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&below));
        belowEdit->setFocus();

        AddVideoUrl dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *links = dialog.findChild<QTextEdit *>("videoFileUrl");
        QTRY_COMPARE(QApplication::focusWidget(), links);
        links->clear();
        QTest::keyClicks(QApplication::focusWidget(), "http://v.example/1");
        QCOMPARE(links->toPlainText(), QString("http://v.example/1"));
        QVERIFY(belowEdit->text().isEmpty());
    }
};

QTEST_MAIN(TestDialogFocus)
#include "tst_dialogfocus.moc"
