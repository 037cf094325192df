// The notification sound that the build writes into the data folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// Where a chunk's content lies in the file. The offset is past the eight bytes of id and size, and
// the size is the one the file states, without the padding byte.
struct Chunk {
    qsizetype offset; // of its body
    std::uint32_t size;
};

// Reads two bytes in little-endian order at any offset, aligned or not. The caller makes sure that
// they lie inside the array.
std::uint16_t u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<std::uint16_t>(bytes.constData() + at);
}

std::uint32_t u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + at);
}

// The first chunk with this id after the RIFF header; chunks are padded to even sizes.
std::optional<Chunk> findChunk(const QByteArray& bytes, const char* id)
{
    // The first twelve bytes are "RIFF", the size and "WAVE", four bytes each.
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = u32(bytes, at + 4);
        if (bytes.mid(at, 4) == id)
            return Chunk{at + 8, size};
        // A body of 5 bytes moves on by 8 + 5 + 1 = 14, so the next id is read from an even
        // position.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace

TEST(NotifyTune, TheDataFolderHoldsAShortPcmWave)
{
    QFile file(QStringLiteral(MIVORA_DATA_FOLDER "/assets/tunes/notify.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the build did not write the notification sound";
    const QByteArray bytes = file.readAll();
    // 44 bytes are the smallest complete header: 12 for RIFF, 8 + 16 for the format chunk and 8
    // for the start of the data chunk.
    ASSERT_GE(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), "RIFF");
    // The stated size leaves out the id and the size field itself, hence the 8.
    EXPECT_EQ(u32(bytes, 4), static_cast<std::uint32_t>(bytes.size() - 8));
    EXPECT_EQ(bytes.mid(8, 4), "WAVE");

    const auto format = findChunk(bytes, "fmt ");
    ASSERT_TRUE(format);
    ASSERT_GE(format->size, 16u);
    const std::uint16_t encoding = u16(bytes, format->offset);
    const std::uint16_t channels = u16(bytes, format->offset + 2);
    const std::uint32_t rate = u32(bytes, format->offset + 4);
    const std::uint32_t byteRate = u32(bytes, format->offset + 8);
    const std::uint16_t frameBytes = u16(bytes, format->offset + 12);
    const std::uint16_t bits = u16(bytes, format->offset + 14);
    EXPECT_EQ(encoding, 1) << "plain PCM, which every player reads";
    EXPECT_TRUE(channels == 1 || channels == 2);
    EXPECT_GE(rate, 8000u);
    EXPECT_LE(rate, 48000u);
    // These two stop the test on failure because the code below steps through the data in two-byte
    // samples and divides by the frame size.
    ASSERT_EQ(bits, 16);
    ASSERT_EQ(frameBytes, channels * 2);
    EXPECT_EQ(byteRate, rate * frameBytes);

    const auto data = findChunk(bytes, "data");
    ASSERT_TRUE(data);
    // Keeps the sample reads below inside the file, whatever size the chunk states.
    ASSERT_LE(data->offset + data->size, bytes.size());
    ASSERT_EQ(data->size % frameBytes, 0u);
    const double seconds = static_cast<double>(data->size) / byteRate;
    EXPECT_GE(seconds, 0.1);
    EXPECT_LE(seconds, 2.0);

    // Heard, never clipped, and silent at both ends so it starts and stops without a click.
    int peak = 0;
    // Counts the samples of both channels together when the sound is stereo.
    const qsizetype samples = data->size / 2;
    for (qsizetype i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(u16(bytes, data->offset + 2 * i)))));
    // A quarter of full scale, 8191, is the least that counts as heard. A peak of 32767 or more
    // counts as clipped.
    EXPECT_GE(peak, 32767 / 4);
    EXPECT_LT(peak, 32767);
    const auto sampleAt = [&](qsizetype i) {
        return std::abs(static_cast<int>(static_cast<std::int16_t>(u16(bytes, data->offset + 2 * i))));
    };
    EXPECT_LT(sampleAt(0), 500);
    EXPECT_LT(sampleAt(samples - 1), 500);
}
