/*
 * Wraps SQLite's C handles so each is finalized or closed by its owner, a move leaving the source
 * empty. Statements are prepared once, then bound, stepped and reset for each use, Reset also
 * clearing bindings. Two free functions classify result codes and probe for FTS5.
 */
#include "search/sqlite_db.hpp"

namespace leafpress::search {

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The old statement is finalized first; finalizing a null handle is a no-op in SQLite, so an
    // empty target needs no check.
    sqlite3_finalize(statement_);
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

int Statement::Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_finalize(statement_);
  statement_ = nullptr;
  // The byte length is passed, so the SQL needs no terminator; PERSISTENT tells SQLite the
  // statement is kept long.
  return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                            &statement_, nullptr);
}

void Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end before Step.
  sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::Bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }

int Statement::Step() { return sqlite3_step(statement_); }

int Statement::Run() {
  int result = SQLITE_ROW;
  while (result == SQLITE_ROW) result = Step();
  Reset();
  return result;
}

void Statement::Reset() {
  sqlite3_reset(statement_);
  // Clearing bindings leaves unbound parameters NULL on the next use instead of last time's
  // values.
  sqlite3_clear_bindings(statement_);
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::Real(int column) const { return sqlite3_column_double(statement_, column); }

std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  // The view points into SQLite's memory and lasts only until the next Step or Reset.
  return {text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

int Database::Open(const std::string& path, bool create) {
  Close();
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  // sqlite3_open_v2 can return a handle even on failure; Close releases it so is_open stays false.
  if (result != SQLITE_OK) Close();
  return result;
}

void Database::Close() {
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Database::Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

std::string Database::Error() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "not open"; }

bool IsUnusableFile(int result) {
  // Masking with 0xFF folds extended codes such as SQLITE_IOERR_READ into their primary code.
  switch (result & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PROTOCOL:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:
      return true;
    default:
      return false;
  }
}

std::string Fts5Problem() {
  Database probe;
  if (probe.Open(":memory:", true) != SQLITE_OK) return "SQLite cannot open a database: " + probe.Error();
  if (probe.Execute("CREATE VIRTUAL TABLE probe USING fts5(text, tokenize='unicode61 remove_diacritics 2')") !=
      SQLITE_OK) {
    return "the SQLite linked in has no FTS5 full-text index (" + probe.Error() + ")";
  }
  return {};
}

}  // namespace leafpress::search
