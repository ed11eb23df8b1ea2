#include "ims/tick_log.h"

namespace {

constexpr int kSampleShift = 16;

}  // namespace

void tick_log_reset(TickLog& log) {
  log.count.store(0, std::memory_order_release);
  for (auto& record : log.records) record.store(0, std::memory_order_relaxed);
}

void tick_log_append(TickLog& log, std::uint64_t first_sample, std::uint8_t order,
                     std::uint8_t row) {
  const std::uint64_t n = log.count.load(std::memory_order_relaxed);
  const std::uint64_t record = (first_sample << kSampleShift) |
                               (static_cast<std::uint64_t>(order) << 8) | row;
  log.records[n % kTickLogSize].store(record, std::memory_order_relaxed);
  log.count.store(n + 1, std::memory_order_release);
}

std::uint16_t tick_log_position(const TickLog& log, std::uint64_t sample) {
  const std::uint64_t n = log.count.load(std::memory_order_acquire);
  // Newest first: the audible tick is nearly always among the last few mixed. A slot the writer
  // overwrote meanwhile holds a later tick, whose first sample is larger, so it is skipped.
  const std::uint64_t oldest = n > kTickLogSize ? n - kTickLogSize : 0;
  for (std::uint64_t i = n; i > oldest; --i) {
    const std::uint64_t record = log.records[(i - 1) % kTickLogSize].load(std::memory_order_relaxed);
    if ((record >> kSampleShift) <= sample) return static_cast<std::uint16_t>(record & 0xFFFF);
  }
  return 0;
}
