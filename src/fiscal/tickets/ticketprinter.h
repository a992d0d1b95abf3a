#pragma once

#include "io/portinterface.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class QImage;
class QJsonObject;
class QSqlRecord;
class QTextCodec;

/// An ESC/POS thermal printer without fiscal memory: entry and access tickets, e-fiscal
/// receipts and the summary report leave the system through it. It owns no port: a
/// printout leaves as one `sent`, which the configuration wires to a port or a protocol
/// layer, or, with `localPrinter` set, goes straight into that device file. Printouts are
/// built whole from the `cmd...` builders (which send nothing) and handed to `write` in
/// one call. The first one constructed is `instance()`. Owned by its QObject parent; lives
/// on the GUI thread.
class TicketPrinter : public QObject, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(QByteArray ticketData READ ticketData WRITE setTicketDataDefault NOTIFY ticketDataChanged)
    Q_PROPERTY(bool busy READ getBusy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString localPrinter READ localPrinter WRITE setLocalPrinter NOTIFY localPrinterChanged)
    Q_PROPERTY(QString textEncoding READ textEncoding WRITE setTextEncoding NOTIFY textEncodingChanged)
    Q_PROPERTY(bool fontB READ fontB WRITE setFontB NOTIFY fontBChanged)
    Q_PROPERTY(int paperWidth READ paperWidth WRITE setPaperWidth NOTIFY paperWidthChanged)
    Q_PROPERTY(int textWidth READ textWidth WRITE setTextWidth NOTIFY textWidthChanged)
    Q_PROPERTY(int pixelWidth READ pixelWidth WRITE setPixelWidth NOTIFY pixelWidthChanged)
    Q_PROPERTY(int qrSize READ qrSize WRITE setQrSize NOTIFY qrSizeChanged)
    Q_PROPERTY(int qrMode READ qrMode WRITE setQrMode NOTIFY qrModeChanged)
    Q_PROPERTY(int qrCorrection READ qrCorrection WRITE setQrCorrection NOTIFY qrCorrectionChanged)
    Q_PROPERTY(int drawerPin READ drawerPin WRITE setDrawerPin NOTIFY drawerPinChanged)
    Q_PROPERTY(int codePage READ codePage WRITE setCodePage NOTIFY codePageChanged)
    Q_PROPERTY(int imageMode READ imageMode WRITE setImageMode NOTIFY imageModeChanged)
    Q_PROPERTY(QString testQrText READ testQrText WRITE setTestQrText NOTIFY testQrTextChanged)

public:
    Q_INVOKABLE explicit TicketPrinter(QObject *parent = nullptr);
    ~TicketPrinter() override;

    /// The first ticket printer constructed in the process, or null.
    static TicketPrinter *instance();

    bool isEnabled() const { return m_enabled; }
    QString localPrinter() const { return m_localPrinter; }
    QString textEncoding() const { return m_textEncoding; }

    QByteArray ticketData() const { return getTicketData(); }
    bool fontB() const { return m_fontB; }
    int paperWidth() const { return m_paperWidth; }
    int textWidth() const { return m_textWidth; }
    int pixelWidth() const { return m_pixelWidth; }
    int qrSize() const { return m_qrSize; }
    int qrMode() const { return m_qrMode; }
    int qrCorrection() const { return m_qrCorrection; }
    int drawerPin() const { return m_drawerPin; }
    int codePage() const { return m_codePage; }
    int imageMode() const { return m_imageMode; }
    QString testQrText() const { return m_testQrText; }

    /// The software maker's web address printed after the software code on e-fiscal
    /// receipts; the test page's QR text defaults to a page below it.
    static const QString makerWebAddress;

    /// A text from data (a name, a code, a description) as the printer may receive it: its
    /// control characters, which would act as printer commands, are removed; line feeds
    /// stay. Every text a printout takes from a database row or a message passes here.
    static QString dataText(const QString &text);
    /// The same rule on bytes already encoded.
    static QByteArray dataBytes(const QByteArray &bytes);
    /// `dataText` of `text` as this printer's table prints it (what the table lacks in its
    /// stand-in, "EUR" for "€"): for a text laid out by its length.
    QString shownText(const QString &text) const;

    /// Plain-text mirror of the printout under way: `cmdText` and `cmdQRCode` append to it;
    /// whoever starts a printout clears it.
    QString printedText;

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
    void ticketCompleted();
    void ticketFailed();
    void busyChanged(bool busy);
    void enabledChanged(bool enabled);
    void enabled();
    void disabled();
    void ticketDataChanged(const QByteArray &data);
    void localPrinterChanged(const QString &path);
    void textEncodingChanged(const QString &name);
    void fontBChanged(bool fontB);
    void paperWidthChanged(int width);
    void textWidthChanged(int width);
    void pixelWidthChanged(int width);
    void qrSizeChanged(int size);
    void qrModeChanged(int mode);
    void qrCorrectionChanged(int correction);
    void drawerPinChanged(int pin);
    void codePageChanged(int codePage);
    void imageModeChanged(int mode);
    void testQrTextChanged(const QString &text);

