/*
 * Turns one command into timed steps for the sender, which works through them in order. An echo is
 * planned before the check for read commands, so set commands are echoed too, while answers and
 * the other faults need a read command. The steps carry absolute times and nothing is sent here.
 */
#include "tools/misbehaviour.h"

namespace orphy::box {

std::string garbage_bytes(std::mt19937& random) {
  std::uniform_int_distribution<int> length(4, 12);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(static_cast<std::size_t>(length(random)), '\0');
  for (char& c : bytes) {
    // A CR would end the line early, so it is drawn again; the caller appends the one that ends
    // the garbage.
    do c = static_cast<char>(byte(random));
    while (c == '\r');
  }
  std::uniform_int_distribution<std::size_t> place(0, bytes.size() - 1);
  const std::size_t nul_at = place(random);
  std::size_t ff_at = place(random);
  // The NUL and the 0xFF need separate places or one would overwrite the other. With six bytes and
  // both draws at 5, the 0xFF wraps to 0; the minimum length of 4 guarantees a second place.
  if (ff_at == nul_at) ff_at = (nul_at + 1) % bytes.size();
  bytes[nul_at] = '\0';
  bytes[ff_at] = '\xFF';
  return bytes;
}

std::vector<SendStep> plan_sending(const BoxOptions& options, const BoxCommand& command,
                                   const Answer& answer, double now, std::mt19937& random) {
  std::vector<SendStep> steps;
  if (options.misbehaviour == Misbehaviour::echo)
    steps.push_back({SendStep::Kind::bytes, now, command.line + '\r', 0});
  if (!is_read_command(command)) return steps;

  const double at = now + options.delay_seconds;
  switch (options.misbehaviour) {
    case Misbehaviour::silent:
      break;
    case Misbehaviour::no_cr:
      steps.push_back({SendStep::Kind::bytes, at, answer.body, 0});
      break;
    case Misbehaviour::garbage:
      steps.push_back({SendStep::Kind::bytes, at, garbage_bytes(random) + '\r', 0});
      break;
    case Misbehaviour::pieces: {
      const std::string whole = answer.whole();
      // Each byte gets its own step, timed from the start of the answer: with a piece delay of
      // 0.5, byte 3 is due at 1.5 after the first.
      for (std::size_t i = 0; i < whole.size(); ++i)
        steps.push_back({SendStep::Kind::bytes, at + static_cast<double>(i) * options.piece_delay_seconds,
                         std::string(1, whole[i]), 0});
      break;
    }
    case Misbehaviour::flood:
      steps.push_back({SendStep::Kind::flood, at, {}, at + options.flood_seconds});
      break;
    case Misbehaviour::vanish: {
      const std::string whole = answer.whole();
      // Half is rounded down, so 5 bytes send 2. The vanish step has the same time but stands
      // behind the bytes, so it is reached once they are written.
      steps.push_back({SendStep::Kind::bytes, at, whole.substr(0, whole.size() / 2), 0});
      steps.push_back({SendStep::Kind::vanish, at, {}, 0});
      break;
    }
    case Misbehaviour::none:
    case Misbehaviour::echo:
      steps.push_back({SendStep::Kind::bytes, at, answer.whole(), 0});
      break;
  }
  return steps;
}

}  // namespace orphy::box
