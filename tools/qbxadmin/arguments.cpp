// Parsing of one command's words; kept apart from the commands so that every command refuses
// unknown options, missing values and repeated options the same way.

#include "arguments.h"

#include <algorithm>

namespace qbxadmin {

namespace {

const OptionSpec* findSpec(std::span<const OptionSpec> specs, const std::string& name) {
  const auto it = std::find_if(specs.begin(), specs.end(),
                               [&](const OptionSpec& spec) { return name == spec.name; });
  return it == specs.end() ? nullptr : &*it;
}

}  // namespace

std::string Arguments::parse(std::span<const std::string> words,
                             std::span<const OptionSpec> specs) {
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" or a word with a single dash, such as -5, counts as positional, so a key of that
    // form needs no "--" before it.
    if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = word.find('=');
    // For --schema=S the equals sign is at 8, so the name is the 6 characters from position 2;
    // without an equals sign the length npos takes the rest of the word.
    const std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
    // Tested before the specs, so it holds for each command, and the message leaves out the word
    // itself, which may carry the password after its equals sign.
    if (name == "password")
      return "a password is never taken from the command line: type it at the prompt, or use "
             "--password-stdin or --password-env VAR";
    const OptionSpec* spec = findSpec(specs, name);
    if (!spec) return "unknown option --" + name;
    if (options_.count(name)) return "option --" + name + " is given twice";
    if (!spec->takesValue) {
      if (equals != std::string::npos) return "option --" + name + " takes no value";
      // Stores an empty text, which is enough for has() to find the flag.
      options_[name];
      continue;
    }
    if (equals != std::string::npos) {
      // --schema= stores an empty text, which value() keeps apart from an option that was not
      // given (nullopt).
      options_[name] = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      options_[name] = words[++i];
    } else {
      return "option --" + name + " needs a value";
    }
  }
  return {};
}

std::optional<std::string> Arguments::value(const std::string& name) const {
  const auto it = options_.find(name);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qbxadmin
