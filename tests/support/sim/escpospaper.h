#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QTextCodec;

/// The paper of an ESC/POS thermal printer, for tests of what a printer object sends:
/// decodes a byte stream into its text lines (in the character table the stream selects
/// with ESC t, as the printer reads it: 18 is PC852; before any, or for another table, in
/// the encoding given), pictures
/// (ESC * 24-dot bands joined between ESC 3 and ESC 2, GS v 0 raster blocks), the payloads
/// of native QR codes and barcodes, paper cuts and drawer kicks. Commands it does not know are listed
/// in `unknown` and decoding stops there. Plain value object; any thread.
class EscPosPaper
{
public:
    /// `encoding` is the codec name of the text bytes while no known table is selected.
    explicit EscPosPaper(const QByteArray &encoding = "UTF-8");

    /// Decodes `bytes`, adding to what was decoded before.
    void feed(const QByteArray &bytes);

    /// Text lines, each ended by a line feed; a last unfinished line is in `pending`.
    QStringList lines;
    QString pending() const;
    QList<QImage> images;
    QList<QByteArray> qrCodes;
    /// The data of each barcode (GS k).
    QList<QByteArray> barcodes;
    int cuts = 0;
    int partialCuts = 0;
    int drawerKicks = 0;
    /// Bytes of bold text, to tell what the printer sets in bold.
    QStringList boldTexts;
    QStringList unknown;

    /// `image` on a white border of `quiet` dots, saved as PNG at `path`.
    static bool savePng(const QImage &image, const QString &path, int quiet = 16);

private:
    void endLine();
    void endBands();

    QTextCodec *m_codec;
    QTextCodec *m_givenCodec;
    QByteArray m_line;
    bool m_bold = false;
    QByteArray m_boldRun;
    bool m_inBands = false;
    bool m_afterBand = false;
    int m_bandWidth = 0;
    QList<QByteArray> m_bands;
};
