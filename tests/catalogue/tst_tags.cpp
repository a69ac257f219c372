/*
 * Each editor test gets a freshly shown widget from init, types into its line edit through Type,
 * and reads the result back both as texts from TagTexts and as the chip widgets among its
 * children. SearchWords then turns the texts into one string with a bar after each word. Closing a
 * chip drops its text at once, but the widget may live on hidden until the event loop deletes it,
 * so code that looks at chips after a close has to allow for that.
 */
#include "SearchWords.h"
#include "VideoLabelClose.h"
#include "VideoLineEditWidget.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// The tag editor as a user drives it: words typed and confirmed with Enter
// become chips, chips go by their own buttons, and the chips in order make
// the search value of a query.
class TestTags : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void editorAsItOpens();
    void enteredWords_data();
    void enteredWords();
    void closingTheMiddleChip();
    void closedChipIsGone();
    void chipLooks();
    void searchValue_data();
    void searchValue();
    void dateRange();

private:
    // Looked up by object name on each call, so renaming the field in the widget makes this return
    // null.
    QLineEdit *TagEdit() const { return m_editor->findChild<QLineEdit *>("tagEdit"); }
    // Puts the text in at the cursor and then presses one key on the field; key 0 leaves the text
    // unconfirmed. Inserting an empty string changes nothing, so the empty steps amount to a bare
    // key press.
    void Type(const QString &text, int key)
    {
        TagEdit()->insert(text);
        if (key)
            QTest::keyClick(TagEdit(), Qt::Key(key));
    }
    // Counts chips that are closed but not yet deleted, so right after a close it can return more
    // than TagTexts does.
    QList<VideoLabelClose *> Chips() const { return m_editor->findChildren<VideoLabelClose *>(); }

    VideoLineEditWidget *m_editor = nullptr;
};

void TestTags::init()
{
    m_editor = new VideoLineEditWidget;
    m_editor->resize(600, 32);
    m_editor->show();
}

void TestTags::cleanup()
{
    // The editor has no parent to delete it; deleting it takes the field and the chips along.
    delete m_editor;
    m_editor = nullptr;
}

void TestTags::editorAsItOpens()
{
    // The height set in init must survive being shown, so the contents may not force the editor
    // taller.
    QCOMPARE(m_editor->height(), 32);
    QCOMPARE(m_editor->styleSheet(), QStringLiteral("VideoLineEditWidget{background:#ffffff;}"));
    QVERIFY(TagEdit());
    QCOMPARE(TagEdit()->placeholderText(), QStringLiteral("可以输入多个关键词，输入完后记得按回车"));
    QCOMPARE(TagEdit()->minimumWidth(), 150);
    QVERIFY(m_editor->TagTexts().isEmpty());
}

void TestTags::enteredWords_data()
{
    // Each step: text typed, then the key (0: none), separated by "/".
    QTest::addColumn<QStringList>("typed");
    // Runs parallel to "typed": entry i is the key pressed after text i, so both lists need the
    // same length.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("chips");
    // What must still stand in the typing field after the last step.
    QTest::addColumn<QString>("left");
    QTest::newRow("one word") << QStringList{"猫"} << QList<int>{Qt::Key_Return} << QStringList{"猫"} << QString();
    QTest::newRow("keypad enter") << QStringList{"dog"} << QList<int>{Qt::Key_Enter} << QStringList{"dog"} << QString();
    QTest::newRow("empty enter adds nothing")
        << QStringList{"", ""} << QList<int>{Qt::Key_Return, Qt::Key_Enter} << QStringList{} << QString();
    QTest::newRow("duplicates are kept") << QStringList{"a", "a"} << QList<int>{Qt::Key_Return, Qt::Key_Return}
                                         << QStringList{"a", "a"} << QString();
    QTest::newRow("spaces stay inside a word")
        << QStringList{"a b"} << QList<int>{Qt::Key_Return} << QStringList{"a b"} << QString();
    QTest::newRow("markup stays text")
        << QStringList{"<b>x</b>&amp;"} << QList<int>{Qt::Key_Return} << QStringList{"<b>x</b>&amp;"} << QString();
    QTest::newRow("no enter, no word")
        << QStringList{"a", "pending"} << QList<int>{Qt::Key_Return, 0} << QStringList{"a"} << QStringLiteral("pending");
    QTest::newRow("tab does not confirm")
        << QStringList{"x"} << QList<int>{Qt::Key_Tab} << QStringList{} << QStringLiteral("x");
}

void TestTags::enteredWords()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, chips);
    QFETCH(QString, left);
    for (int i = 0; i < typed.size(); ++i)
        Type(typed[i], keys[i]);
    QCOMPARE(m_editor->TagTexts(), chips);
    QCOMPARE(Chips().size(), chips.size());
    QCOMPARE(TagEdit()->text(), left);
    // join sets bars only between words, so one more closes the last: a, a gives "a|a|". No chips
    // gives an empty string, not a lone bar.
    QCOMPARE(SearchWords::SearchValue(m_editor->TagTexts()), chips.isEmpty() ? QString() : chips.join('|') + '|');
}

