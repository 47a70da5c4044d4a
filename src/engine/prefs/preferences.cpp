#include "engine/prefs/preferences.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {
Preferences* gCurrent = nullptr;

const char* kCreate = "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL)";
const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
const char* kDeleteAll = "DELETE FROM prefs";
const char* kSelectAll = "SELECT key, value FROM prefs";

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// The text must outlive the statement's step (it is not copied).
bool BindText(sqlite3_stmt* s, int i, std::string_view v) {
  return sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) == SQLITE_OK;
}

// Whether this process may write `p` (a file, or a folder to create files in), with the rights it opens files
// with (its effective ids and capabilities); a read-only mount says no too.
bool MayWrite(const fs::path& p) { return faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0; }
}  // namespace

struct Preferences::Impl {
  std::string path;
  sqlite3* db = nullptr;
  bool durable = false;   // false: in memory only
  bool readOnly = false;  // the file could be read but not written
  bool reportedMemory = false;
  int lastError = SQLITE_OK;  // of the last failed TryOpen
  mutable std::mutex mutex;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;

  ~Impl() { Close(); }

  void Close() {
    for (sqlite3_stmt** s : {&select, &upsert, &del, &delAll}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  std::string Error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

  // Opens `file` and makes it ready; on failure leaves nothing open and says why.
  bool TryOpen(const std::string& file, bool inMemory, std::string& why) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) sqlite3_extended_result_codes(db, 1);
    auto exec = [&](const char* sql) {
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    };
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, 3000);
    if (!inMemory) {
      // The journal mode is the first read of the file, so a file that is no database fails here.
      sqlite3_stmt* s = nullptr;
      if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &s, nullptr);
      if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
          std::string mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
          rc = SQLITE_OK;
          // Some file systems cannot share the log's index; the rollback journal is slower but as safe.
          if (mode != "wal") Log("[prefs] journal mode stays " + mode + " for " + file);
        }
      }
      sqlite3_finalize(s);
      exec("PRAGMA synchronous=FULL");
    }
    exec(kCreate);
    // A damaged page shows up here rather than in the middle of a save.
    if (!inMemory && rc == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
      if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        std::string res = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (res != "ok") {
          why = "integrity check: " + res;
          rc = SQLITE_CORRUPT;
        }
      } else if (rc == SQLITE_OK) {
        rc = sqlite3_errcode(db);
      }
      sqlite3_finalize(s);
    }
    for (auto [sql, out] : {std::pair{kSelect, &select}, std::pair{kUpsert, &upsert}, std::pair{kDelete, &del},
                            std::pair{kDeleteAll, &delAll}})
      if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
    if (rc != SQLITE_OK) {
      if (why.empty()) why = Error();
      lastError = rc;
      Close();
      return false;
    }
    return true;
  }

  // Whatever rows of a damaged store can still be read, so a fresh store can keep them.
  // `ok` tells whether the table could be read at all.
  static std::vector<std::pair<std::string, std::string>> Salvage(const std::string& file, bool* ok = nullptr,
                                                                  bool immutable = false) {
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3* db = nullptr;
    bool read = false;
    // An immutable open reads the main file alone, without the shared index a write-protected folder cannot hold.
    std::string name = immutable ? "file:" + file + "?immutable=1" : file;
    int flags = SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0);
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) == SQLITE_OK) {
      Stmt s;
      if (sqlite3_prepare_v2(db, kSelectAll, -1, &s.s, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
          auto k = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0));
          auto v = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 1));
          if (k && v)
            rows.emplace_back(std::string(k, sqlite3_column_bytes(s.s, 0)),
                              std::string(v, sqlite3_column_bytes(s.s, 1)));
        }
        read = rc == SQLITE_DONE;
      }
    }
    sqlite3_close_v2(db);
    if (ok) *ok = read;
    return rows;
  }

  // The file cannot be written: its rows go into a store in memory, and the file stays exactly as it was.
  void OpenReadOnlyCopy(const std::string& why) {
    readOnly = true;
    std::error_code ec;
    std::vector<std::pair<std::string, std::string>> rows;
    bool read = false;
    if (fs::exists(path, ec)) {
      rows = Salvage(path, &read);
      if (!read) rows = Salvage(path, &read, true);
    }
    std::string ignored;
    if (!TryOpen(":memory:", true, ignored)) {
      LogError("[prefs] no store at all: " + ignored);
      return;
    }
    for (auto& [k, v] : rows) Upsert(k, v);
    LogError("[prefs] the store " + path + " cannot be written (" + why + "): " +
             (read ? "its " + std::to_string(rows.size()) + " entries are read and left as they are"
                   : std::string("nothing could be read from it")) +
             "; nothing saved this run will be kept");
  }

  // Keeps the bad file (and its log) for inspection under "<name>.corrupt-<unix time>".
  static bool MoveAside(const std::string& file) {
    std::error_code ec;
    std::string aside = file + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    fs::rename(file, aside, ec);
    if (ec) {
      LogError("[prefs] cannot move the bad store aside: " + ec.message());
      return false;
    }
    // A stale log beside a fresh file would be replayed into it; it travels with its database instead.
    std::error_code ignored;
    if (fs::exists(file + "-wal", ignored)) fs::rename(file + "-wal", aside + "-wal", ignored);
    fs::remove(file + "-shm", ignored);
    LogError("[prefs] the bad store was kept as " + aside);
    return true;
  }

  void Open() {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    // A file or folder that may not be written is read, never moved aside or replaced (the folder holds the
    // journal, so a file in a read-only folder cannot be written either).
    const bool exists = fs::exists(path, ec);
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    const bool folderWritable = !fs::is_directory(folder, ec) || MayWrite(folder);
    if (!folderWritable || (exists && !MayWrite(path))) {
      OpenReadOnlyCopy(folderWritable ? "the file is read-only" : "its folder is read-only");
      return;
    }
    // An empty file opens as an empty database, which would pass for a first start: say so, and keep it.
    std::error_code sizeEc, walEc;
    if (exists && fs::file_size(path, sizeEc) == 0 && !sizeEc &&
        (!fs::exists(path + "-wal", walEc) || fs::file_size(path + "-wal", walEc) == 0)) {
      LogError("[prefs] the store " + path + " is an empty file (0 bytes): nothing saved could be read from it");
      MoveAside(path);
    }
    std::string why;
    if (TryOpen(path, false, why)) {
      if (sqlite3_db_readonly(db, "main") == 1) {
        Close();
        OpenReadOnlyCopy("it opens read-only");
        return;
      }
      durable = true;
      return;
    }
    LogError("[prefs] cannot open the store " + path + ": " + why);
    std::vector<std::pair<std::string, std::string>> kept;
    // Only a file that is damaged or no database at all is moved aside. One that is busy (another
    // process holds it) or on a failing disk is left alone: the next start may read it fine.
    int kind = lastError & 0xff;
    bool bad = kind == SQLITE_NOTADB || kind == SQLITE_CORRUPT || kind == SQLITE_CANTOPEN;
    if (bad && fs::exists(path, ec)) {
      kept = Salvage(path);
      if (MoveAside(path)) {
        why.clear();
        if (TryOpen(path, false, why)) {
          durable = true;
          for (auto& [k, v] : kept) Upsert(k, v);
          Log("[prefs] started a fresh store" +
              (kept.empty() ? std::string() : ", keeping " + std::to_string(kept.size()) + " readable entries"));
          return;
        }
        LogError("[prefs] cannot create a fresh store: " + why);
      }
    }
    why.clear();
    if (!TryOpen(":memory:", true, why)) {
      LogError("[prefs] no store at all: " + why);
      return;
    }
    for (auto& [k, v] : kept) Upsert(k, v);
    LogError("[prefs] working in memory: nothing saved this run will survive it");
  }

  bool Upsert(std::string_view key, std::string_view value) {
    if (!upsert) return false;
    bool ok = BindText(upsert, 1, key) && BindText(upsert, 2, value) && sqlite3_step(upsert) == SQLITE_DONE;
    if (!ok) LogError("[prefs] saving \"" + std::string(key) + "\" failed: " + Error());
    sqlite3_reset(upsert);
    sqlite3_clear_bindings(upsert);
    return ok;
  }

  // A write that reached memory only is no success for the caller.
  bool Durable(bool ok) {
    if (ok && !durable) {
      if (!reportedMemory) LogError("[prefs] the store is in memory only: changes are not kept");
      reportedMemory = true;
      return false;
    }
    return ok;
  }
};

