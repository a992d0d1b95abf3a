#pragma once
// A virtual X screen with a real window manager on it, for the stories that are lived as a
// shop's people see them, and the screen's pixels as Xvfb keeps them in its frame-buffer
// file. An X GetImage of the root window (xwd -root, import) is no way to read them: on
// this X server, under a reparenting window manager, it returns black for the windows a
// program opens after its first, however drawn.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <QtTest>

namespace ManagedScreenTest {
/// Where the child that draws on the screen finds its frame buffer.
inline const char *frameBufferVariable()
{
    return "KELVORA_WINDOW_MANAGER_FB";
}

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
        return m_bitsPerPixel == 32 && m_width > 0 && m_bytes.size() >= m_data + qint64(m_bytesPerLine) * m_height;
    }

    // The pixels inside `area`, in screen coordinates, row by row.
    QByteArray pixels(const QRect &area) const
    {
        QByteArray rows;
        const QRect inside = area & QRect(0, 0, m_width, m_height);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            rows += m_bytes.mid(m_data + qint64(y) * m_bytesPerLine + 4 * inside.left(), 4 * inside.width());
        return rows;
    }

    // The share, in percent, of the pixels inside `area` (in screen coordinates, the part on
    // the screen) that are those of `image`, whose top left is the area's; every `step`th
    // pixel of every `step`th row is compared.
    int likeness(const QRect &area, const QImage &image, int step = 1) const
    {
        const QRect inside = area & QRect(0, 0, m_width, m_height);
        if (inside.isEmpty() || image.isNull())
            return 0;
        qint64 same = 0;
        qint64 all = 0;
        for (int y = inside.top(); y <= inside.bottom(); y += step) {
            const int row = y - area.top();
            if (row >= image.height())
                break;
            const auto *own = reinterpret_cast<const QRgb *>(image.constScanLine(row));
            for (int x = inside.left(); x <= inside.right() && x - area.left() < image.width(); x += step) {
                const char *pixel = m_bytes.constData() + m_data + qint64(y) * m_bytesPerLine + 4 * x;
                const quint32 shown
                    = (m_littleEndian ? qFromLittleEndian<quint32>(pixel) : qFromBigEndian<quint32>(pixel)) & 0xffffff;
                same += shown == (own[x - area.left()] & 0xffffff);
                ++all;
            }
        }
        return all ? int(same * 100 / all) : 0;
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

inline QRect onScreen(const QWidget *window)
{
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

inline bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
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

    /// Starts the screen, and `manager` on it unless that is empty; the reason when either
    /// did not start.
    QString start(const QString &manager)
    {
        // The server picks a free display itself and names it on its output: tests that
        // start screens at once (and a display number taken by another one's server just
        // after it was found free) never share one.
        frameBuffer = m_dir.filePath(QStringLiteral("Xvfb_screen0"));
        m_server.start(QStringLiteral("Xvfb"),
                       { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-fbdir"), m_dir.path(),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        QDeadlineTimer deadline(20000);
        QByteArray number;
        while (!number.endsWith('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        display = QStringLiteral(":%1").arg(QString::fromLatin1(number.trimmed()));
        if (number.trimmed().isEmpty() || !QFile::exists(frameBuffer))
            return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        // Named, it takes clients: asked once, so that a program started next finds it.
        QProcessEnvironment onScreen = QProcessEnvironment::systemEnvironment();
        onScreen.insert(QStringLiteral("DISPLAY"), display);
        QProcess probe;
        probe.setProcessEnvironment(onScreen);
        while (!deadline.hasExpired()) {
            probe.start(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("-display"), display });
            if (probe.waitForFinished(5000) && probe.exitCode() == 0)
                break;
            QTest::qWait(100);
        }
        qputenv("DISPLAY", display.toLatin1());
        if (manager.isEmpty())
            return QString();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_manager.setProcessEnvironment(environment);
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(manager, QStringList());
        // A window manager that has taken the screen names its check window on the root.
        QByteArray root;
        while (!deadline.hasExpired()
               && !(runTool(QStringLiteral("xprop"),
                            { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") }, &root)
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

/// The frame buffer of the screen this process draws on; empty when it draws on none.
inline QString frameBufferFile()
{
    return qEnvironmentVariable(frameBufferVariable());
}

/// The distinct colours in `area` of the screen whose frame buffer is `file`; 0 when the
/// frame buffer cannot be read.
inline int colours(const QRect &area, const QString &file = frameBufferFile())
{
    const FrameBuffer shown(file);
    return shown.isValid() ? shown.colours(area) : 0;
}

/// The distinct colours in `area` of the screen whose frame buffer is `file` once its pixels
/// have settled: unchanged for a second (a window just mapped shows what lay under it until
/// it paints). 0 when they do not settle within `timeoutMs`.
inline int settledColours(const QRect &area, const QString &file, int timeoutMs = 15000)
{
    QByteArray last;
    QElapsedTimer same;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const FrameBuffer shown(file);
        const QByteArray now = shown.isValid() ? shown.pixels(area) : QByteArray();
        if (now.isEmpty() || now != last) {
            last = now;
            same.start();
        } else if (same.elapsed() >= 1000) {
            return shown.colours(area);
        }
        QTest::qWait(200);
    }
    return 0;
}

/// Whether `area` of the screen whose frame buffer is `file` is drawn: not one flat colour.
inline bool drawn(const QRect &area, const QString &file = frameBufferFile())
{
    return colours(area, file) > 1;
}

/// Whether `window` is drawn on the screen: not one flat colour, and (a window mapped and
/// never painted shows what lay under it) nine tenths of its pixels those it paints itself.
/// The share, in percent, of the pixels of `window` on the screen that are those it paints
/// itself; 0 when it is one flat colour there.
inline int likeness(QWidget *window)
{
    const FrameBuffer shown(frameBufferFile());
    const QRect area = onScreen(window);
    if (!shown.isValid() || shown.colours(area) <= 1)
        return 0;
    const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int there = shown.likeness(area, own);
    if (there >= 90)
        return there;
    // A window manager's frame may leave the window a few pixels from where Qt places it
    // (icewm's border, until the window is moved): the nearest match within them counts.
    QPoint best;
    int bestLikeness = 0;
    for (int dy = -8; dy <= 8; ++dy) {
        for (int dx = -8; dx <= 8; ++dx) {
            const int near = shown.likeness(area.translated(dx, dy), own, 4);
            if (near > bestLikeness) {
                bestLikeness = near;
                best = QPoint(dx, dy);
            }
        }
    }
    return qMax(there, shown.likeness(area.translated(best), own));
}

inline bool drawn(QWidget *window)
{
    return likeness(window) >= 90;
}

/// Gives the window `id` the keyboard as a click on it would, through the window manager.
inline bool activate(const QString &id)
{
    return runTool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id });
}

/// Gives `window` the keyboard as a click on it would, through the window manager.
inline bool activate(QWidget *window)
{
    return activate(QString::number(window->winId()))
        && QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000);
}

/// A window another program shows, as the X server has it.
struct ShownWindow
{
    QString id;
    QString title;
    /// On the screen.
    QRect area;
};

inline QDebug operator<<(QDebug debug, const ShownWindow &window)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << window.title << ' ' << window.area;
    return debug;
}

/// The windows the program of process `pid` shows (mapped), by xdotool.
inline QList<ShownWindow> windowsOf(qint64 pid)
{
    QByteArray ids;
    runTool(
        QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) },
        &ids);
    QList<ShownWindow> shown;
    for (const QByteArray &id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        ShownWindow window;
        window.id = QString::fromLatin1(id.trimmed());
        QByteArray name;
        QByteArray geometry;
        if (!runTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), window.id }, &name)
            || !runTool(QStringLiteral("xdotool"),
                        { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window.id }, &geometry))
            continue;
        window.title = QString::fromUtf8(name).trimmed();
        QHash<QString, int> values;
        for (const QByteArray &line : geometry.split('\n')) {
            const int equals = line.indexOf('=');
            if (equals > 0)
                values.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toInt());
        }
        window.area = QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                            values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
        shown << window;
    }
    return shown;
}

