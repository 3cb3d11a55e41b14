#pragma once

// The scope in which the dictionary describes a table for the translator and the catalog
// requests. A table's description (its columns, key and indexes) is the dictionary's own work,
// the same for every user of the account, while a client's statement is judged by what the user
// is granted. A header of its own because the dictionary, above the engine, marks its describe
// where it makes it, and the engine's authorizer alone reads the mark.

namespace qbx {

// While one lives on this thread, the statement prepared is the dictionary's description of one
// table ("SELECT *" from a name it quoted itself), prepared and described but never run: its
// reads are judged as an administrator's, everything else as always. The dictionary opens one
// around that prepare and describe only; nothing a client sends is prepared meanwhile, and no
// text can ask for it.
class CatalogDescribeScope {
 public:
  CatalogDescribeScope();
  ~CatalogDescribeScope();
  CatalogDescribeScope(const CatalogDescribeScope&) = delete;
  CatalogDescribeScope& operator=(const CatalogDescribeScope&) = delete;
  static bool open();
};

}  // namespace qbx
