#pragma once
// A small owner of SQLite connections and prepared statements: every
// statement is prepared once and reset after each use, every value is
// bound, nothing throws. Failures come back as SQLite's result codes.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace leafpress::search {

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Prepares `sql` on the connection; SQLITE_OK or the error.
  int Prepare(sqlite3* db, std::string_view sql);
  bool ready() const { return statement_ != nullptr; }

  // Binds by 1-based position; texts are copied.
  void Bind(int index, std::string_view text);
  void Bind(int index, int64_t value);

  // SQLITE_ROW, SQLITE_DONE or the error.
  int Step();
  // Runs to the end; SQLITE_DONE or the error. Resets the statement.
  int Run();
  // Makes the statement ready for new bindings.
  void Reset();

  int64_t Integer(int column) const;
  double Real(int column) const;
  std::string_view Text(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() { Close(); }

  // Opens (creating, when `create`) the database file at a UTF-8 path.
  // SQLITE_OK or the error; after an error the connection is closed.
  int Open(const std::string& path, bool create);
  void Close();
  bool is_open() const { return db_ != nullptr; }
  sqlite3* get() const { return db_; }

  // Runs statements that take no values and give no rows.
  int Execute(const char* sql);
  // The connection's last error text.
  std::string Error() const;

 private:
  sqlite3* db_ = nullptr;
};

// True for the results that say the file itself is not usable as it is:
// damaged, no database, not writable, held by another process.
bool IsUnusableFile(int result);

// Empty when the SQLite linked in has the FTS5 full-text module; else a
// message saying so.
std::string Fts5Problem();

}  // namespace leafpress::search
