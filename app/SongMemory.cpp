/*
 * Keeps a fixed table of remembered songs in memory and mirrors it in the store, one JSON text per
 * slot. Load fills the table and recovers the highest use number; Remember then overwrites the
 * song's slot, or else the one with the lowest use number, and writes just that slot back. Find
 * reads the table alone. Load has to run before the first Remember, or use numbers restart at 1
 * and stored slots are overwritten from slot 0.
 */
#include "app/SongMemory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "app/MyRegistry.h"

namespace {

const QString kSongsKey = QStringLiteral("Songs");

QString SlotName(int slot) { return QStringLiteral("Song%1").arg(slot); }

QString Encode(const QString& fingerprint, std::int64_t used, const TSongMemory& m) {
  QJsonArray markers;
  for (const TMarker& marker : m.Markers)
    markers.append(QJsonObject{{"name", QString::fromStdString(marker.Name)}, {"ms", qint64(marker.Ms)}});
  const QJsonObject object{{"song", fingerprint},   {"used", qint64(used)},       {"loopStart", qint64(m.LoopStartMs)},
                           {"loopEnd", qint64(m.LoopEndMs)}, {"loopOn", m.LoopOn}, {"markers", markers},
                           {"key", m.Transpose},    {"cents", m.Cents},           {"tempoStep", m.TempoStep},
                           {"hq", m.UseDirac},
                           {"bpm", double(m.SongBpm)}};
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

void TSongMemories::Load(TMyRegistry& registry) {
  // Reading creates nothing: a first start leaves the store as it was.
  const bool canCreate = registry.CanCreate;
  registry.CanCreate = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!registry.ValueExists(kSongsKey, SlotName(slot))) continue;
    // Text that is not JSON yields an empty object, so the reads below give an empty fingerprint
    // and Used 0, which is what a free slot holds.
    const QJsonObject o = QJsonDocument::fromJson(registry.ReadString(kSongsKey, SlotName(slot), QString()).toUtf8()).object();
    Slot& s = FSlots[std::size_t(slot)];
    s.Fingerprint = o.value("song").toString();
    s.Used = o.value("used").toInteger();
    TSongMemory& m = s.Memory;
    m.LoopStartMs = o.value("loopStart").toInteger(-1);
    m.LoopEndMs = o.value("loopEnd").toInteger(-1);
    m.LoopOn = o.value("loopOn").toBool();
    for (const QJsonValue& marker : o.value("markers").toArray())
      m.Markers.push_back({marker["name"].toString().toStdString(), marker["ms"].toInteger()});
    // The stored number may lie outside the range: a key of 40 becomes 12.
    m.Transpose = std::clamp(o.value("key").toInt(), -12, 12);
    m.Cents = std::clamp(o.value("cents").toInt(), -50, 50);
    m.TempoStep = o.value("tempoStep").toInt();
    m.UseDirac = o.value("hq").toBool();
    m.SongBpm = std::max(0.0f, float(o.value("bpm").toDouble()));
    // With 57 as the highest number stored, the next Remember uses 58.
    FLastUse = std::max(FLastUse, s.Used);
  }
  registry.CanCreate = canCreate;
}

std::optional<TSongMemory> TSongMemories::Find(const QString& fingerprint) const {
  // Free slots hold an empty fingerprint, so an empty one would match them.
  if (fingerprint.isEmpty()) return std::nullopt;
  for (const Slot& s : FSlots)
    if (s.Fingerprint == fingerprint) return s.Memory;
  return std::nullopt;
}

void TSongMemories::Remember(TMyRegistry& registry, const QString& fingerprint, const TSongMemory& memory) {
  if (fingerprint.isEmpty()) return;
  auto slot = std::find_if(FSlots.begin(), FSlots.end(), [&](const Slot& s) { return s.Fingerprint == fingerprint; });
  // min_element returns the first of equals, so free slots fill from the lowest number up.
  if (slot == FSlots.end())  // a free slot, else the one used longest ago (free slots have Used 0)
    slot = std::min_element(FSlots.begin(), FSlots.end(), [](const Slot& a, const Slot& b) { return a.Used < b.Used; });
  *slot = {fingerprint, ++FLastUse, memory};
  registry.WriteString(kSongsKey, SlotName(int(slot - FSlots.begin())), Encode(fingerprint, slot->Used, memory));
}
