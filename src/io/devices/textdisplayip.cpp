#include "io/devices/textdisplayip.h"

#include "io/net/tcpsocket.h"

#include <QDebug>
#include <QHostAddress>
#include <QTimer>

TextDisplayIP::TextDisplayIP(QObject *parent)
    : PiDisplay(parent)
    , m_socket(new TcpSocket(this))
    , m_reconnectTimer(new QTimer(this))
    , m_resendTimer(new QTimer(this))
{
    setConnected(false);
    setFeedback(true);
    is(QStringLiteral("TcpSocket"), m_socket);
    // A connection made by a direct connectToHost() and then lost retries at this pace
    // too, instead of at once and without end.
    m_reconnectTimer->setInterval(10000);
    m_resendTimer->setInterval(kResendMs);
    connect(m_socket, &TcpSocket::connected, this, &TextDisplayIP::onConnected);
    connect(m_socket, &TcpSocket::disconnected, this, &TextDisplayIP::onDisconnected);
    connect(m_socket, &TcpSocket::received, this, &TextDisplayIP::read);
    connect(m_reconnectTimer, &QTimer::timeout, this, &TextDisplayIP::connectToHost);
    connect(this, &PiDisplay::textChanged, this, &TextDisplayIP::sendText);
    connect(m_resendTimer, &QTimer::timeout, this, &TextDisplayIP::sendText);
}

void TextDisplayIP::setPort(int port)
{
    if (m_port == port)
        return;
    m_port = port;
    emit portChanged(port);
}

void TextDisplayIP::setHost(QString host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged(host);
}

void TextDisplayIP::start(int timeout)
{
    if (timeout == 0) {
        m_reconnectTimer->stop();
        return;
    }
    m_reconnectTimer->setInterval(timeout);
    m_reconnectTimer->start();
    connectToHost();
}

void TextDisplayIP::connectToHost()
{
    m_socket->connectToHost(QHostAddress(m_host), quint16(m_port));
}

void TextDisplayIP::onConnected()
{
    setTextOn(QString());
    setConnected(true);
    qInfo() << objectName() << "Connected";
    m_reconnectTimer->stop();
    m_resendTimer->start();
    repaint();
}

void TextDisplayIP::onDisconnected()
{
    setTextOn(QString());
    setConnected(false);
    qWarning() << objectName() << "Disconnected from " << m_host << m_port;
    m_reconnectTimer->start();
    m_resendTimer->stop();
}

void TextDisplayIP::sendText()
{
    if (connected())
        m_socket->write(text().toUtf8() + '\n');
    else
        qWarning() << objectName() << "Display not connected, unable to write " << text();
    m_resendTimer->start();
}