Preferences::Preferences(const std::string& dbPath) : impl_(std::make_unique<Impl>()) {
  impl_->path = dbPath;
  impl_->Open();
}

Preferences::~Preferences() {
  if (gCurrent == this) gCurrent = nullptr;
}

bool Preferences::Ok() const { return impl_->durable; }
bool Preferences::ReadOnly() const { return impl_->readOnly; }

bool Preferences::HasKey(const std::string& key) const { return Get(key).has_value(); }

std::optional<std::string> Preferences::Get(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  sqlite3_stmt* s = impl_->select;
  if (!s) return std::nullopt;
  std::optional<std::string> out;
  if (BindText(s, 1, key)) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      out = text ? std::string(text, sqlite3_column_bytes(s, 0)) : std::string();
    } else if (rc != SQLITE_DONE) {
      LogError("[prefs] reading \"" + key + "\" failed: " + impl_->Error());
    }
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return out;
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) const {
  auto v = Get(key);
  return v ? *v : defaultValue;
}

int Preferences::GetInt(const std::string& key, int defaultValue) const {
  auto v = Get(key);
  if (!v) return defaultValue;
  int out = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  if (ec != std::errc() || end != v->data() + v->size()) return defaultValue;
  return out;
}

bool Preferences::SetString(const std::string& key, const std::string& value) {
  std::lock_guard lock(impl_->mutex);
  return impl_->Durable(impl_->Upsert(key, value));
}

