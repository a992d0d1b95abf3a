// The ESC/POS builders of the ticket printer. Single-byte arguments are cut to their low
// eight bits, as the printer reads them.
#include "ticketprinter.h"

#include "io/textfallback.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QTextCodec>
#include <QtMath>

#include <qrcodegen.hpp>

#include <exception>

namespace {
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(int(values.size()));
    for (int value : values)
        out.append(char(value & 0xFF));
    return out;
}

// Qt's monochrome conversion dithers; what counts as a dot is then decided on the grey
// value of the converted pixel, so a picture that is already one bit keeps its pattern.
QVector<bool> dots(const QImage &mono)
{
    QVector<bool> out(mono.width() * mono.height());
    for (int y = 0; y < mono.height(); ++y) {
        for (int x = 0; x < mono.width(); ++x) {
            const QRgb rgb = mono.pixel(x, y);
            out[y * mono.width() + x] = 11 * qRed(rgb) + 16 * qGreen(rgb) + 5 * qBlue(rgb) < 4160;
        }
    }
    return out;
}
} // namespace

QByteArray TicketPrinter::cmdReset() const
{
    QByteArray out = bytes({0x1B, 0x40});
    if (m_codePage != 0)
        out += cmdCodePage(m_codePage);
    return out;
}

QByteArray TicketPrinter::cmdCodePage(int code) const
{
    return bytes({0x1B, 0x74, code});
}

QByteArray TicketPrinter::cmdUTF8(int code) const
{
    return bytes({0x1C, 0x28, 0x43, 0x02, 0x00, 0x30, 0x02, code});
}

QByteArray TicketPrinter::cmdBold(bool enable) const
{
    return bytes({0x1B, 0x47, enable ? 1 : 0});
}

QByteArray TicketPrinter::cmdFont(int font) const
{
    return bytes({0x1B, 0x4D, font});
}

QByteArray TicketPrinter::cmdFontSize(int width, int height) const
{
    return bytes({0x1D, 0x21, (width * 16) | height});
}

QByteArray TicketPrinter::cmdAlign(Qt::Alignment alignment) const
{
    const int justification = alignment.testFlag(Qt::AlignHCenter) ? 1 : alignment.testFlag(Qt::AlignRight) ? 2 : 0;
    return bytes({0x1B, 0x61, justification});
}

QByteArray TicketPrinter::cmdCut(bool partial) const
{
    return bytes({0x0A, 0x1D, 0x56, partial ? 0x31 : 0x30});
}

// Pulse of 100 ms on and 400 ms off (units of 2 ms).
QByteArray TicketPrinter::cmdDrawer() const
{
    switch (m_drawerPin) {
    case 2:
        return bytes({0x1B, 0x70, 0x30, 0x32, 0xC8});
    case 5:
        return bytes({0x1B, 0x70, 0x31, 0x32, 0xC8});
    default:
        return QByteArray();
    }
}

// A line feed breaks the line; every other character goes in the printer's table, what
// the table lacks in its stand-in, so no text becomes a command (GS !, ESC, FS).
QByteArray TicketPrinter::cmdText(const QString &text)
{
    printedText += text;
    QByteArray out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += TextFallback::encode(m_codec, lines.at(i));
    }
    return out;
}

QByteArray TicketPrinter::cmdImage(const QImage &image) const
{
    const QImage mono = image.convertToFormat(QImage::Format_Mono);
    if (m_imageMode == 27) {
        qDebug().noquote() << objectName() << "ESC * image mode";
        return bitImageBands(mono);
    }
    qDebug().noquote() << objectName() << "GS v 0 image mode";
    return rasterImage(mono);
}

