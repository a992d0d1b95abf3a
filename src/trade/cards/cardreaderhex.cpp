/*
 * Turns command lines from a reader into card codes and sends short commands back. `read` either
 * takes a chunk as one whole line or, with an address set, feeds it to the byte-wise state machine
 * in `readOld`; both ways meet in `execute`, which chooses by the first letter. Card payloads then
 * pass one of the checks under `cardLine` before `checkCode` gets them. `m_oldState` and
 * `m_oldBuffer` carry an unfinished frame from one chunk to the next. Everything sent leaves
 * through `write`.
 */
#include "trade/cards/cardreaderhex.h"

#include <QChar>
#include <QDebug>

#include <cctype>

namespace {
// Letters are judged as Latin-1 characters: the readers send single bytes.
bool isLowerLetter(char byte)
{
    return QChar::fromLatin1(byte).isLower();
}

bool isUpperLetter(char byte)
{
    return QChar::fromLatin1(byte).isUpper();
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

constexpr int kCheckedPayloadLength = 10;
// Of a 26-bit Wiegand value the 24 data bits lie between the two parity bits.
constexpr quint32 kWiegandDataMask = 0xFFFFFF;
} // namespace

CardReaderHEX::CardReaderHEX(QObject *parent)
    : CardReader(parent)
{
    m_type = QStringLiteral("mifare");
    m_readerAddress = 0;
}

void CardReaderHEX::setChecksum(bool checksum)
{
    if (m_checksum == checksum)
        return;
    m_checksum = checksum;
    emit checksumChanged(checksum);
}

void CardReaderHEX::setWiegand(bool wiegand)
{
    if (m_wiegand == wiegand)
        return;
    m_wiegand = wiegand;
    emit wiegandChanged(wiegand);
}

void CardReaderHEX::setSuccessMessage(const QString &successMessage)
{
    if (m_successMessage == successMessage)
        return;
    m_successMessage = successMessage;
    emit successMessageChanged(successMessage);
}

void CardReaderHEX::setFailureMessage(const QString &failureMessage)
{
    if (m_failureMessage == failureMessage)
        return;
    m_failureMessage = failureMessage;
    emit failureMessageChanged(failureMessage);
}

void CardReaderHEX::setReaderAddress(int readerAddress)
{
    // Only the low byte counts: 256 is stored as 0, which puts `read` back on plain lines. The
    // signal carries the stored byte, not the argument.
    if (m_readerAddress == quint8(readerAddress))
        return;
    m_readerAddress = quint8(readerAddress);
    emit readerAddressChanged(m_readerAddress);
}

void CardReaderHEX::setReceiveLimit(int receiveLimit)
{
    if (m_receiveLimit.setLimit(receiveLimit))
        emit receiveLimitChanged(m_receiveLimit.limit());
}

void CardReaderHEX::write(const QByteArray &data)
{
    emit sent(data);
}

void CardReaderHEX::onSuccess()
{
    // The message goes out before the base class handles the result; an empty message still emits
    // `sent` with no bytes.
    write(m_successMessage.toUtf8());
    CardReader::onSuccess();
}

void CardReaderHEX::onFailure()
{
    write(m_failureMessage.toUtf8());
    CardReader::onFailure();
}

void CardReaderHEX::blink()
{
    write(QByteArrayLiteral("b"));
}

void CardReaderHEX::identify()
{
    write(QByteArrayLiteral("a"));
}

void CardReaderHEX::bell()
{
    write(QByteArrayLiteral("uP"));
}

void CardReaderHEX::unlock()
{
    write(QByteArrayLiteral("d"));
}

QByteArray CardReaderHEX::oldAnswer(char command) const
{
    // The address goes in as a raw byte, not as a digit: address 5 with 's' gives 7E 05 73 0D 0A.
    QByteArray answer("~");
    answer.append(char(m_readerAddress)).append(command).append("\r\n");
    return answer;
}

void CardReaderHEX::acceptOld()
{
    write(oldAnswer('s'));
}

void CardReaderHEX::refuseOld()
{
    write(oldAnswer('z'));
}

void CardReaderHEX::read(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    emit received(data);
    if (m_readerAddress != 0) {
        readOld(data);
        return;
    }
    // A bare payload is recognised by its first character, so it has to start with a digit or an
    // upper-case letter: "04A1" becomes "k04A1", while "a104" would be taken as command 'a'.
    if (isLowerLetter(data.at(0)))
        execute(data);
    else
        execute('k' + data);
}

void CardReaderHEX::execute(const QByteArray &line)
{
    // An empty line becomes '\0' and ends in the warning below, so `at(0)` is not reached without
    // data.
    const char command = line.isEmpty() ? '\0' : line.at(0);
    switch (command) {
    case 'k': cardLine(line.mid(1)); break;
    case 't': emit buttonPressed(); break;
    // Accepted without action, which keeps it out of the unknown-command warning.
    case 'b': break;
    default: qWarning() << objectName() << "nepoznata komanda " << line; break;
    }
}

void CardReaderHEX::cardLine(const QByteArray &payload)
{
    // Wiegand wins over the checksum setting, which is on by default and has no effect in this
    // mode.
    if (m_wiegand) {
        wiegandLine(payload);
        return;
    }
    qDebug() << objectName() << " primaknuta kartica " << payload;
    if (m_checksum)
        checkedLine(payload);
    else
        checkCode(codeText(payload));
}

// A line that is no hexadecimal number of 32 bits is noise on the line, not card "0".
void CardReaderHEX::wiegandLine(const QByteArray &payload)
{
    bool ok = false;
    const qint32 raw = payload.toInt(&ok, 16);
    if (!ok) {
        qCritical() << objectName() << " wiegand vrijednost " << payload << " nije ispravan heksadecimalni broj";
        return;
    }
    // The shift drops the trailing parity bit and the mask the leading one. "2000003" becomes
    // 0x1000001 after the shift and 1 after the mask, so the code is "1": decimal, without leading
    // zeros.
    const QString code = QString::number((quint32(raw) >> 1) & kWiegandDataMask);
    qDebug() << objectName() << " primaknuta kartica " << code;
    checkCode(code);
}

// Ten hexadecimal digits: four data bytes and their XOR; the code keeps all ten.
void CardReaderHEX::checkedLine(const QByteArray &payload)
{
    if (payload.size() != kCheckedPayloadLength) {
        qCritical() << objectName() << " checksum provjera ukljucena " << payload << ", mora imati 10 karaktera";
        return;
    }
    // fromHex skips what is no hexadecimal digit: noise would pass with nothing to check.
    for (const char c : payload) {
        if (!isxdigit(uchar(c))) {
            qCritical() << objectName() << " kod " << payload << " nije heksadecimalan broj";
            return;
        }
    }
    // The XOR over all five bytes is zero exactly when the last equals the XOR of the first four:
    // in "0102030404", 01^02^03^04 is 04, and 04^04 is 0.
    quint8 check = 0;
    for (const char byte : QByteArray::fromHex(payload))
        check ^= quint8(byte);
    if (check != 0) {
        qCritical() << objectName() << " kod " << payload << " nije ispravan, pogresna check-suma";
        return;
    }
    checkCode(codeText(payload));
}

void CardReaderHEX::readOld(const QByteArray &data)
{
    // State 0 waits for "~", 1 expects the address, 2 collects commands. With address 5, the bytes
    // "~", 05, "k12", CR run `execute("k12")` when the CR arrives.
    for (const char byte : data) {
        switch (m_oldState) {
        case 0:
            if (byte == '~')
                m_oldState = 1;
            break;
        case 1:
            // The raw byte must match. A frame for another reader sends the machine back to
            // waiting, so its content is skipped up to the next "~".
            m_oldState = quint8(byte) == m_readerAddress ? 2 : 0;
            break;
        default:
            if (isLowerLetter(byte)) {
                // A lower-case letter closes the command before it, so one frame can hold several:
                // "tk12" runs "t" when the 'k' arrives.
                if (!m_oldBuffer.isEmpty())
                    execute(m_oldBuffer);
                m_oldBuffer = QByteArray(1, byte);
            } else if (isDigit(byte) || isUpperLetter(byte)) {
                // Digits and capitals ahead of any command letter belong to nothing and are
                // skipped; the frame stays open.
                if (m_oldBuffer.isEmpty())
                    break;
                // A reader that never ends its frame must not grow the buffer without end;
                // the frame is dropped and the reader waits for the next "~".
                if (m_oldBuffer.size() >= m_receiveLimit.limit()) {
                    qWarning() << objectName() << "predugacka komanda odbacena" << m_oldBuffer.left(16);
                    m_oldBuffer.clear();
                    m_oldState = 0;
                    break;
                }
                m_oldBuffer.append(byte);
            } else {
                // Any other byte ends the frame, not just CR. The LF of a CR LF pair then falls
                // into state 0 and is ignored.
                if (!m_oldBuffer.isEmpty())
                    execute(m_oldBuffer);
                m_oldBuffer.clear();
                m_oldState = 0;
            }
            break;
        }
    }
}
