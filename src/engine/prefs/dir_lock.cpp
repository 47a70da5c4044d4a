/*
 * Holds a folder for one owner through an exclusive flock on its open descriptor, which lasts as
 * long as the returned object.
 */
#include "engine/prefs/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eng {

std::unique_ptr<DirLock> DirLock::Acquire(const std::string& dir, std::string& why, bool& busy) {
  busy = false;
  // Close-on-exec, or a program started from here would inherit the descriptor and could keep the
  // lock after this process ends.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open the data folder " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may overwrite errno and both `busy` and `why` depend on it.
    int err = errno;
    close(fd);
    busy = err == EWOULDBLOCK;
    why = err == EWOULDBLOCK ? "another Kestrova is already running on the data folder " + dir +
                                   " (only one game at a time may save there)"
                             : "cannot lock the data folder " + dir + ": " + std::strerror(err);
    return nullptr;
  }
  return std::unique_ptr<DirLock>(new DirLock(fd));
}

DirLock::~DirLock() {
  // An explicit unlock frees the folder even while a forked child still holds a copy of the
  // descriptor.
  flock(_fd, LOCK_UN);
  close(_fd);
}

}  // namespace eng
