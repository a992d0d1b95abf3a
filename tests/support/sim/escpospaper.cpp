#include "escpospaper.h"

#include <QPainter>
#include <QTextCodec>

EscPosPaper::EscPosPaper(const QByteArray &encoding)
    : m_codec(QTextCodec::codecForName(encoding))
{
    if (!m_codec)
        m_codec = QTextCodec::codecForName("UTF-8");
    m_givenCodec = m_codec;
}

QString EscPosPaper::pending() const
{
    return m_codec->toUnicode(m_line);
}

void EscPosPaper::endLine()
{
    lines.append(m_codec->toUnicode(m_line));
    m_line.clear();
}

// The bands of one picture, three bytes a column with the top dot in bit 7.
void EscPosPaper::endBands()
{
    m_inBands = false;
    if (m_bands.isEmpty())
        return;
    QImage image(m_bandWidth, 24 * m_bands.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int band = 0; band < m_bands.size(); ++band) {
        const QByteArray &data = m_bands.at(band);
        for (int x = 0; x < m_bandWidth; ++x) {
            for (int slice = 0; slice < 3; ++slice) {
                const uchar value = uchar(data.at(x * 3 + slice));
                for (int bit = 0; bit < 8; ++bit) {
                    if (value & (0x80 >> bit))
                        image.setPixel(x, band * 24 + slice * 8 + bit, qRgb(0, 0, 0));
                }
            }
        }
    }
    images.append(image);
    m_bands.clear();
}

void EscPosPaper::feed(const QByteArray &bytes)
{
    const int n = bytes.size();
    auto at = [&](int i) { return i < n ? uchar(bytes.at(i)) : 0; };
    int i = 0;
    while (i < n) {
        const uchar c = at(i);
        if (c == 0x0A) {
            if (m_afterBand) {
                m_afterBand = false;
            } else {
                endLine();
                if (m_bold)
                    m_boldRun.append('\n');
            }
            ++i;
            continue;
        }
        m_afterBand = false;
        if (c == 0x1B) {
            const uchar cmd = at(i + 1);
            switch (cmd) {
            case '@': i += 2; break;
            case 't': case 'G': case 'M': case 'a':
                if (cmd == 't') {
                    // What the printer does with the text bytes from here on.
                    QTextCodec *table = at(i + 2) == 18 ? QTextCodec::codecForName("IBM852") : nullptr;
                    m_codec = table ? table : m_givenCodec;
                }
                if (cmd == 'G') {
                    const bool bold = at(i + 2) != 0;
                    if (m_bold && !bold && !m_boldRun.isEmpty())
                        boldTexts.append(m_codec->toUnicode(m_boldRun));
                    if (!bold)
                        m_boldRun.clear();
                    m_bold = bold;
                }
                i += 3;
                break;
            case '3': m_inBands = true; i += 3; break;
            case '2': endBands(); i += 2; break;
            case 'p': ++drawerKicks; i += 5; break;
            case '*': {
                const int mode = at(i + 2);
                const int w = at(i + 3) + 256 * at(i + 4);
                const int per = mode >= 32 ? 3 : 1;
                if (per != 3 || (m_inBands && !m_bands.isEmpty() && w != m_bandWidth)) {
                    unknown.append(QStringLiteral("ESC * mode %1").arg(mode));
                    return;
                }
                m_bandWidth = w;
                m_bands.append(bytes.mid(i + 5, w * 3));
                i += 5 + w * 3;
                m_afterBand = true;
                if (!m_inBands)
                    endBands();
                break;
            }
            default:
                unknown.append(QStringLiteral("ESC %1").arg(cmd, 2, 16, QLatin1Char('0')));
                return;
            }
            continue;
        }
        if (c == 0x1D) {
            const uchar cmd = at(i + 1);
            if (cmd == '!' || cmd == 'h' || cmd == 'w' || cmd == 'H') {
                i += 3;
            } else if (cmd == 'k') {
                // A barcode: functions 0 to 6 end their data with NUL, the later ones give its length.
                const uchar m = at(i + 2);
                if (m <= 6) {
                    const int end = bytes.indexOf('\0', i + 3);
                    const int stop = end < 0 ? n : end;
                    barcodes.append(bytes.mid(i + 3, stop - i - 3));
                    i = stop + 1;
                } else {
                    const int length = at(i + 3);
                    barcodes.append(bytes.mid(i + 4, length));
                    i += 4 + length;
                }
            } else if (cmd == 'V') {
                const uchar m = at(i + 2);
                if (m == 0x31 || m == 0x01)
                    ++partialCuts;
                else
                    ++cuts;
                i += (m == 0x41 || m == 0x42) ? 4 : 3;
            } else if (cmd == 'v' && at(i + 2) == '0') {
                const int rowBytes = at(i + 4) + 256 * at(i + 5);
                const int h = at(i + 6) + 256 * at(i + 7);
                QImage image(rowBytes * 8, h, QImage::Format_RGB32);
                image.fill(Qt::white);
                const int start = i + 8;
                for (int y = 0; y < h; ++y) {
                    for (int k = 0; k < rowBytes; ++k) {
                        const uchar value = at(start + y * rowBytes + k);
                        for (int bit = 0; bit < 8; ++bit) {
                            if (value & (0x80 >> bit))
                                image.setPixel(k * 8 + bit, y, qRgb(0, 0, 0));
                        }
                    }
                }
                images.append(image);
                i = start + rowBytes * h;
            } else if (cmd == '(' && at(i + 2) == 'k') {
                const int length = at(i + 3) + 256 * at(i + 4);
                const QByteArray data = bytes.mid(i + 5, length);
                // cn 49 (QR), fn 80: store the symbol's data.
                if (data.size() >= 3 && data.at(0) == '1' && data.at(1) == 'P')
                    qrCodes.append(data.mid(3));
                i += 5 + length;
            } else {
                unknown.append(QStringLiteral("GS %1").arg(cmd, 2, 16, QLatin1Char('0')));
                return;
            }
            continue;
        }
        if (c == 0x1C && at(i + 1) == '(') {
            const int length = at(i + 3) + 256 * at(i + 4);
            i += 5 + length;
            continue;
        }
        if (c < 0x20) {
            unknown.append(QStringLiteral("control %1").arg(c, 2, 16, QLatin1Char('0')));
            return;
        }
        m_line.append(char(c));
        if (m_bold)
            m_boldRun.append(char(c));
        ++i;
    }
}

bool EscPosPaper::savePng(const QImage &image, const QString &path, int quiet)
{
    QImage framed(image.width() + 2 * quiet, image.height() + 2 * quiet, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(quiet, quiet, image);
    painter.end();
    return framed.save(path, "PNG");
}
