#pragma once
// One process at a time on a data folder: an advisory lock (flock) on the folder itself, so it needs no file
// of its own and works on a folder that cannot be written. The lock goes with the process, also when it is
// killed, so a crash never leaves the folder locked.
#include <memory>
#include <string>

namespace eng {

class DirLock {
public:
  // Takes the lock on `dir` without waiting. Null, with `why` set, when another process holds it (`busy`) or
  // the folder cannot be opened.
  static std::unique_ptr<DirLock> Acquire(const std::string& dir, std::string& why, bool& busy);
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

private:
  explicit DirLock(int fd) : _fd(fd) {}
  int _fd;
};

}  // namespace eng
