// How far a long load or save has come: a meter that stays silent for the first
// half second and then reports whole percentages as they change, so that a user
// waiting for a large form sees the editor is working. What reporting means (a
// banner line, the info line) is the caller's; the caller is also ticked (percent
// -1) at every step, for a check of Ctrl+C.
#pragma once

#include <cstdint>
#include <ctime>

namespace kelmet {

class ProgressMeter {
 public:
  using Report = void (*)(void* context, int percent);

  ProgressMeter(Report report, void* context, std::int64_t total, int quietMilliseconds)
      : report_(report), context_(context), total_(total), quietMilliseconds_(quietMilliseconds) {
    ::clock_gettime(CLOCK_MONOTONIC, &start_);
  }

  // done of total units are finished.
  void at(std::int64_t done) {
    if (report_ == nullptr) return;
    report_(context_, -1);
    if (total_ <= 0) return;
    if (!shown_) {
      timespec now {};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const std::int64_t ms = (now.tv_sec - start_.tv_sec) * 1000 + (now.tv_nsec - start_.tv_nsec) / 1000000;
      if (ms < quietMilliseconds_) return;
      shown_ = true;
    }
    const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    report_(context_, percent);
  }

  // Whether anything was reported (the caller then tidies the display up).
  bool shown() const { return shown_; }

 private:
  Report report_;
  void* context_;
  std::int64_t total_;
  int quietMilliseconds_;
  timespec start_ {};
  bool shown_ = false;
  int lastPercent_ = -1;
};

}  // namespace kelmet
