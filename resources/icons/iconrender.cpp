// Renders the program's icons from the packaged icon theme at build time.
//
//   iconrender <table> <theme folder> <output folder> <size>
//
// Each line of the table names a resource path the code uses and the theme's SVG that
// stands for it; every icon is drawn as a square PNG of <size> pixels under the output
// folder, at its resource path; a row whose picture is "own" names a picture kept in the
// source tree and is left alone. Exits non-zero, naming the line, when a picture is missing
// or cannot be drawn, so a build never ships an empty icon.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

struct Entry {
    QString resource;
    QString picture;
    int line = 0;
};

QList<Entry> readTable(const QString &path, QString *error)
{
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return entries;
    }
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The resource path may hold a space ("RES/Go down.png"): the picture is the last field.
        const int split = line.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
        if (split < 0) {
            *error = QStringLiteral("%1:%2: expected '<resource> <picture>'").arg(path).arg(number);
            return {};
        }
        entries.append({line.left(split).trimmed(), line.mid(split + 1), number});
    }
    return entries;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: iconrender <table> <theme folder> <output folder> <size>\n");
        return 2;
    }
    QString error;
    const QList<Entry> entries = readTable(args.at(1), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "iconrender: %s\n", qPrintable(error));
        return 1;
    }
    const QDir theme(args.at(2));
    const QDir out(args.at(3));
    const int size = args.at(4).toInt();
    for (const Entry &entry : entries) {
        if (entry.picture == QLatin1String("own"))
            continue;
        const QString source = theme.filePath(entry.picture);
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "iconrender: %s:%d: cannot draw %s (is the icon theme installed?)\n",
                         qPrintable(args.at(1)), entry.line, qPrintable(source));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
        painter.end();
        const QString target = out.filePath(entry.resource);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!image.save(target, "PNG")) {
            std::fprintf(stderr, "iconrender: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