public slots:
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;

    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    bool getBusy() const { return m_busy; }
    void setBusy(bool busy);

    void setLocalPrinter(const QString &path);
    void rawPrint(const QByteArray &data);

    void setTextEncoding(const QString &name);
    /// Takes the codec named by `textEncoding`; while no `textEncoding` was set, the one
    /// of the character table `codePage` selects (18: "IBM852", 0: "UTF-8", any other:
    /// "UTF-8", logged once).
    void loadTextCodec();

    void setFontB(bool fontB);
    void setPaperWidth(int width);
    void setTextWidth(int width);
    void setPixelWidth(int width);
    void setQrSize(int size);
    void setQrMode(int mode);
    void setQrCorrection(int correction);
    void setDrawerPin(int pin);
    void setCodePage(int codePage);
    void setImageMode(int mode);
    void setTestQrText(const QString &text);

    void openDrawer();
    void testTicket(const QString &type = QStringLiteral("default"));
    void createAndPrintTicket();

    // Templates, one per ticket type, in their percent-escaped form.
    void setTicketData(const QByteArray &data, const QString &type = QStringLiteral("default"));
    QByteArray getTicketData(const QString &type = QStringLiteral("default")) const;
    void printTicket(const QSqlRecord &record, const QString &type = QStringLiteral("default"));
    void printTicket(const QJsonObject &object, const QString &type = QStringLiteral("default"));
    QByteArray translate(const QString &text) const;

    // ESC/POS builders: each returns bytes and sends nothing.
    QByteArray cmdReset() const;
    QByteArray cmdCodePage(int code) const;
    QByteArray cmdUTF8(int code) const;
    QByteArray cmdBold(bool enable = true) const;
    QByteArray cmdFont(int font) const;
    QByteArray cmdFontSize(int width = 0, int height = 0) const;
    QByteArray cmdAlign(Qt::Alignment alignment) const;
    QByteArray cmdCut(bool partial = false) const;
    QByteArray cmdDrawer() const;
    QByteArray cmdText(const QString &text);
    QByteArray cmdImage(const QImage &image) const;
    QByteArray cmdQRCode(const QString &text);
    QByteArray cmdQRCodeZ91(const QString &text) const;
    void applyLogo(QImage *image) const;

private:
    void setTicketDataDefault(const QByteArray &data) { setTicketData(data); }
    QByteArray nativeQRCode(const QString &text, char modelLength) const;
    QByteArray bitImageBands(const QImage &mono) const;
    QByteArray rasterImage(const QImage &mono) const;
    QByteArray fillTemplate(const QString &type, const QList<QPair<QString, QByteArray>> &values) const;

    static TicketPrinter *s_one;

    bool m_busy = false;
    bool m_enabled = true;
    QString m_localPrinter;
    QString m_textEncoding = QStringLiteral("UTF-8");
    bool m_textEncodingSet = false;
    bool m_codePageWarned = false;
    bool m_fontB = true;
    int m_paperWidth = 80;
    int m_textWidth = 48;
    int m_pixelWidth = 576;
    int m_qrSize = 4;
    int m_qrMode = 0;
    int m_qrCorrection = 49;
    int m_drawerPin = 2;
    int m_codePage = 18;
    int m_imageMode = 27;
    QString m_testQrText = QStringLiteral("https://") + makerWebAddress + QStringLiteral("/test");
    QTextCodec *m_codec = nullptr;
    QMap<QString, QByteArray> m_templates;
};