bool Preferences::SetStrings(const std::vector<std::pair<std::string_view, std::string_view>>& entries) {
  std::lock_guard lock(impl_->mutex);
  sqlite3* db = impl_->db;
  if (!db || !impl_->upsert) return false;
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    LogError("[prefs] cannot start a write: " + impl_->Error());
    return false;
  }
  bool ok = true;
  for (auto& [k, v] : entries)
    if (!(ok = impl_->Upsert(k, v))) break;
  if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    LogError("[prefs] committing a write failed: " + impl_->Error());
    ok = false;
  }
  if (!ok && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return impl_->Durable(ok);
}

bool Preferences::SetInt(const std::string& key, int value) { return SetString(key, std::to_string(value)); }

bool Preferences::DeleteKey(const std::string& key) {
  std::lock_guard lock(impl_->mutex);
  sqlite3_stmt* s = impl_->del;
  if (!s) return false;
  bool ok = BindText(s, 1, key) && sqlite3_step(s) == SQLITE_DONE;
  if (!ok) LogError("[prefs] deleting \"" + key + "\" failed: " + impl_->Error());
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return impl_->Durable(ok);
}

bool Preferences::DeleteAll() {
  std::lock_guard lock(impl_->mutex);
  sqlite3_stmt* s = impl_->delAll;
  if (!s) return false;
  bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) LogError("[prefs] clearing the store failed: " + impl_->Error());
  sqlite3_reset(s);
  return impl_->Durable(ok);
}

Preferences* Preferences::Current() { return gCurrent; }
void Preferences::SetCurrent(Preferences* p) { gCurrent = p; }

}  // namespace eng
