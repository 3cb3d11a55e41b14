// The kept translations: keys, copies, the texts met lately and the forgetting at a new catalog
// version.
#include "translate/translationcache.h"

#include <functional>
#include <new>

#include "object/allocating.h"

namespace {

template <class T>
Ref<T> deepCopied(const Ref<T>& object) {
  if (!object) return {};
  return Ref<T>::adopt(static_cast<T*>(object->deepCopy()));
}

}  // namespace

const std::string& TranslationCache::keyOf(const Text& statement, const Setting& setting) {
  // The settings first, in fixed widths, then the text as it is: no two keys run together.
  std::string& key = key_;
  key.clear();
  key.reserve(statement.getLength() + setting.qualifier.size() + 16);
  key.append(reinterpret_cast<const char*>(&setting.optionBits), sizeof setting.optionBits);
  key.push_back(static_cast<char>((setting.secondText ? 1 : 0) | (setting.nameMapping ? 2 : 0) |
                                  (setting.qualifierIsText ? 4 : 0)));
  const uint32_t qualifierLength = static_cast<uint32_t>(setting.qualifier.size());
  key.append(reinterpret_cast<const char*>(&qualifierLength), sizeof qualifierLength);
  key.append(setting.qualifier);
  key.append(statement.chars(), statement.getLength());
  return key;
}

bool TranslationCache::copyOf(const Translation& from, Translation* to) {
  to->kind = from.kind;
  to->information = deepCopied(from.information);
  to->sql = deepCopied(from.sql);
  // The second text is the translated one itself where the parser handed out one object for
  // both: a copy keeps that, since the wire writes an object held twice once.
  to->second = from.second.get() == from.sql.get() ? to->sql : deepCopied(from.second);
  return (!from.information || to->information) && (!from.sql || to->sql) &&
         (!from.second || to->second);
}

bool TranslationCache::noteMet(size_t hash, bool atVersion) {
  if (auto found = met_.find(hash); found != met_.end()) {
    found->second = found->second || atVersion;
    return true;
  }
  if (met_.size() >= kKeptAtMost) {
    met_.erase(metOrder_.front());
    metOrder_.pop_front();
  }
  // The map first and the order after it, taken back where the order cannot grow: a hash in
  // the order that the map lacks would fail the forgetting at the next version.
  const auto noted = met_.emplace(hash, atVersion).first;
  try {
    metOrder_.push_back(hash);
  } catch (const std::bad_alloc&) {
    met_.erase(noted);
    throw;
  }
  return false;
}

bool TranslationCache::at(const std::vector<int64_t>& version) {
  // The texts met are counted from the version's last move, as the translations are kept.
  // Those met where a version was read were met at the one before; those met since without a
  // read may be of this one, as a translation read at it would be.
  if (kept_.movedFrom(version)) {
    std::erase_if(metOrder_, [&](size_t hash) { return met_.at(hash); });
    std::erase_if(met_, [](const auto& entry) { return entry.second; });
  }
  return kept_.at(version);
}

bool TranslationCache::metBefore(const Text& statement, const Setting& setting) {
  if (statement.getLength() > kLongestText) return false;
  bool met = false;
  allocating([&] {
    const std::string& key = keyOf(statement, setting);
    met = kept_.find(key) != nullptr || met_.count(std::hash<std::string>{}(key)) > 0;
  });
  return met;
}

bool TranslationCache::find(const Text& statement, const Setting& setting,
                            const std::vector<int64_t>& version, Translation* copy) {
  if (statement.getLength() > kLongestText) return false;
  bool found = false;
  const Status* failed = allocating([&] {
    if (!at(version) || kept_.size() == 0) return;
    const Translation* kept = kept_.find(keyOf(statement, setting));
    found = kept != nullptr && copyOf(*kept, copy);
  });
  if (failed || !found) return false;
  ++hits_;
  return true;
}

void TranslationCache::keep(const Text& statement, const Setting& setting,
                            const std::vector<int64_t>& version, const Translation& made) {
  if (statement.getLength() > kLongestText) return;
  // A failed allocation keeps nothing more: the cache is only ever a shortcut.
  allocating([&] {
    const std::string& key = keyOf(statement, setting);
    // Met again at the version (none read: only met) before it is kept.
    const bool usable = at(version);
    if (!noteMet(std::hash<std::string>{}(key), usable) || !usable) return;
    if (kept_.find(key) != nullptr) return;
    Translation copy;
    if (!copyOf(made, &copy)) return;
    kept_.keep(key, std::move(copy));
    ++copiesKept_;
  });
}
