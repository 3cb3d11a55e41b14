#include "common/textsubst.h"

#include <string>
#include <string_view>

#include "value/text.h"

namespace {

// Hands out the text itself with a reference for the caller.
int32_t answerItself(Text* text, Text** result, int32_t count) {
  text->addRef();
  *result = text;
  return count;
}

std::string_view charactersOf(const Text* text) {
  return text ? std::string_view(text->chars(), text->getLength()) : std::string_view();
}

}  // namespace

int32_t TextSubstituter::replaceAll(Text* source, Text* from, Text* to, Text** result) const {
  if (!result) return -1;
  *result = nullptr;
  if (!source) return -1;
  if (source->severity() != 0) return answerItself(source, result, 1);
  if (!from || from->getLength() == 0) return answerItself(source, result, 0);
  if (from->severity() != 0) return answerItself(from, result, 1);
  if (to && to->severity() != 0) return answerItself(to, result, 1);

  const std::string_view text = charactersOf(source);
  const std::string_view pattern = charactersOf(from);
  const std::string_view replacement = charactersOf(to);
  std::string replaced;
  int32_t count = 0;
  size_t done = 0;
  for (size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, done)) {
    replaced.append(text, done, at - done).append(replacement);
    done = at + pattern.size();
    ++count;
  }
  replaced.append(text, done);

  Text* made = new Text;
  if (!made) return 0;
  made->append(replaced.c_str());
  *result = made;
  return count;
}
