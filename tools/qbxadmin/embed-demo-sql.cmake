# Writes the demo account's SQL scripts into a C++ source, so that "qbxadmin demo" needs no file
# beside the program. Arguments: -DDIR=<tools/demo> -DOUTPUT=<the .cpp to write>.
set(text "// Made by embed-demo-sql.cmake from tools/demo/*.sql; not to be edited.\n\n")
string(APPEND text "#include \"demosql.h\"\n\nnamespace qbxadmin {\n\n")
foreach(pair "kDemoTablesSql=demo-tables.sql" "kDemoLinesSql=demo-lines.sql"
             "kDemoSalesSql=demo-sales.sql")
  string(REGEX REPLACE "=.*" "" name "${pair}")
  string(REGEX REPLACE ".*=" "" file "${pair}")
  file(READ ${DIR}/${file} sql)
  string(FIND "${sql}" ")qbxdemo\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw-string delimiter )qbxdemo\"")
  endif()
  string(APPEND text "const char* const ${name} = R\"qbxdemo(${sql})qbxdemo\";\n\n")
endforeach()
string(APPEND text "}  // namespace qbxadmin\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
