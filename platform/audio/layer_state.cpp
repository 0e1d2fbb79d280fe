/*
 * Maps handles to shared channels under one mutex. Freeing takes two steps: takeChannel() removes
 * the entry, then releaseChannel() takes the channel out of the mix and marks it freed. Lookups
 * hand out shared ownership, so a channel found by one thread stays alive while another frees it.
 */
#include "platform/audio/layer_state.h"

#include <mutex>
#include <unordered_map>

#include "platform/audio/layer_error.h"
#include "platform/audio/playback_engine.h"
#include "platform/audio/tempo_stream.h"

namespace tonalift::audio {
namespace {

std::mutex tableMutex;
std::unordered_map<DWORD, std::shared_ptr<Channel>> table;
DWORD lastHandle = 0;
DWORD lastDsp = 0;

}  // namespace

DWORD registerChannel(std::shared_ptr<Channel> channel) {
  if (!currentEngine()) return fail(BASS_ERROR_INIT, DWORD{0});
  std::lock_guard lock(tableMutex);
  // Zero is the failure result, so a counter that wraps goes on at 1.
  if (++lastHandle == 0) ++lastHandle;
  channel->handle = lastHandle;
  table.emplace(lastHandle, std::move(channel));
  return lastHandle;
}

std::shared_ptr<Channel> findChannel(DWORD handle) {
  std::lock_guard lock(tableMutex);
  auto it = table.find(handle);
  if (it == table.end()) return fail(BASS_ERROR_HANDLE, std::shared_ptr<Channel>());
  return it->second;
}

std::shared_ptr<Channel> takeChannel(DWORD handle) {
  std::lock_guard lock(tableMutex);
  auto it = table.find(handle);
  // Unlike findChannel(), this leaves the error code alone.
  if (it == table.end()) return nullptr;
  std::shared_ptr<Channel> channel = std::move(it->second);
  table.erase(it);
  return channel;
}

DWORD newDspHandle() {
  std::lock_guard lock(tableMutex);
  if (++lastDsp == 0) ++lastDsp;
  return lastDsp;
}

void releaseChannel(const std::shared_ptr<Channel>& channel) {
  if (auto engine = currentEngine()) {
    // This lock ends with the block, before the recursive call for the source takes it again.
    std::lock_guard lock(engine->lock());
    engine->removePlaying(channel.get());
  }
  channel->state = PlayState::Stopped;
  channel->freed = true;
  if (auto* tempo = dynamic_cast<TempoStream*>(channel.get()); tempo && (tempo->flags & BASS_FX_FREESOURCE)) {
    // A source already taken from the table yields null here and is not released twice.
    if (auto source = takeChannel(tempo->source()->handle)) releaseChannel(source);
  }
}

// Frees every channel, for BASS_Free (the output is already closed).
void releaseAllChannels() {
  std::unordered_map<DWORD, std::shared_ptr<Channel>> all;
  {
    std::lock_guard lock(tableMutex);
    // Swapping the table out lets the channels be destroyed after tableMutex is released.
    all.swap(table);
  }
  for (auto& [handle, channel] : all) {
    channel->state = PlayState::Stopped;
    channel->freed = true;
  }
}

}  // namespace tonalift::audio
