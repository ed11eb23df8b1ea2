/*
 * Streams 16-bit stereo sound into a WAV file whose length is not known beforehand. wav_open puts
 * down a header that counts no data, each wav_append adds samples behind it and has write_sizes
 * rewrite that header in place, and wav_close does so once more before closing. The file, byte
 * count and rate travel between the calls in WavOut, so wav_open has to come first.
 */
#include "tools/capture/wav_out.h"

#include <algorithm>
#include <array>

#include "core/bytes.h"

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerSample = 2;
constexpr std::size_t kHeaderBytes = 44;
// The RIFF size counts the 36 header bytes after it plus the data in 32 bits, so data beyond
// 4294967259 bytes would wrap it.
constexpr std::uint64_t kDataBytesMax = 0xFFFFFFFFu - (kHeaderBytes - 8);

std::array<std::uint8_t, kHeaderBytes> wav_header(int rate, std::uint32_t data_bytes) {
  std::array<std::uint8_t, kHeaderBytes> h{};
  auto* p = h.data();
  const auto block = static_cast<std::uint32_t>(kChannels * kBytesPerSample);
  std::copy_n("RIFF", 4, p);
  bytes_write_u32(p + 4, static_cast<std::uint32_t>(kHeaderBytes - 8) + data_bytes);
  std::copy_n("WAVEfmt ", 8, p + 8);
  bytes_write_u32(p + 16, 16);  // size of the format record
  bytes_write_u16(p + 20, 1);   // PCM
  bytes_write_u16(p + 22, kChannels);
  bytes_write_u32(p + 24, static_cast<std::uint32_t>(rate));
  bytes_write_u32(p + 28, static_cast<std::uint32_t>(rate) * block);
  bytes_write_u16(p + 32, block);
  bytes_write_u16(p + 34, kBytesPerSample * 8);
  std::copy_n("data", 4, p + 36);
  bytes_write_u32(p + 40, data_bytes);
  return h;
}

// The sample bytes first, then the header that counts them, each flushed: a reader never finds a
// header that claims bytes the file does not hold yet.
bool write_sizes(WavOut& wav) {
  if (wav.data_bytes > kDataBytesMax) return false;
  const auto header = wav_header(wav.rate, static_cast<std::uint32_t>(wav.data_bytes));
  // Ends by seeking back to the end: the next append would otherwise overwrite the samples right
  // after the header.
  return std::fflush(wav.file) == 0 && std::fseek(wav.file, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), wav.file) == header.size() &&
         std::fflush(wav.file) == 0 && std::fseek(wav.file, 0, SEEK_END) == 0;
}

}  // namespace

bool wav_open(WavOut& wav, const std::string& path, int rate) {
  wav.file = std::fopen(path.c_str(), "wb");
  wav.data_bytes = 0;
  wav.rate = rate;
  if (!wav.file) return false;
  const auto header = wav_header(rate, 0);
  return std::fwrite(header.data(), 1, header.size(), wav.file) == header.size();
}

bool wav_append(WavOut& wav, std::span<const std::int16_t> interleaved_stereo) {
  // Samples go out little-endian, as WAV stores them, whatever the host's byte order.
  std::array<std::uint8_t, 4096> bytes{};
  std::size_t filled = 0;
  bool ok = true;
  for (const std::int16_t sample : interleaved_stereo) {
    bytes_write_u16(bytes.data() + filled, static_cast<std::uint16_t>(sample));
    filled += 2;
    // Two bytes a sample fill the even-sized buffer exactly, after 2048 samples, so this equality
    // cannot be stepped over.
    if (filled == bytes.size()) {
      ok = ok && std::fwrite(bytes.data(), 1, filled, wav.file) == filled;
      filled = 0;
    }
  }
  // With nothing left over, fwrite returns 0, which equals filled and counts as success.
  ok = ok && std::fwrite(bytes.data(), 1, filled, wav.file) == filled;
  wav.data_bytes += interleaved_stereo.size() * 2;
  return ok && write_sizes(wav);
}

bool wav_close(WavOut& wav) {
  if (!wav.file) return false;
  bool ok = write_sizes(wav);
  // fclose stands left of the && so that the file is closed even when writing the sizes failed.
  ok = std::fclose(wav.file) == 0 && ok;
  wav.file = nullptr;
  return ok;
}