// 24-dot double-density bands, three bytes per column, the top row in bit 7. A band starts
// at every multiple of 24 up to and including the height, so a height that is a multiple
// of 24 ends with a white band.
QByteArray TicketPrinter::bitImageBands(const QImage &mono) const
{
    const int w = mono.width();
    const int h = mono.height();
    const QVector<bool> dot = dots(mono);
    QByteArray out = bytes({0x1B, 0x33, 0x10});
    for (int y0 = 0; y0 <= h; y0 += 24) {
        out += bytes({0x1B, 0x2A, 0x21, w % 256, (w / 256) % 256});
        for (int x = 0; x < w; ++x) {
            for (int slice = 0; slice < 3; ++slice) {
                int value = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int y = y0 + slice * 8 + bit;
                    if (y < h && dot[y * w + x])
                        value |= 0x80 >> bit;
                }
                out.append(char(value));
            }
        }
        out.append('\n');
    }
    out += bytes({0x1B, 0x32});
    return out;
}

// One raster block, the leftmost column in bit 7. A row takes the whole bytes its width
// needs (72 for 576 dots): a byte more would shift every following row to the right.
QByteArray TicketPrinter::rasterImage(const QImage &mono) const
{
    const int w = mono.width();
    const int h = mono.height();
    const int rowBytes = (w + 7) / 8;
    const QVector<bool> dot = dots(mono);
    QByteArray out = bytes({0x1D, 0x76, 0x30, 0x00, rowBytes & 0xFF, rowBytes >> 8, h & 0xFF, h >> 8});
    out.reserve(out.size() + rowBytes * h);
    for (int y = 0; y < h; ++y) {
        for (int k = 0; k < rowBytes; ++k) {
            int value = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = k * 8 + bit;
                if (x < w && dot[y * w + x])
                    value |= 0x80 >> bit;
            }
            out.append(char(value));
        }
    }
    return out;
}

QByteArray TicketPrinter::cmdQRCode(const QString &text)
{
    printedText += text + QLatin1Char('\n');
    if (m_qrMode != 0)
        return nativeQRCode(text, 0x04);

    // A text longer than the largest code can hold cannot be drawn; the printout goes on
    // without the code rather than taking the application down.
    try {
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.toUtf8().constData(),
                                                                     qrcodegen::QrCode::Ecc::MEDIUM);
        const int n = code.getSize();
        const int s = m_qrSize;
        QImage picture(n * s, n * s, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (code.getModule(x, y))
                    painter.fillRect(x * s, y * s, s, s, Qt::black);
            }
        }
        painter.end();
        return cmdImage(picture);
    } catch (const std::exception &error) {
        qCritical().noquote() << objectName() << "QR kod nije moguce napraviti:" << error.what();
        return QByteArray();
    }
}

QByteArray TicketPrinter::cmdQRCodeZ91(const QString &text) const
{
    return nativeQRCode(text, 0x03);
}

// GS ( k: model 2, module size, correction level M, store the data, print it.
QByteArray TicketPrinter::nativeQRCode(const QString &text, char modelLength) const
{
    const QByteArray data = text.toUtf8();
    const int length = data.size() + 3;
    QByteArray out = bytes({0x1D, 0x28, 0x6B, modelLength, 0x00, 0x31, 0x41, 0x32, 0x00});
    out += bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, m_qrSize});
    out += bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});
    out += bytes({0x1D, 0x28, 0x6B, length % 256, length / 256, 0x31, 0x50, 0x30}) + data;
    out += bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    return out;
}

// The logo covers a tenth of the picture's area, centred at the top.
void TicketPrinter::applyLogo(QImage *image) const
{
    if (!image)
        return;
    const QImage logo(QStringLiteral("://RES/corvalen-logo.png"));
    if (logo.isNull() || image->isNull())
        return;
    const double f = qSqrt(double(qint64(image->width() * image->height() * 0.1)) / (logo.width() * logo.height()));
    const int w = int(logo.width() * f);
    const int h = int(logo.height() * f);
    const int x = image->width() / 2 - w / 2;
    QPainter painter(image);
    painter.fillRect(x, 0, w, h, Qt::white);
    painter.drawImage(QRect(x, 0, w, h), logo);
}
