// The translations one translator made, kept so that the same statement asked again at the same
// catalog does not parse and look its names up again. A file of its own because what a kept
// translation may be answered for is a rule of its own, beside the translator it serves.
//
// What is kept: the outputs of a translation (its kind, information table, translated and
// second texts) by everything the translation read: the statement's text, the option bits,
// whether a second text was asked for, the connection's current qualifier, the dictionary's
// name mapping, and the catalog version the engine answered before it (the engine's cache rules,
// in its design: every rollback, DDL, meta-table write and another connection's schema or
// meta-table commit moves it, and with the caches switched off no two versions are equal).
// Only a translation that answered no status at all and names no positioned cursor is kept
// (nothing after an error, nothing that read the connection's cursors); everything kept at
// another version is forgotten at the first lookup that meets a new one, and a version that
// could not be read forgets nothing. A translation is kept where its text comes again at the
// version while it is still among the last kKeptAtMost texts met, so that what is kept is what
// is met again before it would be forgotten: texts met once (a literal that differs in every
// statement) and texts that come back only after more than the cache holds cost neither a copy
// nor a version read.
// A hit hands out copies, so that whatever travels on from it is counted as a fresh
// translation's outputs are: the wire writes an object held more than once as shared, and a
// translated text goes out (the NativeSQL answer) held by its taker alone. The texts are copied
// whole; the information table's copy (Table::deepCopy) is a table of its own whose cells, the
// parameter count, the refusal's Number and the description's names table, are the kept ones.
// Sharing them is safe because nothing changes them in place: the translator makes them anew
// for every statement (its pool only drops its references), and the cursor's prepare and
// describe only read them, holding the count as the parameter description and the names table as
// the select-list names, whose texts they put into descriptions of their own. Nor does the
// extra holder change the bytes: what of them reaches the wire is held more than once in a
// fresh translation too (the count by the cursor and the Prepare answer, each name twice by the
// description that carries it), so it goes out as shared either way.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbaccess/keptatversion.h"
#include "object/ref.h"
#include "table/table.h"
#include "value/text.h"

class TranslationCache {
 public:
  // At most this many translations, and none of a longer text: the oldest goes first. As many
  // texts met once are remembered (by their keys' hashes) for the next meeting.
  static constexpr size_t kKeptAtMost = 128;
  static constexpr uint32_t kLongestText = 4096;

  // What else the translation read, beside its text and the catalog.
  struct Setting {
    uint32_t optionBits = 0;
    bool secondText = false;
    bool nameMapping = false;
    bool qualifierIsText = false;
    std::string qualifier;
  };

  struct Translation {
    int32_t kind = -1;
    Ref<Table> information;
    Ref<Text> sql;
    Ref<Text> second;
  };

  // Whether `statement` under `setting` is kept or was met lately, so that its translation may
  // be answered or kept: only then is the catalog version worth reading.
  bool metBefore(const Text& statement, const Setting& setting);
  // The kept translation's copy for `statement` under `setting` at `version`; false on a miss.
  // A version other than the one kept at forgets everything first; none read forgets nothing.
  bool find(const Text& statement, const Setting& setting, const std::vector<int64_t>& version,
            Translation* copy);
  // Keeps `made` (its own copies), read at `version`, where its text was met lately; notes the
  // text as met otherwise. A copy that cannot be made is left out; without a version (none was
  // read) only the meeting is noted.
  void keep(const Text& statement, const Setting& setting, const std::vector<int64_t>& version,
            const Translation& made);

  size_t hits() const { return hits_; }
  size_t size() const { return kept_.size(); }
  // How many translations were copied to be kept: a count that stays where nothing is met again.
  size_t copiesKept() const { return copiesKept_; }

 private:
  // The key of `statement` under `setting`, written into the one buffer every lookup reuses, so
  // that a statement's key costs no allocation once the buffer has grown to its length.
  const std::string& keyOf(const Text& statement, const Setting& setting);
  static bool copyOf(const Translation& from, Translation* to);
  // Whether what is kept may be answered and kept to at `version`; a new one forgets the
  // translations and the texts met, none read forgets nothing.
  bool at(const std::vector<int64_t>& version);
  // Notes `hash` as met (`atVersion`: where a version was read); true where it was met lately
  // already.
  bool noteMet(size_t hash, bool atVersion);

  KeptAtVersion<Translation> kept_{kKeptAtMost};
  // The keys' hashes of the last texts met, with whether a version was read where each was met;
  // oldest first in metOrder_.
  std::unordered_map<size_t, bool> met_;
  std::deque<size_t> metOrder_;
  size_t hits_ = 0;
  size_t copiesKept_ = 0;
  std::string key_;
};
