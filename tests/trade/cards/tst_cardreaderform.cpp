// The reader viewer following its readers' cards and count, and the card prompt that waits
// for a card at the last registered reader.
#include "cardsfixture.h"
#include "core/object.h"
#include "gui/modaldialog.h"
#include "logcapture.h"
#include "trade/cards/cardform.h"
#include "trade/cards/cardreaderform.h"
#include "trade/cards/readcardform.h"

#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace {

/// A reader registered under `path` for as long as it exists.
class RegisteredReader : public CardReader
{
public:
    // The name is set before the reader enters the registry, so whoever looks it up by path
    // already finds it named. The path is kept in a member because the destructor has to find the
    // same entries again.
    explicit RegisteredReader(const QString &path)
        : m_path(path)
    {
        // Drops the leading slash: "/g1-rfid" gives the object name "g1-rfid", which the viewer
        // then shows as its group title.
        setObjectName(path.mid(1));
        Object::registerObject(path, this);
    }
    // The registry also holds the reader's children under paths below its own.
    ~RegisteredReader() override
    {
        // keys() returns a list of its own, so removing entries from the map inside the loop does
        // not disturb the iteration.
        for (const QString &path : Object::objectMap.keys()) {
            // The slash is added before the prefix test so that "/g1-rfid" takes "/g1-rfid/x" with
            // it but leaves a neighbour such as "/g1-rfid2" alone.
            if (path == m_path || path.startsWith(m_path + QLatin1Char('/')))
                Object::objectMap.remove(path);
        }
    }

private:
    QString m_path;
};

} // namespace

class TestCardReaderForm : public QObject
{
    Q_OBJECT

private slots:
    void viewerFollowsTwoReaders()
    {
        CardsFixture fixture;
        // Both readers are declared before the form and so outlive it, since locals are destroyed
        // in reverse order.
        RegisteredReader first(QStringLiteral("/g1-rfid"));
        RegisteredReader second(QStringLiteral("/g2-rfid"));
        CardReaderForm form;
        QCOMPARE(form.ui->group->title(), QStringLiteral("Forma nije konfigurisana!"));
        QVERIFY(form.ui->test->isHidden());

        // The second call adds a reader instead of replacing the first: the title moves on to
        // g2-rfid, yet the card read at g1-rfid below still appears in the form.
        form.setViewee(QStringLiteral("/g1-rfid"));
        form.setViewee(QStringLiteral("/g2-rfid"));
        QCOMPARE(form.ui->group->title(), QStringLiteral("g2-rfid"));

        first.checkCode(QStringLiteral("AAA1"));
        QCOMPARE(form.ui->cardForm->card()->code(), QStringLiteral("AAA1"));
        QCOMPARE(form.ui->time->text(),
                 fixture.start.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(", Broj kartica u polju: 1"));
        SystemClock::advance(1000);
        second.checkCode(QStringLiteral("BBB2"));
        QCOMPARE(form.ui->cardForm->card()->code(), QStringLiteral("BBB2"));

        // The card leaves range: still shown, greyed out, until the next one comes.
        SystemClock::advance(5000);
        // The clock has been moved by hand, so the range check is fired by hand too. That spares
        // the test five seconds of real waiting.
        CardsFixture::fireRangeTimer(&second);
        QCOMPARE(form.ui->cardForm->card()->code(), QStringLiteral("BBB2"));
        QVERIFY(!form.ui->cardForm->ui->code->isEnabled());
        // 6000 ms is the 1000 ms before the second card plus the 5000 ms after it, so the time
        // shown is that of the card leaving, not of its reading.
        QCOMPARE(form.ui->time->text(), fixture.start.addMSecs(6000).toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                                            + QStringLiteral(", Broj kartica u polju: 0"));
    }

