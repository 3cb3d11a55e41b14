// The syntax templates: the static template types and their lookup in the syntax table read
// from "raduzod.zvs". A file of its own so that the template names stand in one place.
#include <cstdio>

#include "catalog/odbcdict.h"

namespace {

constexpr uint32_t kMissingTemplateCode = 0x700E00DE;

}  // namespace

namespace templatetype {
Text& quendrixVersion() {
  static Text t("QuendrixVersion");
  return t;
}
Text& callFindIt() {
  static Text t("CallZV_FINDIT");
  return t;
}
Text& callFileInfo() {
  static Text t("CallZV_FILEINFO");
  return t;
}
Text& tablesAssocs() {
  static Text t("TablesAssocs");
  return t;
}
Text& tablesAssocsInSchema() {
  static Text t("TablesAssocsInSchema");
  return t;
}
Text& tablesNAMVs() {
  static Text t("TablesNAMVs");
  return t;
}
Text& tablesNAMVsInSchema() {
  static Text t("TablesNAMVsInSchema");
  return t;
}
Text& savedLists() {
  static Text t("SavedLists");
  return t;
}
Text& tableSLists() {
  static Text t("TableSLists");
  return t;
}
}  // namespace templatetype

Status* ODBCDict::getTemplate(Text* type, Text** text) {
  *text = nullptr;
  const int32_t row = syntax_ && type ? syntax_->lookupRow(*type, 0) : -1;
  Datum* cell = row >= 0 ? syntax_->getCell(row, 1) : nullptr;
  if (!cell || !cell->isKindOf(Text::desc()) || static_cast<Text*>(cell)->getLength() == 0) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "The syntax file is missing a template of type \"%.16s\".",
                  type ? type->chars() : "");
    return ErrorStatus::create(kMissingTemplateCode, true, "DBACCERR", message);
  }
  *text = static_cast<Text*>(cell->ref());
  return nullptr;
}
