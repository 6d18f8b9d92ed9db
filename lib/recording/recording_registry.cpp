#include "lib/recording/recording_registry.h"

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

namespace orphy::lib {

// A slot holds one recording at a time. `state` is its generation shifted
// left by one, with bit 0 set while a recording lives in it; a stop counts
// itself in `stops_in_flight` before it looks, so a slot is only handed to a
// new recording once no stop of the old one can still raise it.
struct RecordingSlot {
  std::size_t index = 0;
  std::atomic<std::uint64_t> state{0};
  std::atomic<int> stops_in_flight{0};
  recording::StopSignal stop;
};

namespace {

constexpr std::size_t slot_bits = 10;
constexpr std::size_t max_slots = std::size_t{1} << slot_bits;
// Low bits of every recording token: no box token (a multiple of 16) and no
// NULL is ever taken for one.
constexpr std::uintptr_t token_mark = 0x8;
constexpr unsigned token_shift = 4;
// The generation bits a token carries: 18 on 32-bit hosts, so a slot gives
// out a token again only after 2^18 later recordings in it.
constexpr unsigned generation_bits = sizeof(std::uintptr_t) * 8 - token_shift - slot_bits;
constexpr std::uint64_t generation_mask = (std::uint64_t{1} << generation_bits) - 1;

// Published once each, never freed: a stop may look at them at any moment.
constinit std::array<std::atomic<RecordingSlot*>, max_slots> slot_table{};

struct Registry {
  std::mutex lock;
  std::array<std::shared_ptr<RecordingState>, max_slots> states;
  std::vector<std::size_t> free_slots;
  std::size_t made = 0;
  Registry() { free_slots.reserve(max_slots); }
};

// Never destroyed: a host thread may still call while the process exits.
Registry& registry() {
  static Registry* const the_registry = new Registry;
  return *the_registry;
}

struct Token {
  std::size_t index;
  std::uint64_t generation;
};

bool decode(orphy_recording* handle, Token& token) noexcept {
  const auto bits = reinterpret_cast<std::uintptr_t>(handle);
  if ((bits & ((std::uintptr_t{1} << token_shift) - 1)) != token_mark) return false;
  token.index = (bits >> token_shift) & (max_slots - 1);
  token.generation = bits >> (token_shift + slot_bits);
  return true;
}

orphy_recording* encode(std::size_t index, std::uint64_t generation) {
  const std::uintptr_t bits = (static_cast<std::uintptr_t>(generation & generation_mask) << (token_shift + slot_bits)) |
                              (static_cast<std::uintptr_t>(index) << token_shift) | token_mark;
  return reinterpret_cast<orphy_recording*>(bits);
}

bool names_live(const RecordingSlot& slot, const Token& token, std::uint64_t state) noexcept {
  return (state & 1) != 0 && ((state >> 1) & generation_mask) == token.generation && slot.index == token.index;
}

RecordingSlot* slot_of(const Token& token) noexcept { return slot_table[token.index].load(std::memory_order_acquire); }

// Under the registry's lock: the live slot a token names, or null.
RecordingSlot* live_slot(orphy_recording* handle) {
  Token token{};
  if (!decode(handle, token)) return nullptr;
  RecordingSlot* slot = slot_of(token);
  if (slot == nullptr || !names_live(*slot, token, slot->state.load())) return nullptr;
  return slot;
}

// Under the registry's lock: a slot no recording uses, made when needed.
RecordingSlot* take_slot(Registry& r) {
  if (!r.free_slots.empty()) {
    RecordingSlot* slot = slot_table[r.free_slots.back()].load();
    r.free_slots.pop_back();
    return slot;
  }
  if (r.made == max_slots) return nullptr;
  auto* slot = new RecordingSlot;
  slot->index = r.made++;
  slot_table[slot->index].store(slot, std::memory_order_release);
  return slot;
}

}  // namespace

RecordingState::RecordingState(orphy_box* box_, recording::Plan plan, RecordingSlot& slot_)
    : box(box_), slot(slot_), line(box_), timing(slot_.stop), engine(std::move(plan), line, timing) {}

RecordingState::~RecordingState() {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  r.free_slots.push_back(slot.index);  // never grows beyond its reserve
}

orphy_status register_recording(orphy_box* box, recording::Plan plan, orphy_recording** handle) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  RecordingSlot* slot = take_slot(r);
  if (slot == nullptr) return ORPHY_ERR_NO_MEMORY;
  // A stop of the slot's last recording may still be between its look and
  // its raise; once it is out, nothing can raise the slot but its new owner.
  while (slot->stops_in_flight.load() != 0) std::this_thread::yield();
  slot->stop.reset();
  std::shared_ptr<RecordingState> state;
  try {
    state = std::make_shared<RecordingState>(box, std::move(plan), *slot);
  } catch (...) {
    r.free_slots.push_back(slot->index);
    throw;
  }
  const std::uint64_t generation = ((slot->state.load() >> 1) + 1) & generation_mask;
  slot->state.store(generation << 1 | 1);
  r.states[slot->index] = std::move(state);
  *handle = encode(slot->index, generation);
  return ORPHY_OK;
}

std::shared_ptr<RecordingState> find_recording(orphy_recording* handle) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  RecordingSlot* slot = live_slot(handle);
  return slot == nullptr ? nullptr : r.states[slot->index];
}

std::shared_ptr<RecordingState> unregister_recording(orphy_recording* handle) {
  Registry& r = registry();
  std::shared_ptr<RecordingState> state;
  {
    const std::lock_guard guard(r.lock);
    RecordingSlot* slot = live_slot(handle);
    if (slot == nullptr) return nullptr;
    slot->state.store(slot->state.load() & ~std::uint64_t{1});
    state = std::move(r.states[slot->index]);
  }
  // A call still waiting in orphy_record_next returns at once.
  state->slot.stop.raise();
  return state;
}

bool stop_recording(orphy_recording* handle) noexcept {
  Token token{};
  if (!decode(handle, token)) return false;
  RecordingSlot* slot = slot_of(token);
  if (slot == nullptr) return false;
  slot->stops_in_flight.fetch_add(1);
  const bool live = names_live(*slot, token, slot->state.load());
  if (live) slot->stop.raise();
  slot->stops_in_flight.fetch_sub(1);
  return live;
}

void end_recordings_on(orphy_box* box) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  for (const std::shared_ptr<RecordingState>& state : r.states) {
    if (state == nullptr || state->box != box) continue;
    state->box_closed.store(true);
    state->slot.stop.raise();
  }
}

}  // namespace orphy::lib
