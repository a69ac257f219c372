/*
 * Computes the bytes of a media file from its id and a position. Fill does the work: a fixed
 * 24-byte header, then 8-byte words, each a hash of the seed and the word's number. Bytes and
 * Sha256Hex call it for their ranges. No state is kept, so ranges may be asked for in any order
 * and agree where they overlap.
 */
#include "MediaContent.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

quint64 SplitMix64(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// An ISO base media "ftyp" box, so the files look like MP4 to sniffers.
const unsigned char kFileTypeBox[24] = {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p',
                                        'i',  's',  'o',  'm',  0x00, 0x00, 0x02, 0x00,
                                        'i',  's',  'o',  'm',  'm',  'p',  '4',  '1'};

} // namespace

namespace MediaContent {

void Fill(qint64 videoId, quint64 offset, char *out, size_t length)
{
    // The id is hashed before block numbers are mixed in; with the bare id, videos 2 and 3 would
    // hold the same words with neighbouring blocks swapped.
    const quint64 seed = SplitMix64(static_cast<quint64>(videoId) ^ 0xB41D1E5ULL);
    size_t written = 0;
    while (written < length) {
        const quint64 position = offset + written;
        // The header ends at 24, a multiple of 8, so the words start on a boundary, at block 3.
        if (position < sizeof(kFileTypeBox)) {
            out[written++] = static_cast<char>(kFileTypeBox[position]);
            continue;
        }
        const quint64 block = position / 8;
        const unsigned inBlock = static_cast<unsigned>(position % 8);
        if (inBlock == 0 && length - written >= 8) {
            // Whole blocks in one tight loop: they do not depend on each
            // other, so the processor overlaps them (this loop is most of the
            // work of serving a large file).
            const size_t blocks = (length - written) / 8;
            for (size_t i = 0; i < blocks; ++i) {
                // Fixing the byte order makes this copy match the shifts below, which emit the
                // lowest byte first.
                const quint64 littleEndian = qToLittleEndian(SplitMix64(seed ^ (block + i)));
                std::memcpy(out + written + 8 * i, &littleEndian, 8);
            }
            written += 8 * blocks;
            continue;
        }
        // Reached when a range starts or ends inside a word: offset 29 is block 3, byte 5, so five
        // bytes are shifted away and bytes 5 to 7 written before the fast loop takes over.
        quint64 word = SplitMix64(seed ^ block);
        word >>= 8 * inBlock;
        for (unsigned i = inBlock; i < 8 && written < length; ++i, word >>= 8)
            out[written++] = static_cast<char>(word & 0xFF);
    }
}

QByteArray Bytes(qint64 videoId, quint64 offset, size_t length)
{
    QByteArray bytes(static_cast<int>(length), Qt::Uninitialized);
    Fill(videoId, offset, bytes.data(), length);
    return bytes;
}

QByteArray Sha256Hex(qint64 videoId, quint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> chunk(1 << 20);
    for (quint64 offset = 0; offset < size;) {
        const size_t n = static_cast<size_t>(qMin<quint64>(chunk.size(), size - offset));
        Fill(videoId, offset, chunk.data(), n);
        hash.addData(chunk.data(), static_cast<int>(n));
        offset += n;
    }
    return hash.result().toHex();
}

} // namespace MediaContent
