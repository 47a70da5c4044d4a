#pragma once
// Makes this process subject to file permissions, as a player's game is: the superuser gives up the capabilities
// that bypass them (it stays the owner of its files, so it can still read what it made). False when that
// cannot be done here.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

inline bool BecomePlainUser() {
  if (geteuid() != 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) data[cap / 32].effective &= ~(1u << (cap % 32));
  return syscall(SYS_capset, &header, data) == 0;
}