    void viewerRefusesWhatIsNoReader_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        // The two messages name different things: a missing object is reported by the path asked
        // for, an object of the wrong class by its own object name, hence without the slash.
        QTest::newRow("missing") << "/nema" << "\"Pogled\" :  \"/nema\"  nije pronadjen";
        QTest::newRow("not a reader") << "/drugo" << "\"Pogled\" :  \"drugo\"  nije klase CardReader,";
    }
    void viewerRefusesWhatIsNoReader()
    {
        QFETCH(QString, path);
        QFETCH(QString, line);
        QObject other;
        other.setObjectName(QStringLiteral("drugo"));
        Object::registerObject(QStringLiteral("/drugo"), &other);
        CardReaderForm form;
        form.setObjectName(QStringLiteral("Pogled"));
        LogCapture log;
        log.setQuiet(true);
        form.setViewee(path);
        // Taken out before the checks, because a failing QVERIFY2 returns at once and would leave
        // the registry pointing at a destroyed local.
        Object::objectMap.remove(QStringLiteral("/drugo"));
        QVERIFY2(log.contains(QtCriticalMsg, line), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QCOMPARE(form.ui->group->title(), QStringLiteral("Forma nije konfigurisana!"));
    }

    void typedTestCodeIsReadByTheReader()
    {
        CardsFixture fixture;
        CardReader reader;
        CardReaderForm form;
        form.setCardReader(&reader);
        QString title;
        // Stands in for the user: it receives the dialog that would have blocked, notes its title
        // and label, fills in the text and answers Accepted.
        ModalDialog::setRunner([&title](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            title = input->windowTitle() + QLatin1Char('|') + input->labelText();
            input->setTextValue(QStringLiteral("TYPED1"));
            return int(QDialog::Accepted);
        });
        QMetaObject::invokeMethod(&form, "on_test_clicked");
        // The runner holds a reference to the local `title`, so it must be gone before this
        // function returns.
        ModalDialog::setRunner(nullptr);
        QCOMPARE(title, QStringLiteral("QInputDialog::testInput()|Tekst:"));
        QCOMPARE(form.ui->cardForm->card()->code(), QStringLiteral("TYPED1"));
    }

    void promptClosesWithTheNextCardAtTheLastReader()
    {
        CardsFixture fixture;
        RegisteredReader first(QStringLiteral("/g1-rfid"));
        RegisteredReader second(QStringLiteral("/g2-rfid"));
        // This card is in range before the prompt exists, which gives the prompt something it has
        // to ignore.
        second.checkCode(QStringLiteral("HELD"));

        ReadCardForm prompt;
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Primakntite karticu čitaču "));
        // g2-rfid is last both in order of registration and in order of path, so this check does
        // not tell the two apart.
        QCOMPARE(prompt.ui->widget->ui->group->title(), QStringLiteral("g2-rfid"));
        QVERIFY(!prompt.card);

        // A card already in range, and a card at the other reader, do not close it.
        second.checkCode(QStringLiteral("HELD"));
        first.checkCode(QStringLiteral("ELSEWHERE"));
        // QDialog starts with result 0, the value of Rejected, so 0 here means that nothing has
        // accepted the prompt yet.
        QCOMPARE(prompt.result(), 0);
        QVERIFY(!prompt.card);

        second.checkCode(QStringLiteral("NEW1"));
        QCOMPARE(prompt.result(), int(QDialog::Accepted));
        QVERIFY(prompt.card);
        QCOMPARE(prompt.card->code(), QStringLiteral("NEW1"));
        // A negative id is a temporary one: the card is known to the model but has not been saved
        // to the database.
        QVERIFY(prompt.card->id() < 0);
    }

    void promptClosesWithAHeldCardOnlyAfterItLeftRange()
    {
        CardsFixture fixture;
        RegisteredReader reader(QStringLiteral("/g1-rfid"));
        reader.checkCode(QStringLiteral("HELD"));
        ReadCardForm prompt;
        reader.checkCode(QStringLiteral("HELD"));
        QVERIFY(!prompt.card);

        SystemClock::advance(5000);
        CardsFixture::fireRangeTimer(&reader);
        // Losing the card does not close the prompt by itself. It makes the next reading of the
        // same code count as a new arrival, which then does.
        QCOMPARE(prompt.result(), 0);
        reader.checkCode(QStringLiteral("HELD"));
        QCOMPARE(prompt.result(), int(QDialog::Accepted));
        QCOMPARE(prompt.card->code(), QStringLiteral("HELD"));
    }

    void promptWithoutReaderStaysUnconfigured()
    {
        CardsFixture fixture;
        ReadCardForm prompt;
        QCOMPARE(prompt.ui->widget->ui->group->title(), QStringLiteral("Forma nije konfigurisana!"));
        QVERIFY(!prompt.card);
    }
};

QTEST_MAIN(TestCardReaderForm)
#include "tst_cardreaderform.moc"
