# The SQLite of the search index, with its FTS5 full-text module.
# Linux: Debian's libsqlite3-dev. The Windows cross build compiles SQLite's
# amalgamation, which scripts/bootstrap unpacks (pinned and checked) into
# build/third_party/sqlite/; nothing is downloaded while building.
if(WIN32)
  set(LEAFPRESS_SQLITE_DIR "${PROJECT_SOURCE_DIR}/build/third_party/sqlite" CACHE PATH
    "Folder holding SQLite's amalgamation (sqlite3.c, sqlite3.h)")
  if(NOT EXISTS "${LEAFPRESS_SQLITE_DIR}/sqlite3.c")
    message(FATAL_ERROR "SQLite's amalgamation is not in ${LEAFPRESS_SQLITE_DIR}: run scripts/bootstrap")
  endif()
  enable_language(C)
  add_library(leafpress_sqlite STATIC "${LEAFPRESS_SQLITE_DIR}/sqlite3.c")
  target_include_directories(leafpress_sqlite SYSTEM PUBLIC "${LEAFPRESS_SQLITE_DIR}")
  target_compile_definitions(leafpress_sqlite PRIVATE
    SQLITE_ENABLE_FTS5 SQLITE_THREADSAFE=1 SQLITE_DQS=0 SQLITE_DEFAULT_MEMSTATUS=0
    SQLITE_OMIT_DEPRECATED SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_SHARED_CACHE)
  # Not our code: its warnings are not ours to mend.
  target_compile_options(leafpress_sqlite PRIVATE -w)
  add_library(SQLite::SQLite3 ALIAS leafpress_sqlite)
else()
  find_package(SQLite3 REQUIRED)
endif()
