// The kept translations: keys, copies and the forgetting at a new catalog version.
#include "translate/translationcache.h"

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

bool TranslationCache::forgetUnless(const std::vector<int64_t>& version) {
  if (version == version_) return true;
  kept_.clear();
  order_.clear();
  seen_.clear();
  version_.clear();
  // Without room for the version nothing is kept at it.
  return !allocating([&] { version_ = version; });
}

bool TranslationCache::find(const Text& statement, const Setting& setting,
                            const std::vector<int64_t>& version, Translation* copy) {
  if (!forgetUnless(version) || kept_.empty() || statement.getLength() > kLongestText) return false;
  bool found = false;
  const Status* failed = allocating([&] {
    auto at = kept_.find(keyOf(statement, setting));
    found = at != kept_.end() && copyOf(at->second, copy);
  });
  if (failed || !found) return false;
  ++hits_;
  return true;
}

void TranslationCache::keep(const Text& statement, const Setting& setting,
                            const std::vector<int64_t>& version, const Translation& made) {
  if (statement.getLength() > kLongestText || !forgetUnless(version)) return;
  // A failed allocation keeps nothing more: the cache is only ever a shortcut.
  allocating([&] {
    const std::string& key = keyOf(statement, setting);
    if (kept_.count(key)) return;
    if (seen_.size() >= kKeptAtMost * 8) seen_.clear();
    if (seen_.insert(std::hash<std::string>{}(key)).second) return;
    Translation copy;
    if (!copyOf(made, &copy)) return;
    if (kept_.size() >= kKeptAtMost) {
      kept_.erase(order_.front());
      order_.pop_front();
    }
    order_.push_back(key);
    kept_.emplace(key, std::move(copy));
  });
}