void TestTags::closingTheMiddleChip()
{
    for (const QString &word : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        Type(word, Qt::Key_Return);
    QList<VideoLabelClose *> chips = Chips();
    QCOMPARE(chips.size(), 3);
    VideoLabelClose *second = nullptr;
    for (VideoLabelClose *chip : chips)
        if (chip->Text() == "b")
            second = chip;
    QVERIFY(second);
    // The spy has to be connected before the click, or the signal would be missed.
    QSignalSpy closed(second, &VideoLabelClose::closeWidget);
    second->findChild<QToolButton *>("chipClose")->click();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().first().value<QWidget *>(), static_cast<QWidget *>(second));
    // Checked without running the event loop, so the text must go during the click itself.
    QCOMPARE(m_editor->TagTexts(), (QStringList{"a", "c"}));
    QCOMPARE(SearchWords::SearchValue(m_editor->TagTexts()), QStringLiteral("a|c|"));

    // Chips sit before the typing field in the order they were entered.
    Type(QStringLiteral("d"), Qt::Key_Return);
    QCOMPARE(m_editor->TagTexts(), (QStringList{"a", "c", "d"}));
    QApplication::processEvents();
    QList<QWidget *> byPosition;
    for (VideoLabelClose *chip : Chips())
        if (!chip->isHidden())
            byPosition.append(chip);
    // The closed chip "b" may still exist as a hidden child, which the loop above leaves out; a, c
    // and d remain.
    QCOMPARE(byPosition.size(), 3);
    byPosition.append(TagEdit());
    // Forces the layout to place the new chip now; the x values sorted below could otherwise be
    // stale.
    m_editor->layout()->activate();
    // Left to right this gives a, c, d and then the field, so indexes 0 to 2 are chips and the
    // casts below hold.
    std::sort(byPosition.begin(), byPosition.end(), [](QWidget *l, QWidget *r) { return l->x() < r->x(); });
    QCOMPARE(byPosition.last(), static_cast<QWidget *>(TagEdit()));
    QCOMPARE(static_cast<VideoLabelClose *>(byPosition[0])->Text(), QStringLiteral("a"));
    QCOMPARE(static_cast<VideoLabelClose *>(byPosition[2])->Text(), QStringLiteral("d"));
}

void TestTags::closedChipIsGone()
{
    Type(QStringLiteral("x"), Qt::Key_Return);
    // A QPointer turns null when its object is destroyed, so the chip can still be asked about
    // after its deletion.
    QPointer<VideoLabelClose> chip = Chips().first();
    chip->findChild<QToolButton *>("chipClose")->click();
    QVERIFY(!chip || chip->isHidden());
    // Runs the event loop until the chip is really deleted; being hidden is not enough here.
    QTRY_VERIFY(!chip);
    QVERIFY(m_editor->TagTexts().isEmpty());
    // The field keeps working after the last chip went.
    Type(QStringLiteral("y"), Qt::Key_Return);
    QCOMPARE(m_editor->TagTexts(), QStringList{"y"});
}

void TestTags::chipLooks()
{
    Type(QStringLiteral("长 词"), Qt::Key_Return);
    VideoLabelClose *chip = Chips().first();
    QCOMPARE(chip->styleSheet(), QStringLiteral("VideoLabelClose{border-radius: 5px;background: #479DF3;}"));
    auto *label = chip->findChild<QLabel *>("chipText");
    QCOMPARE(label->text(), QStringLiteral("长 词"));
    QCOMPARE(label->toolTip(), QStringLiteral("长 词"));
    auto *button = chip->findChild<QToolButton *>("chipClose");
    QCOMPARE(button->size(), QSize(20, 20));
    QCOMPARE(button->iconSize(), QSize(10, 10));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
}

void TestTags::searchValue_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("value");
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("a, b") << QStringList{"a", "b"} << QStringLiteral("a|b|");
    QTest::newRow("twice") << QStringList{"猫", "猫"} << QStringLiteral("猫|猫|");
}

void TestTags::searchValue()
{
    QFETCH(QStringList, words);
    QFETCH(QString, value);
    QCOMPARE(SearchWords::SearchValue(words), value);
}

void TestTags::dateRange()
{
    const QDate day(2026, 3, 1);
    // Equal days give the pair 0, 0 instead of the same midnight twice.
    QCOMPARE(SearchWords::DateRange(day, day), (QPair<qint64, qint64>(0, 0)));
    const auto range = SearchWords::DateRange(day, day.addDays(2));
    QCOMPARE(range.first, QDateTime(day, QTime(0, 0)).toSecsSinceEpoch());
    // The upper end is the local midnight that begins the last day: for 1 to 3 March it is the
    // start of 3 March, not its end.
    QCOMPARE(range.second, QDateTime(day.addDays(2), QTime(0, 0)).toSecsSinceEpoch());
}

QTEST_MAIN(TestTags)
#include "tst_tags.moc"
