// The login dialog as a shop's people meet it under a real window manager (openbox, and
// icewm as a second one) on a virtual X screen, beside a plain dialog: each window is drawn
// (not one flat colour two seconds after it is shown) and takes what is typed on the
// keyboard, as xdotool types it through the X server.
//
// The pixels are read from the virtual screen's own frame buffer (Xvfb -fbdir), not with
// an X GetImage of the root window: on this X server, under a reparenting window manager,
// that returns black for the windows a program opens after its first, however drawn.
// Pictures taken that way showed drawn dialogs black.
#include "installedday.h"
#include "trade/users/prijava.h"
#include "trade/users/user.h"
#include "usersfixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtTest>

namespace {
const char kWindowManagerChild[] = "KELVORA_WINDOW_MANAGER_CHILD";
const char kFrameBufferVariable[] = "KELVORA_WINDOW_MANAGER_FB";

// The screen as Xvfb keeps it in its frame-buffer file (XWD format, 32 bits a pixel).
class FrameBuffer
{
public:
    explicit FrameBuffer(const QString &file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return;
        m_bytes = in.readAll();
        if (m_bytes.size() < 100)
            return;
        const auto field = [this](int index) { return qFromBigEndian<quint32>(m_bytes.constData() + 4 * index); };
        const quint32 headerSize = field(0);
        m_bitsPerPixel = int(field(11));
        m_bytesPerLine = int(field(12));
        m_width = int(field(4));
        m_height = int(field(5));
        m_littleEndian = field(7) == 0;
        m_data = int(headerSize + 12 * field(19));
    }

    bool isValid() const
    {
        return m_bitsPerPixel == 32 && m_width > 0
            && m_bytes.size() >= m_data + qint64(m_bytesPerLine) * m_height;
    }

    // The distinct colours inside `area`, in screen coordinates.
    int colours(const QRect &area) const
    {
        QSet<quint32> seen;
        const QRect inside = area & QRect(0, 0, m_width, m_height);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const char *pixel = m_bytes.constData() + m_data + qint64(y) * m_bytesPerLine + 4 * x;
                seen.insert((m_littleEndian ? qFromLittleEndian<quint32>(pixel) : qFromBigEndian<quint32>(pixel))
                            & 0xffffff);
            }
        }
        return seen.size();
    }

private:
    QByteArray m_bytes;
    int m_bitsPerPixel = 0;
    int m_bytesPerLine = 0;
    int m_width = 0;
    int m_height = 0;
    int m_data = 0;
    bool m_littleEndian = true;
};

QRect onScreen(const QWidget *window)
{
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    const bool ran = tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (output)
        *output = tool.readAllStandardOutput();
    return ran;
}

// A virtual screen that keeps its frame buffer in a file, with a window manager on it.
class ManagedScreen
{
public:
    ~ManagedScreen()
    {
        for (QProcess *process : { &m_manager, &m_server }) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    QString start(const QString &manager)
    {
        int number = 90;
        for (; number < 200; ++number)
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
                && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                break;
        display = QStringLiteral(":%1").arg(number);
        frameBuffer = m_dir.filePath(QStringLiteral("Xvfb_screen0"));
        m_server.start(QStringLiteral("Xvfb"), { display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1280x800x24"), QStringLiteral("-fbdir"), m_dir.path(),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) && !deadline.hasExpired())
            QTest::qWait(50);
        if (!QFile::exists(frameBuffer))
            return QStringLiteral("Xvfb did not start on ") + display;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_manager.setProcessEnvironment(environment);
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(manager, QStringList());
        // A window manager that has taken the screen names its check window on the root.
        qputenv("DISPLAY", display.toLatin1());
        QByteArray root;
        while (!deadline.hasExpired()
               && !(runTool(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") },
                            &root)
                    && root.contains("window id")))
            QTest::qWait(100);
        if (!root.contains("window id"))
            return manager + QStringLiteral(" did not take the screen");
        return QString();
    }

    QString display;
    QString frameBuffer;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_manager;
};
} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void windowsAreDrawnAndTakeTyping_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::newRow("openbox") << QStringLiteral("openbox");
        QTest::newRow("icewm") << QStringLiteral("icewm");
    }
    void windowsAreDrawnAndTakeTyping()
    {
        QFETCH(QString, manager);
        // The screen lives while the child draws on it.
        std::unique_ptr<ManagedScreen> screen;
        if (qEnvironmentVariableIsEmpty(kWindowManagerChild)) {
            for (const QString &tool : { QStringLiteral("Xvfb"), manager, QStringLiteral("xdotool"), QStringLiteral("xprop") })
                if (QStandardPaths::findExecutable(tool).isEmpty())
                    QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
            screen = std::make_unique<ManagedScreen>();
            const QString error = screen->start(manager);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv(kFrameBufferVariable, screen->frameBuffer.toLocal8Bit());
        }
        INSTALLED_DAY_IN_CHILD(kWindowManagerChild, "windowsAreDrawnAndTakeTyping", 90000);
        meetTheWindows();
    }

private:
    void meetTheWindows()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));

        // A plain dialog beside the program's login.
        QDialog plain;
        plain.setWindowTitle(QStringLiteral("Obican dijalog"));
        auto *plainField = new QLineEdit(&plain);
        auto *plainLayout = new QVBoxLayout(&plain);
        plainLayout->addWidget(plainField);
        plainLayout->addWidget(new QLineEdit(&plain));
        plain.resize(275, 200);
        plain.move(60, 120);
        Prijava login;
        login.move(600, 120);

        for (QWidget *window : { static_cast<QWidget *>(&plain), static_cast<QWidget *>(&login) }) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY2(runTool(QStringLiteral("xdotool"),
                             { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId()) }),
                     "xdotool could not activate the window");
            QTRY_VERIFY(window->isActiveWindow());
            // A window that is still one flat colour two seconds after it is shown was never
            // drawn on the screen.
            QTest::qWait(2000);
            const FrameBuffer shown(qEnvironmentVariable(kFrameBufferVariable));
            QVERIFY(shown.isValid());
            QVERIFY2(shown.colours(onScreen(window)) > 1, qPrintable(window->windowTitle() + QStringLiteral(" is flat")));

            QVERIFY(runTool(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("20"), QStringLiteral("ana") }));
            auto *typedInto = window == &login ? login.findChild<QLineEdit *>(QStringLiteral("Korisnik")) : plainField;
            QTRY_COMPARE(typedInto->text(), QStringLiteral("ana"));
        }
    }
};

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