/// The window titled `title` the program of process `pid` shows; an empty id when it shows
/// none.
inline ShownWindow windowOf(qint64 pid, const QString &title)
{
    for (const ShownWindow &window : windowsOf(pid))
        if (window.title == title)
            return window;
    return ShownWindow();
}

/// Gives the window `id` the keyboard: through the window manager, or on a screen without
/// one (`managed` false) straight from the X server.
inline bool giveKeyboard(const QString &id, bool managed)
{
    return managed
        ? activate(id)
        : runTool(QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QStringLiteral("--sync"), id });
}

/// Presses `key` (an X key name: "Return", "F10") on the X keyboard.
inline bool key(const QString &name)
{
    return runTool(QStringLiteral("xdotool"), { QStringLiteral("key"), name });
}

/// Types `text` on the X keyboard, into whatever window has it.
inline bool type(const QString &text)
{
    return runTool(QStringLiteral("xdotool"),
                   { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
}

/// Types `text` into `input` of `window` from the X keyboard, the window given the keyboard
/// first; its text is then what it was before. False when the typing did not arrive.
inline bool typeInto(QWidget *window, QLineEdit *input, const QString &text)
{
    const QString before = input->text();
    if (!activate(window))
        return false;
    input->setFocus(Qt::OtherFocusReason);
    input->clear();
    const bool typed = type(text) && QTest::qWaitFor([input, &text] { return input->text() == text; }, 5000);
    input->setText(before);
    return typed;
}

/// The input of `window` a user types into first: the one with the focus, else the first
/// enabled, editable line shown in it (a spin box's or combo box's own line is not one).
inline QLineEdit *firstInput(QWidget *window)
{
    if (auto *focused = qobject_cast<QLineEdit *>(window->focusWidget()))
        if (focused->isVisible() && focused->isEnabled() && !focused->isReadOnly())
            return focused;
    for (QLineEdit *input : window->findChildren<QLineEdit *>()) {
        if (input->isVisible() && input->isEnabled() && !input->isReadOnly()
            && !qobject_cast<QAbstractSpinBox *>(input->parentWidget())
            && !qobject_cast<QComboBox *>(input->parentWidget()))
            return input;
    }
    return nullptr;
}

/// Follows every window the program shows (pop-up menus, tool tips and combo lists left
/// out: without a compositor this server shows override-redirect windows black) until its
/// pixels are drawn (`drawn`): one not drawn ten seconds after it was shown, or closed or
/// hidden before it was drawn, is a fault. A window the story opens and closes itself is
/// given its time with `present`.
class PaintWatcher : public QObject
{
public:
    PaintWatcher()
    {
        qApp->installEventFilter(this);
        m_poll.setInterval(100);
        connect(&m_poll, &QTimer::timeout, this, &PaintWatcher::poll);
    }

    /// Shows `window` if it is not yet, waits until it is drawn and, where it has an input
    /// (and `typed`), types into it from the X keyboard. What went wrong is in `flat` and
    /// `untyped`.
    void present(QWidget *window, bool typed = true)
    {
        if (!window->isVisible())
            window->show();
        static_cast<void>(QTest::qWaitFor(
            [this, window] {
                poll();
                return !isWaiting(window);
            },
            kPaintMs + 1000));
        QLineEdit *input = typed ? firstInput(window) : nullptr;
        if (input && !typeInto(window, input, QStringLiteral("1")))
            untyped << nameOf(window) + QStringLiteral(": ") + input->objectName() + QStringLiteral(" took no typing");
    }

    /// Judges what is still waiting to be drawn; false when anything shown was never drawn.
    bool settled()
    {
        static_cast<void>(QTest::qWaitFor(
            [this] {
                poll();
                return m_waiting.isEmpty();
            },
            kPaintMs + 1000));
        return m_waiting.isEmpty() && flat.isEmpty() && untyped.isEmpty();
    }

    /// Whether `window` has been judged drawn since it was last shown.
    bool wasDrawn(const QWidget *window) const
    {
        for (const QPointer<QWidget> &drawnWindow : m_drawn)
            if (drawnWindow == window)
                return true;
        return false;
    }

    /// Windows drawn, by class and title, in the order they were.
    QStringList judged;
    /// Windows never drawn, and why.
    QStringList flat;
    /// Windows whose input took no typing.
    QStringList untyped;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Show || !window || !window->isWindow() || isWaiting(window))
            return false;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || qobject_cast<QMenu *>(window)
            || window->testAttribute(Qt::WA_X11NetWmWindowTypeCombo)
            || window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
            return false;
        m_drawn.removeAll(window);
        Watched watch { window, nameOf(window), {} };
        watch.since.start();
        m_waiting << watch;
        m_poll.start();
        return false;
    }

private:
    static constexpr int kPaintMs = 10000;

    struct Watched
    {
        QPointer<QWidget> window;
        QString name;
        QElapsedTimer since;
    };

    static QString nameOf(const QWidget *window)
    {
        return QString::fromLatin1(window->metaObject()->className()) + QLatin1Char(' ') + window->windowTitle();
    }

    bool isWaiting(const QWidget *window) const
    {
        for (const Watched &watch : m_waiting)
            if (watch.window == window)
                return true;
        return false;
    }

    void poll()
    {
        QList<Watched> still;
        for (const Watched &watch : qAsConst(m_waiting)) {
            if (!watch.window || !watch.window->isVisible())
                flat << QStringLiteral("%1: closed %2 ms after it was shown, before it was drawn")
                            .arg(watch.name)
                            .arg(watch.since.elapsed());
            else if (drawn(watch.window)) {
                judged << watch.name;
                m_drawn << watch.window;
            } else if (watch.since.elapsed() > kPaintMs)
                flat << QStringLiteral("%1: not drawn %2 ms after it was shown")
                            .arg(watch.name)
                            .arg(watch.since.elapsed());
            else
                still << watch;
        }
        m_waiting = still;
        if (m_waiting.isEmpty())
            m_poll.stop();
    }

    QList<Watched> m_waiting;
    QList<QPointer<QWidget>> m_drawn;
    QTimer m_poll;
};
} // namespace ManagedScreenTest
