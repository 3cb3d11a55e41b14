#pragma once

// The command-line words of one qbxadmin command: positional words and --options, checked
// against what the command accepts, so that a typing mistake is refused with a clear message
// instead of being taken as a name.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qbxadmin {

struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takesValue;
};

class Arguments {
 public:
  // Reads `words` as positional words and options ("--name value", "--name=value", flags); a
  // lone "--" makes every later word positional. Answers an error message, empty when the words
  // fit the specs.
  std::string parse(std::span<const std::string> words, std::span<const OptionSpec> specs);

  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& name) const { return options_.count(name) != 0; }
  // The value of an option that takes one, if given.
  std::optional<std::string> value(const std::string& name) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
};

}  // namespace qbxadmin
