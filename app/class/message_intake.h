// Each message from the broker read, checked and handed to the roster; a
// message refused is counted and said on standard error (the first few,
// then one in a thousand), never a reason to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/class/class_roster.h"

namespace orphy::classroom {

class MessageIntake {
public:
  MessageIntake(ClassRoster& roster, std::string prefix) : roster_(roster), prefix_(std::move(prefix)) {}

  Outcome take(std::string_view topic, std::string_view payload);

  // "N messages, M rows kept, D duplicates dropped, R refused".
  std::string summary() const;

private:
  void report(std::string_view topic, const std::string& why);

  ClassRoster& roster_;
  std::string prefix_;
  std::atomic<std::uint64_t> messages_{0}, rows_{0}, duplicates_{0}, refused_{0};
};

}  // namespace orphy::classroom
