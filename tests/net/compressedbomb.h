#pragma once

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

/// What a peer sends to take the till's memory: `megabytes` MB of zero bytes in qCompress
/// form (about a kilobyte a megabyte), claiming `sizeInFront` bytes. Made in milliseconds
/// whatever its size: one deflated megabyte is repeated, each after a full flush so that it
/// stands alone, and the checksum of zeros is computed. Nothing is unpacked here.
inline QByteArray compressedBomb(int megabytes, quint32 sizeInFront)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    auto deflated = [&stream](const QByteArray &in, int flush) {
        QByteArray out(int(deflateBound(&stream, uLong(in.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = uInt(in.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - int(stream.avail_out));
        return out;
    };
    QByteArray bomb(4, '\0');
    qToBigEndian(sizeInFront, bomb.data());
    bomb += deflated(zeros, Z_FULL_FLUSH);
    const QByteArray again = deflated(zeros, Z_FULL_FLUSH);
    for (int i = 1; i < megabytes; ++i)
        bomb += again;
    const QByteArray end = deflated(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
    const quint32 adler = (quint32((qint64(megabytes) << 20) % 65521) << 16) | 1U;
    bomb += end.left(end.size() - 4);
    QByteArray checksum(4, '\0');
    qToBigEndian(adler, checksum.data());
    return bomb + checksum;
}

/// Resident memory of this process in bytes; -1 where /proc cannot be read.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    return statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(1).toLongLong() * 4096 : -1;
}
